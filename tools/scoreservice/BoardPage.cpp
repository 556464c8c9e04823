/*
 * Answers leaderboard requests as JSON or as an HTML page. The parameters are checked and parsed
 * into a Query, Reader::read charges the client's bucket and collects a View from the store, and
 * the View is then rendered. Both formats share the parameter rules and the level order, and their
 * rows show a short hash tag in place of the device id. The page's style is inline and its hash
 * goes into the Content-Security-Policy header, so head() and pageHeaders() have to use the same
 * string. The address buckets carry state from one request to the next, under a mutex.
 */
#include "BoardPage.h"
#include "Verified.h"
#include "base/Hex.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <openssl/evp.h>
#include <tuple>

namespace scores::page {

// Both kinds of quote are replaced as well, so the result fits inside a quoted attribute and not
// just between tags.
std::string escapeHtml(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (size_t i = 0; i < s.size();) {
        // The loop header does not advance `i`; decode moves it past the character it read.
        char32_t c = quiver::utf8::decode(s, i);
        const char* ref = c == '&'    ? "&amp;"
                          : c == '<'  ? "&lt;"
                          : c == '>'  ? "&gt;"
                          : c == '"'  ? "&quot;"
                          : c == '\'' ? "&#39;"
                                      : nullptr;
        if (ref)
            out += ref;
        else
            quiver::utf8::append(out, c); // bytes a store kept from before names were checked: U+FFFD
    }
    return out;
}

// Percent-encodes byte by byte, keeping only the characters a URL never needs to encode. A space
// becomes %20, and a two-byte UTF-8 letter such as C3 A9 becomes %C3%A9.
std::string encodeQueryValue(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        // A plain char may be negative, which isalnum does not accept and which would index
        // `digits` out of range below.
        auto b = static_cast<unsigned char>(c);
        // The bound keeps the rule to ASCII even if a locale counts higher bytes as letters.
        if (std::isalnum(b) && b < 0x80)
            out += c;
        else if (c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else
            out += {'%', digits[b >> 4], digits[b & 15]};
    }
    return out;
}

std::string isoTime(int64_t ms) {
    // Zero and negative times mean "no time" and give an empty string, which timeCell turns into
    // an empty cell. Milliseconds are dropped: 1500 becomes 1970-01-01T00:00:01Z.
    if (ms <= 0) return "";
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // gmtime_r fills our own `tm`, where gmtime would share a static one between threads. It
    // returns null when the year does not fit.
    if (!gmtime_r(&secs, &tm)) return "";
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

namespace {

// Returns the 32 raw digest bytes, not hex; deviceTag and pageHeaders encode them in their own
// way.
std::string sha256(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(md), n);
}

} // namespace

// Only four bytes of the digest are kept, so a row can be recognised without giving out the id.
// Two devices can share a tag, so it must not serve as a key; the code below compares full ids.
std::string deviceTag(const std::string& device) {
    std::string md = sha256(device);
    return quiver::toHex(reinterpret_cast<const unsigned char*>(md.data()), 4);
}

std::string shownName(const std::string& name) { return name.empty() ? "Guest" : name; }

// ---------------------------------------------------------------- parameters

bool gameIdOk(const std::string& g) {
    // all_of is true for an empty string, hence the separate test. The accepted characters are
    // ones encodeQueryValue leaves unchanged.
    return !g.empty() && g.size() <= 32 && std::all_of(g.begin(), g.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return (std::isalnum(b) && b < 0x80) || c == '_' || c == '.' || c == '-';
    });
}

namespace {

// Printable ASCII without spaces: what the stores' cursors and the game's device ids are made of.
bool printable(const std::string& s, size_t most) {
    return !s.empty() && s.size() <= most &&
           std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string trimmed(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r\n");
    // The length runs from the first to the last non-blank character. In "  ab " these are at 2
    // and 3, so 3 + 1 - 2 = 2 characters are kept.
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\r\n") + 1 - first);
}

// Tells a parameter sent empty from one not sent: without `gameid` the default game is used, while
// an empty `gameid` is refused.
bool has(const http::Request& req, const std::string& key) {
    return std::any_of(req.params.begin(), req.params.end(), [&](auto& kv) { return kv.first == key; });
}

// The parameters both routes share; false with the reason.
bool common(const http::Request& req, const std::string& defaultGame, const std::string& deviceKey,
            bool typed, Query& q, std::string& error) {
    q.game = has(req, "gameid") ? req.param("gameid") : defaultGame;
    // The comma operator stores the reason in `error` and then returns false; the other refusals
    // here use the same form.
    if (!gameIdOk(q.game)) return error = "gameid must be 1 to 32 of A-Z a-z 0-9 _ . -", false;
    const std::string& period = req.param("period");
    if (period == "week")
        q.period = Period::Week;
    else if (period.empty() || period == "all")
        q.period = Period::All;
    else
        return error = "period must be all or week", false;
    if (has(req, "cursor")) {
        q.cursor = req.param("cursor");
        // An empty cursor is accepted and means the top. The length is tested first, so
        // parseCursor is not handed an oversized string.
        if (!q.cursor.empty() && (q.cursor.size() > kMaxCursor || !verified::parseCursor(q.cursor)))
            return error = "bad cursor", false;
    }
    if (has(req, deviceKey)) {
        q.around = req.param(deviceKey);
        // The page's form sends what was typed: spaces around an id, or nothing (the top).
        if (typed) q.around = trimmed(q.around);
        // A form sent with an empty field is a request for the top, so it ends here. The JSON
        // route does not trim, and an empty id fails the next test.
        if (typed && q.around.empty()) return true;
        if (!printable(q.around, 128)) return error = deviceKey + " must be a device id", false;
        // Reader::read ignores the cursor once `around` is set, so the pair is refused instead of
        // silently dropping one.
        if (!q.cursor.empty()) return error = "cursor and " + deviceKey + " do not go together", false;
    }
    return true;
}

} // namespace

std::optional<Query> parseJsonQuery(const http::Request& req, const std::string& defaultGame,
                                    std::string& error) {
    Query q;
    if (!common(req, defaultGame, "around", false, q, error)) return std::nullopt;
    // Around a device the default is the radius on both sides plus the device's own row; a radius
    // of 5 would give 11. An explicit `limit` replaces it.
    q.limit = q.around.empty() ? kPageRows : 2 * kAroundRadius + 1;
    if (has(req, "limit")) {
        const std::string& s = req.param("limit");
        int v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars skips no blanks and takes no plus sign. Empty or overflowing input sets `ec`,
        // and text left over, as in "10x", shows in `p`.
        if (ec != std::errc() || p != s.data() + s.size() || v < 1 || v > kMaxLimit) {
            error = "limit must be 1 to " + std::to_string(kMaxLimit);
            return std::nullopt;
        }
        q.limit = v;
    }
    return q;
}

std::optional<Query> parsePageQuery(const http::Request& req, const std::string& defaultGame,
                                    std::string& error) {
    Query q;
    if (!common(req, defaultGame, "device", true, q, error)) return std::nullopt;
    // The page has no `limit` parameter; its size follows from whether a device was asked for.
    q.limit = q.around.empty() ? kPageRows : 2 * kAroundRadius + 1;
    return q;
}

// ---------------------------------------------------------------- JSON

namespace {

const char* periodName(Period p) { return p == Period::Week ? "week" : "all"; }

// Levels by the number in their scene name ("Level2" before "Level10"), then by name.
std::vector<LevelStars> levelOrder(std::vector<LevelStars> levels) {
    // Splits off the trailing digits: "Level10" gives ("Level", 10). A name without digits gets -1
    // and sorts before its numbered siblings. Ten digits or more also give -1, because stol would
    // throw when the value does not fit a long.
    auto number = [](const std::string& s) {
        size_t i = s.size();
        while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1])))
            --i;
        return std::pair(s.substr(0, i), i < s.size() && s.size() - i < 10 ? std::stol(s.substr(i)) : -1L);
    };
    // The full name breaks ties: "Level2" and "Level02" both give ("Level", 2), and the text then
    // puts "Level02" first.
    std::stable_sort(levels.begin(), levels.end(), [&](const LevelStars& a, const LevelStars& b) {
        return std::make_tuple(number(a.scene), a.scene) < std::make_tuple(number(b.scene), b.scene);
    });
    return levels;
}

} // namespace

// `me` is decided on the full device id, as the tag is not unique, and is false in each row when
// no device was asked for.
nlohmann::json boardJson(const View& v) {
    nlohmann::json rows = nlohmann::json::array();
    for (auto& r : v.board.rows)
        rows.push_back({{"rank", r.rank},
                        {"device", deviceTag(r.device)},
                        {"name", shownName(r.name)},
                        {"stars", r.stars},
                        {"reached", isoTime(r.reachedMs)},
                        {"me", !v.query.around.empty() && r.device == v.query.around}});
    nlohmann::json j = {
        {"status", true},         {"game", v.query.game}, {"period", periodName(v.query.period)},
        {"total", v.board.total}, {"next", v.board.next}, {"rows", rows}};
    // The `levels` key is present only when a device was asked for; it is then an empty array if
    // nothing is verified.
    if (!v.query.around.empty()) {
        nlohmann::json levels = nlohmann::json::array();
        for (auto& l : levelOrder(v.levels))
            levels.push_back({{"scene", l.scene}, {"stars", l.stars}, {"verified", isoTime(l.verifiedMs)}});
        j["levels"] = levels;
    }
    return j;
}

// ---------------------------------------------------------------- HTML

namespace {

// The browser applies this style only if its hash matches the one in pageHeaders, which is
// computed from this string at run time. Editing the text here is enough, but style attributes on
// elements would be blocked.
const std::string kStyle =
    "body{font:16px/1.4 system-ui,sans-serif;margin:0 auto;max-width:52em;padding:1em;color:#1d2430;"
    "background:#f4f1ea}"
    "h1{font-size:1.6em;margin:.2em 0}h2{font-size:1.2em;margin:1.2em 0 .4em}"
    "nav a,button{display:inline-block;padding:.3em .8em;margin:.2em .2em .2em 0;border:1px solid #8a6d3b;"
    "border-radius:4px;color:#5a3d0b;background:#fffaf0;text-decoration:none;font:inherit}"
    "nav a.on{background:#8a6d3b;color:#fff}"
    "form{margin:.6em 0}input{font:inherit;padding:.25em;width:22em;max-width:60%}"
    "table{border-collapse:collapse;width:100%;background:#fff}"
    "th,td{padding:.3em .6em;border-bottom:1px solid #e3dccb;text-align:left}"
    "th{background:#efe6d2}td.rank,td.stars{text-align:right;font-variant-numeric:tabular-nums}"
    "td.device{font-family:monospace;color:#6b6b6b}td.name{overflow-wrap:anywhere}"
    "tr.me td{background:#fff1b8;font-weight:bold}"
    "p.note{color:#555}.empty{color:#777;font-style:italic}";

std::string base64(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one for the terminating zero
    // EVP_EncodeBlock writes. A 32-byte digest needs 44 + 1; the resize below drops the zero.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

// "/?a=1&amp;b=2": parameters with a value, each encoded, joined for an attribute.
std::string link(std::initializer_list<std::pair<const char*, std::string>> params) {
    // Empty values are skipped, so callers can pass `device` even when there is none. Keys are
    // inserted as they are and must be plain literals.
    std::string q;
    for (auto& [k, v] : params)
        if (!v.empty())
            q += std::string(q.empty() ? "?" : "&amp;") + k + "=" + escapeHtml(encodeQueryValue(v));
    return "/" + q;
}

// Leaves the body open for the caller to close. Nothing may be added between the style tags
// besides `kStyle`, not even a line break, or the hash in the policy stops matching.
std::string head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           escapeHtml(title) + "</title><style>" + kStyle + "</style></head>\n<body>\n";
}

std::string timeCell(int64_t ms) {
    std::string t = isoTime(ms);
    // The cell is written even without a time, so the columns stay aligned.
    if (t.empty()) return "<td class=\"time\"></td>";
    return "<td class=\"time\"><time datetime=\"" + t + "\">" + t + "</time></td>";
}

std::string rowsTable(const View& v) {
    std::string h =
        "<table class=\"board\"><thead><tr><th>Rank</th><th>Player</th><th>Device</th><th>Stars</th>"
        "<th>Reached (UTC)</th></tr></thead>\n<tbody>\n";
    for (auto& r : v.board.rows) {
        // The test for an empty `around` keeps a row with an empty device id from being marked
        // when no device was asked for.
        bool me = !v.query.around.empty() && r.device == v.query.around;
        h += std::string(me ? "<tr class=\"row me\">" : "<tr class=\"row\">") + "<td class=\"rank\">" +
             std::to_string(r.rank) + "</td><td class=\"name\">" + escapeHtml(shownName(r.name)) +
             "</td><td class=\"device\">" + deviceTag(r.device) + "</td><td class=\"stars\">" +
             std::to_string(r.stars) + "</td>" + timeCell(r.reachedMs) + "</tr>\n";
    }
    return h + "</tbody></table>\n";
}

std::string levelsTable(const View& v) {
    std::string h = "<h2>Verified levels of this device</h2>\n";
    // Returns early with a note, so a device without wins gets no table with a bare header.
    if (v.levels.empty()) return h + "<p class=\"empty\">No verified level yet.</p>\n";
    h += "<table class=\"levels\"><thead><tr><th>Level</th><th>Stars</th><th>Verified "
         "(UTC)</th></tr></thead>\n"
         "<tbody>\n";
    for (auto& l : levelOrder(v.levels))
        h += "<tr class=\"level\"><td class=\"scene\">" + escapeHtml(l.scene) + "</td><td class=\"stars\">" +
             std::to_string(l.stars) + "</td>" + timeCell(l.verifiedMs) + "</tr>\n";
    return h + "</tbody></table>\n";
}

} // namespace

std::string renderPage(const View& v) {
    const Query& q = v.query;
    // One of two fixed words, which is why it goes into the form below without escaping.
    const std::string period = periodName(q.period);
    const bool week = q.period == Period::Week;
    std::string h = head(week ? "Quiver leaderboard: this week" : "Quiver leaderboard");
    h += "<header><h1>Quiver leaderboard</h1>\n<nav class=\"periods\">";
    // The period tabs carry the device along but not the cursor, so switching starts at the top of
    // the other board or around the same device.
    h += "<a" + std::string(week ? "" : " class=\"on\" aria-current=\"page\"") + " href=\"" +
         link({{"gameid", q.game}, {"period", "all"}, {"device", q.around}}) + "\">All time</a>";
    h += "<a" + std::string(week ? " class=\"on\" aria-current=\"page\"" : "") + " href=\"" +
         link({{"gameid", q.game}, {"period", "week"}, {"device", q.around}}) + "\">This week</a></nav>\n";
    // The hidden fields keep game and period when the form is sent. A cursor is not among them,
    // since common() refuses it together with a device.
    h += "<form method=\"get\" action=\"/\"><input type=\"hidden\" name=\"gameid\" value=\"" +
         escapeHtml(q.game) + "\"><input type=\"hidden\" name=\"period\" value=\"" + period +
         "\"><input name=\"device\" maxlength=\"128\" placeholder=\"device id\" aria-label=\"device id\" "
         "value=\"" +
         escapeHtml(q.around) + "\"><button type=\"submit\">Around me</button></form>\n</header>\n<main>\n";
    h += "<p class=\"note\">" + std::to_string(v.board.total) +
         (v.board.total == 1 ? " player" : " players") + " with verified stars" +
         (week ? " this week (ISO week, UTC)" : "") +
         ". A level counts once the service has replayed the win.</p>\n";
    // No rows has two meanings: the device asked for is not ranked, or the board itself has
    // nothing to show.
    if (!q.around.empty() && v.board.rows.empty())
        h += "<p class=\"empty\">This device is not on the " + std::string(week ? "weekly" : "all-time") +
             " board yet.</p>\n";
    else if (v.board.rows.empty())
        h += "<p class=\"empty\">No verified stars yet.</p>\n";
    else
        h += rowsTable(v);
    h += "<nav class=\"pages\">";
    // Shown when the view is not the plain top, as the way back to it.
    if (!q.cursor.empty() || !q.around.empty())
        h += "<a href=\"" + link({{"gameid", q.game}, {"period", period}}) + "\">Top " +
             std::to_string(kPageRows) + "</a>";
    // Around a device there is no next page, because its link would need both `cursor` and
    // `device`.
    if (q.around.empty() && !v.board.next.empty())
        h += "<a rel=\"next\" href=\"" +
             link({{"gameid", q.game}, {"period", period}, {"cursor", v.board.next}}) + "\">Next " +
             std::to_string(kPageRows) + "</a>";
    h += "</nav>\n";
    if (!q.around.empty()) h += levelsTable(v);
    return h + "</main>\n</body></html>\n";
}

// The message is escaped because it is free text from the caller. The link back names no game, so
// it leads to the default one.
std::string renderError(int status, const std::string& message) {
    return head("Quiver leaderboard") + "<h1>" + std::to_string(status) + "</h1>\n<p class=\"note\">" +
           escapeHtml(message) + "</p>\n<nav><a href=\"/\">Top " + std::to_string(kPageRows) +
           "</a></nav>\n</body></html>\n";
}

const std::vector<std::pair<std::string, std::string>>& pageHeaders() {
    // Built once, on the first call, and shared by reference afterwards; C++ makes that
    // initialisation thread-safe. The form, base and frame rules are spelled out because
    // `default-src` does not cover them.
    static const std::vector<std::pair<std::string, std::string>> headers{
        {"Content-Security-Policy", "default-src 'none'; style-src 'sha256-" + base64(sha256(kStyle)) +
                                        "'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-cache"},
    };
    return headers;
}

// Pages and errors use the same head() and style, so one set of headers fits both.
http::Response htmlResponse(int status, std::string body) {
    http::Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = std::move(body);
    r.headers = pageHeaders();
    return r;
}

// ---------------------------------------------------------------- store work

double AddressBuckets::take(const std::string& address) {
    // A rate of zero or less switches the limit off, and also keeps the division below from
    // dividing by zero. Otherwise the result is 0 when a token was taken, or the seconds to wait.
    if (rate_ <= 0) return 0;
    std::lock_guard lock(m_);
    auto now = std::chrono::steady_clock::now();
    // Full buckets say nothing: forget them once there are many.
    if (buckets_.size() > 100000)
        std::erase_if(buckets_, [&](auto& kv) {
            // Computes what the bucket would hold now. A full one equals the fresh one try_emplace
            // creates, so forgetting it changes nothing for that address.
            return kv.second.tokens + std::chrono::duration<double>(now - kv.second.at).count() * rate_ >=
                   burst_;
        });
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    // Refills for the time passed, up to the burst. With a rate of 2 and 0.2 tokens left, 0.25 s
    // brings 0.7, and the wait is (1 - 0.7) / 2 = 0.15 s.
    b.tokens = std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_);
    // Moved on even when the request is refused, or the time just credited would count again next
    // time. A refusal itself costs no token.
    b.at = now;
    if (b.tokens < 1) return (1 - b.tokens) / rate_;
    b.tokens -= 1;
    return 0;
}

Outcome<View> Reader::read(const Query& q, const std::string& client, int64_t nowMs) {
    // Comes before any store call, so a limited client causes no store work.
    if (double wait = buckets_.take(client); wait > 0) return Outcome<View>::limited(wait);
    View v{q, {}, {}};
    // Without a device one store call is enough, and `levels` stays empty.
    if (q.around.empty()) {
        auto b = store_.verifiedTop(q.game, q.period, q.cursor, q.limit, nowMs);
        if (!b.ok()) return Outcome<View>::from(b);
        v.board = std::move(b.value);
        return Outcome<View>::done(std::move(v));
    }
    auto b = store_.verifiedAround(q.game, q.period, q.around, q.radius(), nowMs);
    if (!b.ok()) return Outcome<View>::from(b);
    v.board = std::move(b.value);
    // Called without the period, so the weekly page asks for the same levels as the all-time one.
    // If this call fails the whole read fails, even though the board was already fetched.
    auto l = store_.deviceLevels(q.game, q.around);
    if (!l.ok()) return Outcome<View>::from(l);
    v.levels = std::move(l.value);
    return Outcome<View>::done(std::move(v));
}

} // namespace scores::page
