#pragma once
// A headless engine with the advert stand-ins set up from a small "ads" settings section, the log
// captured, and helpers to build a controller over a registry of clients.
#include "ads/AdsController2.h"
#include "ads/BaseZandro.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/io/Input.h"
#include "platform/AdOverlay.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace test {

struct AdsFixture : ::testing::Test {
    std::unique_ptr<eng::Engine> engine;
    std::vector<std::string> lines;
    int sink = -1;

    // Fast stand-ins: loads answer after 0.1 s, shows last 0.5 s; `ads` is merged over that.
    void configure(const nlohmann::json& ads = nlohmann::json::object()) {
        eng::Settings::get().reset();
        nlohmann::json base = {{"ads", {{"fill", true}, {"latencySeconds", 0.1}, {"showSeconds", 0.5},
                                        {"unity", {{"gameId", "test-game"}}}}}};
        base["ads"].merge_patch(ads);
        eng::Settings::get().mergeJson(base);
    }
    void SetUp() override {
        configure();
        eng::log::setStdout(false);
        sink = eng::log::addSink([this](eng::log::Level, std::string_view l) { lines.emplace_back(l); });
        eng::Input::reset();
        engine = std::make_unique<eng::Engine>();
    }
    void TearDown() override {
        engine.reset();
        eng::log::removeSink(sink);
        eng::log::setStdout(true);
        eng::Settings::get().reset();
    }
    int count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
    // Index of the first line equal to `line` at or after `from`; -1 when absent.
    int find(const std::string& line, int from = 0) const {
        for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }
    void seconds(double s) { engine->runSeconds(s); }

    // The object holding the controller and, as children, the clients.
    eng::GameObject* root() {
        if (!root_) root_ = engine->createObject("Ads");
        return root_.get();
    }
    template <class C>
    C* client(const std::string& name) {
        return engine->createObject(name, root())->addComponent<C>();
    }
    // A controller over this registry; one frame runs so that it registers the clients.
    AdsController2* controller(std::vector<AdsRegistryPair> registry) {
        auto* c = root()->addComponent<AdsController2>();
        c->_adsRegister = std::move(registry);
        engine->runFrames(1);
        return c;
    }
    eng::Ref<eng::GameObject> root_;
};

} // namespace test
