// Redis engine: a sorted set per board (ZADD GT keeps the best, ZREVRANK ranks) and a hash of names
// per game. Every argument goes as a separate binary-safe value, never spliced into a command.
#include "ScoreStore.h"

#include <hiredis/hiredis.h>
#include <mutex>

namespace scores {
namespace {

// Owns one hiredis reply and frees it at the end of the scope. A null reply, which hiredis returns
// when the connection fails, counts as not ok, just like an error reply.
struct Reply {
    redisReply* r = nullptr;
    explicit Reply(void* p) : r(static_cast<redisReply*>(p)) {}
    ~Reply() {
        if (r) freeReplyObject(r);
    }
    // A copy would free the same reply twice.
    Reply(const Reply&) = delete;
    bool ok() const { return r && r->type != REDIS_REPLY_ERROR; }
};

// One connection per request in flight, so concurrent requests overlap at the server.
class RedisStore : public Store {
    // Hands the connection back when a request ends, on every return path. c may be null, and
    // callers test it before use. Don't copy a Lease: each copy would release the same connection.
    struct Lease {
        RedisStore& s;
        redisContext* c;
        ~Lease() { s.release(c); }
    };

  public:
    // Must succeed before any request, as it stores the address that connect uses for later
    // connections. PING shows that the server answers commands, not just that the port is open.
    bool open(const std::string& host, int port, std::string& error) {
        if (host != "127.0.0.1" && host != "localhost" && host != "::1") {
            error = "the Redis host must be a loopback address";
            return false;
        }
        host_ = host;
        port_ = port;
        redisContext* c = connect(error);
        if (!c) return false;
        Reply pong(redisCommand(c, "PING"));
        if (!pong.ok()) {
            redisFree(c);
            error = "no answer to PING";
            return false;
        }
        // No lock is needed here, since openRedis has not yet handed the store to anyone.
        idle_.push_back(c);
        return true;
    }
    // Frees only idle connections, so every request must have finished before the store is
    // destroyed.
    ~RedisStore() override {
        for (auto* c : idle_)
            redisFree(c);
    }

    bool submit(const std::string& game, const std::string& board, const std::string& device, int64_t score,
                const std::string& nameIfNew) override {
        Lease l = lease();
        redisContext* c_ = l.c;
        if (!c_) return false;
        std::string s = std::to_string(score);
        // Only queues the command; it is sent when the first reply is read, so both commands share
        // one round trip. GT adds a new device but replaces a score only with a higher one: 50
        // after 80 leaves 80, and that still counts as success.
        redisAppendCommand(c_, "ZADD %b GT %b %b", board.data(), board.size(), s.data(), s.size(), device.data(),
                           device.size());
        int n = 1;
        if (!nameIfNew.empty()) {
            std::string key = namesKey(game);
            // HSETNX leaves an existing name alone, so only a device without one gets nameIfNew.
            redisAppendCommand(c_, "HSETNX %b %b %b", key.data(), key.size(), device.data(), device.size(),
                               nameIfNew.data(), nameIfNew.size());
            ++n;
        }
        bool ok = true;
        // Reads one reply per queued command even after an error reply. One left unread would be
        // taken as the answer to the next request on this connection.
        for (int i = 0; i < n; ++i) {
            void* p = nullptr;
            // A failure here marks the connection as broken, so release closes it along with any
            // unread replies.
            if (redisGetReply(c_, &p) != REDIS_OK) return false;
            Reply r(p);
            ok = ok && r.ok();
        }
        return ok;
    }

    bool setName(const std::string& game, const std::string& device, const std::string& name) override {
        Lease l = lease();
        redisContext* c_ = l.c;
        if (!c_) return false;
        std::string key = namesKey(game);
        // Unlike submit, this overwrites an existing name. HSET answers 0 when the field was
        // already there, which is not an error.
        Reply r(redisCommand(c_, "HSET %b %b %b", key.data(), key.size(), device.data(), device.size(), name.data(),
                             name.size()));
        return r.ok();
    }

    std::optional<std::vector<Row>> top(const std::string& game, const std::string& board, int n) override {
        Lease l = lease();
        redisContext* c_ = l.c;
        if (!c_) return std::nullopt;
        // The stop index is inclusive, so n = 10 asks for 0 to 9.
        std::string stop = std::to_string(n - 1);
        Reply r(redisCommand(c_, "ZREVRANGE %b 0 %b WITHSCORES", board.data(), board.size(), stop.data(),
                             stop.size()));
        if (!r.ok() || r.r->type != REDIS_REPLY_ARRAY) return std::nullopt;
        std::vector<Row> rows;
        // The reply is flat, with device and score taking turns, hence the step of two.
        for (size_t i = 0; i + 1 < r.r->elements; i += 2) {
            Row row;
            row.device.assign(r.r->element[i]->str, r.r->element[i]->len);
            row.score = std::stoll(std::string(r.r->element[i + 1]->str, r.r->element[i + 1]->len));
            // rows does not hold this entry yet, so ranks start at 1.
            row.rank = int(rows.size()) + 1;
            rows.push_back(std::move(row));
        }
        // HMGET needs at least one field, so an empty board ends here. It returns an empty list,
        // while a failure returns nullopt.
        if (rows.empty()) return rows;
        std::string key = namesKey(game);
        // argv holds pointers into key and rows, so neither may change until the command has been
        // issued. The 5 is the length of "HMGET".
        std::vector<const char*> argv{"HMGET", key.c_str()};
        std::vector<size_t> lens{5, key.size()};
        for (auto& row : rows) {
            argv.push_back(row.device.data());
            lens.push_back(row.device.size());
        }
        Reply names(redisCommandArgv(c_, int(argv.size()), argv.data(), lens.data()));
        if (!names.ok() || names.r->type != REDIS_REPLY_ARRAY) return std::nullopt;
        // Names come back in the order asked. A device without one gives a nil reply, and its name
        // is left unset.
        for (size_t i = 0; i < rows.size() && i < names.r->elements; ++i)
            if (names.r->element[i]->type == REDIS_REPLY_STRING)
                rows[i].name.assign(names.r->element[i]->str, names.r->element[i]->len);
        return rows;
    }

    std::optional<Row> row(const std::string& game, const std::string& board, const std::string& device) override {
        Lease l = lease();
        redisContext* c_ = l.c;
        if (!c_) return std::nullopt;
        std::string key = namesKey(game);
        // Queues three commands for one round trip; the replies come back in this order.
        redisAppendCommand(c_, "ZSCORE %b %b", board.data(), board.size(), device.data(), device.size());
        redisAppendCommand(c_, "ZREVRANK %b %b", board.data(), board.size(), device.data(), device.size());
        redisAppendCommand(c_, "HGET %b %b", key.data(), key.size(), device.data(), device.size());
        // Starts out null so that, when a read fails, the loop below frees just the replies that
        // arrived.
        void* p[3] = {};
        for (auto& x : p)
            if (redisGetReply(c_, &x) != REDIS_OK) {
                for (auto* y : p)
                    if (y) freeReplyObject(y);
                return std::nullopt;
            }
        // From here each reply has an owner, so the later returns need no manual cleanup.
        Reply score(p[0]), rank(p[1]), name(p[2]);
        if (!score.ok() || !rank.ok() || !name.ok()) return std::nullopt;
        // A device that is not on the board gets nil for score and rank. It yields an empty Row,
        // so callers can tell it from a failure, which is nullopt.
        if (score.r->type != REDIS_REPLY_STRING || rank.r->type != REDIS_REPLY_INTEGER) return Row{};
        Row r;
        r.device = device;
        r.score = std::stoll(std::string(score.r->str, score.r->len));
        // ZREVRANK counts from 0, so the best score becomes rank 1.
        r.rank = int(rank.r->integer) + 1;
        if (name.r->type == REDIS_REPLY_STRING) r.name.assign(name.r->str, name.r->len);
        return r;
    }

    std::optional<int64_t> count(const std::string& board) override {
        Lease l = lease();
        redisContext* c_ = l.c;
        if (!c_) return std::nullopt;
        // A board that does not exist counts as 0, not as an error.
        Reply r(redisCommand(c_, "ZCARD %b", board.data(), board.size()));
        if (!r.ok() || r.r->type != REDIS_REPLY_INTEGER) return std::nullopt;
        return r.r->integer;
    }

  private:
    static std::string namesKey(const std::string& game) { return "names:" + game; }
    redisContext* connect(std::string& error) {
        // Two seconds, used both for connecting and for each later read or write.
        timeval tv{2, 0};
        redisContext* c = redisConnectWithTimeout(host_.c_str(), port_, tv);
        if (!c || c->err) {
            // The message is copied out before redisFree destroys the context that holds it.
            error = c ? c->errstr : "cannot connect";
            if (c) redisFree(c);
            return nullptr;
        }
        redisSetTimeout(c, tv);
        return c;
    }
    // An idle connection, or a new one; nullptr when none can be opened.
    Lease lease() {
        {
            // The lock covers only the pool. It is released before connect, so a slow connection
            // attempt does not hold up other requests.
            std::lock_guard lock(m_);
            if (!idle_.empty()) {
                redisContext* c = idle_.back();
                idle_.pop_back();
                return {*this, c};
            }
        }
        // The error text is dropped; the request sees only a null connection and reports failure.
        std::string err;
        return {*this, connect(err)};
    }
    // A broken connection is dropped; the next request opens a new one.
    void release(redisContext* c) {
        if (!c) return;
        // hiredis cannot reuse a context once err is set, and a timeout sets it as well.
        if (c->err) {
            redisFree(c);
            return;
        }
        std::lock_guard lock(m_);
        // Healthy connections are kept, so the pool grows to the largest number of requests that
        // ran at once.
        idle_.push_back(c);
    }
    std::string host_;
    int port_ = 0;
    std::mutex m_;
    std::vector<redisContext*> idle_;
};

} // namespace

// Returns null with error filled in when the host is refused, the connection fails or PING gets no
// good answer.
std::unique_ptr<Store> openRedis(const std::string& host, int port, std::string& error) {
    auto s = std::make_unique<RedisStore>();
    if (!s->open(host, port, error)) return nullptr;
    return s;
}

} // namespace scores
