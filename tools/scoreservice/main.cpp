// quiver-scores: the game's score service.
#include "HttpServer.h"
#include "Options.h"
#include "ScoreService.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/resource.h>
#include <thread>

namespace {

// Reads the file whole, without newline translation. When it cannot be opened, out is left as it
// was.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

int fatal(const std::string& why) {
    std::cerr << "quiver-scores: " << why << "\n";
    return 1;
}

// The hash key and the mediationnew body; the reason when they cannot be read.
std::optional<std::string> loadReplies(const scores::Options& o, scores::ServiceConfig& cfg) {
    std::string text;
    if (!readFile(o.settings, text)) return "cannot read settings " + o.settings;
    try {
        // Both a syntax error and a hashKey that is not a string throw, and end as the returned
        // reason.
        auto j = nlohmann::json::parse(text);
        if (j.contains("cipher") && j["cipher"].contains("hashKey")) cfg.hashKey = j["cipher"]["hashKey"].get<std::string>();
    } catch (const std::exception& e) {
        return "settings " + o.settings + ": " + e.what();
    }
    // A non-empty environment value wins over the file, but the settings file must still be
    // readable and valid JSON, since those checks come first.
    if (const char* k = std::getenv("QUIVER_SETTING_cipher__hashKey"); k && *k) cfg.hashKey = k;
    if (cfg.hashKey.empty()) return "no cipher.hashKey in " + o.settings;
    cfg.rankPosted = o.board == "posted";
    // The body used when no mediation file is given.
    cfg.mediationJson = "{}";
    if (!o.mediation.empty()) {
        if (!readFile(o.mediation, cfg.mediationJson)) return "cannot read " + o.mediation;
        if (!nlohmann::json::accept(cfg.mediationJson)) return o.mediation + " is not JSON";
    }
    return std::nullopt;
}

// Thousands of keep-alive clients need more descriptors than the usual soft limit.
void raiseDescriptorLimit() {
    // Raises the soft limit to the hard one, which needs no privilege. A failure is ignored, and
    // the process goes on with the limit it has.
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

} // namespace

// Store, metrics, service and server are declared in the order they depend on each other, so they
// are destroyed in reverse and the server goes before the service its callbacks refer to.
int main(int argc, char** argv) {
    scores::Options o;
    if (auto status = scores::parseOptions(argc, argv, o, std::cout, std::cerr)) return *status;
    scores::log::setLevel(scores::log::levelFromName(o.logLevel));
    // A full disk or a file size limit is a store error to report, not a reason to die.
    std::signal(SIGXFSZ, SIG_IGN);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // The server takes these itself once it runs; until then they end the process as usual.
    raiseDescriptorLimit();

    // A migration is a run of its own: it reports and exits before settings are read or a port is
    // opened.
    if (o.redisMigrate) {
        std::string report;
        bool ok = scores::migrateLegacyKeys(scores::redisConfig(o, {}), report);
        std::cout << "quiver-scores: " << report << std::endl;
        return ok ? 0 : 1;
    }

    scores::ServiceConfig cfg;
    if (auto why = loadReplies(o, cfg)) {
        std::cerr << "quiver-scores: " << *why << "\n";
        return 1;
    }
    cfg.game = o.game;
    cfg.boardRate = o.addressRate;
    cfg.boardBurst = o.addressBurst;
    std::string error;
    auto store = scores::openStore(o, error);
    if (!store) return fatal("cannot open the " + o.backend + " store: " + error);

    scores::Metrics metrics;
    scores::Service service(*store, cfg, metrics);
    scores::ServerConfig sc{o.bind, o.port, o.ioThreads, o.threads, o.maxBody, o.idleTimeout, o.trustedProxies,
                            o.proxyProtocol};
    scores::HttpServer server(
        sc, [&service](const scores::http::Request& r) { return service.handle(r); }, &scores::Service::quick,
        metrics);
    server.onDrain = [&service] { service.draining(); };
    if (!server.listen(error)) return fatal(error);
    // An IPv6 address gets brackets, so that "::1" with port 8080 reads [::1]:8080.
    std::string shown = o.bind.find(':') != std::string::npos ? "[" + o.bind + "]" : o.bind;
    std::cout << "quiver-scores: listening on " << shown << ":" << server.port() << " (" << o.backend << ")"
              << std::endl;

    std::thread watcher;
    std::atomic<bool> done{false};
    if (o.stopWith > 0)
        watcher = std::thread([&] {
            // Signal 0 delivers nothing and just tests whether the process exists. ESRCH means it
            // is gone; another error, such as EPERM for another user's process, means it still
            // runs, so the watch goes on.
            while (!done && (::kill(static_cast<pid_t>(o.stopWith), 0) == 0 || errno != ESRCH))
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            server.stop();
        });
    server.run();
    // Has to precede the join: otherwise the watcher would keep waiting for the other process
    // after the server has stopped. The join itself is needed because destroying a joinable thread
    // terminates the program.
    done = true;
    if (watcher.joinable()) watcher.join();
    std::cout << "quiver-scores: stopped" << std::endl;
    return 0;
}
