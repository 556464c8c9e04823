#pragma once
// A headless engine with a screen of a known size and helpers that press the pointer like a device.
#include "../engine/Fixture.h"
#include "engine/io/Input.h"

#include <string>
#include <vector>

namespace test {

struct UiFixture : EngineFixture {
    void SetUp() override {
        EngineFixture::SetUp();
        eng::Screen::setSize(1280, 720);
    }
    void frame(int n = 1) { engine->runFrames(n); }
    void queue(eng::InputEvent::Kind k, eng::Vec2 at = {}, std::string value = {}) {
        eng::Input::queue({k, at, std::move(value)});
    }
    // Press and release at a screen point: two frames, as a device delivers them.
    void tap(eng::Vec2 at) {
        queue(eng::InputEvent::Kind::PointerDown, at);
        frame();
        queue(eng::InputEvent::Kind::PointerUp, at);
        frame();
    }
    // Press, move in steps of one frame each, release.
    void dragScreen(eng::Vec2 from, eng::Vec2 to, int steps = 10) {
        queue(eng::InputEvent::Kind::PointerDown, from);
        frame();
        for (int i = 1; i <= steps; ++i) {
            queue(eng::InputEvent::Kind::PointerMove, from + (to - from) * (static_cast<float>(i) / steps));
            frame();
        }
        queue(eng::InputEvent::Kind::PointerUp, to);
        frame();
    }
};

} // namespace test
