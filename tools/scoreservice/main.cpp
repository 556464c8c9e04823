// quiver-scores: the game's score service on 127.0.0.1.
#include "ScoreService.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/socket.h>

namespace {

// A signal handler receives no context of its own, so the server is reached through this pointer.
// Stopping it makes listen_after_bind return, and main then shuts down in the normal way.
httplib::Server* g_server = nullptr;
void onSignal(int) {
    if (g_server) g_server->stop();
}

const char* kUsage =
    "usage: quiver-scores [--port N] [--backend sqlite|redis] [--db FILE] [--redis-host HOST]\n"
    "                     [--redis-port N] [--mediation FILE] [--settings FILE] [--threads N]\n"
    "                     [--stop-with PID]\n"
    "\n"
    "Serves the game's score requests on 127.0.0.1 only.\n"
    "  --port N          port to listen on (default 8765; 0 picks a free one)\n"
    "  --backend B       sqlite (default, one file) or redis (sorted sets on a Redis server)\n"
    "  --db FILE         SQLite file (default: $XDG_DATA_HOME/quiver/scores.sqlite3)\n"
    "  --redis-host HOST Redis host, a loopback address (default 127.0.0.1)\n"
    "  --redis-port N    Redis port (default 6379)\n"
    "  --mediation FILE  JSON file served as the mediationnew reply (default: {})\n"
    "  --settings FILE   settings file with cipher.hashKey (default: the game's assets/settings.json);\n"
    "                    QUIVER_SETTING_cipher__hashKey overrides it\n"
    "  --threads N       worker threads (default 32)\n"
    "  --stop-with PID   stop once process PID has ended (the play command passes the game's)\n"
    "It prints \"quiver-scores: listening on 127.0.0.1:PORT\" once it accepts requests.\n";

// A variable that is set but empty counts as unset. HOME=/home/u alone gives
// /home/u/.local/share/quiver/scores.sqlite3; with neither variable the path is relative to the
// working directory.
std::string defaultDb() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path dir = xdg && *xdg ? std::filesystem::path(xdg) / "quiver"
                                : std::filesystem::path(home && *home ? home : ".") / ".local/share/quiver";
    return (dir / "scores.sqlite3").string();
}

// False means the file could not be opened, and out is then unchanged. Binary mode keeps the bytes
// as they are.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Returns the exit code for bad arguments or settings, so main can write return bad(...). Failing
// to open the store or the port exits with 1 instead, without the usage text.
int bad(const std::string& why) {
    std::cerr << "quiver-scores: " << why << "\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int port = 8765, redisPort = 6379;
    long stopWith = 0;
    std::string backend = "sqlite", db = defaultDb(), redisHost = "127.0.0.1", mediation;
    std::string settings = std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json";
    scores::ServiceConfig cfg;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= argc) return bad(a + " needs a value");
        std::string v = argv[++i];
        // stoi and its relatives throw both for text that is no number and for values out of
        // range; either way the user gets the message below.
        try {
            if (a == "--port")
                port = std::stoi(v);
            else if (a == "--redis-port")
                redisPort = std::stoi(v);
            else if (a == "--stop-with")
                stopWith = std::stol(v);
            else if (a == "--threads")
                cfg.threads = static_cast<size_t>(std::stoul(v));
            else if (a == "--backend")
                backend = v;
            else if (a == "--db")
                db = v;
            else if (a == "--redis-host")
                redisHost = v;
            else if (a == "--mediation")
                mediation = v;
            else if (a == "--settings")
                settings = v;
            else
                return bad("unknown option " + a);
        } catch (const std::exception&) {
            return bad(a + ": not a number: " + v);
        }
    }
    // Port 0 is allowed for listening, where it asks for a free port, but not for Redis, which
    // needs a real one.
    if (port < 0 || port > 65535 || redisPort <= 0 || redisPort > 65535 || cfg.threads == 0 || cfg.threads > 1024)
        return bad("port or thread count out of range");

    std::string text;
    // The settings file has to be readable even when the environment variable supplies the key.
    if (!readFile(settings, text)) return bad("cannot read settings " + settings);
    try {
        auto j = nlohmann::json::parse(text);
        // A missing entry leaves the key empty for the check further down, while a value that is
        // not a string throws and is reported by the catch.
        if (j.contains("cipher") && j["cipher"].contains("hashKey")) cfg.hashKey = j["cipher"]["hashKey"].get<std::string>();
    } catch (const std::exception& e) {
        return bad("settings " + settings + ": " + e.what());
    }
    // Comes after the file so that it wins; an empty variable is ignored.
    if (const char* k = std::getenv("QUIVER_SETTING_cipher__hashKey"); k && *k) cfg.hashKey = k;
    if (cfg.hashKey.empty()) return bad("no cipher.hashKey in " + settings);

    cfg.mediationJson = "{}";
    if (!mediation.empty()) {
        if (!readFile(mediation, cfg.mediationJson)) return bad("cannot read " + mediation);
        // Checked once at startup because the text is later served unchanged.
        if (!nlohmann::json::accept(cfg.mediationJson)) return bad(mediation + " is not JSON");
    }

    std::string error;
    std::unique_ptr<scores::Store> store;
    if (backend == "sqlite") {
        std::error_code ec;
        auto parent = std::filesystem::path(db).parent_path();
        // A failure to create the directory is not reported here; opening the database in it then
        // fails and gives the message. A bare file name has no parent, so the step is skipped.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        store = scores::openSqlite(db, error);
    } else if (backend == "redis") {
        store = scores::openRedis(redisHost, redisPort, error);
    } else {
        return bad("unknown backend " + backend);
    }
    if (!store) {
        std::cerr << "quiver-scores: cannot open the " << backend << " store: " << error << "\n";
        return 1;
    }

    // Declared after store and cfg, so it is destroyed before them; the route handlers refer to
    // both.
    httplib::Server server;
    size_t threads = cfg.threads;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100000); // reconnects are what costs under load
    // The server takes ownership of the pool. A worker stays with its connection while that is
    // kept alive, so the thread count limits how many clients are served at once.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // SO_REUSEADDR only: a second service on a taken port must fail, not share it.
    int listenFd = -1;
    // Besides setting the option, this callback is where the socket's descriptor is picked up,
    // which the larger backlog below needs.
    server.set_socket_options([&listenFd](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenFd = fd;
    });
    scores::installRoutes(server, *store, cfg);
    // Set before the handlers are installed, so an early signal finds the server.
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // The two bind calls report differently: one returns the chosen port, the other success or
    // failure. Both are reduced to the real port, or a value that is not positive on failure, so
    // the message below is right for port 0 too.
    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::cerr << "quiver-scores: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // The library listens with a backlog of 5; a burst of clients would wait for SYN retries.
    if (listenFd >= 0) ::listen(listenFd, 512);
    // The socket is already listening, so a client that connects on seeing this line is queued
    // until the accept loop starts. endl flushes the line for a reader on a pipe.
    std::cout << "quiver-scores: listening on 127.0.0.1:" << bound << " (" << backend << ")" << std::endl;
    std::thread watcher;
    std::atomic<bool> done{false};
    if (stopWith > 0)
        watcher = std::thread([&] {
            // Signal 0 delivers nothing and merely tests whether the process exists. Failure with
            // EPERM still means it exists under another user, so only ESRCH ends the wait.
            while (!done && (::kill(static_cast<pid_t>(stopWith), 0) == 0 || errno != ESRCH))
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            server.stop();
        });
    // Blocks until a signal or the watcher stops the server.
    server.listen_after_bind();
    // Lets the watcher leave at its next 200 ms poll. Without it, join would wait for the watched
    // process to end even after a signal had stopped the server.
    done = true;
    if (watcher.joinable()) watcher.join();
    std::cout << "quiver-scores: stopped" << std::endl;
    return 0;
}
