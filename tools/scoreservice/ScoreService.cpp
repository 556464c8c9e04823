/*
 * Turns each HTTP request into store calls and a reply. Service::handle picks a branch by method
 * and path; the branch checks the fields and, for scores and replays, a keyed MD5 before the store
 * is touched. Store results come back as Outcome values, and failed() must see each one before its
 * value is read, since it turns a refusal into 429 and an error into 503. Board replies rank
 * either posted scores or verified replays, as rankPosted says. Requests share the set of games
 * seen, which a mutex guards and the metrics text reads.
 */
#include "ScoreService.h"
#include "base/Hex.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sstream>

namespace scores {

// EVP_Digest sets n to the digest's length, 16 bytes for MD5, so only that part of the larger
// buffer is turned into the 32 digits.
std::string md5Hex(const std::string& text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
    return quiver::toHex(md, n);
}

// Key and decimal score are joined with no separator: key "k" and score 120 hash the text "k120".
std::string scoreHash(const std::string& key, int64_t score) { return md5Hex(key + std::to_string(score)); }

// Returns the first fault found, and the order matters: later checks read fields that earlier ones
// have proved present and of the right type. replay() puts the returned text into its 400 reply.
std::string replayShapeError(const std::string& body) {
    // Nesting of the raw text, strings skipped: a deep document is refused before it is parsed.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (inString) {
            // Steps over the escaped character, so the quote in \" does not end the string. A
            // backslash as the last byte just ends the loop.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Sixteen open levels pass; the seventeenth opening bracket is refused.
            if (++depth > 16) return "nested too deep";
        } else if (c == '}' || c == ']') {
            // Stray closers can take depth below zero; such text is not JSON, so the parse below
            // refuses it.
            --depth;
        }
    }
    // With exceptions off, a syntax error gives a discarded value instead of a throw.
    auto doc = nlohmann::json::parse(body, nullptr, false);
    if (doc.is_discarded()) return "not JSON";
    if (!doc.is_object()) return "not an object";
    // True for a non-empty string of at most maxLen bytes (bytes, not characters).
    auto text = [&](const nlohmann::json& o, const char* key, size_t maxLen) {
        auto it = o.find(key);
        return it != o.end() && it->is_string() && !it->get_ref<const std::string&>().empty() &&
               it->get_ref<const std::string&>().size() <= maxLen;
    };
    // text() has to come first: operator[] on a missing key would insert a null, and get_ref would
    // then throw.
    auto digest = [&](const char* key) {
        if (!text(doc, key, 64)) return false;
        auto& v = doc[key].get_ref<const std::string&>();
        return v.size() == 64 && v.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    // Inclusive range check. A float is refused even when whole, so 1.0 does not pass for 1. hi
    // must not be negative, because it is cast to unsigned.
    auto integer = [](const nlohmann::json& o, const char* key, int64_t lo, int64_t hi) {
        auto it = o.find(key);
        if (it == o.end()) return false;
        // The parser keeps non-negative literals as unsigned. Comparing them as uint64_t stops
        // 9223372036854775808 from wrapping to a negative int64_t; a lo of 0 or less holds for any
        // unsigned value.
        if (it->is_number_unsigned()) return it->get<uint64_t>() <= uint64_t(hi) && (lo <= 0 || it->get<uint64_t>() >= uint64_t(lo));
        return it->is_number_integer() && it->get<int64_t>() >= lo && it->get<int64_t>() <= hi;
    };
    if (!integer(doc, "format", 1, 1)) return "format";
    auto build = doc.find("build");
    if (build == doc.end() || !build->is_object()) return "build";
    for (const char* k : {"version", "commit", "fp", "box2d", "glibc"})
        if (!text(*build, k, 128)) return std::string("build.") + k;
    if (!digest("buildId")) return "buildId";
    if (!digest("levelHash")) return "levelHash";
    if (!text(doc, "scene", 64)) return "scene";
    if (!integer(doc, "seed", 0, INT64_MAX)) return "seed";
    constexpr int64_t kMaxFrames = 10'000'000;
    // Must precede the frameTimes check, which reads frames as an integer without testing it
    // again.
    if (!integer(doc, "frames", 1, kMaxFrames)) return "frames";
    // Optional. When present it may hold fewer entries than frames but not more, and each must be
    // a number, whole or not.
    if (auto ft = doc.find("frameTimes"); ft != doc.end()) {
        if (!ft->is_array() || int64_t(ft->size()) > doc["frames"].get<int64_t>()) return "frameTimes";
        for (auto& t : *ft)
            if (!t.is_number()) return "frameTimes";
    }
    // Only the array and its length are checked here; an empty array passes and the elements are
    // not looked at.
    auto input = doc.find("input");
    if (input == doc.end() || !input->is_array() || input->size() > 100000) return "input";
    auto claimed = doc.find("claimed");
    if (claimed == doc.end() || !claimed->is_object()) return "claimed";
    for (const char* k : {"stars", "arrowsLeft", "balloonsLeft", "bombsLeft", "enemiesLeft"})
        if (!integer(*claimed, k, 0, 1000000)) return std::string("claimed.") + k;
    return "";
}

// Decodes one code point per turn: i moves by its byte length, points by one. The bytes C3 A9 give
// len 2 and cp 3, then (3 << 6) | 0x29 = 0xE9, one point. The limit of 15 counts code points, so a
// name can take up to 60 bytes.
bool acceptableName(const std::string& name) {
    size_t points = 0;
    for (size_t i = 0; i < name.size(); ++points) {
        auto b = static_cast<unsigned char>(name[i]);
        size_t len;
        uint32_t cp;
        if (b < 0x80) len = 1, cp = b;
        else if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F; // C0, C1 would be overlong
        else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07;
        else return false;
        // A sequence cut off by the end of the name is refused before its missing bytes are read.
        if (i + len > name.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(name[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // E0 82 A9 decodes to 0xA9, which fits in two bytes, so it is refused; F4 90 80 80 gives
        // 0x110000, past the last code point.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false; // overlong
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;                                            // surrogates
        // The mask catches the last two code points of every plane, such as 0xFFFE and 0x1FFFF.
        if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;             // non-characters
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;                                 // controls
        i += len;
    }
    return points >= 1 && points <= 15;
}

// The argument must be an object's text ending in its brace, as the last character is cut
// unchecked. {"a":1} becomes newline, {"a":1, newline, }.
std::string wrapBoard(const std::string& json) {
    // "\n" + object without its closing brace + "\n}": itself valid JSON, and exactly the object
    // once the first and the next-to-last characters are dropped.
    return "\n" + json.substr(0, json.size() - 1) + "\n}";
}

namespace {

const std::string kBase = "/api/services/";

// The whole string must be one decimal int32: "12x" stops short of the end, "+5" and " 5" do not
// start a number for from_chars, and 3000000000 is out of range. All give nullopt.
std::optional<int32_t> parseInt(const std::string& s) {
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Whatever a store holds (bytes from before names were checked), the reply is valid UTF-8 JSON.
std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

http::Response json(int status, const nlohmann::json& j) {
    http::Response r;
    r.status = status;
    r.body = dump(j);
    return r;
}

http::Response fail(int status, const std::string& why) { return json(status, {{"status", false}, {"error", why}}); }

http::Response text(int status, std::string body, const char* type = "text/plain") {
    http::Response r;
    r.status = status;
    r.contentType = type;
    r.body = std::move(body);
    return r;
}

// "Guest" is filled in only for the reply; the row itself keeps its empty name.
nlohmann::json rowJson(const Row& r, bool me) {
    return {{"stt", r.rank}, {"name", r.name.empty() ? "Guest" : r.name}, {"score", r.score}, {"me", me}};
}

// A label value in the metrics text: backslash, quote and newline escaped.
std::string promLabel(const std::string& v) {
    std::string out;
    for (char c : v)
        out += c == '\\' ? "\\\\" : c == '"' ? "\\\"" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Lengths are in bytes. Only emptiness and size are checked, not which characters the ids hold.
bool goodIds(const std::string& device, const std::string& game) {
    return !device.empty() && device.size() <= 128 && !game.empty() && game.size() <= 32;
}

} // namespace

// The fields of one score request. scoreParams sets score, mode and payer only after every check
// has passed, so use the struct only when it returned true.
struct Service::Params {
    std::string device, game, name;
    int32_t score = 0, mode = 0;
    Payer payer;
    BoardId board() const { return {game, mode}; }
};

// The rates are read from cfg_ because config has been moved from by then. This needs cfg_
// declared before board_ in the class, since members are initialised in declaration order.
Service::Service(Store& store, ServiceConfig config, Metrics& metrics)
    : store_(store), cfg_(std::move(config)), metrics_(metrics), board_(store, cfg_.boardRate, cfg_.boardBurst) {}

// /metrics asks the store for the replay counts: it runs on a worker like every store request.
bool Service::quick(const std::string& path) { return path == "/health"; }

void Service::seen(const std::string& game) {
    std::lock_guard lock(gamesMutex_);
    // The ids come from requests, so the cap bounds both the set and the metrics labels. Once 64
    // games are in, a new one is not added for the life of this object.
    if (games_.size() < 64) games_.insert(game);
}

// Asks the store once per game, then writes every family from those same counts. A game whose
// counts cannot be read is left out of this reply, and the others still appear.
std::string Service::replayMetrics() {
    std::vector<std::string> games;
    {
        // Held only for the copy: the store calls below may be slow and must not block requests
        // waiting in seen().
        std::lock_guard lock(gamesMutex_);
        games.assign(games_.begin(), games_.end());
    }
    std::ostringstream o;
    std::vector<std::pair<std::string, ReplayCounts>> counts;
    for (auto& g : games)
        if (auto c = store_.replayCounts(g); c.ok()) counts.emplace_back(g, std::move(c.value));
    // Writes the HELP and TYPE lines once, then the samples of all games, because the text format
    // wants a metric's samples kept together.
    auto family = [&](const char* name, const char* type, const char* help, auto value) {
        o << "# HELP " << name << " " << help << "\n# TYPE " << name << " " << type << "\n";
        for (auto& [g, c] : counts)
            value(g, c);
    };
    auto one = [&](const char* name, const std::string& g, int64_t v) {
        o << name << "{game=\"" << promLabel(g) << "\"} " << v << "\n";
    };
    family("quiver_scores_replays_received_total", "counter", "Replay requests the store took (repeats included).",
           [&](auto& g, auto& c) { one("quiver_scores_replays_received_total", g, c.received); });
    family("quiver_scores_replays_queued_total", "counter", "Replays stored and queued (once per id).",
           [&](auto& g, auto& c) { one("quiver_scores_replays_queued_total", g, c.queued); });
    family("quiver_scores_replays_verified_total", "counter", "Replays verified.",
           [&](auto& g, auto& c) { one("quiver_scores_replays_verified_total", g, c.verified); });
    // Needs a second label, so it writes its own lines instead of using one(). A game without
    // rejections gets no sample here.
    family("quiver_scores_replays_rejected_total", "counter", "Replays rejected, by reason.", [&](auto& g, auto& c) {
        for (auto& [reason, n] : c.rejected)
            o << "quiver_scores_replays_rejected_total{game=\"" << promLabel(g) << "\",reason=\"" << promLabel(reason)
              << "\"} " << n << "\n";
    });
    family("quiver_scores_replays_held", "gauge", "Replays waiting for the assets of their build.",
           [&](auto& g, auto& c) { one("quiver_scores_replays_held", g, c.held); });
    family("quiver_scores_replay_queue_length", "gauge", "Queue entries not finished yet.",
           [&](auto& g, auto& c) { one("quiver_scores_replay_queue_length", g, c.pending); });
    return o.str();
}

// deviceid, gameid, score, name, modeid and a hash that matches the score; false after a reply.
bool Service::scoreParams(const http::Request& req, http::Response& res, Params& p) {
    p.device = req.param("deviceid");
    p.game = req.param("gameid");
    p.name = req.param("name");
    auto score = parseInt(req.param("score"));
    auto mode = parseInt(req.param("modeid"));
    if (!goodIds(p.device, p.game) || !score || !mode) {
        res = fail(400, "missing or bad field");
        return false;
    }
    // The hash is taken over the parsed number, not the text sent: "007" is checked as 7.
    if (req.param("hash") != scoreHash(cfg_.hashKey, *score)) {
        res = fail(403, "hash mismatch");
        return false;
    }
    p.score = *score;
    p.mode = *mode;
    p.payer = {p.device, req.client};
    return true;
}

// 429 or 503 for an outcome that is not Ok; the store's cause is logged at most once a second.
template <class T>
bool Service::failed(const Outcome<T>& o, const http::Request& req, http::Response& res) {
    if (o.ok()) return false;
    if (o.kind == Outcome<T>::Limited) {
        metrics_.rateLimited();
        res = fail(429, "too many requests");
        // Whole seconds, rounded up and at least 1, so a client does not return too early: 0.2
        // gives 1 and 2.3 gives 3.
        res.headers.emplace_back("Retry-After", std::to_string(std::max<long>(1, std::lround(std::ceil(o.retryAfter)))));
        return true;
    }
    metrics_.storeError();
    // The error metric has already counted this failure, whether or not the throttle lets a log
    // line out. The cause goes to the log only; the client reads just "store failed".
    long held = 0;
    if (storeLog_.allow(held))
        log::write(log::Level::Error, "store failed",
                   "cause=" + log::quote(o.error) + " route=" + log::quote(req.path) +
                       (held ? " suppressed=" + std::to_string(held) : std::string()));
    res = fail(503, "store failed");
    return true;
}

// The best rows with the device's own row marked; when it is not among them it takes the last place.
http::Response Service::boardReply(const Params& p, const Outcome<Board>& b) {
    auto rows = b.value.top;
    const Row& mine = b.value.mine;
    bool listed = false;
    for (auto& r : rows)
        listed = listed || r.device == p.device;
    // Rank 0 means the device has no score, so nothing is added for it.
    if (!listed && mine.rank > 0) {
        // With rows at 11 and a full list, the eleventh row gives way and a device ranked 40
        // follows rank 10. A shorter list simply grows by one.
        if (int(rows.size()) >= cfg_.rows) rows.pop_back();
        Row me = mine;
        // The marking below compares device ids, so the added row must carry the asking device's
        // id.
        me.device = p.device;
        rows.push_back(me);
    }
    nlohmann::json data = nlohmann::json::array();
    for (auto& r : rows)
        data.push_back(rowJson(r, r.device == p.device));
    http::Response res;
    res.body = wrapBoard(dump({{"status", true}, {"data", data}}));
    return res;
}

// Fills a Board from the verified all-time ranking, with stars as the score, so that boardReply
// and getrank work the same for both kinds of board. The top and the device's row are two separate
// store reads; an error in either is passed on for failed() to answer.
Outcome<Board> Service::verifiedRows(const std::string& game, const std::string& device, int rows) {
    Board out;
    int64_t now = nowMs();
    auto row = [](const RankedRow& r) { return Row{r.device, r.name, r.stars, int(r.rank)}; };
    // getrank passes 0 and needs only the device's own row.
    if (rows > 0) {
        auto top = store_.verifiedTop(game, Period::All, "", rows, now);
        if (!top.ok()) return Outcome<Board>::from(top);
        for (auto& r : top.value.rows)
            out.top.push_back(row(r));
    }
    // Radius 0 asks for the device's row alone. If it is not on the board, no row comes back and
    // out.mine keeps rank 0.
    auto mine = store_.verifiedAround(game, Period::All, device, 0, now);
    if (!mine.ok()) return Outcome<Board>::from(mine);
    for (auto& r : mine.value.rows)
        if (r.device == device) out.mine = row(r);
    return Outcome<Board>::done(std::move(out));
}

// A won level: the body is the replay; the hash covers the key and the body as the score hash
// covers the key and the score.
http::Response Service::replay(const http::Request& req) {
    const std::string &device = req.param("deviceid"), &game = req.param("gameid");
    if (!goodIds(device, game)) return fail(400, "missing or bad field");
    // Covers the raw bytes of the body, so the same JSON with different spacing needs a different
    // hash.
    std::string want = md5Hex(cfg_.hashKey + req.body);
    const std::string& got = req.param("hash");
    // The sizes must be compared first, as CRYPTO_memcmp reads want.size() bytes from both sides.
    // Its running time does not depend on where they differ.
    if (got.size() != want.size() || CRYPTO_memcmp(got.data(), want.data(), want.size()) != 0)
        return fail(400, "hash mismatch");
    // Runs after the hash check, so only a body with a matching hash is parsed, and before
    // putReplay, so a malformed one is never stored.
    if (auto why = replayShapeError(req.body); !why.empty()) return fail(400, "not a replay: " + why);
    seen(game);
    http::Response res;
    auto id = store_.putReplay(game, device, req.body, Payer{device, req.client});
    if (failed(id, req, res)) return res;
    // A replay already decided says so; a store that cannot tell yet still took it.
    std::string status = "queued";
    if (auto v = store_.replayStatus(game, id.value); v.ok() && v.value) status = v.value->kind;
    return json(200, {{"id", id.value}, {"status", status}});
}

// The verified board as the public page (/) or as JSON (/api/services/board).
http::Response Service::verifiedBoard(const http::Request& req, bool html) {
    std::string why;
    // Both parsers leave q empty and the reason in why when the query is bad; the store is not
    // asked then.
    auto q = html ? page::parsePageQuery(req, cfg_.game, why) : page::parseJsonQuery(req, cfg_.game, why);
    if (!q) return html ? page::htmlResponse(400, page::renderError(400, why)) : fail(400, why);
    using namespace std::chrono;
    auto v = board_.read(*q, req.client, duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    http::Response res;
    // failed() builds a JSON reply. For the page, only its status and headers are carried over to
    // an HTML one, which keeps Retry-After on a 429.
    if (failed(v, req, res)) {
        if (!html) return res;
        const char* why = res.status == 429 ? "Too many requests: try again shortly." : "The board cannot be read just now.";
        auto r = page::htmlResponse(res.status, page::renderError(res.status, why));
        r.headers.insert(r.headers.end(), res.headers.begin(), res.headers.end());
        return r;
    }
    return html ? page::htmlResponse(200, page::renderPage(v.value)) : json(200, page::boardJson(v.value));
}

http::Response Service::handle(const http::Request& req) {
    const std::string& path = req.path;
    bool get = req.method == "GET", post = req.method == "POST";
    // Records the matched path in the reply. The two 404 returns skip it and leave route unset.
    auto routed = [&](http::Response r) {
        r.route = path;
        return r;
    };
    if (get && path == "/health") return routed(text(200, "ok"));
    if (get && path == "/metrics")
        return routed(text(200, metrics_.render(store_.stats()) + replayMetrics(), "text/plain; version=0.0.4"));
    if (get && path == "/ready") {
        // Tested before the store, so a front being drained answers 503 even while its store is
        // healthy.
        if (draining_) return routed(text(503, "stopping"));
        if (auto why = store_.unready()) return routed(text(503, "store: " + *why));
        return routed(text(200, "ready"));
    }
    // Has to stand before the prefix check, which would answer "/" with 404.
    if (get && (path == "/" || path == kBase + "board")) return routed(verifiedBoard(req, path == "/"));
    if (path.compare(0, kBase.size(), kBase) != 0) return text(404, "");
    std::string call = path.substr(kBase.size());
    http::Response res;
    if (get && (call == "userscore" || call == "topscore" || call == "getrank")) {
        Params p;
        if (!scoreParams(req, res, p)) return routed(res);
        seen(p.game);
        // With 0 rows the store reads only the device's own row, which is all getrank reports. In
        // userscore an unacceptable name is passed on as empty, so the score is still kept.
        int rows = call == "getrank" ? 0 : cfg_.rows;
        // The posted score is kept (and the request pays its token) either way; unless the service
        // ranks posted scores, the rows come from the verified board.
        auto b = call == "userscore"
                     ? store_.submit(p.board(), p.device, p.score, acceptableName(p.name) ? p.name : std::string(),
                                     cfg_.rankPosted ? rows : 0, p.payer)
                     : store_.board(p.board(), p.device, cfg_.rankPosted ? rows : 0, p.payer);
        if (failed(b, req, res)) return routed(res);
        if (!cfg_.rankPosted) {
            if (call == "userscore" && p.score > 0) metrics_.unverified();
            // Replaces the store's first answer, hence the second failed() check. The request's
            // token was already taken by the call above.
            b = verifiedRows(p.game, p.device, rows);
            if (failed(b, req, res)) return routed(res);
        }
        // A device that is not on the board gets rank 0, not an error.
        if (call == "getrank")
            return routed(json(200, {{"status", true}, {"rank", b.value.mine.rank}, {"score", b.value.mine.score}}));
        return routed(boardReply(p, b));
    }
    if (post && call == "replay") return routed(replay(req));
    if (get && call == "changename") {
        const std::string &device = req.param("deviceid"), &game = req.param("gameid"), &name = req.param("name");
        // Refusals answer 200 with "false" in the body: the game tells success by that text.
        if (!goodIds(device, game)) return routed(json(200, {{"status", false}, {"error", "missing field"}}));
        // Refused outright here, unlike in userscore, because the name is the whole point of the
        // request.
        if (!acceptableName(name))
            return routed(json(200, {{"status", false},
                                     {"error", "name must be 1 to 15 characters of UTF-8 without control characters"}}));
        auto o = store_.setName(game, device, name, Payer{device, req.client});
        if (failed(o, req, res)) return routed(res);
        return routed(text(200, R"({"status":true})", "application/json"));
    }
    // The configured text is sent as it stands, without being parsed or checked here.
    if (get && call == "mediationnew") return routed(text(200, cfg_.mediationJson, "application/json"));
    // Both spellings are answered, with the same fixed empty list.
    if (get && (call == "mediation" || call == "mediaion"))
        return routed(text(200, R"({"status":true,"data":[]})", "application/json"));
    if (post && call == "listadv") return routed(text(200, R"({"status":true,"data":[]})", "application/json"));
    if (post && call == "logadv") return routed(text(200, R"({"status":true})", "application/json"));
    // Reached by an unknown call or a known one with the wrong method, such as POST userscore.
    return text(404, "");
}

} // namespace scores
