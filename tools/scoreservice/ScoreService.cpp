/*
 * Answers the game's score requests by turning query parameters into Store calls and the returned
 * rows into JSON. The three score routes start with scoreParams, which either fills a ScoreParams
 * or has already sent the error reply, so a handler just returns on false. userscore writes first
 * and then reads the board, so its reply reflects the new score, while topscore reads without
 * writing. Board replies pass through wrapBoard; the other replies are plain JSON. Handlers keep
 * references to the store and the config, so both have to outlive the server.
 */
#include "ScoreService.h"

#include <charconv>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace scores {

// Key and number are joined with no separator: key "k" and score 120 hash the text "k120".
std::string scoreHash(const std::string& key, int64_t score) {
    std::string text = key + std::to_string(score);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first, so 0x3F becomes "3f".
    for (unsigned i = 0; i < n; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 0xF];
    }
    return out;
}

bool acceptableName(const std::string& name) {
    size_t points = 0;
    for (size_t i = 0; i < name.size();) {
        auto b = static_cast<unsigned char>(name[i]);
        // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // stray continuation byte such as 0x80 matches no pattern, gets 0 and is refused.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the string fails here, which keeps the reads of name[i
        // + k] below inside the string.
        if (len == 0 || i + len > name.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
        if (b < 0x20 || b == 0x7F) return false;
        if (len == 2 && b == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) return false; // C1 controls
        i += len;
        ++points;
    }
    // Counts code points, not bytes: 15 three-byte characters pass although they take 45 bytes. An
    // empty name has 0 points and fails.
    return points >= 1 && points <= 15;
}

// Expects an object dumped without trailing whitespace, since the last character is taken to be
// its closing brace.
std::string wrapBoard(const std::string& json) {
    // "\n" + object without its closing brace + "\n}": itself valid JSON, and exactly the object
    // once the first and the next-to-last characters are dropped.
    return "\n" + json.substr(0, json.size() - 1) + "\n}";
}

namespace {

const char* kJson = "application/json";

// Accepts a decimal number that fills the whole string. "12x" stops before the end, "2147483648"
// overflows int32_t and "" has no digits, so all three give nullopt; from_chars also takes no
// leading space or plus sign.
std::optional<int32_t> parseInt(const std::string& s) {
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

void fail(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(nlohmann::json{{"status", false}, {"error", why}}.dump(), kJson);
}

// Game "33" with mode 35 gives "33:35". Scores are kept per board, while names go by game alone,
// which is why Store calls take both strings.
std::string boardOf(const std::string& game, int32_t mode) { return game + ":" + std::to_string(mode); }

// "Guest" is filled in for the reply and not written to the store, so the device still counts as
// unnamed and can receive a name later.
nlohmann::json rowJson(const Row& r, bool me) {
    return {{"stt", r.rank}, {"name", r.name.empty() ? "Guest" : r.name}, {"score", r.score}, {"me", me}};
}

struct ScoreParams {
    std::string device, game, name;
    int32_t score = 0, mode = 0;
};

// deviceid, gameid, score, name, modeid and a hash that matches the score; false after a reply.
bool scoreParams(const httplib::Request& req, httplib::Response& res, const ServiceConfig& cfg, ScoreParams& p) {
    p.device = req.get_param_value("deviceid");
    p.game = req.get_param_value("gameid");
    p.name = req.get_param_value("name");
    auto score = parseInt(req.get_param_value("score"));
    auto mode = parseInt(req.get_param_value("modeid"));
    // A parameter that is absent reads as an empty string and ends up here too. The size limits
    // count bytes. score and mode may be dereferenced only after this check.
    if (p.device.empty() || p.device.size() > 128 || p.game.empty() || p.game.size() > 32 || !score || !mode) {
        fail(res, 400, "missing or bad field");
        return false;
    }
    // The hash is rebuilt from the parsed number, not from the text received: score=007 must come
    // with the hash for 7.
    if (req.get_param_value("hash") != scoreHash(cfg.hashKey, *score)) {
        fail(res, 403, "hash mismatch");
        return false;
    }
    p.score = *score;
    p.mode = *mode;
    return true;
}

// The best rows with the device's own row marked; when it is not among them it takes the last place.
std::optional<nlohmann::json> board(Store& store, const ServiceConfig& cfg, const ScoreParams& p) {
    std::string b = boardOf(p.game, p.mode);
    auto rows = store.top(p.game, b, cfg.rows);
    auto mine = store.row(p.game, b, p.device);
    if (!rows || !mine) return std::nullopt;
    bool listed = false;
    for (auto& r : *rows)
        listed = listed || r.device == p.device;
    // Rank 0 means the device has no row on this board, so nothing is added for it.
    if (!listed && mine->rank > 0) {
        // Makes room so the reply stays within cfg.rows: with 11 rows and a device at rank 40,
        // rank 11 is dropped and rank 40 follows rank 10.
        if (int(rows->size()) >= cfg.rows) rows->pop_back();
        rows->push_back(*mine);
    }
    nlohmann::json data = nlohmann::json::array();
    for (auto& r : *rows)
        data.push_back(rowJson(r, r.device == p.device));
    return nlohmann::json{{"status", true}, {"data", data}};
}

} // namespace

void installRoutes(httplib::Server& server, Store& store, const ServiceConfig& cfg) {
    const std::string base = "/api/services/";

    server.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });

    server.Get(base + "userscore", [&store, &cfg](const httplib::Request& req, httplib::Response& res) {
        ScoreParams p;
        if (!scoreParams(req, res, cfg, p)) return;
        std::string b = boardOf(p.game, p.mode);
        // An unacceptable name does not refuse the score. It is passed on as an empty string,
        // which stands for no name.
        if (!store.submit(p.game, b, p.device, p.score, acceptableName(p.name) ? p.name : std::string()))
            return fail(res, 503, "store failed");
        auto reply = board(store, cfg, p);
        if (!reply) return fail(res, 503, "store failed");
        res.set_content(wrapBoard(reply->dump()), kJson);
    });

    // The score sent here matters for the hash check alone; the board is read by game, mode and
    // device.
    server.Get(base + "topscore", [&store, &cfg](const httplib::Request& req, httplib::Response& res) {
        ScoreParams p;
        if (!scoreParams(req, res, cfg, p)) return;
        auto reply = board(store, cfg, p);
        if (!reply) return fail(res, 503, "store failed");
        res.set_content(wrapBoard(reply->dump()), kJson);
    });

    server.Get(base + "getrank", [&store, &cfg](const httplib::Request& req, httplib::Response& res) {
        ScoreParams p;
        if (!scoreParams(req, res, cfg, p)) return;
        // A device without a row is not an error: it gets status true with rank 0 and score 0.
        auto mine = store.row(p.game, boardOf(p.game, p.mode), p.device);
        if (!mine) return fail(res, 503, "store failed");
        res.set_content(nlohmann::json{{"status", true}, {"rank", mine->rank}, {"score", mine->score}}.dump(), kJson);
    });

    server.Get(base + "changename", [&store](const httplib::Request& req, httplib::Response& res) {
        std::string device = req.get_param_value("deviceid"), game = req.get_param_value("gameid");
        std::string name = req.get_param_value("name");
        // Refusals answer 200 with "false" in the body: the game tells success by that text.
        auto refuse = [&](const char* why) {
            res.set_content(nlohmann::json{{"status", false}, {"error", why}}.dump(), kJson);
        };
        if (device.empty() || device.size() > 128 || game.empty() || game.size() > 32)
            return refuse("missing field");
        if (!acceptableName(name)) return refuse("name must be 1 to 15 characters without control characters");
        // A store failure answers 503, unlike the refusals above.
        if (!store.setName(game, device, name)) return fail(res, 503, "store failed");
        res.set_content(R"({"status":true})", kJson);
    });

    server.Get(base + "mediationnew", [&cfg](const httplib::Request&, httplib::Response& res) {
        // Sent exactly as configured, so the text has to be valid JSON before the routes are
        // installed.
        res.set_content(cfg.mediationJson, kJson);
    });
    server.Get(base + "mediation", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":true,"data":[]})", kJson);
    });
    server.Get(base + "mediaion", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":true,"data":[]})", kJson);
    });
    server.Post(base + "listadv", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":true,"data":[]})", kJson);
    });
    server.Post(base + "logadv", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":true})", kJson);
    });
}

} // namespace scores
