#pragma once
// Where the score service keeps its boards: one interface, two engines (SQLite, Redis). Each call is
// one whole request's store work (for Redis one script or one pipeline: one round trip), with the
// request's rate limit taken in the same step, so every front sharing a store shares the limits.
#include "Metrics.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scores {

struct Row {
    std::string device;
    std::string name; // empty when the device has none
    int64_t score = 0;
    int rank = 0; // 1 = best; 0 = the device has no score on the board
};

// A board is one game's mode.
struct BoardId {
    std::string game;
    int32_t mode = 0;
};

// Who pays a request's token: the device and the client address (either may be empty).
struct Payer {
    std::string device;
    std::string address;
};

// Token buckets: rate tokens per second up to burst; a rate of 0 turns the bucket off.
struct Limits {
    double deviceRate = 0, deviceBurst = 1;
    double addressRate = 0, addressBurst = 1;
};

// The outcome of a call: done, refused by a rate limit, or failed (with the cause, for the log).
template <class T>
struct Outcome {
    enum Kind { Ok, Limited, Failed } kind = Failed;
    T value{};
    double retryAfter = 0; // seconds, when Limited
    std::string error;     // when Failed
    bool ok() const { return kind == Ok; }
    static Outcome done(T v) { return {Ok, std::move(v), 0, {}}; }
    static Outcome failed(std::string why) { return {Failed, T{}, 0, std::move(why)}; }
    static Outcome limited(double after) { return {Limited, T{}, after, {}}; }
    template <class U>
    static Outcome from(const Outcome<U>& o) { return {Kind(o.kind), T{}, o.retryAfter, o.error}; }
};

// The best rows of a board, best first, and the asking device's own row (rank 0 when it has none).
struct Board {
    std::vector<Row> top;
    Row mine;
};

struct Unit {};

// A replay taken from a game's queue; ticket names the delivery (stream entry id / lease token).
struct QueuedReplay {
    std::string id, game, device, body, ticket;
    int deliveries = 0;
};

// What the verifier found: kind is "verified", "rejected" or "held".
struct ReplayVerdict {
    std::string kind;
    int stars = 0;
    std::string reason, scene, buildId;
};

enum class Period { All, Week }; // week: ISO week, UTC

// A row of a verified board; rank 1 = best; ties rank by who reached the total first.
struct RankedRow {
    std::string device, name;
    int64_t stars = 0;
    int64_t rank = 0;
    int64_t reachedMs = 0;
};

// One page of a verified board; next is the cursor of the following page, empty at the end.
struct BoardPage {
    std::vector<RankedRow> rows;
    std::string next;
    int64_t total = 0;
};

struct LevelStars {
    std::string scene;
    int stars = 0;
    int64_t verifiedMs = 0;
};

// What became of a game's replays: totals since the store began, and what waits now.
struct ReplayCounts {
    int64_t received = 0, queued = 0, verified = 0, held = 0; // held: waiting for their build now
    int64_t pending = 0;                                       // queue entries not finished
    std::map<std::string, int64_t> rejected;                   // by reason
};

// "2026-W53": the ISO week (UTC) of a time in milliseconds since the epoch.
std::string isoWeek(int64_t ms);
// A replay's id: SHA-256 of its body, 64 lowercase hexadecimal digits.
std::string replayIdOf(const std::string& body);

class Store {
  public:
    virtual ~Store() = default;
    // Records score for the device (the better of old and new is kept; the name only when the
    // device has none yet), then reads the board. Nothing is acknowledged unless Ok.
    virtual Outcome<Board> submit(const BoardId& board, const std::string& device, int64_t score,
                                  const std::string& nameIfNew, int rows, const Payer& payer) = 0;
    // The board without recording (rows = 0: the device's own row only).
    virtual Outcome<Board> board(const BoardId& board, const std::string& device, int rows, const Payer& payer) = 0;
    // Sets the device's name for every board of the game.
    virtual Outcome<Unit> setName(const std::string& game, const std::string& device, const std::string& name,
                                  const Payer& payer) = 0;
    // The store answers (the readiness check); the cause when it does not.
    virtual std::optional<std::string> unready() = 0;
    // Rows kept on a board (tests and load checks).
    virtual std::optional<int64_t> count(const BoardId& board) = 0;
    virtual StoreStats stats() const { return {}; }

    // Stores the replay body and queues it, both once per id (the SHA-256 hex of the body); a
    // replay already known is neither stored nor queued again. -> its id.
    virtual Outcome<std::string> putReplay(const std::string& game, const std::string& device,
                                           const std::string& body, const Payer& payer) = 0;
    // A new queue entry, or one whose lease (leaseMs from its last delivery) ran out; waits up to
    // blockMs for one. nullopt when there is none.
    virtual Outcome<std::optional<QueuedReplay>> takeReplay(const std::string& game, const std::string& worker,
                                                            int leaseMs, int blockMs) = 0;
    // Records the verdict and applies it to the boards, then drops the queue entry. Idempotent per
    // replay id: a second finish (retry, second delivery, another worker) changes nothing.
    virtual Outcome<Unit> finishReplay(const QueuedReplay& q, const ReplayVerdict& v, int64_t nowMs) = 0;
    // Queues again the held replays of these builds. -> how many.
    virtual Outcome<int64_t> requeueHeld(const std::string& game, const std::vector<std::string>& buildIds) = 0;
    // Verified board: best first from the cursor (empty = the top).
    virtual Outcome<BoardPage> verifiedTop(const std::string& game, Period p, const std::string& cursor, int limit,
                                           int64_t nowMs) = 0;
    // The device's row with up to radius rows either side (no rows when it is not on the board).
    virtual Outcome<BoardPage> verifiedAround(const std::string& game, Period p, const std::string& device,
                                              int radius, int64_t nowMs) = 0;
    // Best verified stars of each level the device has, by scene.
    virtual Outcome<std::vector<LevelStars>> deviceLevels(const std::string& game, const std::string& device) = 0;
    // The stored verdict of a replay; nullopt while it is queued or unknown.
    virtual Outcome<std::optional<ReplayVerdict>> replayStatus(const std::string& game, const std::string& id) = 0;
    // For the metrics.
    virtual Outcome<ReplayCounts> replayCounts(const std::string& game) = 0;
};

// SQLite file (created when missing), WAL journal: a write is on disk before it is acknowledged. The
// rate limits live in the process (one SQLite file has one service).
std::unique_ptr<Store> openSqlite(const std::string& path, const Limits& limits, std::string& error);

struct RedisConfig {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::vector<std::pair<std::string, int>> sentinels; // when set, the primary is asked of them
    std::string master = "quiver";
    int minReplicas = 0;  // WAIT for this many replicas before a write is acknowledged
    int waitMs = 1000;
    int timeoutMs = 1000;
    bool readReplicas = false; // board reads from a replica
    Limits limits;
};
std::unique_ptr<Store> openRedis(const RedisConfig& config, std::string& error);
// Copies the keys of the older layout ("<game>:<mode>" boards, "names:<game>") into the current one
// on the server at config.host:port; report says what was copied, or why it failed.
bool migrateLegacyKeys(const RedisConfig& config, std::string& report);

// Redis keys: all under "quiver:", the game id (encoded) as the hash tag, so one request's keys sit
// in one Cluster slot and no id can spell another kind of key.
namespace keys {
std::string encode(const std::string& id); // bytes outside [A-Za-z0-9_.-] as %XX
std::string tag(const std::string& game);  // "quiver:{<game>}"
std::string board(const BoardId& b);       // "quiver:{<game>}:board:<mode>"
std::string names(const std::string& game); // "quiver:{<game>}:names"
std::string deviceBucket(const std::string& game, const std::string& device); // ...:rate:device:<id>
std::string addressBucket(const std::string& game, const std::string& address); // ...:rate:addr:<ip>
std::string replay(const std::string& game, const std::string& id);    // ...:replay:<id> (hash: body, verdict)
std::string queue(const std::string& game);                            // ...:queue (stream, group "verifiers")
std::string held(const std::string& game, const std::string& buildId); // ...:held:<build> (set of replay ids)
std::string verifiedBoard(const std::string& game, const std::string& period); // ...:verified:<all|week>
std::string levels(const std::string& game, const std::string& period, const std::string& device); // ...:levels:<period>:<id>
std::string replayCounts(const std::string& game);                     // ...:replaycounts (hash)
} // namespace keys

} // namespace scores
