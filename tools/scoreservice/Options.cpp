/*
 * Turns the command line and the environment into an Options value, and that value into an open
 * store. parseOptions() registers the flags, with addStoreOptions() adding the shared store flags,
 * lets CLI11 parse and validate them, then runs the checks that involve more than one flag.
 * openStore() reads the finished options and picks the SQLite or Redis engine. The store helpers
 * take the environment prefix as a parameter, and a program must pass the same one to both.
 */
#include "Options.h"
#include "base/Assets.h"
#include "base/Cli.h"
#include "base/Xdg.h"

#include "BoardPage.h"
#include "HttpServer.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace scores {
namespace {

// Beside the game's own data, by the same XDG rule.
std::string defaultDb() {
    return (std::filesystem::path(quiver::userFolder(quiver::UserFolder::Data)) / "scores.sqlite3").string();
}

// --redis-min-replicas -> QUIVER_SCORES_REDIS_MIN_REPLICAS
std::string envName(const std::string& flag) { return quiver::cli::environmentName("QUIVER_SCORES_", flag.substr(2)); }

const char* kFooter =
    "Every flag can also be set by the environment variable named after it (QUIVER_SCORES_PORT,\n"
    "QUIVER_SCORES_BIND, ...); a flag on the command line wins. cipher.hashKey is read from the settings\n"
    "file; QUIVER_SETTING_cipher__hashKey overrides it.\n"
    "It prints \"quiver-scores: listening on ADDR:PORT\" once it accepts requests.\n"
    "Routes: /api/services/* (the game's requests), / (the verified board page), /health, /ready, /metrics.\n\n";

} // namespace

bool splitHostPort(const std::string& text, std::string& host, int& port) {
    // The last colon separates the port, so "[::1]:26379" gives the host "::1", without its
    // brackets, and the port 26379. An empty host or port is refused at once.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string p = text.substr(colon + 1);
    // Five digits at most keep std::stoi from overflowing: "99999" still converts and is then
    // refused by the range check below. Signs and spaces fail the digit test.
    if (!std::all_of(p.begin(), p.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
        p.size() > 5)
        return false;
    port = std::stoi(p);
    return port > 0 && port <= 65535 && !host.empty();
}

CLI::Option* addStoreOptions(CLI::App& app, Options& o, const std::string& envPrefix) {
    // Filled in before the option is registered, so the default path stands when neither the flag
    // nor its variable gives one. A path the caller has set beforehand is kept.
    if (o.db.empty()) o.db = defaultDb();
    auto opt = [&](const std::string& flag, auto& value, const std::string& what) {
        // substr(2) drops the leading dashes before the name is built. The option writes into
        // value by reference during the parse, so o must outlive app's parse.
        return app.add_option(flag, value, what)->envname(quiver::cli::environmentName(envPrefix, flag.substr(2)));
    };
    auto hostPort = CLI::Validator(
        [](std::string& s) {
            // A CLI11 validator reports success with an empty string and failure with the message
            // to print.
            std::string h;
            int p;
            return splitHostPort(s, h, p) ? std::string() : "expected HOST:PORT, got " + s;
        },
        "HOST:PORT");
    auto* backend =
        opt("--backend", o.backend, "sqlite (one file) or redis (--redis-sentinel implies it)")
            ->check(CLI::IsMember({"sqlite", "redis"}));
    opt("--db", o.db, "SQLite file");
    opt("--redis-host", o.redisHost, "Redis primary host (plain mode, without --redis-sentinel)");
    opt("--redis-port", o.redisPort, "Redis primary port")->check(CLI::Range(1, 65535));
    // The delimiter splits "a:1,b:2" into two list elements, and the check runs on each of them.
    opt("--redis-sentinel", o.redisSentinels, "Sentinels HOST:PORT[,HOST:PORT...]: find the primary through them")
        ->delimiter(',')
        ->check(hostPort);
    opt("--redis-master", o.redisMaster, "the primary's name at the Sentinels");
    opt("--redis-min-replicas", o.redisMinReplicas, "acknowledge a write only once WAIT saw it on N replicas")
        ->check(CLI::Range(0, 64));
    opt("--redis-wait-ms", o.redisWaitMs, "how long WAIT waits for the replicas")->check(CLI::Range(1, 60000));
    opt("--redis-timeout-ms", o.redisTimeoutMs, "connect and reply time limit of one Redis call")
        ->check(CLI::Range(10, 60000));
    // Handed back so that checkStoreOptions() can tell a given --backend from the default value.
    return backend;
}

std::optional<std::string> checkStoreOptions(Options& o, const CLI::Option* backend, const std::string& envPrefix) {
    if (o.redisSentinels.empty()) return std::nullopt;
    // Redis is implied just when neither the flag nor its variable named a backend. An explicit
    // sqlite stays as it is, so the next check reports the conflict instead of overriding the
    // user's choice.
    if (backend->count() == 0 && !std::getenv(quiver::cli::environmentName(envPrefix, "backend").c_str()))
        o.backend = "redis";
    if (o.backend != "redis") return std::string("--redis-sentinel needs --backend redis");
    return std::nullopt;
}

RedisConfig redisConfig(const Options& o, const Limits& limits) {
    RedisConfig rc;
    rc.host = o.redisHost;
    rc.port = o.redisPort;
    for (auto& s : o.redisSentinels) {
        std::string h;
        int p = 0;
        // The result is not tested because the entries passed the HOST:PORT validator during the
        // parse. Options filled in by other means must hold the same form.
        splitHostPort(s, h, p);
        rc.sentinels.emplace_back(h, p);
    }
    rc.master = o.redisMaster;
    rc.minReplicas = o.redisMinReplicas;
    rc.waitMs = o.redisWaitMs;
    rc.timeoutMs = o.redisTimeoutMs;
    rc.readReplicas = o.readReplicas;
    rc.limits = limits;
    return rc;
}

std::unique_ptr<Store> openStore(const Options& o, std::string& error) {
    // Filled by position: the order has to follow the fields of Limits.
    Limits limits{o.deviceRate, o.deviceBurst, o.addressRate, o.addressBurst};
    if (o.backend == "sqlite") {
        std::error_code ec;
        auto parent = std::filesystem::path(o.db).parent_path();
        // A bare file name has an empty parent and needs no folder. With ec a failure does not
        // throw here; openSqlite() is then called all the same and has the error string to report
        // through.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        return openSqlite(o.db, limits, error);
    }
    // Whatever is not "sqlite" goes to Redis; the IsMember check on --backend limits what can get
    // here.
    return openRedis(redisConfig(o, limits), error);
}

std::optional<int> parseOptions(int argc, char** argv, Options& o, std::ostream& out, std::ostream& err) {
    // The game's settings: installed ones for an installed service, the checkout's in a build tree.
    o.settings = quiver::assetPath("settings.json");
    CLI::App app{"quiver-scores: the game's score service (leaderboards, names, mediation replies).",
                 "quiver-scores"};
    const auto codes = {quiver::cli::ExitCode{quiver::cli::kOk, "a clean stop (SIGTERM, SIGINT, --stop-with) or --help, --version"},
                        quiver::cli::ExitCode{quiver::cli::kFailure, "the store, the settings or the address cannot be opened"},
                        quiver::cli::ExitCode{quiver::cli::kUsage, "bad command line"}};
    quiver::cli::conventions(app, "quiver-scores", codes);
    app.footer(kFooter + quiver::cli::exitCodesText(codes));
    auto opt = [&](const std::string& flag, auto& value, const std::string& what) {
        // Same binding as in addStoreOptions(), but with this program's fixed prefix: --max-body
        // is also read from QUIVER_SCORES_MAX_BODY.
        return app.add_option(flag, value, what)->envname(envName(flag));
    };
    opt("--bind", o.bind, "address to listen on (0.0.0.0 or :: for every interface)");
    opt("--port", o.port, "port to listen on (0 picks a free one, printed)")->check(CLI::Range(0, 65535));
    opt("--threads", o.threads, "worker threads for store requests")->check(CLI::Range(1, 1024));
    opt("--io-threads", o.ioThreads, "threads that read and write connections")->check(CLI::Range(1, 64));
    opt("--max-body", o.maxBody, "largest request body in bytes; a larger one gets 413 unread")
        ->check(CLI::Range(size_t(0), size_t(1) << 30));
    opt("--idle-timeout", o.idleTimeout, "seconds a keep-alive connection may stay silent")
        ->check(CLI::Range(0.1, 86400.0));
    opt("--log-level", o.logLevel, "off, error, warn or info (info: one line per request)")
        ->check(CLI::IsMember({"off", "error", "warn", "info"}));
    opt("--stop-with", o.stopWith, "stop once process PID has ended (the play command passes the game's)");
    opt("--trusted-proxy", o.trustedProxies,
        "balancer addresses or CIDR ranges whose X-Forwarded-For or PROXY header names the client")
        ->delimiter(',')
        ->check(CLI::Validator(
            [](std::string& s) { return validRange(s) ? std::string() : "not an address or CIDR range: " + s; },
            "ADDR[/BITS]"));
    app.add_flag("--proxy-protocol", o.proxyProtocol,
                 "connections from a trusted proxy begin with a PROXY protocol header (v1 or v2)")
        ->envname(envName("--proxy-protocol"));
    opt("--device-rate", o.deviceRate, "requests per second per device id (0: no limit)")->check(CLI::NonNegativeNumber);
    opt("--device-burst", o.deviceBurst, "requests a device may send at once")->check(CLI::PositiveNumber);
    opt("--address-rate", o.addressRate, "requests per second per client address (0: no limit)")
        ->check(CLI::NonNegativeNumber);
    opt("--address-burst", o.addressBurst, "requests an address may send at once")->check(CLI::PositiveNumber);
    auto* backend = addStoreOptions(app, o, "QUIVER_SCORES_");
    app.add_flag("--read-replicas", o.readReplicas, "board reads (topscore, getrank) go to a replica")
        ->envname(envName("--read-replicas"));
    app.add_flag("--redis-migrate", o.redisMigrate,
                 "copy boards and names of the older key layout (\"33:35\", \"names:33\") to the current one, "
                 "then exit")
        ->envname(envName("--redis-migrate"));
    opt("--board", o.board,
        "what userscore, topscore and getrank rank: verified (the stars of verified replays) or posted (the "
        "scores the requests carry, for a fleet whose verifiers do not run yet)")
        ->check(CLI::IsMember({"verified", "posted"}));
    opt("--mediation", o.mediation, "JSON file served as the mediationnew reply (empty: {})");
    opt("--settings", o.settings, "settings file with cipher.hashKey");
    opt("--game", o.game, "game id of the board page (/) and /api/services/board when a request names none")
        ->check(CLI::Validator(
            [](std::string& s) { return page::gameIdOk(s) ? std::string() : "bad game id " + s; }, "ID"));

    // CLI11 reports --help and --version as exceptions that derive from ParseError, so their
    // handlers must come before the general one. Otherwise asking for help would print an error
    // and end with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        err << "quiver-scores: " << e.what() << "\n" << app.help();
        return 2;
    }
    // Runs before the --read-replicas check because it may change the backend: "--redis-sentinel
    // h:26379 --read-replicas" passes since the backend has become redis by then.
    if (auto why = checkStoreOptions(o, backend, "QUIVER_SCORES_")) {
        err << "quiver-scores: " << *why << "\n" << app.help();
        return 2;
    }
    if (o.readReplicas && o.backend != "redis") {
        err << "quiver-scores: --read-replicas needs --backend redis\n" << app.help();
        return 2;
    }
    return std::nullopt;
}

} // namespace scores
