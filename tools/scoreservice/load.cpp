// quiver-scores-load: a bounded userscore load on a loopback score service, then a check that every
// acknowledged score is kept. Prints throughput and latency percentiles.
#include "ScoreService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace {


const char* kUsage = "usage: quiver-scores-load --port N --key HASHKEY [--requests 20000] [--clients 16]\n"
                     "                          [--devices 2000] [--seconds 120] [--ack FILE] [--verify-only]\n"
                     "Sends userscore requests to 127.0.0.1:PORT from concurrent clients, stops after the\n"
                     "request count or the time limit, then checks every acknowledged score with getrank.\n"
                     "--ack FILE appends each acknowledged device/score; --verify-only checks a file's scores.\n";

} // namespace

// Runs the load unless --verify-only is given, then asks the service for each acknowledged device.
// Exit code 0 means nothing lost and no failed request, 1 means either happened, and 2 means bad
// arguments.
int main(int argc, char** argv) {
    int port = 0, clients = 16, devices = 2000;
    long requests = 20000;
    double seconds = 120;
    std::string key, ackFile;
    bool verifyOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        // This flag takes no value, so it is handled before the code that consumes the next
        // argument.
        if (a == "--verify-only") {
            verifyOnly = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << kUsage;
            return 2;
        }
        std::string v = argv[++i];
        if (a == "--port") port = std::stoi(v);
        else if (a == "--key") key = v;
        else if (a == "--requests") requests = std::stol(v);
        else if (a == "--clients") clients = std::stoi(v);
        else if (a == "--devices") devices = std::stoi(v);
        else if (a == "--seconds") seconds = std::stod(v);
        else if (a == "--ack") ackFile = v;
        else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (port <= 0 || key.empty() || clients <= 0 || devices <= 0 || requests < 0 || clients > 256) {
        std::cerr << kUsage;
        return 2;
    }

    std::mutex m;
    std::map<std::string, int> best; // acknowledged best score per device
    std::ofstream ack;
    // Append mode lets several runs add to one file and leaves the contents in place for
    // --verify-only.
    if (!ackFile.empty()) ack.open(ackFile, std::ios::app);

    if (verifyOnly) {
        std::ifstream in(ackFile);
        std::string d;
        int s;
        // A device can appear on many lines, and its highest score counts: "load-3 500" followed
        // by "load-3 200" keeps 500.
        while (in >> d >> s)
            best[d] = std::max(best.count(d) ? best[d] : s, s);
    }

    std::atomic<long> next{0}, failures{0};
    std::vector<double> latencies;
    auto t0 = std::chrono::steady_clock::now();
    auto deadline = t0 + std::chrono::duration<double>(seconds);
    // Runs in each client thread with its own connection. The counters are atomic; best, ack and
    // latencies are shared and touched under m.
    auto worker = [&](int id) {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        c.set_connection_timeout(2);
        c.set_read_timeout(10);
        std::vector<double> mine;
        // A fixed seed per client makes each client's score sequence repeatable from run to run.
        unsigned seed = 12345u + unsigned(id);
        // next++ gives each request number to one client. The deadline is checked before a request
        // starts, so one already under way still finishes.
        for (long n; (n = next++) < requests && std::chrono::steady_clock::now() < deadline;) {
            seed = seed * 1103515245u + 12345u;
            // Numbers wrap around the devices: with 2000 of them, request 2005 goes to load-5
            // again. Repeat submissions, some lower than before, test that the best score is kept.
            std::string device = "load-" + std::to_string(n % devices);
            // The low bits of this kind of generator repeat quickly, so they are shifted away; the
            // result lies in 0 to 99999.
            int score = int((seed >> 8) % 100000);
            // gameid and modeid name the board and must equal those in the getrank request below,
            // or the check would look at a different board.
            std::string path = "/api/services/userscore?deviceid=" + device + "&gameid=33&score=" +
                               std::to_string(score) + "&name=Load" + std::to_string(n % devices) +
                               "&modeid=35&hash=" + scores::scoreHash(key, score) + "&t=0.5";
            auto s = std::chrono::steady_clock::now();
            auto res = c.Get(path);
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count();
            // A failed request is left out of both the latencies and best. Should the service have
            // stored it anyway, the check still passes, since a higher kept score is allowed.
            if (!res || res->status != 200) {
                ++failures;
                continue;
            }
            mine.push_back(ms);
            std::lock_guard lock(m);
            auto& b = best[device];
            b = std::max(b, score);
            // Flushed line by line, so acknowledged scores reach the file even if this process is
            // killed midway.
            if (ack) ack << device << " " << score << "\n" << std::flush;
        }
        std::lock_guard lock(m);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
    };
    if (!verifyOnly) {
        std::vector<std::thread> pool;
        for (int i = 0; i < clients; ++i)
            pool.emplace_back(worker, i);
        // Once the threads are joined, latencies, best and failures can be read without the lock.
        for (auto& t : pool)
            t.join();
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::sort(latencies.begin(), latencies.end());
        // Takes the sample at a truncated index in the sorted list: for 11 samples, 0.5 gives
        // index 5, the median, and 1.0 gives the last. The empty case is split off because size()
        // - 1 would wrap around.
        auto pct = [&](double p) { return latencies.empty() ? 0.0 : latencies[size_t(p * (latencies.size() - 1))]; };
        std::cout << "requests ok " << latencies.size() << ", failed " << failures << ", clients " << clients
                  << ", " << wall << " s, " << (latencies.size() / wall) << " req/s, p50 " << pct(0.5)
                  << " ms, p99 " << pct(0.99) << " ms, max " << pct(1.0) << " ms" << std::endl;
    }

    // Every acknowledged score must be kept (the board may hold a higher one, never a lower).
    httplib::Client c("127.0.0.1", port);
    long lost = 0;
    for (auto& [device, score] : best) {
        // getrank checks the hash like the other score routes, so a score of 0 is sent with its
        // matching hash; it is not stored.
        auto res = c.Get("/api/services/getrank?deviceid=" + device + "&gameid=33&score=0&name=&modeid=35&hash=" +
                         scores::scoreHash(key, 0) + "&t=0.5");
        // -1 is below the scores the load sends, so a missing or refused answer counts as lost.
        long kept = -1;
        if (res && res->status == 200) kept = nlohmann::json::parse(res->body).value("score", -1L);
        if (kept < score) ++lost;
    }
    std::cout << "devices " << best.size() << ", scores lost " << lost << std::endl;
    return lost == 0 && (verifyOnly || failures == 0) ? 0 : 1;
}
