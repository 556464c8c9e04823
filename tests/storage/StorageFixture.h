#pragma once
// Test cipher settings (made up for the tests, never the shipped ones), a fresh data folder and
// preference store per test, and the warnings logged meanwhile.
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Settings.h"
#include "engine/io/PrefsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Collects the warnings and errors logged while it lives, with the console echo off.
struct LoggedWarnings {
    std::vector<std::string> lines;
    int sinkId = 0;
    LoggedWarnings() {
        eng::log::setStdout(false);
        sinkId = eng::log::addSink([this](eng::log::Level level, std::string_view line) {
            if (level != eng::log::Level::Info) lines.emplace_back(line);
        });
    }
    ~LoggedWarnings() {
        eng::log::removeSink(sinkId);
        eng::log::setStdout(true);
    }
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;
};

class StorageTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quiver-storage-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        engine = std::make_unique<eng::Engine>(); // fresh settings, data folder and store
        eng::Settings::get().mergeJson({{"cipher",
                                         {{"passPhrase", "Ab12Cd"},
                                          {"salt", "0123456789abc"},
                                          {"hashKey", "TestHashK3y"},
                                          {"hashMarker", "TestMrk"}}}});
        eng::platform::setDataDir(dir.string());
        ASSERT_TRUE(eng::PrefsStore::global().open(dir.string()));
    }
    void TearDown() override {
        engine.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    eng::PrefsStore& store() { return eng::PrefsStore::global(); }

    std::unique_ptr<eng::Engine> engine;
    std::filesystem::path dir;
    LoggedWarnings logged;
    std::vector<std::string>& warnings = logged.lines;
};
