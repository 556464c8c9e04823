// What the game plays, heard through SDL's disk audio driver: level 1 won by its solution, with the
// sound and music switches and the shot's volume set per row, and the written audio searched for the
// shot and the hit at the frames they happened in.
#include "GameFixture.h"
#include "core/AudioSettings.h"
#include "engine/io/Audio.h"
#include "engine/io/ScriptedInput.h"

#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

using namespace eng;

namespace {

constexpr int kRate = 44100;
std::atomic<long long> g_mixed{0}; // stereo frames the mixer has handed to the driver

void countMixed(void*, Uint8*, int len) { g_mixed += len / 4; }

// Mono samples of a sound of the game, as the mixer plays it at full volume.
std::vector<float> clipSamples(const std::string& name) {
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    std::string file = std::string(QUIVER_SOURCE_DIR) + "/assets/sounds/" + name + ".wav";
    std::vector<float> out;
    if (!SDL_LoadWAV(file.c_str(), &spec, &buf, &len)) return out;
    if (spec.format == AUDIO_S16LSB && spec.channels == 1 && spec.freq == kRate)
        for (Uint32 i = 0; i + 1 < len; i += 2)
            out.push_back(static_cast<float>(static_cast<Sint16>(buf[i] | (buf[i + 1] << 8))));
    SDL_FreeWAV(buf);
    return out;
}

struct Moment {
    long long from = -1, to = -1; // mixed frames before and after the step it happened in
    bool seen() const { return from >= 0; }
};

struct Sound : test::GameFixture {
    std::string file;
    void SetUp() override {
        file = (std::filesystem::temp_directory_path() / ("quiver-sound-" + std::to_string(::getpid()) + ".raw"))
                   .string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "4", 1); // a 23 ms buffer every 4 ms: faster than real time
        test::GameFixture::SetUp();
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!Audio::mixerOpen() || !driver || std::string(driver) != "disk")
            GTEST_SKIP() << "the mixer was opened on another driver in this process";
        int freq = 0, channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&freq, &format, &channels);
        ASSERT_EQ(freq, kRate);
        ASSERT_EQ(format, AUDIO_S16SYS);
        ASSERT_EQ(channels, 2);
        Mix_SetPostMix(countMixed, nullptr);
    }
    void TearDown() override {
        Mix_SetPostMix(nullptr, nullptr);
        test::GameFixture::TearDown();
        std::remove(file.c_str());
    }
    // Waits (bounded) until the mixer has written `frames`.
    static bool waitMixed(long long frames) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (g_mixed < frames)
            if (std::chrono::steady_clock::now() > until) return false;
            else std::this_thread::yield();
        return true;
    }
    // Left channel of the written audio from `from` for `count` frames.
    std::vector<float> written(long long from, long long count) const {
        std::ifstream f(file, std::ios::binary);
        f.seekg(from * 4);
        std::vector<Sint16> raw(static_cast<size_t>(count) * 2);
        f.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size() * 2));
        std::vector<float> out(static_cast<size_t>(f.gcount() / 4));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = raw[i * 2];
        return out;
    }
};

float peak(const std::vector<float>& s, size_t from, size_t to) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

// Where the clip's opening best matches the audio in [from, to): its normalised correlation and the
// audio's gain against the clip there.
struct Match {
    double correlation = 0, gain = 0;
    long long at = -1;
};
Match find(const std::vector<float>& audio, const std::vector<float>& clip, long long from, long long to) {
    Match best;
    size_t n = std::min<size_t>(clip.size(), kRate / 4);
    double cc = 0;
    for (size_t i = 0; i < n; ++i)
        cc += double(clip[i]) * clip[i];
    for (long long at = std::max(0LL, from); at < to && at + static_cast<long long>(n) <= static_cast<long long>(audio.size()); ++at) {
        double ac = 0, aa = 0;
        for (size_t i = 0; i < n; ++i) {
            double a = audio[static_cast<size_t>(at) + i];
            ac += a * clip[i];
            aa += a * a;
        }
        double c = aa > 0 && cc > 0 ? ac / std::sqrt(aa * cc) : 0;
        if (c > best.correlation) best = {c, ac / cc, at};
    }
    return best;
}

} // namespace

TEST_F(Sound, TheShotAndTheHitAreWrittenWhenTheyHappenAsTheSwitchesAndVolumeSay) {
    const std::vector<float> shoot = clipSamples("shoot"), hit = clipSamples("ragdoll_hit");
    ASSERT_FALSE(shoot.empty());
    ASSERT_FALSE(hit.empty());
    struct Row {
        const char* what;
        bool sound, music;
        float shotVolume;
    };
    const Row rows[] = {
        {"sound on, music off", true, false, 1.0f},
        {"the shot at half volume", true, false, 0.5f},
        {"sound off, music off", false, false, 1.0f},
        {"sound off, music on", false, true, 1.0f},
    };
    double fullGain = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        audio::setSoundOn(r.sound);
        audio::setMusicOn(r.music);
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->loadBuildList(engine->assetsDir() + "/build.json");
        ScriptedInput script = ScriptedInput::fromFile(engine->assetsDir() + "/solutions/Level1.json");
        engine->loadSceneNow("Level1");
        const double dt = engine->options().fixedFrameTime;
        // The game's time runs with the written audio: a frame waits until the mixer has caught up.
        long long start = g_mixed;
        Moment shot, struck, won;
        AudioSource *shotSource = nullptr, *hitSource = nullptr;
        int shots = 0, hits = 0;
        for (int frame = 0; frame < 6 * 60; ++frame) {
            ASSERT_TRUE(waitMixed(start + static_cast<long long>(engine->time.unscaledTime * kRate)));
            long long before = g_mixed;
            (void)script.feed(engine->time.unscaledTime + dt);
            engine->step(static_cast<float>(dt));
            if (!shotSource)
                if (auto* sc = engine->findObjectOfType<Pyxa_SoundControl>()) {
                    shotSource = sc->ShootSound.get();
                    hitSource = sc->RagdollHitSound.get();
                    ASSERT_TRUE(shotSource && hitSource);
                    shotSource->volume = r.shotVolume;
                }
            long long after = g_mixed;
            if (shotSource && shotSource->playCount() > shots && !shot.seen()) shot = {before, after};
            if (hitSource && hitSource->playCount() > hits && !struck.seen()) struck = {before, after};
            if (shotSource) shots = shotSource->playCount(), hits = hitSource->playCount();
            if (!won.seen() && engine->findObjectOfType<Pyxa_GameManager>()->gamewin) won = {before, after};
        }
        ASSERT_TRUE(shot.seen() && struck.seen() && won.seen()) << "the solution shot, hit and won";
        long long end = g_mixed;
        ASSERT_TRUE(waitMixed(end + kRate / 2)); // the driver's writes reach the file
        std::vector<float> audio = written(start, end - start);
        ASSERT_GT(audio.size(), static_cast<size_t>(5 * kRate));
        auto rel = [start](long long f) { return f - start; };
        // A sound starts in the mixer's next buffer after the frame that played it.
        const long long late = 3 * 1024;
        Match s = find(audio, shoot, rel(shot.from), rel(shot.to) + late);
        Match h = find(audio, hit, rel(struck.from), rel(struck.to) + late);
        float beforeShot = peak(audio, 0, static_cast<size_t>(rel(shot.from)));
        if (r.music) {
            EXPECT_GT(beforeShot, 500) << "the music plays from the start";
            EXPECT_LT(s.correlation, 0.6) << "no shot heard with sound off";
        } else if (!r.sound) {
            EXPECT_LT(peak(audio, 0, audio.size()), 1) << "silence throughout";
        } else {
            EXPECT_LT(beforeShot, 1) << "silent until the shot";
            EXPECT_GT(s.correlation, 0.95) << "the shot at " << s.at << ", shot frame " << rel(shot.from);
            EXPECT_GT(h.correlation, 0.9) << "the hit at " << h.at << ", hit frame " << rel(struck.from);
            EXPECT_LT(rel(shot.to) + late, rel(struck.from)) << "heard apart";
            EXPECT_LT(peak(audio, static_cast<size_t>(rel(won.to) + kRate), audio.size()), 1)
                << "quiet again once the level is won";
            if (r.shotVolume == 1.0f)
                fullGain = s.gain;
            else
                EXPECT_NEAR(s.gain / fullGain, r.shotVolume, 0.05) << "the volume scales what is written";
        }
    }
}
