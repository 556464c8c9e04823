// quiver-verify: plays the replays the score service queued, in worker processes under a memory
// limit, and records each verdict in the service's store.
#include "Builds.h"
#include "Log.h"
#include "Supervisor.h"
#include "VerifyOptions.h"
#include "Worker.h"
#include "base/Assets.h"
#include "replay/Replay.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

namespace log = scores::log;

// This build's entry of a builds list: its id, what the id is made of, its assets and level hashes.
nlohmann::json thisBuildEntry(std::string& error) {
    auto build = replay::thisBuild();
    // weakly_canonical() resolves links and dots, and accepts a path whose last parts do not
    // exist.
    std::string assets = std::filesystem::weakly_canonical(quiver::assetsDir()).string();
    nlohmann::json levels = nlohmann::json::object();
    std::ifstream in(assets + "/build.json");
    // With exceptions turned off, a missing file and malformed JSON both give a discarded value,
    // so the one check below covers them.
    auto list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.contains("scenes")) {
        error = "cannot read " + assets + "/build.json";
        // An empty return is a null JSON value, which main() takes as the failure sign.
        return {};
    }
    for (const auto& s : list["scenes"]) {
        std::string name = s.value("name", ""), why;
        std::string h = replay::levelHash(assets, name, why);
        if (!h.empty()) levels[name] = h; // scenes that are not levels have none
    }
    // Each inner pair starts with a string, so nlohmann::json makes an object of the list and not
    // an array.
    return {{"id", build.id()}, {"build", build.toJson()}, {"assets", assets}, {"levels", levels}};
}

// The builds list, or this build alone on its own assets; every level hash an entry carries is
// checked against its folder.
bool knownBuilds(const verifyd::VerifyOptions& o, std::vector<replay::BuildAssets>& out, std::string& error) {
    std::vector<verifyd::BuildEntry> entries;
    if (o.builds.empty()) {
        // The level list is left empty, so the hash check below has nothing to compare for this
        // build.
        entries.push_back({replay::thisBuild().id(), std::filesystem::weakly_canonical(quiver::assetsDir()).string(), {}});
    } else if (!verifyd::loadBuilds(o.builds, entries, error)) {
        return false;
    }
    for (const auto& e : entries) {
        // An entry without levels passes unchecked. The first mismatch ends the whole check, and
        // out may then already hold the entries before it, so a caller must not use it after a
        // false.
        for (const auto& [scene, hash] : e.levels) {
            std::string why;
            // An empty result means the scene is not a level, and why then holds the reason shown
            // in the message.
            std::string got = replay::levelHash(e.assets, scene, why);
            if (got != hash) {
                error = o.builds + ": build " + e.id + ": " + scene + " in " + e.assets +
                        (got.empty() ? " is not a level (" + why + ")" : " has another level hash than listed");
                return false;
            }
        }
        out.push_back({e.id, e.assets});
    }
    return true;
}

std::string hostName() {
    // The array is zeroed and its last byte is kept out of the call, so the name is terminated
    // even when it is cut short.
    char h[256] = {};
    if (gethostname(h, sizeof h - 1) != 0 || !*h) return "verifier";
    return h;
}

scores::ReplayVerdict toStore(const replay::Verdict& v) {
    // Indexed by the verdict's kind, so the order must match the values of that enum, and a new
    // kind needs its string here. The strings are the ones the store gets; Worker.cpp writes
    // "rejected" itself.
    static const char* kinds[] = {"verified", "rejected", "held"};
    return {kinds[v.kind], v.stars, v.reason, v.scene, v.buildId};
}

// Re-queues the held replays of the known builds; false when the store cannot be reached.
bool requeue(const verifyd::VerifyOptions& o, const std::vector<std::string>& ids) {
    std::string error;
    // Opened for this call and closed on return, so the supervisor holds no store connection that
    // a later fork would copy into a worker.
    auto store = scores::openStore(o.store, error);
    if (!store) {
        log::write(log::Level::Error, "cannot open the store", "backend=" + o.store.backend + " cause=" + log::quote(error));
        return false;
    }
    bool ok = true;
    for (const auto& game : o.games) {
        auto r = store->requeueHeld(game, ids);
        // One game's failure is logged and the others are still tried.
        if (!r.ok()) {
            log::write(log::Level::Warn, "cannot re-queue held replays", "game=" + log::quote(game) + " cause=" + log::quote(r.error));
            ok = false;
        } else if (r.value > 0) {
            log::write(log::Level::Info, "held replays re-queued", "game=" + log::quote(game) + " count=" + std::to_string(r.value));
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    verifyd::VerifyOptions o;
    if (auto status = verifyd::parseVerifyOptions(argc, argv, o, std::cout, std::cerr)) return *status;
    log::setLevel(log::levelFromName(o.logLevel));
    // A write to a closed connection, or past the file size limit, now fails with an error instead
    // of ending the process. Workers inherit both settings across the fork, since runChild()
    // resets only SIGTERM, SIGINT and SIGCHLD.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    // Answered before the builds list is read or the store is opened, so neither has to be
    // reachable.
    if (o.thisBuild) {
        std::string error;
        auto entry = thisBuildEntry(error);
        if (entry.is_null()) {
            std::cerr << "quiver-verify: " << error << "\n";
            return 1;
        }
        std::cout << entry.dump(2) << std::endl;
        return 0;
    }
    std::vector<replay::BuildAssets> builds;
    std::string error;
    if (!knownBuilds(o, builds, error)) {
        std::cerr << "quiver-verify: " << error << "\n";
        return 1;
    }
    std::vector<std::string> ids;
    for (const auto& b : builds)
        ids.push_back(b.buildId);
    // The store must answer before any worker starts (it is opened and closed again: workers open
    // their own after the fork).
    {
        auto store = scores::openStore(o.store, error);
        if (!store) {
            std::cerr << "quiver-verify: cannot open the " << o.store.backend << " store: " << error << "\n";
            return 1;
        }
    }
    // supervise() makes its first periodic call only after a full interval, so this covers the
    // start, and it is the only run when --requeue-every is 0. A failure is logged and does not
    // stop the program.
    requeue(o, ids);

    replay::Limits limits{o.maxFrames, o.maxObjects, o.maxSeconds};
    std::string buildList;
    for (const auto& id : ids)
        buildList += (buildList.empty() ? "" : ",") + id.substr(0, 12);
    log::write(log::Level::Info, "verifier started",
               "workers=" + std::to_string(o.workers) + " memory_mb=" + std::to_string(o.memoryMb) + " builds=" + buildList +
                   " lease_ms=" + std::to_string(o.leaseMs) + " backend=" + o.store.backend);
    // Its own line for scripts and tests, as quiver-scores prints "listening on".
    std::cout << "quiver-verify: running " << o.workers << " workers (" << o.store.backend << ")" << std::endl;

    verifyd::SupervisorConfig sc;
    sc.workers = o.workers;
    // MiB to bytes: 512 becomes 536870912, and 0 stays 0, which means no limit. The value is
    // widened first because 4096 MiB is already more than 32 bits can hold.
    sc.memoryBytes = uint64_t(o.memoryMb) << 20;
    // Seconds to whole milliseconds, dropping any smaller fraction: a grace of 25 gives 25000.
    sc.stopGrace = verifyd::Ms(int64_t(o.stopGrace * 1000));
    sc.periodicEvery = verifyd::Ms(int64_t(o.requeueEvery * 1000));
    const std::string host = hostName();
    // The first function runs in each forked worker, the second in the supervisor. Both capture by
    // reference; a worker sees its own copy of the options, builds and limits as they were at the
    // fork.
    int status = verifyd::supervise(
        sc,
        [&](int slot) {
            std::string why;
            std::unique_ptr<scores::Store> store;
            // Keeps trying until the store opens or a stop is requested, so an outage does not
            // count as a worker death and does not lengthen the restart delay.
            for (int tries = 0; !store && !verifyd::stopRequested(); ++tries) {
                store = scores::openStore(o.store, why);
                if (!store) {
                    log::write(log::Level::Warn, "worker cannot open the store", "slot=" + std::to_string(slot) + " cause=" + log::quote(why));
                    // Waits 100, 200, 400, 800, 1600 and 3200 ms, then 5000 each time, since 100
                    // << 6 is 6400. A signal cuts usleep() short, so a stop is seen at once.
                    usleep(useconds_t(std::min(5000, 100 << std::min(tries, 6))) * 1000);
                }
            }
            // Only a stop leaves the loop without a store, hence the status of a normal end.
            if (!store) return 0;
            // getpid() runs in the worker here, so workers running side by side on a host have
            // different names at the store.
            verifyd::WorkerConfig wc{o.games, host + ":" + std::to_string(getpid()), o.leaseMs, o.blockMs, o.maxDeliveries};
            return verifyd::runWorker(
                *store, wc, [&](const std::string& body) { return toStore(replay::verify(body, builds, limits)); },
                verifyd::stopRequested);
        },
        [&] { requeue(o, ids); });
    // Only the supervisor gets here: a worker ends inside runChild() with _exit().
    log::write(log::Level::Info, "verifier stopped");
    std::cout << "quiver-verify: stopped" << std::endl;
    return status;
}
