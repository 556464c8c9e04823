/*
 * Pins the stored form of preferences and how two classes read it back from one store.
 * PrefsEnscrypt encrypts a text with a marker in front, while PlayerPrefsController does so for
 * the BEST_SCORE key and keeps other keys plain. On reading, an entry that fails to decrypt gives
 * the default and a warning; one that decrypts without the marker gives the default quietly. Tests
 * write raw entries through `store()` to reach those paths, and the last one kills a child process
 * to show that its writes are kept.
 */
#include "storage/PlayerPrefsController.h"
#include "storage/PrefsEnscrypt.h"
#include "storage/RegisterKey.h"
#include "storage/StringCipher.h"

#include "StorageFixture.h"

namespace {

using PreferenceClassesTest = StorageTest;

TEST_F(PreferenceClassesTest, EncryptedValuesHaveTheStoredLengthsAndReadBack) {
    // The lengths fit two bytes a character, padded to whole 16-byte blocks with at least one
    // padding byte, then Base64. The 7-character marker alone takes 14 bytes, so one block and 24
    // characters. With "t" it takes 16, which needs a second block for the padding: 32 bytes, 44
    // characters. With nine more characters it takes 32, hence 48 bytes and 64 characters.
    const std::pair<std::string, size_t> cases[] = {
        {"", 24}, {"t", 44}, {"12345678", 44}, {"123456789", 64}, {"sixteen chars!!!", 64}, {"Flèche ✓", 44},
    };
    for (const auto& [value, length] : cases) {
        PrefsEnscrypt::SetStringData("k", value);
        const std::string stored = store().getString("k");
        EXPECT_EQ(stored.size(), length) << value;
        EXPECT_EQ(stored, StringCipher::Encrypt("TestMrk" + value));
        EXPECT_EQ(PrefsEnscrypt::GetStringData("k", "default"), value);
        // Equal values give equal stored texts.
        PrefsEnscrypt::SetStringData("k", value);
        EXPECT_EQ(store().getString("k"), stored);
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(PreferenceClassesTest, EncryptedReadsFallBackToTheDefault) {
    const std::string noMarker = StringCipher::Encrypt("NotOurs" + std::string("true"));
    struct Case {
        const char* what;
        std::optional<std::string> stored; // nullopt: no entry
        bool warns;
    };
    // Entries that are absent, empty or decrypt without the marker fall back quietly; text that
    // cannot be decrypted warns. The last two cases are valid Base64: 8 characters give 6 bytes,
    // less than a block, while 24 give exactly 16, so only the padding is left to fail.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"empty", "", false},
        {"without the marker", noMarker, false},
        {"plain text", "true", true},
        {"bad Base64", "Zm9v!mFy", true},
        {"wrong Base64 padding", "Zm9vYg=", true},
        {"not whole blocks", "Zm9vYmFy", true},
        {"wrong PKCS #7 padding", "AAAAAAAAAAAAAAAAAAAAAA==", true},
    };
    for (const Case& c : cases) {
        warnings.clear();
        store().deleteKey(RegisterKey::IS_SHOW_RATE_POPUP);
        if (c.stored) store().setString(RegisterKey::IS_SHOW_RATE_POPUP, *c.stored);
        EXPECT_EQ(PrefsEnscrypt::GetStringData(RegisterKey::IS_SHOW_RATE_POPUP, "true"), "true") << c.what;
        EXPECT_EQ(warnings.size(), c.warns ? 1u : 0u) << c.what;
        for (const std::string& w : warnings) {
            EXPECT_NE(w.find("IS_SHOW_RATE_POPUP"), std::string::npos) << w;
            // A warning names the key but must not reveal the stored text. An empty text is found
            // in any string, so it has to be left out of this check.
            if (c.stored && !c.stored->empty()) {
                EXPECT_EQ(w.find(*c.stored), std::string::npos) << w;
            }
        }
    }
    // An integer under the key reads as no text.
    store().setInt("count", 3);
    EXPECT_EQ(PrefsEnscrypt::GetStringData("count", "5"), "5");
}

TEST_F(PreferenceClassesTest, StoredPlusSignsTurnedIntoSpacesStillDecrypt) {
    // "Robin" after the test marker encrypts with a "+"; find a value that does.
    std::string value, stored;
    // `stored` starts empty, so the loop encrypts at least once, and it stops at the first text
    // with a "+". Encryption gives the same text each time, so repeated runs end on the same
    // value.
    for (int i = 0; stored.find('+') == std::string::npos; ++i) {
        value = "v" + std::to_string(i);
        stored = StringCipher::Encrypt("TestMrk" + value);
    }
    std::replace(stored.begin(), stored.end(), '+', ' ');
    store().setString(RegisterKey::COUNT_TIME_SHOW_RATE_POPUP, stored);
    EXPECT_EQ(PrefsEnscrypt::GetStringData(RegisterKey::COUNT_TIME_SHOW_RATE_POPUP, "5"), value);
    store().setString(RegisterKey::BEST_SCORE, stored);
    EXPECT_EQ(PlayerPrefsController::GetStringData(RegisterKey::BEST_SCORE, "0"), value);
}

TEST_F(PreferenceClassesTest, OnlyBestScoreIsEncrypted) {
    PlayerPrefsController::SetStringData(RegisterKey::NAME_USER, "Robin Hood");
    EXPECT_EQ(store().getString("USER_NAME"), "Robin Hood");
    EXPECT_EQ(PlayerPrefsController::GetStringData("USER_NAME", RegisterKey::DEFAULT_NAME), "Robin Hood");
    EXPECT_EQ(PlayerPrefsController::GetStringData("Missing", RegisterKey::DEFAULT_NAME), "Guest");

    // Keys are compared exactly: another letter case is an ordinary plain key.
    PlayerPrefsController::SetStringData("best_score", "77");
    EXPECT_EQ(store().getString("best_score"), "77");

    for (const std::string score : {"0", "12345678", "123456789"}) {
        PlayerPrefsController::SetStringData(RegisterKey::BEST_SCORE, score);
        const std::string stored = store().getString("BEST_SCORE");
        // 8 digits after the 7-character marker stay within two blocks; a ninth needs a third.
        EXPECT_EQ(stored.size(), score.size() <= 8 ? 44u : 64u) << score;
        EXPECT_EQ(stored, StringCipher::Encrypt("TestMrk" + score));
        EXPECT_EQ(PlayerPrefsController::GetStringData(RegisterKey::BEST_SCORE, "-"), score);
    }
}

TEST_F(PreferenceClassesTest, BestScoreReadings) {
    struct Case {
        std::string stored;
        std::string expected;
        size_t warnings;
    };
    // A plain number in int range is read as the score and printed back from its value. Other text
    // goes to decryption, so 2147483648, one above the limit, is treated as cipher text and warns.
    // The default "-" cannot be mistaken for a stored score.
    const Case cases[] = {
        {"00420", "420", 0},                                   // a plain number, leading zeros dropped
        {"-17", "-17", 0},
        {"2147483647", "2147483647", 0},
        {"2147483648", "-", 1},                                // out of range: not a number, not Base64
        {"-1", "-", 1},                                        // not taken as a score; does not decrypt
        {"", "-", 0},
        {StringCipher::Encrypt("Another99"), "-", 0},          // decrypts, but without the marker
        {StringCipher::Encrypt("TestMrk"), "", 0},             // the marker alone: an empty score
        {"12ab", "-", 1},
    };
    for (const Case& c : cases) {
        warnings.clear();
        store().setString(RegisterKey::BEST_SCORE, c.stored);
        EXPECT_EQ(PlayerPrefsController::GetStringData(RegisterKey::BEST_SCORE, "-"), c.expected) << c.stored;
        EXPECT_EQ(warnings.size(), c.warnings) << c.stored;
    }
    store().deleteKey(RegisterKey::BEST_SCORE);
    EXPECT_EQ(PlayerPrefsController::GetStringData(RegisterKey::BEST_SCORE, "-"), "-");
}

// BEST_SCORE is the key that both classes encrypt, so their entries for it are interchangeable.
TEST_F(PreferenceClassesTest, TheTwoClassesReadEachOthersBestScore) {
    PrefsEnscrypt::SetStringData(RegisterKey::BEST_SCORE, "9001");
    EXPECT_EQ(PlayerPrefsController::GetStringData(RegisterKey::BEST_SCORE, "0"), "9001");
    PlayerPrefsController::SetStringData(RegisterKey::BEST_SCORE, "31337");
    EXPECT_EQ(PrefsEnscrypt::GetStringData(RegisterKey::BEST_SCORE, "0"), "31337");
}

TEST_F(PreferenceClassesTest, DeleteKeyRemovesTheEntry) {
    PrefsEnscrypt::SetStringData("a", "1");
    PlayerPrefsController::SetStringData("b", "2");
    PrefsEnscrypt::DeleteKey("a");
    PlayerPrefsController::DeleteKey("b");
    EXPECT_FALSE(store().hasKey("a"));
    EXPECT_FALSE(store().hasKey("b"));
}

} // namespace

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Killed outright right after its writes, a run has still committed them: the next run reads them.
TEST_F(PreferenceClassesTest, ValuesSurviveSigkillRightAfterTheWrite) {
    store().close(); // the child opens its own connection; none is shared across the fork
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        eng::PrefsStore::global().open(dir.string());
        PlayerPrefsController::SetStringData(RegisterKey::BEST_SCORE, "4242");
        PrefsEnscrypt::SetStringData(RegisterKey::COUNT_TIME_SHOW_RATE_POPUP, "3");
        eng::PrefsStore::global().setInt("Level7", 1);
        // SIGKILL cannot be caught, so no destructor, exit handler or later flush runs in the
        // child: each setter must have committed before it returned.
        kill(getpid(), SIGKILL);
        _exit(1); // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Shows that the child got through its writes to the kill; an early exit or another signal
    // fails here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    ASSERT_TRUE(store().open(dir.string()));
    EXPECT_EQ(PlayerPrefsController::GetStringData(RegisterKey::BEST_SCORE, "0"), "4242");
    EXPECT_EQ(PrefsEnscrypt::GetStringData(RegisterKey::COUNT_TIME_SHOW_RATE_POPUP, "5"), "3");
    EXPECT_EQ(store().getInt("Level7"), 1);
    EXPECT_TRUE(warnings.empty());
}

} // namespace
