// Replays verified per second by quiver-verify with 1, 2, 4 and 8 workers, and the time from a win
// sent to the service to its stars on the board. Loopback only, bounded, prints a table.
//   build/bench_verify_throughput [--copies N] [--samples N] [--backend sqlite|redis]
// The queue is filled through the store with the shipped levels' winning replays, each level
// recorded with several seeds (distinct bodies, so distinct ids).
#include "../tests/verify/VerifyFixture.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <thread>

namespace {

using namespace vt;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Args {
    int copies = 4;
    int samples = 20;
    std::string backend = "sqlite";
};

} // namespace

int main(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string f = argv[i];
        if (f == "--copies") a.copies = std::stoi(argv[i + 1]);
        else if (f == "--samples") a.samples = std::stoi(argv[i + 1]);
        else if (f == "--backend") a.backend = argv[i + 1];
    }
    std::vector<std::string> bodies;
    auto t0 = Clock::now();
    for (const auto& level : levels())
        for (int seed = 1; seed <= a.copies; ++seed)
            if (auto b = recordWin(level, uint64_t(seed)); !b.empty()) bodies.push_back(b);
    std::printf("recorded %zu winning replays (%zu levels x %d seeds) in %.1f s; %u hardware threads\n", bodies.size(),
                levels().size(), a.copies, seconds(t0, Clock::now()), std::thread::hardware_concurrency());

    std::printf("\n| workers | replays | seconds | replays/s | verified | other verdicts |\n|---|---|---|---|---|---|\n");
    for (int workers : {1, 2, 4, 8}) {
        Stack s("bench-" + std::to_string(workers));
        if (!s.start(a.backend)) return std::fprintf(stderr, "the service did not start\n"), 1;
        std::vector<std::string> ids;
        for (size_t i = 0; i < bodies.size(); ++i) {
            auto put = s.store->putReplay(kGame, "bench-" + std::to_string(i), bodies[i], {});
            if (!put.ok()) return std::fprintf(stderr, "putReplay: %s\n", put.error.c_str()), 1;
            ids.push_back(put.value);
        }
        auto start = Clock::now();
        if (!s.startVerifier({"--workers", std::to_string(workers), "--log-level", "warn"}))
            return std::fprintf(stderr, "the verifier did not start\n"), 1;
        int verified = 0, other = 0;
        for (const auto& id : ids) {
            auto v = s.waitVerdict(id, 600);
            if (!v) return std::fprintf(stderr, "no verdict within the time\n"), 1;
            (v->kind == "verified" ? verified : other)++;
        }
        double t = seconds(start, Clock::now());
        std::printf("| %d | %zu | %.2f | %.1f | %d | %d |\n", workers, ids.size(), t, double(ids.size()) / t, verified, other);
        std::fflush(stdout);
    }

    // Win to board: one sample at a time on an idle verifier, each a new device's first level.
    Stack s("bench-latency");
    if (!s.start(a.backend) || !s.startVerifier({"--workers", "1", "--log-level", "warn"})) return 1;
    std::vector<double> ms;
    for (int i = 0; i < a.samples; ++i) {
        const std::string& body = bodies[size_t(i) % bodies.size()];
        std::string device = "latency-" + std::to_string(i);
        auto sent = Clock::now();
        auto r = s.sendReplay(body, device);
        if (r.status != 200) return std::fprintf(stderr, "POST answered %d: %s\n", r.status, r.body.c_str()), 1;
        while (s.levelStars(device).empty() && seconds(sent, Clock::now()) < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ms.push_back(seconds(sent, Clock::now()) * 1000);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("\nwin (POST) to board, %d samples: median %.0f ms, worst %.0f ms, best %.0f ms\n", a.samples,
                ms[ms.size() / 2], ms.back(), ms.front());
    return 0;
}
