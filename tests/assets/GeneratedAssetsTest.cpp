// The drawn sprites and synthesised sounds under assets/: what the game and the scenes rely on.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Both roots are relative and resolve against the working directory, so these tests have to be
// started from the folder that holds assets/.
const fs::path kSprites = "assets/sprites";
const fs::path kSounds = "assets/sounds";

// The argument is copied first because replace_extension changes the path it is called on.
// UI/logo.png gives UI/logo.json in the same folder.
fs::path sidecarOf(const fs::path& png) { return fs::path(png).replace_extension(".json"); }

// One walk checks the pairing from both sides: a .json needs a .png beside it, and a .png must
// load and have a usable sidecar. Other files are passed over. A failed ASSERT ends the walk at
// that sprite, while a failed EXPECT lets it go on.
TEST(GeneratedAssets, EverySpriteLoadsAndHasAValidSidecar) {
    int pngs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSprites)) {
        const fs::path& p = entry.path();
        if (p.extension() == ".json") {
            EXPECT_TRUE(fs::exists(fs::path(p).replace_extension(".png"))) << "sidecar without image: " << p;
            continue;
        }
        if (p.extension() != ".png") continue;
        ++pngs;
        SCOPED_TRACE(p.string());
        SDL_Surface* s = IMG_Load(p.string().c_str());
        ASSERT_NE(s, nullptr) << IMG_GetError();
        // Asks only whether the pixel format has an alpha channel; a fully opaque image stored
        // with one passes.
        EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(s->format->format));
        SDL_FreeSurface(s);

        std::ifstream f(sidecarOf(p));
        ASSERT_TRUE(f.good()) << "no sidecar";
        // The false turns exceptions off, so malformed text comes back as a discarded value and
        // fails the next assertion with the sprite's path in the trace.
        nlohmann::json meta = nlohmann::json::parse(f, nullptr, false);
        ASSERT_FALSE(meta.is_discarded());
        // On a non-const object, operator[] inserts null for a missing key, so an absent field
        // fails the type check here instead of being undefined behaviour.
        ASSERT_TRUE(meta["pixelsPerUnit"].is_number());
        EXPECT_GT(meta["pixelsPerUnit"].get<double>(), 0);
        ASSERT_TRUE(meta["pivot"].is_array());
        ASSERT_EQ(meta["pivot"].size(), 2u);
        // Both ends of the range pass, which the bar sprites with a pivot of 0, 0.5 depend on.
        for (const auto& v : meta["pivot"]) {
            ASSERT_TRUE(v.is_number());
            EXPECT_GE(v.get<double>(), 0);
            EXPECT_LE(v.get<double>(), 1);
        }
    }
    // Without a minimum, a nearly empty folder would pass, since the loop would have little to
    // check. Sidecars are not counted.
    EXPECT_GT(pngs, 50);
}

// Sizes the scenes are laid out against: world size = pixels / pixelsPerUnit.
TEST(GeneratedAssets, NamedSpritesHaveTheirSizeScaleAndPivot) {
    // Width and height are in pixels. With the formula above, bg_ingame at 20 pixels per unit
    // covers 62 by 30 units and rope_link at 100 covers 0.18 by 0.5, so changing only the image or
    // only the scale resizes the object in every scene using it.
    struct Case {
        const char* path;
        int w, h, ppu;
        double pivotX, pivotY;
    };
    const Case cases[] = {
        {"Level/crate", 100, 100, 100, 0.5, 0.5},
        {"Level/tnt", 100, 100, 100, 0.5, 0.5},
        {"Level/platform", 100, 100, 100, 0.5, 0.5},
        {"Level/wall", 100, 100, 100, 0.5, 0.5},
        {"Level/ground", 100, 100, 100, 0.5, 0.5},
        {"Level/rope_link", 18, 50, 100, 0.5, 0.5},
        {"bg_ingame", 1240, 600, 20, 0.5, 0.5},
        {"Effects/touch_circle", 80, 80, 100, 0.5, 0.5},
        {"Effects/strength_bar", 100, 20, 100, 0, 0.5},
        {"Projectiles/arrow", 160, 26, 100, 0.5, 0.5},
        {"UI/button", 220, 80, 1, 0.5, 0.5},
        {"UI/button_round", 96, 96, 1, 0.5, 0.5},
        {"UI/panel", 600, 420, 1, 0.5, 0.5},
        {"UI/highlight", 110, 110, 1, 0.5, 0.5},
        {"UI/bar_bg", 400, 32, 1, 0, 0.5},
        {"UI/bar_fill", 400, 32, 1, 0, 0.5},
        {"UI/logo", 640, 200, 1, 0.5, 0.5},
        {"UI/icon_star", 64, 64, 1, 0.5, 0.5},
        {"UI/icon_pause", 64, 64, 1, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::path png = kSprites / (std::string(c.path) + ".png");
        SDL_Surface* s = IMG_Load(png.string().c_str());
        ASSERT_NE(s, nullptr) << IMG_GetError();
        EXPECT_EQ(s->w, c.w);
        EXPECT_EQ(s->h, c.h);
        SDL_FreeSurface(s);
        std::ifstream f(sidecarOf(png));
        // A stream that failed to open reads as empty input and is discarded too, so the next
        // assertion also catches a missing sidecar.
        nlohmann::json meta = nlohmann::json::parse(f, nullptr, false);
        ASSERT_FALSE(meta.is_discarded());
        EXPECT_EQ(meta["pixelsPerUnit"], c.ppu);
        EXPECT_DOUBLE_EQ(meta["pivot"][0].get<double>(), c.pivotX);
        EXPECT_DOUBLE_EQ(meta["pivot"][1].get<double>(), c.pivotY);
    }
}

// Checks presence only; the walk over the whole folder covers loading and sidecar contents. The
// spelling, including case and the ampersand, is part of the file name.
TEST(GeneratedAssets, EverySpriteTheGameLoadsByNameExists) {
    const char* names[] = {"MainChar/head_main",
                           "MainChar/Leg&HAnd_main",
                           "MainChar/leg_main",
                           "MainChar/Body_main",
                           "MainChar/bow",
                           "MainChar/arm_upper",
                           "Enemy/head",
                           "Enemy/body",
                           "Enemy/limb",
                           "Ally/head",
                           "Ally/body",
                           "Ally/limb",
                           "Projectiles/balloon_shot",
                           "Projectiles/bomb",
                           "Projectiles/blade",
                           "Level/balloon",
                           "Level/spike_ball",
                           "Level/spike",
                           "Level/wheel",
                           "Level/chain_link",
                           "Level/door",
                           "Level/button",
                           "Level/portal",
                           "Level/stone",
                           "Level/ball",
                           "Level/fruit",
                           "Level/hinge_pin",
                           "Effects/blood",
                           "Effects/pop",
                           "Effects/spark",
                           "Effects/smoke",
                           "Effects/aim_arrow",
                           "UI/icon_arrow",
                           "UI/icon_balloon",
                           "UI/icon_bomb",
                           "UI/icon_play",
                           "UI/icon_home",
                           "UI/icon_restart",
                           "UI/icon_next",
                           "UI/icon_lock",
                           "UI/icon_trophy",
                           "UI/icon_close"};
    // EXPECT keeps the loop going, so a single run lists every missing image and sidecar.
    for (const char* n : names) {
        EXPECT_TRUE(fs::exists(kSprites / (std::string(n) + ".png"))) << n;
        EXPECT_TRUE(fs::exists(kSprites / (std::string(n) + ".json"))) << n;
    }
}

TEST(GeneratedAssets, SoundsAreShortNormalisedMono16BitPcm) {
    for (const char* name : {"fruit.wav", "ragdoll_hit.wav", "shoot.wav", "object_hit.wav", "explosion.wav",
                             "pop.wav", "click.wav"}) {
        SCOPED_TRACE(name);
        SDL_AudioSpec spec;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        ASSERT_NE(SDL_LoadWAV((kSounds / name).string().c_str(), &spec, &buf, &len), nullptr)
            << SDL_GetError();
        EXPECT_EQ(spec.freq, 44100);
        EXPECT_EQ(spec.channels, 1);
        EXPECT_EQ(spec.format, AUDIO_S16LSB);
        const auto* s = reinterpret_cast<const Sint16*>(buf);
        // len counts bytes and a 16-bit mono sample takes two. The limits below therefore allow
        // 4410 to 52920 samples.
        const size_t n = len / 2;
        double seconds = double(n) / 44100.0;
        EXPECT_GE(seconds, 0.1);
        EXPECT_LE(seconds, 1.2);
        int peak = 0, railHits = 0;
        for (size_t i = 0; i < n; ++i) {
            peak = std::max(peak, std::abs(int(s[i])));
            // The comparison adds 0 or 1 per sample. Together with the peak check, the loudest
            // sample has to lie above 26000 yet short of both ends of the 16-bit range.
            railHits += s[i] == 32767 || s[i] == -32768;
        }
        EXPECT_GT(peak, 26000) << "not normalised";
        EXPECT_EQ(railHits, 0) << "clipped";
        // A sound cut off far from zero is heard as a click, so the last sample must be close to
        // silence.
        EXPECT_LT(std::abs(int(s[n - 1])), 200) << "ends on a step";
        SDL_FreeWAV(buf);
    }
}

} // namespace
