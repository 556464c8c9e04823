// Audio sources under a headless engine: silent, but playing for the clip's length on game time.
#include "RenderFixture.h"

#include "engine/io/Audio.h"
#include "engine/io/AudioSource.h"

namespace {

struct AudioTest : test::RenderFixture {
    void SetUp() override {
        RenderFixture::SetUp();
        std::filesystem::create_directories(assets + "/sounds");
        const std::string source = test::cat(QUIVER_SOURCE_DIR, "/assets/sounds/click.wav");
        const std::filesystem::path from(source);
        const std::filesystem::path to = std::filesystem::path(assets) / "sounds" / "click.wav";
        // The clip is copied into the temporary assets folder, so the tests load it by name as
        // "click" and leave the source tree untouched.
        std::filesystem::copy_file(from, to);
    }
    // The fields are spliced in straight after the clip's value, so the string must be empty or
    // begin with a comma.
    eng::AudioSource* source(const std::string& fields) {
        loadObjects(R"({"name":"S","components":[{"type":"AudioSource","clip":"click")" + fields + "}]}");
        return engine->find("S")->getComponent<eng::AudioSource>();
    }
};

TEST_F(AudioTest, ClipLoadsWithItsLength) {
    std::string err;
    auto clip = eng::Resources::load<eng::AudioClip>("click", &err);
    ASSERT_TRUE(clip) << err;
    EXPECT_GT(clip->length, 0.01f);
    EXPECT_LT(clip->length, 2.0f);
    EXPECT_FALSE(eng::Resources::load<eng::AudioClip>("nothing", &err));
    EXPECT_NE(err.find("sounds/nothing"), std::string::npos) << err;

    // Nothing is heard here: the clip was measured from its header, and decodes to that length.
    if (!eng::Audio::mixerOpen()) GTEST_SKIP() << "no mixer";
    EXPECT_EQ(clip->chunk, nullptr);
    // The call to playable() does the decoding. The chunk is null before it and is read below, so
    // this order matters.
    ASSERT_NE(clip->playable(), nullptr);
    int freq = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&freq, &format, &channels), 0);
    // alen counts bytes, and the divisor is the bytes played per second. For 16-bit stereo at
    // 44100 Hz that is 2 * 2 * 44100 = 176400.
    float decoded = static_cast<float>(clip->chunk->alen) / (SDL_AUDIO_BITSIZE(format) / 8 * channels * freq);
    EXPECT_NEAR(clip->length, decoded, 0.002f);
}

TEST_F(AudioTest, PlayCountsAndLastsTheClipLength) {
    eng::AudioSource* a = source(R"(,"playOnAwake":false)");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->playCount(), 0);
    EXPECT_FALSE(a->isPlaying());
    a->play();
    a->play(); // restarts
    EXPECT_EQ(a->playCount(), 2);
    EXPECT_TRUE(a->isPlaying());
    float length = a->clip->length;
    engine->runSeconds(length * 0.5);
    EXPECT_TRUE(a->isPlaying());
    // Together the two runs last the clip's length plus 0.05 s, a margin that keeps frame rounding
    // from leaving it still playing.
    engine->runSeconds(length * 0.5 + 0.05);
    EXPECT_FALSE(a->isPlaying());
    a->play();
    a->stop();
    EXPECT_FALSE(a->isPlaying());
    // Two plays at the start and one after the clip ended make three; stop() does not lower the
    // count.
    EXPECT_EQ(a->playCount(), 3);
}

TEST_F(AudioTest, PlayOnAwakeLoopAndFrozenTime) {
    eng::AudioSource* a = source(R"(,"loop":true)");
    // The scene data leaves playOnAwake out, so a count of 1 also shows that it is on by default.
    EXPECT_EQ(a->playCount(), 1);
    engine->runSeconds(a->clip->length * 3);
    EXPECT_TRUE(a->isPlaying());
    a->stop();
    // A clip's time runs on game time: it does not end while time stands still.
    a->loop = false;
    a->play();
    engine->time.timeScale = 0;
    engine->runSeconds(a->clip->length * 3);
    EXPECT_TRUE(a->isPlaying());
    engine->time.timeScale = 1;
    engine->runSeconds(a->clip->length + 0.05);
    EXPECT_FALSE(a->isPlaying());
    // Deactivating the object stops it.
    a->play();
    // The source was started again just before, so the check below can only pass if deactivation
    // stopped it.
    engine->find("S")->setActive(false);
    EXPECT_FALSE(a->isPlaying());
}

} // namespace
