// What the HUD adds around a level: the sound and music switches of the pause panel (stored, followed
// by the sound controller and by the one music player that runs on from scene to scene) and the info line.
#include "GameFixture.h"
#include "core/AudioSettings.h"

#include "engine/io/AudioSource.h"

using namespace eng;

namespace {
struct HudExtras : test::GameFixture {
    std::vector<AudioSource*> effects() {
        return engine->findObjectOfType<Pyxa_SoundControl>()->gameObject().getComponentsInChildren<AudioSource>(true);
    }
    std::vector<MusicPlayer*> players() { return engine->findObjectsOfType<MusicPlayer>(); }
};
} // namespace

TEST_F(HudExtras, PausePanelTogglesAreStoredAndFollowedAcrossScenes) {
    load("Level1");
    engine->runFrames(2);
    ASSERT_EQ(players().size(), 1u);
    AudioSource* music = players()[0]->source.get();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_FALSE(music->mute);
    for (AudioSource* s : effects())
        EXPECT_FALSE(s->mute);

    click("Canvas/HUD/PauseButton");
    click("Canvas/PausePanel/SoundToggle");
    click("Canvas/PausePanel/MusicToggle");
    engine->runFrames(1);
    EXPECT_EQ(PrefsStore::global().getInt("SOUND_SETTING", -1), 0);
    EXPECT_EQ(PrefsStore::global().getInt("MUSIC_SETTING", -1), 0);
    EXPECT_EQ(engine->find("Canvas/PausePanel/SoundToggle/Label")->getComponent<Text>()->text(), "Sound: off");
    for (AudioSource* s : effects())
        EXPECT_TRUE(s->mute) << s->gameObject().path();
    EXPECT_TRUE(music->mute);

    // The next level keeps the same player (no second copy, no restart) and the switches.
    engine->loadSceneNow("Level2");
    engine->runFrames(2);
    ASSERT_EQ(players().size(), 1u);
    EXPECT_EQ(players()[0]->source.get(), music);
    EXPECT_TRUE(music->mute);
    for (AudioSource* s : effects())
        EXPECT_TRUE(s->mute);

    click("Canvas/HUD/PauseButton");
    click("Canvas/PausePanel/MusicToggle");
    engine->runFrames(1);
    EXPECT_FALSE(music->mute);
    EXPECT_EQ(PrefsStore::global().getInt("MUSIC_SETTING", -1), 1);
}

// The record's Info line at the start of a level: shown, then gone after its hold and fade; gone at
// once when the attempt ends; never an empty panel.
TEST_F(HudExtras, InfoLineShowsTheRecordThenFades) {
    load("Level2");
    engine->runFrames(2);
    GameObject* panel = engine->find("Canvas/LevelInfo");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->activeInHierarchy());
    EXPECT_EQ(engine->find("Canvas/LevelInfo/Text")->getComponent<Text>()->text(), gm().levelData->Levels[1].Info);
    seconds(3.5);
    EXPECT_TRUE(panel->activeInHierarchy());
    seconds(2);
    EXPECT_FALSE(panel->activeInHierarchy());

    load("Level3");
    engine->runFrames(2);
    gm().allyLoss();
    engine->runFrames(1);
    EXPECT_FALSE(engine->find("Canvas/LevelInfo")->activeInHierarchy());

    // The infinite mode has no record: no line.
    engine->loadSceneNow("InfiniteMode");
    engine->runFrames(2);
    GameObject* none = engine->find("Canvas/LevelInfo");
    EXPECT_TRUE(none == nullptr || !none->activeInHierarchy());
}
