// Redis engine: a sorted set per board (ZADD GT keeps the best, ZREVRANK ranks), a hash of names per
// game and the rate buckets, all under one hash tag per game. Every request is one EVALSHA (plus a
// pipelined WAIT after a write): one round trip. The primary comes from the settings or from
// Sentinel, and is asked for again after a lost connection or a READONLY reply.
#include "ScoreStore.h"
#include "Verified.h"
#include "base/Hex.h"

#include "Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <hiredis/hiredis.h>
#include <mutex>
#include <openssl/evp.h>
#include <thread>

namespace scores {

namespace keys {
// Percent-encodes bytes outside the plain set, so an id cannot add a key part with ':' or close
// the hash tag with '}'. The percent sign is escaped too, which keeps different ids different:
// "a:b" becomes "a%3Ab" and a literal "a%3Ab" becomes "a%253Ab". The buffer holds the three
// characters and the terminating zero.
std::string encode(const std::string& id) {
    std::string out;
    for (unsigned char c : id) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-') {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}
// Redis Cluster hashes just the text in braces, so the keys of one game share a slot, as a script
// that touches several keys requires. Game "33" gives "quiver:{33}", and its board for mode 35 is
// "quiver:{33}:board:35".
std::string tag(const std::string& game) { return "quiver:{" + encode(game) + "}"; }
std::string board(const BoardId& b) { return tag(b.game) + ":board:" + std::to_string(b.mode); }
std::string names(const std::string& game) { return tag(game) + ":names"; }
std::string deviceBucket(const std::string& game, const std::string& device) {
    return tag(game) + ":rate:device:" + encode(device);
}
std::string addressBucket(const std::string& game, const std::string& address) {
    return tag(game) + ":rate:addr:" + encode(address);
}
std::string replay(const std::string& game, const std::string& id) { return tag(game) + ":replay:" + encode(id); }
std::string queue(const std::string& game) { return tag(game) + ":queue"; }
// A set of replay ids per build. The finish script adds to it on a held verdict, and requeueHeld()
// empties it.
std::string held(const std::string& game, const std::string& buildId) { return tag(game) + ":held:" + encode(buildId); }
std::string verifiedBoard(const std::string& game, const std::string& period) {
    return tag(game) + ":verified:" + encode(period);
}
// A hash from scene to the device's best result there, kept once under the period "all" and once
// per ISO week. The board totals are sums of these stars, so the two must change together, which
// the finish script does.
std::string levels(const std::string& game, const std::string& period, const std::string& device) {
    return tag(game) + ":levels:" + encode(period) + ":" + encode(device);
}
std::string replayCounts(const std::string& game) { return tag(game) + ":replaycounts"; }
} // namespace keys

namespace {

// A level gives at most this many stars (a verdict above it is a fault, never a score).
constexpr int kMaxLevelStars = 99;

// KEYS: board, names, device bucket, address bucket.
// ARGV: op (submit | board | name | rate | read), device, score, name, rows,
//       device rate, device burst, address rate, address burst.
// Replies {"limited", seconds} or {"ok", my score, my rank (0-based, -1 none), my name,
//          then device, score, name of each best row}.
// Token buckets: takes one token from each (key, rate, burst) whose rate is above 0, or none and
// answers the seconds to wait.
const char* kBucketsLua = R"lua(
local function takeTokens(buckets)
  local tm = redis.call('TIME')
  local now = tonumber(tm[1]) + tonumber(tm[2]) / 1000000
  local function level(key, rate, burst)
    local b = redis.call('HMGET', key, 't', 'ts')
    local t, ts = tonumber(b[1]), tonumber(b[2])
    if not t or not ts then return burst end
    return math.min(burst, t + math.max(0, now - ts) * rate)
  end
  local wait = 0
  for _, b in ipairs(buckets) do
    if b[2] > 0 then
      b[4] = level(b[1], b[2], b[3])
      if b[4] < 1 then wait = math.max(wait, (1 - b[4]) / b[2]) end
    end
  end
  if wait > 0 then return wait end
  for _, b in ipairs(buckets) do
    if b[2] > 0 then
      redis.call('HSET', b[1], 't', string.format('%.6f', b[4] - 1), 'ts', string.format('%.6f', now))
      redis.call('PEXPIRE', b[1], math.ceil(b[3] / b[2] * 1000) + 1000)
    end
  end
  return 0
end
)lua";

// One script serves the score operations, so charging the buckets and changing the board happen in
// one atomic step. 'read' skips the buckets and writes nothing, which lets it run on a replica;
// 'rate' charges them and returns no board. ZADD GT keeps the higher score, and HSETNX gives a
// name just to a device that has none. With rate 20 and 0.4 tokens left, the wait is (1 - 0.4) /
// 20 = 0.03 seconds, and neither bucket is charged.
const std::string kScript = std::string(kBucketsLua) + R"lua(
local op = ARGV[1]
if op ~= 'read' then
  local wait = takeTokens({{KEYS[3], tonumber(ARGV[6]), tonumber(ARGV[7])}, {KEYS[4], tonumber(ARGV[8]), tonumber(ARGV[9])}})
  if wait > 0 then return {'limited', string.format('%.3f', wait)} end
end
if op == 'rate' then return {'ok'} end
if op == 'name' then
  redis.call('HSET', KEYS[2], ARGV[2], ARGV[4])
  return {'ok'}
end
if op == 'submit' then
  redis.call('ZADD', KEYS[1], 'GT', ARGV[3], ARGV[2])
  if ARGV[4] ~= '' then redis.call('HSETNX', KEYS[2], ARGV[2], ARGV[4]) end
end
local out = {'ok', '', -1, ''}
local s = redis.call('ZSCORE', KEYS[1], ARGV[2])
if s then
  out[2] = s
  out[3] = redis.call('ZREVRANK', KEYS[1], ARGV[2])
  out[4] = redis.call('HGET', KEYS[2], ARGV[2]) or ''
end
local n = tonumber(ARGV[5])
if n > 0 then
  local top = redis.call('ZREVRANGE', KEYS[1], 0, n - 1, 'WITHSCORES')
  if #top > 0 then
    local devices = {}
    for i = 1, #top, 2 do devices[#devices + 1] = top[i] end
    local names = redis.call('HMGET', KEYS[2], unpack(devices))
    for i = 1, #devices do
      out[#out + 1] = devices[i]
      out[#out + 1] = top[2 * i]
      out[#out + 1] = names[i] or ''
    end
  end
end
return out
)lua";

// Replays and verified boards. A queue entry (fields r = replay id, d = device) is read by the
// group "verifiers"; the replay's hash holds its body (b), device (d), state (s: queued, verified,
// rejected, held) and verdict. A verified board is a sorted set whose score sorts its rows in one
// ascending order: -stars * 2^42 + the time the total was reached (ms), ties by device.
const std::string kReplayScript = std::string(kBucketsLua) + R"lua(
local op = ARGV[1]
local SHIFT = 4398046511104
local function ensureGroup(q)
  if redis.call('EXISTS', q) == 0 then redis.call('XGROUP', 'CREATE', q, 'verifiers', '0', 'MKSTREAM') end
end
if op == 'put' then
  -- KEYS: replay, queue, device bucket, address bucket, counts. ARGV: op, id, device, body, now, rates.
  local wait = takeTokens({{KEYS[3], tonumber(ARGV[6]), tonumber(ARGV[7])}, {KEYS[4], tonumber(ARGV[8]), tonumber(ARGV[9])}})
  if wait > 0 then return {'limited', string.format('%.3f', wait)} end
  redis.call('HINCRBY', KEYS[5], 'received', 1)
  local state = redis.call('HGET', KEYS[1], 's')
  if not state then
    redis.call('HSET', KEYS[1], 'b', ARGV[4], 'd', ARGV[3], 's', 'queued', 't', ARGV[5])
    ensureGroup(KEYS[2])
    redis.call('XADD', KEYS[2], '*', 'r', ARGV[2], 'd', ARGV[3])
    redis.call('HINCRBY', KEYS[5], 'queued', 1)
    state = 'queued'
  end
  return {'ok', state}
end
if op == 'take' then
  -- KEYS: queue. ARGV: op, worker, lease ms. An entry idle longer than the lease first, else a new one.
  local q = KEYS[1]
  ensureGroup(q)
  local entry
  local cursor = '0-0'
  for i = 1, 100 do
    local r = redis.call('XAUTOCLAIM', q, 'verifiers', ARGV[2], ARGV[3], cursor, 'COUNT', 1)
    cursor = r[1]
    if r[2][1] then entry = r[2][1] end
    if entry or cursor == '0-0' then break end
  end
  if not entry then
    local r = redis.call('XREADGROUP', 'GROUP', 'verifiers', ARGV[2], 'COUNT', 1, 'STREAMS', q, '>')
    if r and r[1][2][1] then entry = r[1][2][1] end
  end
  if not entry then return {'ok'} end
  local f = {}
  for i = 1, #entry[2], 2 do f[entry[2][i]] = entry[2][i + 1] end
  local p = redis.call('XPENDING', q, 'verifiers', entry[1], entry[1], 1)
  return {'ok', entry[1], f['r'] or '', f['d'] or '', p[1] and p[1][4] or 1}
end
if op == 'drop' then
  -- KEYS: queue. ARGV: op, entry id: an entry with nothing left to do.
  redis.call('XACK', KEYS[1], 'verifiers', ARGV[2])
  redis.call('XDEL', KEYS[1], ARGV[2])
  return {'ok'}
end
if op == 'finish' then
  -- KEYS: replay, queue, counts, levels all, levels week, board all, board week, held set of the build.
  -- ARGV: op, entry id, kind, stars, reason, scene, build, now, device, replay id.
  local function ack()
    if ARGV[2] ~= '' then
      redis.call('XACK', KEYS[2], 'verifiers', ARGV[2])
      redis.call('XDEL', KEYS[2], ARGV[2])
    end
  end
  local st = redis.call('HGET', KEYS[1], 's')
  if not st then return {'unknown'} end
  local kind = ARGV[3]
  if st == 'verified' or st == 'rejected' or (st == 'held' and kind == 'held') then
    ack()
    return {'ok', 'before'}
  end
  if redis.call('HGET', KEYS[1], 'd') ~= ARGV[9] then return {'device'} end
  redis.call('HSET', KEYS[1], 's', kind, 'stars', ARGV[4], 'reason', ARGV[5], 'scene', ARGV[6], 'build', ARGV[7],
             'at', ARGV[8])
  if kind == 'held' then
    redis.call('SADD', KEYS[8], ARGV[10])
    redis.call('HINCRBY', KEYS[3], 'held', 1)
    redis.call('HINCRBY', KEYS[3], 'heldnow', 1)
  elseif kind == 'rejected' then
    redis.call('HINCRBY', KEYS[3], 'rejected:' .. ARGV[5], 1)
  else
    redis.call('HINCRBY', KEYS[3], 'verified', 1)
    local stars, scene, device = tonumber(ARGV[4]), ARGV[6], ARGV[9]
    local function credit(lk, bk)
      local v = redis.call('HGET', lk, scene)
      local best = -1
      if v then best = tonumber(string.match(v, '^(%d+)')) end
      if best >= stars then return end
      redis.call('HSET', lk, scene, ARGV[4] .. ':' .. ARGV[8] .. ':' .. ARGV[10])
      local total = 0
      local s = redis.call('ZSCORE', bk, device)
      if s then total = math.ceil(-tonumber(s) / SHIFT) end
      total = total + stars - math.max(best, 0)
      redis.call('ZADD', bk, string.format('%.0f', -total * SHIFT + tonumber(ARGV[8])), device)
    end
    credit(KEYS[4], KEYS[6])
    credit(KEYS[5], KEYS[7])
    -- A week's board is kept for a while after the week.
    redis.call('PEXPIRE', KEYS[5], 5184000000)
    redis.call('PEXPIRE', KEYS[7], 5184000000)
  end
  ack()
  return {'ok', 'applied'}
end
if op == 'requeue' then
  -- KEYS: queue, counts, then the held sets. ARGV: op, the replay keys' prefix.
  local n = 0
  for i = 3, #KEYS do
    for _, id in ipairs(redis.call('SMEMBERS', KEYS[i])) do
      local rk = ARGV[2] .. id
      if redis.call('HGET', rk, 's') == 'held' then
        redis.call('HSET', rk, 's', 'queued')
        redis.call('XADD', KEYS[1], '*', 'r', id, 'd', redis.call('HGET', rk, 'd'))
        n = n + 1
      end
    end
    redis.call('DEL', KEYS[i])
  end
  if n > 0 then redis.call('HINCRBY', KEYS[2], 'heldnow', -n) end
  return {'ok', n}
end
if op == 'page' or op == 'around' then
  -- KEYS: board, names. page ARGV: op, limit + 1, cursor score ('' = from the top), cursor device.
  -- around ARGV: op, radius, device. -> {'ok', rows on the board, rank of the first row (0-based,
  -- -1 none), then member, score, name of each row}
  local bk = KEYS[1]
  local members = {}
  if op == 'page' then
    local want = tonumber(ARGV[2])
    -- From the cursor's row when it is still where the cursor saw it, else after every row that
    -- sorts at or before the cursor's score.
    local start = 0
    if ARGV[3] ~= '' then
      local s = redis.call('ZSCORE', bk, ARGV[4])
      if s and tonumber(s) == tonumber(ARGV[3]) then start = redis.call('ZRANK', bk, ARGV[4]) + 1
      else start = redis.call('ZCOUNT', bk, '-inf', ARGV[3]) end
    end
    local got = redis.call('ZRANGE', bk, start, start + want - 1, 'WITHSCORES')
    members = got
  else
    local r = redis.call('ZRANK', bk, ARGV[3])
    if r then
      local radius = tonumber(ARGV[2])
      local lo = math.max(0, r - radius)
      members = redis.call('ZRANGE', bk, lo, r + radius + 1, 'WITHSCORES')
    end
  end
  local out = {'ok', redis.call('ZCARD', bk), -1}
  if #members > 0 then
    out[3] = redis.call('ZRANK', bk, members[1])
    local devices = {}
    for i = 1, #members, 2 do devices[#devices + 1] = members[i] end
    local names = redis.call('HMGET', KEYS[2], unpack(devices))
    for i = 1, #devices do
      out[#out + 1] = devices[i]
      out[#out + 1] = members[2 * i]
      out[#out + 1] = names[i] or ''
    end
  end
  return out
end
if op == 'fetch' then
  -- KEYS: replay. -> {'ok', state, body}
  local r = redis.call('HMGET', KEYS[1], 's', 'b')
  return {'ok', r[1] or '', r[2] or ''}
end
if op == 'status' then
  -- KEYS: replay.
  local r = redis.call('HMGET', KEYS[1], 's', 'stars', 'reason', 'scene', 'build')
  return {'ok', r[1] or '', r[2] or '0', r[3] or '', r[4] or '', r[5] or ''}
end
if op == 'levels' then
  -- KEYS: the device's levels. -> {'ok', scene, "stars:ms:replay", ...}
  local out = {'ok'}
  for _, v in ipairs(redis.call('HGETALL', KEYS[1])) do out[#out + 1] = v end
  return out
end
if op == 'counts' then
  -- KEYS: counts, queue. -> {'ok', entries in the queue, name, count, ...}
  local out = {'ok', redis.call('XLEN', KEYS[2])}
  for _, v in ipairs(redis.call('HGETALL', KEYS[1])) do out[#out + 1] = v end
  return out
end
return {'unknown'}
)lua";

// Must equal the digest Redis computes for the script: open() compares it with the reply to SCRIPT
// LOAD, and EVALSHA names the script by it.
std::string sha1Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr);
    return quiver::toHex(md, n);
}

// Owns one hiredis reply and frees it together with its nested elements, so a pointer taken from r
// is valid just as long as this object. It can be moved but not copied. Move assignment swaps,
// which leaves the former reply to be freed by the other object's destructor.
struct Reply {
    redisReply* r = nullptr;
    Reply() = default;
    explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
    ~Reply() {
        if (r) freeReplyObject(r);
    }
    Reply(Reply&& o) noexcept : r(o.r) { o.r = nullptr; }
    Reply& operator=(Reply&& o) noexcept {
        std::swap(r, o.r);
        return *this;
    }
    bool isError() const { return r && r->type == REDIS_REPLY_ERROR; }
    // Uses the length rather than a terminating zero, so binary data survives. A reply without a
    // string, such as an integer, gives "".
    std::string text() const { return r && r->str ? std::string(r->str, r->len) : std::string(); }
    bool errorStarts(const char* prefix) const { return isError() && text().rfind(prefix, 0) == 0; }
};

// Flattens one element to text: integers are printed in decimal, while nil, arrays and a null
// pointer give "". Callers therefore can't tell a missing field from an empty one.
std::string elementText(const redisReply* e) {
    if (!e) return {};
    if (e->type == REDIS_REPLY_STRING || e->type == REDIS_REPLY_STATUS) return std::string(e->str, e->len);
    if (e->type == REDIS_REPLY_INTEGER) return std::to_string(e->integer);
    return {};
}

using Args = std::vector<std::string>;

// Queues a command without sending it. The lengths travel beside the pointers, so a replay body
// may hold zero bytes. hiredis formats the command into its own buffer before returning, so args
// need not live until the reply. run() relies on the queueing to send the script and WAIT
// together.
void append(redisContext* c, const Args& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    redisAppendCommandArgv(c, int(argv.size()), argv.data(), lens.data());
}

// Returns a context the caller must free, or null with error filled in. The time limit is split
// into seconds and microseconds: 1500 ms becomes {1, 500000}.
redisContext* connectTo(const std::string& host, int port, int timeoutMs, std::string& error) {
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, tv);
    // A failed connect usually still yields a context that carries the error text, so the text is
    // copied before the context is freed.
    if (!c || c->err) {
        error = "redis " + host + ":" + std::to_string(port) + ": " + (c ? c->errstr : "cannot connect");
        if (c) redisFree(c);
        return nullptr;
    }
    // The connect limit does not cover commands; this sets the same limit for each read and write
    // that follows.
    redisSetTimeout(c, tv);
    return c;
}

// Connections to one server, reused; a broken one is dropped.
class Pool {
  public:
    ~Pool() { clear(); }
    // Points the pool at another server. Idle connections are closed here, and the new generation
    // makes give() close those still on lease, so a connection to the old server can't come back
    // into use. The same address changes nothing and keeps the idle ones. target("", 0) leaves the
    // pool without a server.
    void target(const std::string& host, int port) {
        std::lock_guard lock(m_);
        if (host == host_ && port == port_) return;
        host_ = host;
        port_ = port;
        ++generation_;
        for (auto* c : idle_)
            redisFree(c);
        idle_.clear();
    }
    bool hasTarget() {
        std::lock_guard lock(m_);
        return !host_.empty();
    }
    std::string name() {
        std::lock_guard lock(m_);
        return host_ + ":" + std::to_string(port_);
    }
    // A connection on loan, with the generation it belongs to. It has no destructor, so each path
    // that got a non-null c has to pass it to give() once, or the connection leaks.
    struct Lease {
        redisContext* c = nullptr;
        uint64_t generation = 0;
    };
    // Hands out the most recently returned idle connection, or opens a new one. timeoutMs applies
    // to a new connection; an idle one keeps the limit it already has. An idle connection may have
    // died unnoticed, which shows at the first command. On failure c is null and error says why.
    Lease take(int timeoutMs, std::string& error) {
        std::string host;
        int port;
        uint64_t gen;
        {
            std::lock_guard lock(m_);
            if (!idle_.empty()) {
                auto* c = idle_.back();
                idle_.pop_back();
                return {c, generation_};
            }
            // Copied under the lock so that connecting, which can last the whole time limit,
            // happens outside it and other threads can go on using the pool. If target() runs
            // meanwhile, the generation captured here is out of date and give() closes the
            // connection.
            host = host_;
            port = port_;
            gen = generation_;
        }
        if (host.empty()) {
            error = "no Redis primary known";
            return {};
        }
        return {connectTo(host, port, timeoutMs, error), gen};
    }
    // False when the connection was broken (and so dropped).
    bool give(Lease l) {
        if (!l.c) return false;
        bool broken = l.c->err != 0;
        std::lock_guard lock(m_);
        // A working connection of an older generation is closed as well but still answers true:
        // the result feeds the reconnect count, and a change of server is not a broken connection.
        if (broken || l.generation != generation_) {
            redisFree(l.c);
            return !broken;
        }
        idle_.push_back(l.c);
        return true;
    }
    // Keeps the address but retires the connections: idle ones are closed now, leased ones when
    // they come back, because their generation no longer matches.
    void clear() {
        std::lock_guard lock(m_);
        for (auto* c : idle_)
            redisFree(c);
        idle_.clear();
        ++generation_;
    }

  private:
    std::mutex m_;
    std::string host_;
    int port_ = 0;
    uint64_t generation_ = 0;
    std::vector<redisContext*> idle_;
};

// The digest goes into ordinary calls; the text is needed to load the script and for the fallback
// to EVAL when the server does not know the digest.
struct Script {
    std::string text, sha;
};

class RedisStore : public Store {
  public:
    explicit RedisStore(RedisConfig c)
        : cfg_(std::move(c)), main_{kScript, sha1Hex(kScript)}, replays_{kReplayScript, sha1Hex(kReplayScript)} {
        // The time limit for a reply must cover WAIT, which may hold its answer back for waitMs.
        // With 1000 ms for both settings and one replica required, a reply may take 2000 ms before
        // the connection counts as lost.
        callMs_ = cfg_.timeoutMs + (cfg_.minReplicas > 0 ? cfg_.waitMs : 0);
    }

    ~RedisStore() override {
        {
            // Set under the mutex so that the watcher can't test the flag, miss the notification
            // and then sleep. The join has to finish before the members are destroyed, since the
            // watcher uses the pools. In plain mode no thread was started and joinable() is false.
            std::lock_guard lock(watchMutex_);
            stopping_ = true;
        }
        watchWake_.notify_all();
        if (watcher_.joinable()) watcher_.join();
    }

    // Finds the primary, starts the watcher when Sentinels are configured, then loads both
    // scripts. If a later step fails, the watcher is already running, and the destructor ends it.
    bool open(std::string& error) {
        if (!discover(error)) return false;
        // A planned failover leaves the old primary up and taking writes for a while: the Sentinels'
        // word is checked twice a second, not only after an error.
        if (!cfg_.sentinels.empty()) watcher_ = std::thread([this] { watch(); });
        auto l = primary_.take(callMs_, error);
        if (!l.c) return false;
        bool ok = true;
        // Loading ahead lets the first request use the short EVALSHA form. Comparing digests
        // proves that the server stored the text run() will ask for. A server that lacks the
        // scripts later, such as a new primary, is handled by the NOSCRIPT branch in run().
        for (const Script* script : {&main_, &replays_}) {
            Reply load(redisCommand(l.c, "SCRIPT LOAD %b", script->text.data(), script->text.size()));
            ok = load.r && load.text() == script->sha;
            if (!ok) {
                error = load.r ? "SCRIPT LOAD: " + load.text() : "no answer from " + primary_.name();
                break;
            }
        }
        primary_.give(l);
        return ok;
    }

    // Records the score and reads the standing in the same script run, so the returned board
    // already includes this post. A score that is not higher than the stored one leaves it in
    // place. nameIfNew is stored just when it is non-empty and the device has no name yet.
    Outcome<Board> submit(const BoardId& board, const std::string& device, int64_t score,
                          const std::string& nameIfNew, int rows, const Payer& payer) override {
        return boardOf(run(primary_, args("submit", board, device, std::to_string(score), nameIfNew, rows, payer),
                           cfg_.minReplicas, false));
    }

    Outcome<Board> board(const BoardId& board, const std::string& device, int rows, const Payer& payer) override {
        // Without replica reads, one 'board' call charges the buckets and reads the rows. With
        // them the work splits into two calls, because charging is a write and must go to the
        // primary.
        if (!cfg_.readReplicas) return boardOf(run(primary_, args("board", board, device, "", "", rows, payer), 0, false));
        // The bucket lives on the primary, the board is read from a replica.
        auto rate = run(primary_, args("rate", board, device, "", "", 0, payer), 0, false);
        // Covers a refusal by the rate limit as well as a failure, so neither goes on to read a
        // board.
        if (!rate.ok()) return Outcome<Board>::from(rate);
        if (!replica_.hasTarget()) findReplicaNow();
        if (replica_.hasTarget()) {
            auto read = run(replica_, args("read", board, device, "", "", rows, payer), 0, true);
            if (read.ok()) return boardOf(std::move(read));
            long held = 0;
            if (replicaLog_.allow(held))
                log::write(log::Level::Warn, "replica read failed, reading the primary", "cause=" + log::quote(read.error));
            replica_.target("", 0); // looked for again on the next read
        }
        // Uses 'read' and not 'board' because the 'rate' call has already taken the tokens;
        // 'board' would charge the client twice for one request.
        return boardOf(run(primary_, args("read", board, device, "", "", rows, payer), 0, false));
    }

    Outcome<Unit> setName(const std::string& game, const std::string& device, const std::string& name,
                          const Payer& payer) override {
        // Mode 0 just fills the board key's place in the argument list: the script's 'name'
        // operation touches the names hash and the buckets, not the board.
        auto r = run(primary_, args("name", BoardId{game, 0}, device, "", name, 0, payer), cfg_.minReplicas, false);
        if (!r.ok()) return Outcome<Unit>::from(r);
        return Outcome<Unit>::done({});
    }

    // Empty means ready; otherwise the reason. It sends PING directly instead of going through
    // run(), so a check makes one attempt and does not sit in the retry loop.
    std::optional<std::string> unready() override {
        std::string error;
        auto l = primary_.take(callMs_, error);
        if (!l.c) {
            rediscover();
            return error;
        }
        Reply r(redisCommand(l.c, "PING"));
        // The text has to be built before give(), which may free the context that errstr lives in.
        std::string why = !r.r ? "redis " + primary_.name() + ": " + l.c->errstr
                          : r.isError() ? "redis " + primary_.name() + ": " + r.text() : std::string();
        noteBroken(primary_.give(l));
        if (why.empty()) return std::nullopt;
        return why;
    }

    // A board that does not exist counts 0, as ZCARD reports it; no value means that the server
    // could not be reached or gave an unexpected reply.
    std::optional<int64_t> count(const BoardId& board) override {
        std::string error;
        auto l = primary_.take(callMs_, error);
        if (!l.c) return std::nullopt;
        std::string key = keys::board(board);
        Reply r(redisCommand(l.c, "ZCARD %b", key.data(), key.size()));
        primary_.give(l);
        if (!r.r || r.r->type != REDIS_REPLY_INTEGER) return std::nullopt;
        return r.r->integer;
    }

    StoreStats stats() const override { return {reconnects_.load(), failovers_.load()}; }

    // ------------------------------------------------------------ replays and verified boards

    Outcome<std::string> putReplay(const std::string& game, const std::string& device, const std::string& body,
                                   const Payer& payer) override {
        // The id is made from the body alone, so a body sent again reaches the same hash. The
        // script then answers with the stored state instead of queueing the replay a second time,
        // and the caller gets the same id.
        std::string id = replayIdOf(body);
        // The order is fixed by the script: these five fill ARGV[1] to ARGV[5], and the rates must
        // follow as ARGV[6] to ARGV[9].
        Args argv{"put", id, device, body, std::to_string(wallMs())};
        for (auto& r : rates(payer))
            argv.push_back(r);
        auto r = run(primary_,
                     replayArgs({keys::replay(game, id), keys::queue(game), keys::deviceBucket(game, payer.device),
                                 keys::addressBucket(game, payer.address), keys::replayCounts(game)},
                                argv),
                     cfg_.minReplicas, false, replays_);
        if (!r.ok()) return Outcome<std::string>::from(r);
        return Outcome<std::string>::done(id);
    }

    // Leases one queued replay to worker. The script prefers an entry whose lease has run out,
    // else takes a new one; with an empty queue this waits through blockRead() until blockMs is
    // used up. An empty optional means there was nothing to do. The entry stays in the queue until
    // it is finished or dropped, so another worker gets it if this one dies.
    Outcome<std::optional<QueuedReplay>> takeReplay(const std::string& game, const std::string& worker, int leaseMs,
                                                    int blockMs) override {
        using Out = Outcome<std::optional<QueuedReplay>>;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, blockMs));
        // A round ends with a replay, drops an outdated entry or comes back from a wait. The cap
        // keeps a long run of outdated entries from holding the caller here without limit.
        for (int round = 0; round < 100; ++round) {
            // The lease is at least 1 ms. A worker that needs longer than the lease may see its
            // entry handed to another one, and the finish script then lets just the first deciding
            // verdict count.
            auto r = run(primary_, replayArgs({keys::queue(game)}, {"take", worker, std::to_string(std::max(1, leaseMs))}),
                         0, false, replays_);
            if (!r.ok()) return Out::from(r);
            std::optional<Entry> e;
            // The script answers five elements for an entry and a lone 'ok' for an empty queue.
            // The last one is the delivery count from XPENDING, above 1 when an earlier worker had
            // the entry and did not finish it.
            if (r.value.r->elements >= 5) {
                auto* el = r.value.r->element;
                e = Entry{elementText(el[1]), elementText(el[2]), elementText(el[3]), int(el[4]->integer)};
            } else {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) return Out::done(std::nullopt);
                auto b = blockRead(game, worker, int(left.count()));
                if (!b.ok()) return Out::from(b);
                if (!b.value) continue; // the time is up, or another reader was first: look once more
                e = *b.value;
            }
            // The queue entry carries just the replay's id and device; state and body are read
            // from the replay's hash. The state decides whether there is still work, as another
            // worker may have finished it after its lease ran out.
            auto f = run(primary_, replayArgs({keys::replay(game, e->replay)}, {"fetch"}), 0, false, replays_);
            if (!f.ok()) return Out::from(f);
            if (elementText(f.value.r->element[1]) == "queued")
                return Out::done(QueuedReplay{e->replay, game, e->device, elementText(f.value.r->element[2]), e->id,
                                              e->deliveries});
            // An entry whose replay was decided meanwhile (or is gone) has nothing left to do.
            auto d = run(primary_, replayArgs({keys::queue(game)}, {"drop", e->id}), 0, false, replays_);
            if (!d.ok()) return Out::from(d);
        }
        return Out::done(std::nullopt);
    }

    // Stores a verdict, credits the stars of a verified replay and removes the queue entry, in one
    // script. A replay already decided changes nothing but its queue entry, so a retry after a
    // lost reply can't credit it twice. An empty ticket skips the queue step.
    Outcome<Unit> finishReplay(const QueuedReplay& q, const ReplayVerdict& v, int64_t nowMs) override {
        // These checks must come first: the script treats a kind that is neither held nor rejected
        // as verified, so an unknown one would earn stars.
        if (v.kind != "verified" && v.kind != "rejected" && v.kind != "held")
            return Outcome<Unit>::failed("unknown verdict " + v.kind);
        if (v.stars < 0 || v.stars > kMaxLevelStars) return Outcome<Unit>::failed("verdict stars out of range");
        // The same nowMs picks the week and becomes the reached time in both boards, so the two
        // can't disagree around the turn of a week.
        std::string week = isoWeek(nowMs);
        // The script credits just the gain over the device's best on that scene: with 2 stars
        // before, 3 now and a total of 10, the board goes to 11. An equal or lower result leaves
        // the earlier total and its time alone. The "all" and week boards are credited separately,
        // since a result can be new for the week without beating the overall best. The week's keys
        // expire after 5184000000 ms, which is 60 days.
        auto r = run(primary_,
                     replayArgs({keys::replay(q.game, q.id), keys::queue(q.game), keys::replayCounts(q.game),
                                 keys::levels(q.game, "all", q.device), keys::levels(q.game, week, q.device),
                                 keys::verifiedBoard(q.game, "all"), keys::verifiedBoard(q.game, week),
                                 keys::held(q.game, v.buildId)},
                                {"finish", q.ticket, v.kind, std::to_string(v.stars), v.reason, v.scene, v.buildId,
                                 std::to_string(nowMs), q.device, q.id}),
                     cfg_.minReplicas, false, replays_);
        if (!r.ok()) return Outcome<Unit>::from(r);
        // 'unknown' means the replay's hash does not exist. The remaining kind, 'device', means
        // the stored device differs from q.device. In both cases the script has written nothing
        // and the queue entry stays.
        std::string kind = elementText(r.value.r->element[0]);
        if (kind == "unknown") return Outcome<Unit>::failed("unknown replay " + q.id);
        if (kind != "ok") return Outcome<Unit>::failed("replay " + q.id + " is not of device " + q.device);
        return Outcome<Unit>::done({});
    }

    // Puts the held replays of the given builds back in the queue and returns how many. Ids whose
    // state is no longer held are skipped, and the sets are deleted afterwards, so a second call
    // finds nothing to move.
    Outcome<int64_t> requeueHeld(const std::string& game, const std::vector<std::string>& buildIds) override {
        Args ks{keys::queue(game), keys::replayCounts(game)};
        for (auto& b : buildIds)
            ks.push_back(keys::held(game, b));
        // keys::replay(game, "") gives the common prefix, and the script appends the raw ids to
        // it. That matches the real keys as long as encode() leaves a replay id unchanged. The
        // replay keys are not listed in KEYS, but the shared hash tag puts them in the same slot.
        auto r = run(primary_, replayArgs(ks, {"requeue", keys::replay(game, "")}), cfg_.minReplicas, false, replays_);
        if (!r.ok()) return Outcome<int64_t>::from(r);
        return Outcome<int64_t>::done(r.value.r->elements > 1 ? r.value.r->element[1]->integer : 0);
    }

    // Returns one page of a verified board, best first. The cursor holds the last row already
    // shown. If that row still has the same score, the script goes on right after it; if it has
    // moved, it skips the rows that sort at or before the old score.
    Outcome<BoardPage> verifiedTop(const std::string& game, Period p, const std::string& cursor, int limit,
                                   int64_t nowMs) override {
        std::string score, device;
        if (!cursor.empty()) {
            auto k = verified::parseCursor(cursor);
            if (!k) return Outcome<BoardPage>::failed("bad cursor");
            score = std::to_string(sortScore(*k));
            device = k->device;
        }
        limit = verified::clampLimit(limit);
        std::string period = verified::period(p, nowMs);
        // Asks for one row more than the page holds. pageOf() cuts it off again and takes it as
        // the sign that a next page exists.
        auto r = run(primary_,
                     replayArgs({keys::verifiedBoard(game, period), keys::names(game)},
                                {"page", std::to_string(limit + 1), score, device}),
                     0, false, replays_);
        if (!r.ok()) return Outcome<BoardPage>::from(r);
        return Outcome<BoardPage>::done(pageOf(r.value.r, limit));
    }

    // Returns the device's row with up to radius rows on either side. A device that is not on the
    // board gives a page without rows, though total still holds the board's size. The radius is
    // limited to 500.
    Outcome<BoardPage> verifiedAround(const std::string& game, Period p, const std::string& device, int radius,
                                      int64_t nowMs) override {
        radius = std::clamp(radius, 0, 500);
        std::string period = verified::period(p, nowMs);
        auto r = run(primary_,
                     replayArgs({keys::verifiedBoard(game, period), keys::names(game)},
                                {"around", std::to_string(radius), device}),
                     0, false, replays_);
        if (!r.ok()) return Outcome<BoardPage>::from(r);
        // The script sends one row beyond the radius, and the huge limit stops pageOf() from
        // trimming at the wrong place: the cut depends on where the device stands, which is found
        // next.
        BoardPage page = pageOf(r.value.r, 1 << 30);
        size_t at = 0;
        while (at < page.rows.size() && page.rows[at].device != device)
            ++at;
        // With radius 2 and the device in second place, the script sends the first five rows. The
        // device is at index 1, so the limit is 4: the fifth row is dropped and next points behind
        // the fourth.
        size_t limit = at + size_t(radius) + 1;
        if (page.rows.size() > limit) {
            page.rows.resize(limit);
            auto& last = page.rows.back();
            page.next = verified::cursor({last.stars, last.reachedMs, last.device});
        }
        return Outcome<BoardPage>::done(std::move(page));
    }

    Outcome<std::vector<LevelStars>> deviceLevels(const std::string& game, const std::string& device) override {
        auto r = run(primary_, replayArgs({keys::levels(game, "all", device)}, {"levels"}), 0, false, replays_);
        if (!r.ok()) return Outcome<std::vector<LevelStars>>::from(r);
        std::vector<LevelStars> out;
        // Element 0 is 'ok', then scene and value alternate. A value reads "stars:ms:replay": from
        // "3:1700000000000:ab", atoi stops at the colon and gives 3, and atoll reads 1700000000000
        // from behind it.
        for (size_t i = 1; i + 1 < r.value.r->elements; i += 2) {
            std::string v = elementText(r.value.r->element[i + 1]);
            LevelStars l{elementText(r.value.r->element[i]), std::atoi(v.c_str()), 0};
            if (auto colon = v.find(':'); colon != std::string::npos) l.verifiedMs = std::atoll(v.c_str() + colon + 1);
            out.push_back(std::move(l));
        }
        // HGETALL promises no order, so the rows are sorted to make the answer stable.
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.scene < b.scene; });
        return Outcome<std::vector<LevelStars>>::done(std::move(out));
    }

    // No value stands for two cases: an id that is not known, and a replay still waiting for its
    // verdict.
    Outcome<std::optional<ReplayVerdict>> replayStatus(const std::string& game, const std::string& id) override {
        auto r = run(primary_, replayArgs({keys::replay(game, id)}, {"status"}), 0, false, replays_);
        if (!r.ok()) return Outcome<std::optional<ReplayVerdict>>::from(r);
        auto* el = r.value.r->element;
        std::string state = elementText(el[1]);
        std::optional<ReplayVerdict> v;
        if (!state.empty() && state != "queued")
            v = ReplayVerdict{state, std::atoi(elementText(el[2]).c_str()), elementText(el[3]), elementText(el[4]),
                              elementText(el[5])};
        return Outcome<std::optional<ReplayVerdict>>::done(std::move(v));
    }

    Outcome<ReplayCounts> replayCounts(const std::string& game) override {
        auto r = run(primary_, replayArgs({keys::replayCounts(game), keys::queue(game)}, {"counts"}), 0, false, replays_);
        if (!r.ok()) return Outcome<ReplayCounts>::from(r);
        ReplayCounts c;
        // The stream's length. It includes entries a worker holds right now, because finishing or
        // dropping is what deletes them, not taking.
        c.pending = r.value.r->element[1]->integer;
        // Name and count alternate from element 2 on. The held figure comes from 'heldnow', which
        // requeueing lowers, and not from the running total 'held', which is passed over here.
        // "rejected:" is nine characters, and the rest of the name is the reason.
        for (size_t i = 2; i + 1 < r.value.r->elements; i += 2) {
            std::string what = elementText(r.value.r->element[i]);
            int64_t n = std::atoll(elementText(r.value.r->element[i + 1]).c_str());
            if (what == "received") c.received = n;
            else if (what == "queued") c.queued = n;
            else if (what == "verified") c.verified = n;
            else if (what == "heldnow") c.held = n;
            else if (what.rfind("rejected:", 0) == 0) c.rejected[what.substr(9)] = n;
        }
        return Outcome<ReplayCounts>::done(std::move(c));
    }

  private:
    // A queue entry as the stream holds it. id is the stream's own entry id, which becomes the
    // ticket that finishReplay() hands back to remove it.
    struct Entry {
        std::string id, replay, device;
        int deliveries = 1;
    };
    // Must stay equal to SHIFT in the replay script, which writes the scores that are read here.
    static constexpr int64_t kShift = int64_t(1) << 42; // the reached time's room in a board's score
    // More stars give a smaller score, and among equal stars the earlier time does, so ascending
    // order is best first. A reached time has to lie in 0 to 2^42 - 1 ms, which lasts until the
    // year 2109; a larger one would spill into the stars.
    static int64_t sortScore(const verified::Key& k) { return -k.stars * kShift + k.reachedMs; }
    // Undoes sortScore() by rounding up. For 3 stars reached at 1000, score is -3 * 2^42 + 1000
    // and v is 3 * 2^42 - 1000; the division gives 3, and adding 3 * 2^42 back to the score leaves
    // 1000. With 0 stars the score is the time itself, so v is not positive.
    static verified::Key keyOf(const std::string& device, int64_t score) {
        int64_t v = -score;
        int64_t stars = v > 0 ? (v + kShift - 1) / kShift : 0;
        return {stars, score + stars * kShift, device};
    }
    // {'ok', rows on the board, first row's rank (0-based), member, score, name, ...}
    static BoardPage pageOf(const redisReply* r, int limit) {
        BoardPage page;
        page.total = r->element[1]->integer;
        // The script sends the integer -1 when it found no rows; the value is then not used, as
        // the loop below has nothing to read.
        int64_t first = r->element[2]->type == REDIS_REPLY_INTEGER ? r->element[2]->integer : -1;
        for (size_t i = 3; i + 2 < r->elements; i += 3) {
            // Redis prints scores as floating-point text, so this goes through strtod, which reads
            // exponent forms too, and then rounds to a whole number.
            auto k = keyOf(elementText(r->element[i]), int64_t(std::llround(std::strtod(elementText(r->element[i + 1]).c_str(), nullptr))));
            // The rank is made 1-based and counts up with the rows: a first rank of 10 gives 11,
            // 12, 13.
            page.rows.push_back({k.device, elementText(r->element[i + 2]), k.stars, first + 1 + int64_t(page.rows.size()),
                                 k.reachedMs});
        }
        // An extra row proves that there is more. It is cut off, and the cursor names the last row
        // kept, so the next page starts with the row dropped here. Without an extra row next keeps
        // its default. limit must be at least 1, since back() needs a row.
        if (int(page.rows.size()) > limit) {
            page.rows.resize(size_t(limit));
            auto& last = page.rows.back();
            page.next = verified::cursor({last.stars, last.reachedMs, last.device});
        }
        return page;
    }
    // The layout of EVALSHA: command, digest, number of keys, the keys, then the script's
    // arguments. run() overwrites the first two places when it switches commands, so they have to
    // stay at index 0 and 1.
    Args replayArgs(const Args& ks, const Args& argv) const {
        Args a{"EVALSHA", replays_.sha, std::to_string(ks.size())};
        a.insert(a.end(), ks.begin(), ks.end());
        a.insert(a.end(), argv.begin(), argv.end());
        return a;
    }
    // Rate and burst of the device's and the address's buckets (a rate of 0: no bucket).
    Args rates(const Payer& payer) const {
        auto& l = cfg_.limits;
        auto num = [](double v) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.6g", v);
            return std::string(buf);
        };
        // A client without a device id or address gets rate 0, which turns that bucket off in the
        // script. Otherwise clients that lack one would share a single bucket under the empty name
        // and use up each other's tokens.
        bool byDevice = l.deviceRate > 0 && !payer.device.empty();
        bool byAddress = l.addressRate > 0 && !payer.address.empty();
        return {byDevice ? num(l.deviceRate) : "0", num(l.deviceBurst), byAddress ? num(l.addressRate) : "0",
                num(l.addressBurst)};
    }
    static int64_t wallMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Waits up to ms for a new entry (outside any script: a script cannot block).
    Outcome<std::optional<Entry>> blockRead(const std::string& game, const std::string& worker, int ms) {
        using Out = Outcome<std::optional<Entry>>;
        // Makes a single attempt outside run(), since repeating a blocking read would stretch the
        // caller's deadline. A lost connection comes back as a failure; an elapsed wait comes back
        // as an empty result.
        std::string error;
        auto l = primary_.take(callMs_, error);
        if (!l.c) {
            rediscover();
            return Out::failed(error);
        }
        // The socket must outlast the server's wait, or an idle queue would look like a lost
        // connection: for ms = 5000 and callMs_ = 1000 the limit becomes 6 s. ms has to be above
        // 0, as takeReplay() ensures, because BLOCK 0 waits without end.
        int wait = ms + callMs_;
        redisSetTimeout(l.c, timeval{wait / 1000, (wait % 1000) * 1000});
        std::string q = keys::queue(game);
        Reply r(redisCommand(l.c, "XREADGROUP GROUP verifiers %b COUNT 1 BLOCK %d STREAMS %b >", worker.data(),
                             worker.size(), ms, q.data(), q.size()));
        // Puts the usual limit back before the connection returns to the pool, so that the next
        // user does not inherit the long one.
        redisSetTimeout(l.c, timeval{callMs_ / 1000, (callMs_ % 1000) * 1000});
        std::string why = !r.r ? "redis " + primary_.name() + ": " + (l.c->errstr[0] ? l.c->errstr : "connection lost")
                          : r.isError() ? "redis " + primary_.name() + ": " + r.text() : std::string();
        noteBroken(primary_.give(l));
        if (!why.empty()) return Out::failed(why);
        // [[queue, [[entry id, [field, value, ...]]]]], or nil when the time ran out
        const redisReply* x = r.r;
        if (x->type != REDIS_REPLY_ARRAY || x->elements < 1 || x->element[0]->elements < 2) return Out::done(std::nullopt);
        const redisReply* entries = x->element[0]->element[1];
        if (entries->elements < 1 || entries->element[0]->elements < 2) return Out::done(std::nullopt);
        const redisReply* e = entries->element[0];
        // The delivery count is 1 because '>' asks for entries that no reader of the group has
        // been given yet.
        Entry out{elementText(e->element[0]), "", "", 1};
        for (size_t i = 0; i + 1 < e->element[1]->elements; i += 2) {
            // A field other than r and d writes its value into the local f, which is then thrown
            // away.
            std::string f = elementText(e->element[1]->element[i]);
            (f == "r" ? out.replay : f == "d" ? out.device : f) = elementText(e->element[1]->element[i + 1]);
        }
        return Out::done(std::move(out));
    }

    // Builds a call of the score script. The four keys and nine arguments are sent for each
    // operation, even where it ignores some, so the script's KEYS and ARGV positions stay fixed.
    // The buckets are keyed by the payer, while device names the player whose row is meant.
    Args args(const char* op, const BoardId& board, const std::string& device, const std::string& score,
              const std::string& name, int rows, const Payer& payer) {
        auto& l = cfg_.limits;
        bool byDevice = l.deviceRate > 0 && !payer.device.empty();
        bool byAddress = l.addressRate > 0 && !payer.address.empty();
        auto num = [](double v) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.6g", v);
            return std::string(buf);
        };
        return {"EVALSHA",
                main_.sha,
                "4",
                keys::board(board),
                keys::names(board.game),
                keys::deviceBucket(board.game, payer.device),
                keys::addressBucket(board.game, payer.address),
                op,
                device,
                score,
                name,
                std::to_string(rows),
                byDevice ? num(l.deviceRate) : "0",
                num(l.deviceBurst),
                byAddress ? num(l.addressRate) : "0",
                num(l.addressBurst)};
    }

    // Runs the script (reloading it on NOSCRIPT), with WAIT pipelined behind it when asked; on a lost
    // connection or a primary that is no longer one, asks again where the primary is and retries
    // (every write is idempotent) until the retry time is up.
    Outcome<Reply> run(Pool& pool, Args a, int waitFor, bool readOnly) { return run(pool, std::move(a), waitFor, readOnly, main_); }
    // Two loops: the outer one makes attempts, each with a connection from the pool, and the inner
    // one repeats a call on the same connection when the script has to be sent in full. A final
    // answer returns from inside; a passing fault stores its text in last and goes round again.
    Outcome<Reply> run(Pool& pool, Args a, int waitFor, bool readOnly, const Script& lua) {
        // The read-only form has Redis refuse write commands in the script and is what a replica
        // accepts.
        if (readOnly) a[0] = "EVALSHA_RO";
        // The retry time is at least 2 s, and longer if a single call may take longer. It is
        // checked just before a repeat, so the first attempt is made in any case and the last one
        // may end past the deadline.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(2000, callMs_));
        std::string last;
        for (int attempt = 0;; ++attempt) {
            if (attempt > 0) {
                if (std::chrono::steady_clock::now() >= deadline) return Outcome<Reply>::failed(last);
                // The pause doubles and then stays level: 50, 100, 200, then 400 ms. It gives a
                // failover time to settle without many threads pressing on the server.
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(400, 25 << std::min(attempt, 4))));
                if (&pool == &primary_) rediscover();
                else return Outcome<Reply>::failed(last); // a replica: the caller falls back
            }
            // While the Sentinels name another primary, the one we have may be on its way out: a
            // write it takes now could be lost when it turns replica.
            if (&pool == &primary_ && !readOnly && failoverUnderway()) {
                last = "redis " + pool.name() + ": the Sentinels name another primary";
                continue;
            }
            std::string error;
            auto l = pool.take(callMs_, error);
            if (!l.c) {
                last = error;
                continue;
            }
            bool reloaded = false;
            for (;;) {
                // Nothing is sent yet; the first redisGetReply() below flushes both commands
                // together, which keeps the confirmed write to one round trip.
                append(l.c, a);
                if (waitFor > 0) append(l.c, {"WAIT", std::to_string(waitFor), std::to_string(cfg_.waitMs)});
                void* p = nullptr;
                Reply script, wait;
                if (redisGetReply(l.c, &p) == REDIS_OK) script = Reply(p);
                // Replies arrive in the order of the commands. The one to WAIT has to be read even
                // when the script failed, or the next user of this connection would take it for
                // its own answer.
                if (script.r && waitFor > 0 && redisGetReply(l.c, &p) == REDIS_OK) wait = Reply(p);
                if (!script.r || (waitFor > 0 && !wait.r)) {
                    last = "redis " + pool.name() + ": " + (l.c->errstr[0] ? l.c->errstr : "connection lost");
                    break;
                }
                // The server does not have this script. EVAL sends the text and also leaves the
                // script cached there, so later calls by digest work again. The flag limits this
                // to one repeat per attempt.
                if (script.errorStarts("NOSCRIPT") && !reloaded) {
                    reloaded = true;
                    a[0] = readOnly ? "EVAL_RO" : "EVAL";
                    a[1] = lua.text;
                    continue;
                }
                // States of a server that is changing roles, loading its data or short of
                // replicas. They can pass, so the loop pauses and looks for the primary again.
                // READONLY means this server is a replica now, so its connections are dropped; the
                // leased one follows at the give() below because its generation is out of date.
                if (script.errorStarts("READONLY") || script.errorStarts("MASTERDOWN") ||
                    script.errorStarts("LOADING") || script.errorStarts("NOREPLICAS")) {
                    last = "redis " + pool.name() + ": " + script.text();
                    if (script.errorStarts("READONLY")) pool.clear();
                    break;
                }
                // The connection can go back before the reply is read, as the reply owns its
                // memory. Clearing l.c stops the give() after the loop from returning it a second
                // time when the WAIT check breaks out.
                noteBroken(pool.give(l));
                l.c = nullptr;
                // Other script errors would come back the same on a repeat, so they end the call
                // at once.
                if (script.isError()) return Outcome<Reply>::failed("redis " + pool.name() + ": " + script.text());
                if (script.r->type != REDIS_REPLY_ARRAY || script.r->elements < 1)
                    return Outcome<Reply>::failed("redis: unexpected script reply");
                std::string kind = elementText(script.r->element[0]);
                if (kind == "limited") {
                    // The script sends the wait as text with three decimals because Redis cuts a
                    // Lua number down to an integer: 0.03 would arrive as 0.
                    double after = script.r->elements > 1 ? std::atof(elementText(script.r->element[1]).c_str()) : 1;
                    return Outcome<Reply>::limited(after);
                }
                // WAIT answers with the number of replicas that confirmed, which may be lower than
                // asked once its time is up. The primary has applied the write by then, so a
                // failure here means not confirmed, not undone.
                if (waitFor > 0 && (wait.r->type != REDIS_REPLY_INTEGER || wait.r->integer < waitFor)) {
                    last = "redis " + pool.name() + ": WAIT saw " +
                           (wait.r->type == REDIS_REPLY_INTEGER ? std::to_string(wait.r->integer) : wait.text()) +
                           " of " + std::to_string(waitFor) + " replicas";
                    // Through Sentinel a primary without its replicas may be one on its way out: look
                    // again and write again (the write is idempotent).
                    if (cfg_.sentinels.empty()) return Outcome<Reply>::failed(last);
                    break;
                }
                return Outcome<Reply>::done(std::move(script));
            }
            // Reached with a connection after a lost reply or a passing server error. give()
            // closes a broken one and keeps a working one for reuse.
            if (l.c) noteBroken(pool.give(l));
        }
    }

    static Outcome<Board> boardOf(Outcome<Reply> o) {
        if (!o.ok()) return Outcome<Board>::from(o);
        const redisReply* r = o.value.r;
        Board b;
        // Elements 1 to 3 are the asking device's score, 0-based rank and name. An empty score
        // means that it has no row, and mine keeps its defaults. Short replies such as the lone
        // 'ok' of 'rate' hold neither part.
        if (r->elements >= 4) {
            std::string score = elementText(r->element[1]);
            if (!score.empty()) {
                b.mine.score = std::atoll(score.c_str());
                b.mine.rank = int(r->element[2]->integer) + 1;
                b.mine.name = elementText(r->element[3]);
            }
        }
        // The best rows follow as triples from element 4 on, already in rank order, so the rank is
        // simply the position counted from 1.
        for (size_t i = 4; i + 2 < r->elements; i += 3) {
            Row row;
            row.device = elementText(r->element[i]);
            row.score = std::atoll(elementText(r->element[i + 1]).c_str());
            row.name = elementText(r->element[i + 2]);
            row.rank = int(b.top.size()) + 1;
            b.top.push_back(std::move(row));
        }
        return Outcome<Board>::done(std::move(b));
    }

    void noteBroken(bool fine) {
        if (!fine) reconnects_++;
    }

    // Where the primary is now. Plain mode: the configured address. With Sentinels: the first that
    // names a primary which says it is one (a Sentinel's view can lag behind a failover).
    bool discover(std::string& error) {
        // In plain mode no server is asked whether it is up, so this succeeds even when the server
        // is down, and the error shows at the next use of a connection.
        if (cfg_.sentinels.empty()) {
            primary_.target(cfg_.host, cfg_.port);
            if (cfg_.readReplicas) findReplica();
            return true;
        }
        error = "no Sentinel named a primary for " + cfg_.master;
        for (auto& [host, port] : cfg_.sentinels) {
            std::string e;
            // Each Sentinel gets at most 500 ms to connect, so one dead Sentinel does not use up
            // the retry time before the next is asked.
            redisContext* s = connectTo(host, port, std::min(cfg_.timeoutMs, 500), e);
            if (!s) {
                error = "sentinel " + e;
                continue;
            }
            Reply r(redisCommand(s, "SENTINEL get-master-addr-by-name %s", cfg_.master.c_str()));
            redisFree(s);
            if (!r.r || r.r->type != REDIS_REPLY_ARRAY || r.r->elements != 2) continue;
            std::string h = elementText(r.r->element[0]);
            int p = std::atoi(elementText(r.r->element[1]).c_str());
            redisContext* c = connectTo(h, p, cfg_.timeoutMs, e);
            if (!c) {
                error = e;
                continue;
            }
            // Checks the Sentinel's word with the server itself. Right after a failover the named
            // server may still be a replica and would refuse writes, so the search goes on with
            // the next Sentinel.
            Reply role(redisCommand(c, "ROLE"));
            redisFree(c);
            if (!role.r || role.r->type != REDIS_REPLY_ARRAY || role.r->elements < 1 ||
                elementText(role.r->element[0]) != "master") {
                error = "redis " + h + ":" + std::to_string(p) + " named by Sentinel is not a primary yet";
                continue;
            }
            std::string name = h + ":" + std::to_string(p);
            // The first discovery has no earlier target and is not counted as a failover. The log
            // line must come before target(), which overwrites the old address that name()
            // returns.
            if (primary_.hasTarget() && primary_.name() != name) {
                failovers_++;
                log::write(log::Level::Warn, "redis primary moved", "from=" + primary_.name() + " to=" + name);
            }
            primary_.target(h, p);
            if (cfg_.readReplicas) findReplica();
            return true;
        }
        return false;
    }

    // A replica the primary reports as connected (ROLE lists them), for board reads.
    void findReplica() {
        // On a primary, ROLE answers the role, its offset and a list of replicas, each as address,
        // port and offset. The first one listed is taken. If none is listed or the reply has
        // another shape, replica_ keeps the target it had.
        std::string e;
        auto l = primary_.take(cfg_.timeoutMs, e);
        if (!l.c) return;
        Reply role(redisCommand(l.c, "ROLE"));
        primary_.give(l);
        if (!role.r || role.r->type != REDIS_REPLY_ARRAY || role.r->elements < 3 ||
            role.r->element[2]->type != REDIS_REPLY_ARRAY)
            return;
        auto* list = role.r->element[2];
        if (list->elements == 0) return;
        auto* first = list->element[0];
        if (first->type != REDIS_REPLY_ARRAY || first->elements < 2) return;
        replica_.target(elementText(first->element[0]), std::atoi(elementText(first->element[1]).c_str()));
    }

    void watch() {
        std::unique_lock lock(watchMutex_);
        // wait_for() answers true once stopping_ is set, which ends the loop, and false after 500
        // ms, which runs another look. The mutex is released during the network calls so that the
        // destructor can set the flag without waiting for them.
        while (!watchWake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; })) {
            lock.unlock();
            std::string named = askSentinels();
            {
                // Published before rediscover(), so run() already holds writes back while the
                // search for the new primary is going on.
                std::lock_guard g(namedMutex_);
                named_ = named;
            }
            if (!named.empty() && named != primary_.name()) rediscover();
            lock.lock();
        }
    }

    bool failoverUnderway() {
        if (cfg_.sentinels.empty()) return false;
        // Compares with the watcher's last look and sends nothing itself, so it is cheap enough
        // for each write attempt. An empty name, from before the first look or when no Sentinel
        // answered, does not hold writes back.
        std::lock_guard g(namedMutex_);
        return !named_.empty() && named_ != primary_.name();
    }

    // "host:port" of the primary as the first Sentinel that answers names it; "" when none does.
    std::string askSentinels() {
        for (auto& [host, port] : cfg_.sentinels) {
            std::string e;
            redisContext* s = connectTo(host, port, std::min(cfg_.timeoutMs, 500), e);
            if (!s) continue;
            Reply r(redisCommand(s, "SENTINEL get-master-addr-by-name %s", cfg_.master.c_str()));
            redisFree(s);
            if (r.r && r.r->type == REDIS_REPLY_ARRAY && r.r->elements == 2)
                return elementText(r.r->element[0]) + ":" + elementText(r.r->element[1]);
        }
        return "";
    }

    // A replica for reads when none is known, at most once a second.
    void findReplicaNow() {
        auto now = std::chrono::steady_clock::now();
        {
            // The time is noted before the search, so threads that arrive during it return at once
            // and read the primary instead of searching as well.
            std::lock_guard g(namedMutex_);
            if (now - lastReplicaLook_ < std::chrono::seconds(1)) return;
            lastReplicaLook_ = now;
        }
        findReplica();
    }

    // After a failure: one thread looks again, the others wait for its answer.
    void rediscover() {
        // The counter is read before the lock. A thread that waited while another searched finds
        // it changed and returns, using that result. A failed search counts too, so the waiting
        // threads don't repeat it one after another.
        uint64_t seen = discoveries_.load();
        std::lock_guard lock(discoverMutex_);
        if (discoveries_.load() != seen) return;
        std::string error;
        if (!discover(error)) {
            long held = 0;
            if (discoverLog_.allow(held)) log::write(log::Level::Warn, "redis primary not found", "cause=" + log::quote(error));
        }
        // Done even when the address is unchanged or the search failed: connections opened before
        // the fault may be dead, and each would otherwise cost a later request an attempt.
        primary_.clear();
        discoveries_++;
    }

    RedisConfig cfg_;
    Script main_, replays_;
    int callMs_ = 1000;
    // Both pools stay in use for the store's life and get new targets; replica_ has no target
    // until findReplica() sees one.
    Pool primary_, replica_;
    std::mutex discoverMutex_;
    std::atomic<uint64_t> discoveries_{0};
    std::atomic<int64_t> reconnects_{0}, failovers_{0};
    log::Throttle discoverLog_, replicaLog_;
    std::chrono::steady_clock::time_point lastReplicaLook_{};
    // Guards named_ and lastReplicaLook_. It is held just for the copy or comparison, not during
    // network calls.
    std::mutex namedMutex_;
    std::string named_; // the primary the Sentinels named at the last look
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    // Guarded by watchMutex_, as the watcher's wait condition reads it.
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace

namespace {

// The keys an older service wrote: "<game>:<mode>" sorted sets and "names:<game>" hashes.
bool legacyBoard(const std::string& key, BoardId& b) {
    auto colon = key.rfind(':');
    // Keys of the current layout must be left out first: "quiver:{33}:board:35" also ends in a
    // colon and a number and would otherwise be copied as a board of its own.
    if (key.rfind("quiver:", 0) == 0 || colon == std::string::npos || colon == 0) return false;
    std::string mode = key.substr(colon + 1);
    // Eleven characters fit the longest 32-bit value, "-2147483648". Forms such as "-" or "--5"
    // pass the character test, make std::stol throw and are refused by the catch below.
    if (mode.empty() || mode.size() > 11 || mode.find_first_not_of("-0123456789") != std::string::npos) return false;
    try {
        b = {key.substr(0, colon), int32_t(std::stol(mode))};
    } catch (...) {
        return false;
    }
    return true;
}

// Walks the key space in steps with SCAN, which does not block the server as KEYS would; the
// cursor "0" marks the end. SCAN may report a key twice, which the copies below tolerate. On a
// failed reply it returns what it has so far.
std::vector<std::string> scanKeys(redisContext* c, const char* pattern, const char* type) {
    std::vector<std::string> out;
    std::string cursor = "0";
    do {
        Reply r(redisCommand(c, "SCAN %s MATCH %s COUNT 1000 TYPE %s", cursor.c_str(), pattern, type));
        if (!r.r || r.r->type != REDIS_REPLY_ARRAY || r.r->elements != 2) return out;
        cursor = elementText(r.r->element[0]);
        for (size_t i = 0; i < r.r->element[1]->elements; ++i)
            out.push_back(elementText(r.r->element[1]->element[i]));
    } while (cursor != "0");
    return out;
}

} // namespace

// Copies the older boards and names on one connection to config.host and config.port; the Sentinel
// settings are not consulted. The report is filled in on success and on failure.
bool migrateLegacyKeys(const RedisConfig& config, std::string& report) {
    std::string error;
    redisContext* c = connectTo(config.host, config.port, config.timeoutMs, error);
    if (!c) {
        report = error;
        return false;
    }
    long boards = 0, rows = 0, names = 0;
    // Copies never lower a score or replace a name set since: running it twice changes nothing.
    for (auto& key : scanKeys(c, "*:*", "zset")) {
        BoardId b;
        if (!legacyBoard(key, b)) continue;
        Reply all(redisCommand(c, "ZRANGE %b 0 -1 WITHSCORES", key.data(), key.size()));
        if (!all.r || all.r->type != REDIS_REPLY_ARRAY) continue;
        std::string target = keys::board(b);
        for (size_t i = 0; i + 1 < all.r->elements; i += 2) {
            std::string member = elementText(all.r->element[i]), score = elementText(all.r->element[i + 1]);
            // GT still adds members that are missing and changes an existing score just when the
            // old key holds a higher one.
            Reply z(redisCommand(c, "ZADD %b GT %b %b", target.data(), target.size(), score.data(), score.size(),
                                 member.data(), member.size()));
            ++rows;
        }
        ++boards;
    }
    for (auto& key : scanKeys(c, "names:*", "hash")) {
        // Six characters are "names:", so "names:33" gives the game "33", which keys::names()
        // turns into the new key.
        std::string game = key.substr(6), target = keys::names(game);
        Reply all(redisCommand(c, "HGETALL %b", key.data(), key.size()));
        if (!all.r || all.r->type != REDIS_REPLY_ARRAY) continue;
        for (size_t i = 0; i + 1 < all.r->elements; i += 2) {
            std::string field = elementText(all.r->element[i]), value = elementText(all.r->element[i + 1]);
            Reply h(redisCommand(c, "HSETNX %b %b %b", target.data(), target.size(), field.data(), field.size(),
                                 value.data(), value.size()));
            ++names;
        }
    }
    // hiredis keeps a connection error in the context once it occurs, and later commands on it
    // return null. One look at the end therefore covers the connection over both loops.
    bool ok = c->err == 0;
    report = "copied " + std::to_string(rows) + " rows of " + std::to_string(boards) + " boards and " +
             std::to_string(names) + " names" + (ok ? "" : std::string(", then failed: ") + c->errstr) +
             "; the old keys are left in place";
    redisFree(c);
    return ok;
}

// Connecting is kept out of the constructor so that a failure can be returned with its reason. On
// failure the store is destroyed here, which also stops a watcher that open() had started.
std::unique_ptr<Store> openRedis(const RedisConfig& config, std::string& error) {
    auto s = std::make_unique<RedisStore>(config);
    if (!s->open(error)) return nullptr;
    return s;
}

} // namespace scores
