#pragma once
// Headless drawing tests: a temporary assets folder with generated images, and pixel read-back.
#include "../engine/Fixture.h"
#include "engine/Data.h"
#include "engine/io/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstring>

#include <initializer_list>
#include <utility>

namespace test {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << "(" << c.r << "," << c.g << "," << c.b << ")";
}
inline bool near(Rgb a, Rgb b, int tol = 12) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kGrey{128, 128, 128};
// Camera background used by the scenes below.
constexpr const char* kCameraJson =
    R"({ "name": "Main Camera", "components": [ { "type": "Camera", "backgroundColor": "#808080" } ] })";

inline Rgb pixel(SDL_Surface* s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {-1, -1, -1};
    Uint32 p = 0;
    std::memcpy(&p, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return {r, g, b};
}

struct RenderFixture : EngineFixture {
    void SetUp() override {
        EngineFixture::SetUp();
        eng::Resources::clearCache();
        eng::Screen::setSize(1280, 720);
    }
    void TearDown() override {
        eng::Resources::clearCache();
        EngineFixture::TearDown();
    }

    // Writes assets/sprites/<name>.png: vertical bands of colours, left to right, each `band` pixels wide.
    void image(const std::string& name, int band, int h, std::initializer_list<Rgb> colours,
               const std::string& sidecar = "") {
        int w = band * static_cast<int>(colours.size());
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        int x = 0;
        for (Rgb c : colours) {
            SDL_Rect r{x, 0, band, h};
            SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
            x += band;
        }
        std::string file = assets + "/sprites/" + name + ".png";
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        IMG_SavePNG(s, file.c_str());
        SDL_FreeSurface(s);
        if (!sidecar.empty()) writeFile(assets, "sprites/" + name + ".json", sidecar);
    }

    // Loads a scene of the camera plus these object nodes.
    void loadObjects(const std::string& objects) {
        load("S", test::cat(R"({"name":"S","objects":[)", kCameraJson, objects.empty() ? "" : ",", objects, "]}"));
    }

    // Draws the frame offscreen and returns the target.
    SDL_Surface* draw() {
        auto* rs = engine->subsystem<eng::RenderSystem>();
        EXPECT_NE(rs, nullptr);
        EXPECT_TRUE(rs && rs->drawFrame());
        return eng::gfx::offscreenSurface();
    }
    // Colour at a world position in the last drawn frame.
    Rgb at(eng::Vec2 world) {
        eng::Vec2 p = eng::worldToScreen(world);
        return pixel(eng::gfx::offscreenSurface(), static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

} // namespace test
