// Simulated first shots per second on level 3, by number of worker processes. Each shot is a whole
// attempt from the level's start, as the solver plays it; the mix of shots is the same for every count.
#include "Solver.h"
#include "WorkerPool.h"

#include <benchmark/benchmark.h>

namespace {

std::vector<std::vector<solver::Shot>> mix(int copies) {
    // Hits, misses into the ground, shots over the enemy, the friend behind: a spread over the bow.
    std::vector<std::vector<solver::Shot>> out;
    for (int c = 0; c < copies; ++c)
        for (float angle = -20; angle <= 90; angle += 5)
            for (float strength : {0.3f, 0.65f, 1.0f})
                out.push_back({{solver::Kind::Arrow, angle, strength}});
    return out;
}

void BM_Level3FirstShots(benchmark::State& state) {
    solver::setUpProcess();
    const int workers = static_cast<int>(state.range(0));
    solver::detail::WorkerPool pool(workers, {"", "Level3", solver::Timing{}, 1});
    pool.inspect();
    pool.run(mix(1)); // every worker has loaded the level once
    const auto batch = mix(workers);
    long long shots = 0;
    const double cpuBefore = pool.workerCpuSeconds();
    for (auto _ : state) {
        auto out = pool.run(batch);
        benchmark::DoNotOptimize(out.data());
        shots += static_cast<long long>(batch.size());
    }
    state.counters["shots_per_s"] = benchmark::Counter(static_cast<double>(shots), benchmark::Counter::kIsRate);
    // Shots per processor second of the workers: flat across counts when workers do not contend, whatever
    // else the machine runs.
    const double cpu = pool.workerCpuSeconds() - cpuBefore;
    state.counters["per_worker_cpu_s"] = cpu > 0 ? static_cast<double>(shots) / cpu : 0;
    state.counters["per_worker_per_s"] =
        benchmark::Counter(static_cast<double>(shots) / workers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Level3FirstShots)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
