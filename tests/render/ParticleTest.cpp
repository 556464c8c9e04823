// Particle bursts: thrown on enable, simulated on game time, drawn as sprites or squares.
#include "RenderFixture.h"

#include "engine/Random.h"
#include "engine/render/ParticleBurst.h"

namespace {

using eng::Vec2;

struct ParticleTest : test::RenderFixture {
    // As the fields follow the type's value directly, they must begin with a comma.
    eng::ParticleBurst* burst(const std::string& fields) {
        loadObjects(R"({"name":"P","components":[{"type":"ParticleBurst")" + fields + "}]}");
        return engine->find("P")->getComponent<eng::ParticleBurst>();
    }
    // Returns a copy of the positions, so a list taken earlier can be compared after the burst has
    // moved on.
    static std::vector<Vec2> positions(const eng::ParticleBurst* b) {
        std::vector<Vec2> out;
        for (int i = 0; i < b->aliveCount(); ++i)
            out.push_back(b->particlePosition(i));
        return out;
    }
};

TEST_F(ParticleTest, FrozenAtTimeScaleZero) {
    // Equal ends of the speed range fix the speed at exactly 2, so 6 frames at 1/60 s move each
    // particle 0.2 units.
    eng::ParticleBurst* b = burst(R"(,"count":12,"speed":[2,2],"lifetime":1)");
    ASSERT_EQ(b->aliveCount(), 12);
    engine->runFrames(3);
    auto before = positions(b);
    engine->time.timeScale = 0;
    engine->runFrames(120);
    EXPECT_EQ(positions(b), before);
    engine->time.timeScale = 1;
    engine->runFrames(6);
    auto after = positions(b);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR(Vec2::distance(after[i], before[i]), 2 * 6 / 60.0f, 1e-3);
    engine->runSeconds(1.0);
    EXPECT_EQ(b->aliveCount(), 0);
    EXPECT_FALSE(b->isPlaying());
}

TEST_F(ParticleTest, SpreadGravityAndSeededDirections) {
    // A zero-degree spread throws straight along the object's up; gravity bends the path down.
    eng::ParticleBurst* b = burst(R"(,"count":3,"speed":[6,6],"spread":0,"gravity":12,"lifetime":5)");
    engine->runSeconds(0.5);
    for (Vec2 p : positions(b)) {
        EXPECT_NEAR(p.x, 0, 1e-3);
        // Height after half a second is 6 * 0.5 - 0.5 * 12 * 0.25 = 1.5; the tolerance allows for
        // stepping frame by frame.
        EXPECT_NEAR(p.y, 6 * 0.5 - 0.5 * 12 * 0.25, 0.1);
    }
    // The same seed throws the same burst.
    auto throwOnce = [&] {
        // Seeding must come before play(), which draws the directions, and clear() removes
        // particles left from the earlier throw.
        eng::Random::seed(77);
        b->clear();
        b->spread = 360;
        b->play();
        engine->runFrames(10);
        return positions(b);
    };
    EXPECT_EQ(throwOnce(), throwOnce());
    b->play();
    // play() adds to a running burst: 3 particles still alive plus 3 new ones.
    EXPECT_EQ(b->aliveCount(), 6);
}

TEST_F(ParticleTest, DrawsLiveParticles) {
    // With zero speed and constant size and colour, the particles stay stacked on the origin until
    // their 2 seconds are over.
    burst(
        R"(,"count":40,"speed":[0,0],"lifetime":2,"startSize":1,"endSize":1,"startColor":"#ff0000","endColor":"#ff0000")");
    draw();
    EXPECT_EQ(at({0, 0}), test::kRed);
    engine->runSeconds(2.1);
    draw();
    EXPECT_EQ(at({0, 0}), test::kGrey);
}

} // namespace
