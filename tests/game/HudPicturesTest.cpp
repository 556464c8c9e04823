// Pictures that carry what words would: why a level was lost, the enemy counter's icon, and a friend
// that looks unlike an enemy without its colour.
#include "GameFixture.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Image.h"
#include "game/Pyxa_ArrowScript.h"

#include <cmath>
#include <functional>

using namespace eng;

namespace {
struct HudPictures : test::GameFixture {
    std::string reasonShown() {
        GameObject* panel = hud().GameOverUi.get();
        if (!panel || !panel->activeInHierarchy()) return "(no lost panel)";
        GameObject* reason = panel->find("Reason");
        if (!reason || !reason->activeInHierarchy()) return "(no reason)";
        auto* img = reason->getComponent<Image>();
        return img && img->sprite ? img->sprite.path : "(no picture)";
    }
};
} // namespace

TEST_F(HudPictures, TheLostPanelShowsWhyTheLevelWasLost) {
    struct Row {
        const char* cause;
        std::function<void(HudPictures&)> lose;
        const char* picture;
    };
    const Row rows[] = {
        {"a friend hit by an arrow",
         [](HudPictures& t) {
             GameObject* body = t.engine->find("Ally/AllieBody");
             GameObject* a = instantiate(TemplateRef("Arrow"), body->transform().position() - Vec2{2.5f, 0}, 0);
             t.engine->runFrames(1);
             a->getComponent<Rigidbody2D>()->setVelocity({25, 0});
             t.engine->runFrames(12);
             EXPECT_TRUE(t.gm().GameOver) << "the physics brought the arrow to the friend";
         },
         "UI/lost_friend"},
        {"the last shot spent", [](HudPictures& t) { t.gm().ammoWipe(); }, "UI/lost_ammo"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cause);
        load("Markers");
        engine->runFrames(1);
        gm().KnifeOfLevel = 3;
        r.lose(*this);
        seconds(2.2);
        EXPECT_EQ(reasonShown(), r.picture);
    }
    // The enemies-left counter has its own icon, not the rating's star.
    GameObject* counter = hud().LevelModeHUD->find("Enemies/Icon");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->getComponent<Image>()->sprite.path, "UI/icon_enemy");
}

// Rendered side by side in grey, a friend's body and an enemy's differ over much of their area: the
// friend's mark, not the colour, tells them apart.
TEST_F(HudPictures, FriendAndEnemyDifferInGrey) {
    load("Figures");
    auto* rs = engine->subsystem<RenderSystem>();
    ASSERT_TRUE(rs->drawFrame());
    SDL_Surface* s = gfx::offscreenSurface();
    ASSERT_NE(s, nullptr);
    auto grey = [s](Vec2 p) {
        Uint32 c = static_cast<const Uint32*>(s->pixels)[static_cast<int>(p.y) * (s->pitch / 4) + static_cast<int>(p.x)];
        return 0.299 * ((c >> 16) & 0xff) + 0.587 * ((c >> 8) & 0xff) + 0.114 * (c & 0xff);
    };
    // The same window over each figure's torso, sampled pixel by pixel.
    const float step = Camera::main()->unitsPerPixel();
    int area = 0, differ = 0;
    for (float y = 0.15f; y < 1.05f; y += step)
        for (float x = -0.16f; x < 0.16f; x += step) {
            double a = grey(worldToScreen({-1.5f + x, y})), b = grey(worldToScreen({1.5f + x, y}));
            ++area;
            differ += std::fabs(a - b) > 48 ? 1 : 0;
        }
    ASSERT_GT(area, 10000);
    double share = static_cast<double>(differ) / area;
    EXPECT_GT(share, 0.22) << differ << " of " << area << " torso pixels differ clearly in grey";
}
