// Client side of the leaderboard: an 11-row reply parsed and shown (rows already made, and the first
// opening that makes them), and the HTTP pump's cost in frames with no request in flight.
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Settings.h"
#include "engine/io/Http.h"
#include "engine/io/PrefsStore.h"
#include "online/HTTPControllerScript.h"
#include "online/LeaderboardController.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace {

std::string elevenRows(bool withMe) {
    nlohmann::json data = nlohmann::json::array();
    for (int i = 0; i < 11; ++i)
        data.push_back({{"stt", i + 1}, {"name", "Player" + std::to_string(i)}, {"score", 5000 - i * 37},
                        {"me", withMe && i == 6}});
    std::string j = nlohmann::json{{"status", true}, {"data", data}}.dump();
    return "\n" + j.substr(0, j.size() - 1) + "\n}";
}

struct Setup {
    std::string dir = (std::filesystem::temp_directory_path() / "quiver-online-bench").string();
    std::unique_ptr<eng::Engine> engine;
    LeaderboardController* board = nullptr;
    Setup() {
        std::filesystem::create_directories(dir);
        engine = std::make_unique<eng::Engine>(); // the store, settings and data folder are its own
        eng::platform::setDataDir(dir);
        eng::PrefsStore::global().open(dir);
        std::string settings = QUIVER_SOURCE_DIR; // appended: GCC 12 warns falsely on a + chain here
        settings += "/assets/settings.json";
        eng::Settings::get().loadFile(settings);
        // Nobody listens here: the opening's own request fails in the background.
        eng::Settings::get().mergeJson({{"scoreService", {{"baseUrl", "http://127.0.0.1:9"}}}});
        eng::log::setStdout(false);
        std::string scene = QUIVER_SOURCE_DIR;
        scene += "/tests/online/fixtures/Leaderboard.json";
        engine->loadSceneNow(scene);
        board = engine->find("Canvas/LeaderboardPopup")->getComponent<LeaderboardController>();
    }
    ~Setup() {
        engine.reset();
        std::filesystem::remove_all(dir);
    }
};

// Rows exist (a later opening); the own row's best score is written encrypted, as in play.
void BM_ShowElevenRows(benchmark::State& st) {
    Setup s;
    std::string reply = elevenRows(st.range(0) != 0);
    s.board->ReadData(reply);
    for (auto _ : st)
        s.board->ReadData(reply);
    st.SetLabel(st.range(0) ? "with own row (stores BEST_SCORE)" : "no own row");
}
BENCHMARK(BM_ShowElevenRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first opening: the 11 rows are made from their template.
void BM_ShowElevenRowsFirstTime(benchmark::State& st) {
    Setup s;
    std::string reply = elevenRows(false);
    for (auto _ : st) {
        st.PauseTiming();
        for (auto& r : s.board->_listItems) {
            if (r) eng::destroy(&r->gameObject());
            r.reset();
        }
        s.engine->runFrames(1);
        st.ResumeTiming();
        s.board->ReadData(reply);
    }
}
BENCHMARK(BM_ShowElevenRowsFirstTime)->Unit(benchmark::kMicrosecond);

// A frame's HTTP work with nothing in flight.
void BM_IdlePoll(benchmark::State& st) {
    Setup s;
    s.engine->runFrames(600); // the opening's request has failed by now
    auto& http = eng::Http::client();
    if (http.inFlight() != 0) st.SkipWithError("a request is still in flight");
    long long before = http.workPolls();
    for (auto _ : st)
        http.poll();
    if (http.workPolls() != before) st.SkipWithError("an idle poll did transfer work");
}
BENCHMARK(BM_IdlePoll);

} // namespace

BENCHMARK_MAIN();
