// quiver-scores-load: a bounded userscore load on a loopback score service, then a check that every
// acknowledged score (and name) is kept. Prints throughput, latency percentiles and the error window.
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
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* kUsage =
    "usage: quiver-scores-load --port N --key HASHKEY [--requests 20000] [--clients 16] [--devices 2000]\n"
    "                          [--seconds 120] [--rate R] [--rename-every K] [--prefix load] [--ack FILE]\n"
    "                          [--verify-only]\n"
    "Sends userscore requests to 127.0.0.1:PORT from concurrent clients, stops after the request count or\n"
    "the time limit, then checks every acknowledged score (and name) with topscore.\n"
    "  --rate R          open loop: R requests/s in all, each timed from when it was due (so queueing\n"
    "                    shows in the latency); without it each client sends as soon as it has its answer\n"
    "  --rename-every K  every K-th request of a client is a changename (default 0: none)\n"
    "  --prefix P        device ids are P-0, P-1, ... (a new prefix gives a run devices of its own)\n"
    "  --ack FILE        appends each acknowledged score and name (and each unanswered rename)\n"
    "  --verify-only     checks the scores and names of an --ack file, sends no load\n"
    "Exit status 0 when nothing acknowledged was lost and (with load) no request failed.\n";

// One device's acknowledged writes. Requests of a device come from one client, in order, so the name
// the store holds is the last acknowledged one or one sent after it whose answer was lost.
struct Device {
    // Kept in full rather than as a maximum, so that verify() can count how many were lost.
    std::vector<long> scores;        // every acknowledged score
    std::string name;                // last acknowledged name ("" when none)
    std::set<std::string> unsure;    // names sent after it without an answer
    void ackScore(long s, const std::string& scoreName) {
        scores.push_back(s);
        if (name.empty()) name = scoreName; // the first score also names a device that has no name
    }
    // Earlier unanswered names stop being acceptable once a later rename has been acknowledged.
    void ackName(const std::string& n) {
        name = n;
        unsure.clear();
    }
};

// Acknowledged writes by device, and the --ack file's lines: "S device score name" (a score),
// "N device name" (a rename), "n device name" (a rename without an answer).
struct Ledger {
    // Guards devices and out while the workers record. load() and verify() read or fill the map
    // without it, since main calls them when no worker is running.
    std::mutex m;
    std::map<std::string, Device> devices;
    std::ofstream out;
    // The map and the file change under one lock, so both see a device's writes in the same order.
    // Flushing each line keeps what was acknowledged on file even if this process is killed during
    // the load.
    void record(char kind, const std::string& device, const std::string& value) {
        std::lock_guard lock(m);
        apply(kind, device, value);
        if (out) out << kind << ' ' << device << ' ' << value << '\n' << std::flush;
    }
    // Replays an --ack file in line order, through the same apply() as a live run, so the last N
    // line of a device decides its name. Kind and device end at whitespace, so a device id must
    // not contain any; the rest of the line is the value.
    void load(const std::string& file) {
        std::ifstream in(file);
        std::string kind, device, rest;
        while (in >> kind >> device && std::getline(in >> std::ws, rest))
            apply(kind[0], device, rest);
    }

  private:
    // Takes no lock itself: record() already holds it, and the mutex is not recursive.
    void apply(char kind, const std::string& device, const std::string& value) {
        auto& d = devices[device];
        if (kind == 'S') {
            // The value "512 Load7" splits at its first space into score 512 and name Load7.
            auto sp = value.find(' ');
            d.ackScore(std::stol(value.substr(0, sp)), value.substr(sp + 1));
        } else if (kind == 'N') {
            d.ackName(value);
        } else {
            d.unsure.insert(value);
        }
    }
};

// The hash is computed from the same score that goes into the query, so the two must change
// together. Device and name go in as they are, without URL escaping, so callers pass text that
// needs none.
std::string scorePath(const std::string& route, const std::string& key, const std::string& device, long score,
                      const std::string& name) {
    return "/api/services/" + route + "?deviceid=" + device + "&gameid=33&score=" + std::to_string(score) +
           "&name=" + name + "&modeid=35&hash=" + scores::scoreHash(key, score) + "&t=0.5";
}

// Takes a vector sorted ascending and p from 0 to 1, and picks an element without interpolating.
// With 200 values, p 0.99 gives 0.99 * 199 = 197.01, so index 197; p 1.0 gives the last one, the
// maximum. An empty vector gives 0.
double pct(const std::vector<double>& sorted, double p) {
    return sorted.empty() ? 0.0 : sorted[size_t(p * double(sorted.size() - 1))];
}

// Totals of what was acknowledged and what was found; main reports the differences as lost.
struct Found {
    long scores = 0, scoresFound = 0, names = 0, namesFound = 0;
};

// Reads every device's row back through topscore (from 16 clients): an acknowledged score is found
// when the board holds it or a better one, a device's last acknowledged name when the board shows it
// (or a later unanswered one).
Found verify(int port, const std::string& key, const Ledger& ledger) {
    // Pointers to the map's entries let the threads pick a device by index. They stay valid
    // because the ledger is not changed during the check.
    std::vector<const std::pair<const std::string, Device>*> all;
    for (auto& entry : ledger.devices)
        all.push_back(&entry);
    // Each fetch hands out a new index, so no device is checked by two threads.
    std::atomic<size_t> next{0};
    std::mutex m;
    Found total;
    auto check = [&] {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(2);
        c.set_read_timeout(10);
        Found f;
        for (size_t i; (i = next++) < all.size();) {
            auto& [device, d] = *all[i];
            // Stays -1 when no row of this device comes back. Scores sent by the load are 0 or
            // more, so all of them then count as lost.
            long kept = -1;
            std::string name;
            // A failover may still be settling: a few tries, a tenth of a second apart.
            for (int attempt = 0; attempt < 50; ++attempt) {
                auto res = c.Get(scorePath("topscore", key, device, 0, ""));
                // A 200 ends the tries even when the device's row is missing from it; other
                // answers and connection errors are tried again.
                if (res && res->status == 200) {
                    // With exceptions off, a body that is not JSON becomes a discarded value,
                    // which is not an object, so the device counts as not found.
                    auto j = nlohmann::json::parse(res->body, nullptr, false);
                    if (j.is_object() && j.contains("data"))
                        for (auto& row : j["data"])
                            if (row.value("me", false)) {
                                kept = row.value("score", -1L);
                                name = row.value("name", "");
                            }
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            f.scores += long(d.scores.size());
            // With 100, 300 and 200 acknowledged, a board holding 300 accounts for all three; one
            // holding 200 accounts for two, and the 300 is lost.
            f.scoresFound += std::count_if(d.scores.begin(), d.scores.end(), [&](long s) { return s <= kept; });
            // A device known only from unanswered renames has no acknowledged name to look for.
            if (d.name.empty()) continue;
            ++f.names;
            if (name == d.name || d.unsure.count(name)) ++f.namesFound;
        }
        // Each thread counts into its own f and takes the lock once, at its end.
        std::lock_guard lock(m);
        total.scores += f.scores;
        total.scoresFound += f.scoresFound;
        total.names += f.names;
        total.namesFound += f.namesFound;
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < 16; ++i)
        pool.emplace_back(check);
    for (auto& t : pool)
        t.join();
    return total;
}

} // namespace

// Fills the ledger either from an --ack file or by running the workers, then has verify() compare
// it with the service. Exit status 2 means bad arguments, 1 a loss or a failed request.
int main(int argc, char** argv) {
    int port = 0, clients = 16, devices = 2000, renameEvery = 0;
    long requests = 20000;
    double seconds = 120, rate = 0;
    std::string key, ackFile, prefix = "load";
    bool verifyOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (a == "--verify-only") {
            verifyOnly = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << kUsage;
            return 2;
        }
        std::string v = argv[++i];
        try {
            if (a == "--port") port = std::stoi(v);
            else if (a == "--key") key = v;
            else if (a == "--requests") requests = std::stol(v);
            else if (a == "--clients") clients = std::stoi(v);
            else if (a == "--devices") devices = std::stoi(v);
            else if (a == "--seconds") seconds = std::stod(v);
            else if (a == "--rate") rate = std::stod(v);
            else if (a == "--rename-every") renameEvery = std::stoi(v);
            else if (a == "--ack") ackFile = v;
            else if (a == "--prefix") prefix = v;
            else throw std::invalid_argument(a);
        } catch (const std::exception&) {
            // Reached for an unknown option and for a number that stoi, stol or stod cannot read
            // or hold.
            std::cerr << kUsage;
            return 2;
        }
    }
    // With fewer devices than clients, perClient in the worker would be 0 and k % perClient a
    // division by zero.
    if (port <= 0 || port > 65535 || key.empty() || clients <= 0 || clients > 1024 || devices < clients ||
        requests < 0 || seconds <= 0 || rate < 0 || renameEvery < 0 || (verifyOnly && ackFile.empty())) {
        std::cerr << kUsage;
        return 2;
    }

    Ledger ledger;
    // The file is opened for appending, so the lines of earlier runs stay and a later
    // --verify-only covers them too.
    if (verifyOnly) ledger.load(ackFile);
    else if (!ackFile.empty()) ledger.out.open(ackFile, std::ios::app);

    // next numbers the requests across all clients, which makes the request count a total and not
    // a count per client.
    std::atomic<long> next{0}, failures{0};
    std::mutex m;
    std::vector<double> latencies, failedDue, failedAt; // ms; seconds since the start
    // Common origin of the due times, the deadline, the wall time and the error window.
    auto t0 = Clock::now();
    auto deadline = t0 + std::chrono::duration<double>(seconds);
    // Runs in one thread per client, with its own connection and its own result vectors, which it
    // merges under the lock when it stops.
    auto worker = [&](int id) {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        c.set_connection_timeout(2);
        c.set_read_timeout(10);
        std::vector<double> mine, due0, failed;
        // The seed depends on the client's id alone, so a client's k-th request draws the same
        // score in each run.
        unsigned seed = 12345u + unsigned(id);
        const int perClient = devices / clients;
        for (long k = 0, n; (n = next++) < requests; ++k) {
            // In open loop the due time follows from the request's number: at 250 requests/s,
            // request 500 is due 2 s after t0, however late the earlier ones were answered.
            auto due = rate > 0 ? t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(n) / rate))
                                : Clock::now();
            // The first test avoids sleeping towards a request due after the limit; the second
            // stops a run that has fallen behind its schedule. A request already sent is still
            // waited for.
            if (due >= deadline || Clock::now() >= deadline) break;
            std::this_thread::sleep_until(due);
            seed = seed * 1103515245u + 12345u;
            // Each client owns its devices, so one device's requests never overlap.
            int d = id + clients * int(k % perClient);
            // With 16 clients and 2000 devices, client 3 cycles through 125 devices: 3, 19, 35 and
            // so on up to 1987. When the division leaves a remainder, the highest device numbers
            // go unused.
            std::string device = prefix + "-" + std::to_string(d);
            // With --rename-every 10 this holds for k = 9, 19, 29. The test for 0 has to come
            // first, as k % 0 is undefined.
            bool rename = renameEvery > 0 && k % renameEvery == renameEvery - 1;
            // The low bits of this kind of generator repeat after short periods, so the lowest
            // eight are dropped. The score lies in 0 to 99999.
            long score = long((seed >> 8) % 100000);
            // A rename carries the request number, so no two renames of a run share a name and
            // verify() can tell which one the store holds.
            std::string name = rename ? "R" + std::to_string(n) : "Load" + std::to_string(d);
            auto res = c.Get(rename ? "/api/services/changename?deviceid=" + device + "&gameid=33&name=" + name
                                    : scorePath("userscore", key, device, score, name));
            auto end = Clock::now();
            // A changename can be refused in a 200 answer, so a body containing "false" counts as
            // a failure too.
            bool ok = res && res->status == 200 && (!rename || res->body.find("false") == std::string::npos);
            if (!ok) {
                // Counts each failure but prints the first three alone; the lock keeps their lines
                // from mixing.
                if (failures++ < 3) {
                    std::lock_guard lock(m);
                    std::cerr << "failed: " << (rename ? "changename" : "userscore") << " "
                              << (res ? "status " + std::to_string(res->status) + " " + res->body.substr(0, 80)
                                      : httplib::to_string(res.error()))
                              << std::endl;
                }
                due0.push_back(std::chrono::duration<double>(due - t0).count());
                failed.push_back(std::chrono::duration<double>(end - t0).count());
                // The store may have applied a rename whose answer failed, so its name must stay
                // acceptable. A failed score needs no record: if it was stored after all, it can
                // only raise the board's score, and the check accepts a better one.
                if (rename) ledger.record('n', device, name);
                continue;
            }
            // Measured from the due time, not from the send, so in open loop it includes the wait
            // behind a slow earlier request.
            mine.push_back(std::chrono::duration<double, std::milli>(end - due).count());
            if (rename) ledger.record('N', device, name);
            else ledger.record('S', device, std::to_string(score) + " " + name);
        }
        std::lock_guard lock(m);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
        failedDue.insert(failedDue.end(), due0.begin(), due0.end());
        failedAt.insert(failedAt.end(), failed.begin(), failed.end());
    };
    if (!verifyOnly) {
        std::vector<std::thread> pool;
        for (int i = 0; i < clients; ++i)
            pool.emplace_back(worker, i);
        for (auto& t : pool)
            t.join();
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        // pct() needs sorted values, and the window below takes the earliest due time and the
        // latest failure from the ends of the other two.
        std::sort(latencies.begin(), latencies.end());
        std::sort(failedDue.begin(), failedDue.end());
        std::sort(failedAt.begin(), failedAt.end());
        std::cout << "requests ok " << latencies.size() << ", failed " << failures << ", clients " << clients
                  << ", " << wall << " s, " << (double(latencies.size()) / wall) << " req/s, p50 "
                  << pct(latencies, 0.5) << " ms, p99 " << pct(latencies, 0.99) << " ms, max " << pct(latencies, 1.0)
                  << " ms" << (rate > 0 ? ", open loop at " + std::to_string(long(rate)) + " req/s" : "") << std::endl;
        // From when the first failed request was due (or sent) to when the last failure came back.
        if (!failedAt.empty())
            std::cout << "errors from " << failedDue.front() << " s to " << failedAt.back() << " s: window "
                      << failedAt.back() - failedDue.front() << " s" << std::endl;
    }

    // The workers have been joined by now, so the ledger can be read without its lock.
    Found f = verify(port, key, ledger);
    long lostScores = f.scores - f.scoresFound, lostNames = f.names - f.namesFound;
    std::cout << "scores acknowledged " << f.scores << ", found " << f.scoresFound << "; names acknowledged "
              << f.names << ", found " << f.namesFound << "; devices " << ledger.devices.size() << ", scores lost " << lostScores << ", names lost " << lostNames
              << std::endl;
    return lostScores == 0 && lostNames == 0 && (verifyOnly || failures == 0) ? 0 : 1;
}
