#pragma once
// quiver-scores's command line: every flag, its default, and the environment variable that sets it.
#include "ScoreStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace scores {

struct Options {
    // Serving
    std::string bind = "127.0.0.1";
    int port = 8765;
    size_t threads = 32;     // workers that run store requests
    size_t ioThreads = 2;    // threads that read and write connections
    size_t maxBody = 1 << 20; // bytes; a larger body gets 413 before it is read
    double idleTimeout = 60; // seconds a keep-alive connection may stay silent
    std::string logLevel = "warn";
    long stopWith = 0;
    // Client addresses behind a balancer
    std::vector<std::string> trustedProxies; // addresses or CIDR ranges
    bool proxyProtocol = false;
    // Rate limits (requests per second and bucket size; a rate of 0 turns a limit off)
    double deviceRate = 20, deviceBurst = 100;
    double addressRate = 1000, addressBurst = 4000;
    // Store
    std::string backend = "sqlite";
    std::string db;
    std::string redisHost = "127.0.0.1";
    int redisPort = 6379;
    std::vector<std::string> redisSentinels; // HOST:PORT
    std::string redisMaster = "quiver";
    int redisMinReplicas = 0;
    int redisWaitMs = 1000;
    int redisTimeoutMs = 1000;
    bool readReplicas = false;
    bool redisMigrate = false; // copy the older key layout, then exit
    // Replies
    std::string board = "verified"; // what the board replies rank: verified replays, or posted scores
    std::string mediation;
    std::string settings;
    std::string game = "33"; // the verified board's game when a request names none
};

// Parses argv (flags, then QUIVER_SCORES_* variables for flags not given). Returns an exit status
// when the process should end now (0 after --help or --version, 2 on a usage error, printed to out
// or err), nothing when the service should run.
std::optional<int> parseOptions(int argc, char** argv, Options& o, std::ostream& out, std::ostream& err);

// The store flags every program on the store shares (--backend, --db, --redis-*), each also read from
// envPrefix + its name (QUIVER_SCORES_DB); they fill o's store fields. Returns the --backend option.
CLI::Option* addStoreOptions(CLI::App& app, Options& o, const std::string& envPrefix);
// After the parse: --redis-sentinel implies the Redis backend; the reason when the flags conflict.
std::optional<std::string> checkStoreOptions(Options& o, const CLI::Option* backend, const std::string& envPrefix);
RedisConfig redisConfig(const Options& o, const Limits& limits);
// The store o names (the SQLite file's folder is made when missing); null with the reason on failure.
std::unique_ptr<Store> openStore(const Options& o, std::string& error);

// "HOST:PORT" or "[V6]:PORT"; false when it is neither.
bool splitHostPort(const std::string& text, std::string& host, int& port);

} // namespace scores
