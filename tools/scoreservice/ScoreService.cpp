#include "ScoreService.h"
#include "base/Hex.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace scores {

std::string scoreHash(const std::string& key, int64_t score) {
    std::string text = key + std::to_string(score);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
    return quiver::toHex(md, n);
}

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
        if (i + len > name.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(name[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return false; // overlong
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;                                            // surrogates
        if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE) return false;             // non-characters
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;                                 // controls
        i += len;
    }
    return points >= 1 && points <= 15;
}

std::string wrapBoard(const std::string& json) {
    // "\n" + object without its closing brace + "\n}": itself valid JSON, and exactly the object
    // once the first and the next-to-last characters are dropped.
    return "\n" + json.substr(0, json.size() - 1) + "\n}";
}

namespace {

const std::string kBase = "/api/services/";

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

nlohmann::json rowJson(const Row& r, bool me) {
    return {{"stt", r.rank}, {"name", r.name.empty() ? "Guest" : r.name}, {"score", r.score}, {"me", me}};
}

bool goodIds(const std::string& device, const std::string& game) {
    return !device.empty() && device.size() <= 128 && !game.empty() && game.size() <= 32;
}

} // namespace

struct Service::Params {
    std::string device, game, name;
    int32_t score = 0, mode = 0;
    Payer payer;
    BoardId board() const { return {game, mode}; }
};

Service::Service(Store& store, ServiceConfig config, Metrics& metrics)
    : store_(store), cfg_(std::move(config)), metrics_(metrics), board_(store, cfg_.boardRate, cfg_.boardBurst) {}

bool Service::quick(const std::string& path) { return path == "/health" || path == "/metrics"; }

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
        res.headers.emplace_back("Retry-After", std::to_string(std::max<long>(1, std::lround(std::ceil(o.retryAfter)))));
        return true;
    }
    metrics_.storeError();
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
    if (!listed && mine.rank > 0) {
        if (int(rows.size()) >= cfg_.rows) rows.pop_back();
        Row me = mine;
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

// The verified board as the public page (/) or as JSON (/api/services/board).
http::Response Service::verifiedBoard(const http::Request& req, bool html) {
    std::string why;
    auto q = html ? page::parsePageQuery(req, cfg_.game, why) : page::parseJsonQuery(req, cfg_.game, why);
    if (!q) return html ? page::htmlResponse(400, page::renderError(400, why)) : fail(400, why);
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    auto v = board_.read(*q, req.client, now.count());
    http::Response res;
    if (failed(v, req, res)) {
        if (!html) return res;
        auto r = page::htmlResponse(res.status, page::renderError(res.status, res.status == 429
                                                                              ? "Too many requests: try again shortly."
                                                                              : "The board cannot be read just now."));
        r.headers.insert(r.headers.end(), res.headers.begin(), res.headers.end());
        return r;
    }
    return html ? page::htmlResponse(200, page::renderPage(v.value)) : json(200, page::boardJson(v.value));
}

http::Response Service::handle(const http::Request& req) {
    const std::string& path = req.path;
    bool get = req.method == "GET", post = req.method == "POST";
    auto routed = [&](http::Response r) {
        r.route = path;
        return r;
    };
    if (get && path == "/health") return routed(text(200, "ok"));
    if (get && path == "/metrics")
        return routed(text(200, metrics_.render(store_.stats()), "text/plain; version=0.0.4"));
    if (get && path == "/ready") {
        if (draining_) return routed(text(503, "stopping"));
        if (auto why = store_.unready()) return routed(text(503, "store: " + *why));
        return routed(text(200, "ready"));
    }
    if (get && (path == "/" || path == kBase + "board")) return routed(verifiedBoard(req, path == "/"));
    if (path.compare(0, kBase.size(), kBase) != 0) return text(404, "");
    std::string call = path.substr(kBase.size());
    http::Response res;
    if (get && (call == "userscore" || call == "topscore" || call == "getrank")) {
        Params p;
        if (!scoreParams(req, res, p)) return routed(res);
        if (call == "userscore") {
            auto b = store_.submit(p.board(), p.device, p.score, acceptableName(p.name) ? p.name : std::string(),
                                   cfg_.rows, p.payer);
            if (failed(b, req, res)) return routed(res);
            return routed(boardReply(p, b));
        }
        auto b = store_.board(p.board(), p.device, call == "getrank" ? 0 : cfg_.rows, p.payer);
        if (failed(b, req, res)) return routed(res);
        if (call == "topscore") return routed(boardReply(p, b));
        return routed(json(200, {{"status", true}, {"rank", b.value.mine.rank}, {"score", b.value.mine.score}}));
    }
    if (get && call == "changename") {
        const std::string &device = req.param("deviceid"), &game = req.param("gameid"), &name = req.param("name");
        // Refusals answer 200 with "false" in the body: the game tells success by that text.
        if (!goodIds(device, game)) return routed(json(200, {{"status", false}, {"error", "missing field"}}));
        if (!acceptableName(name))
            return routed(json(200, {{"status", false},
                                     {"error", "name must be 1 to 15 characters of UTF-8 without control characters"}}));
        auto o = store_.setName(game, device, name, Payer{device, req.client});
        if (failed(o, req, res)) return routed(res);
        return routed(text(200, R"({"status":true})", "application/json"));
    }
    if (get && call == "mediationnew") return routed(text(200, cfg_.mediationJson, "application/json"));
    if (get && (call == "mediation" || call == "mediaion"))
        return routed(text(200, R"({"status":true,"data":[]})", "application/json"));
    if (post && call == "listadv") return routed(text(200, R"({"status":true,"data":[]})", "application/json"));
    if (post && call == "logadv") return routed(text(200, R"({"status":true})", "application/json"));
    return text(404, "");
}

} // namespace scores
