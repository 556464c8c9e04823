// Headless play of level 3's solution without drawing: simulated frames per second.
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/io/Input.h"
#include "engine/io/PrefsStore.h"
#include "engine/io/ScriptedInput.h"

#include <benchmark/benchmark.h>
#include <filesystem>

using namespace eng;

namespace {
void BM_Level3Solution(benchmark::State& state) {
    std::string data = (std::filesystem::temp_directory_path() / "quiver-bench-data").string();
    std::filesystem::create_directories(data);
    platform::setDataDir(data);
    PrefsStore::global().open(data);
    log::setStdout(false);
    long long frames = 0;
    for (auto _ : state) {
        Input::reset();
        Engine engine;
        engine.loadBuildList(engine.assetsDir() + "/build.json");
        ScriptedInput script = ScriptedInput::fromFile(engine.assetsDir() + "/solutions/Level3.json");
        engine.loadSceneNow("Level3");
        const int n = 12 * 60;
        for (int i = 0; i < n; ++i) {
            (void)script.feed(engine.time.unscaledTime + engine.options().fixedFrameTime);
            engine.step(engine.options().fixedFrameTime);
        }
        frames += n;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    log::setStdout(true);
}
BENCHMARK(BM_Level3Solution)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
