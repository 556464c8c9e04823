#pragma once
// Helpers for engine tests: a temporary folder for scene files and a headless engine.
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace test {

inline std::string tempDir() {
    auto base = std::filesystem::temp_directory_path() /
                ("quiver-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(base);
    return base.string();
}

inline std::string writeFile(const std::string& dir, const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    return path;
}

// Joins texts into one string (GCC 12 warns falsely about chains of std::string + literal).
template <class... T>
std::string cat(const T&... parts) {
    std::string s;
    ((s += parts), ...);
    return s;
}

// Collects the error lines logged while it lives.
struct ErrorLog {
    std::vector<std::string> lines;
    int id;
    ErrorLog() : id(eng::log::addSink([this](eng::log::Level l, std::string_view s) {
                     if (l == eng::log::Level::Error) lines.emplace_back(s);
                 })) {}
    ~ErrorLog() { eng::log::removeSink(id); }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;
};

// A headless engine whose assets folder is a fresh temporary folder (scenes/ and prefabs/ inside).
struct EngineFixture : ::testing::Test {
    std::string assets;
    std::unique_ptr<eng::Engine> engine;
    void SetUp() override {
        assets = tempDir();
        eng::clearTemplateCache();
        eng::EngineOptions o;
        o.assetsDir = assets;
        engine = std::make_unique<eng::Engine>(o);
    }
    void TearDown() override {
        engine.reset();
        eng::clearTemplateCache();
        std::filesystem::remove_all(assets);
    }
    std::string scene(const std::string& name, const std::string& json) {
        return writeFile(assets, "scenes/" + name + ".json", json);
    }
    void prefab(const std::string& name, const std::string& json) {
        writeFile(assets, "prefabs/" + name + ".json", json);
    }
    void load(const std::string& name, const std::string& json) { engine->loadSceneNow(scene(name, json)); }
};

} // namespace test
