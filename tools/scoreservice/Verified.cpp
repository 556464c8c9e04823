/*
 * Turns a time into an ISO week name, a replay body into the hex of its SHA-256, and a board row's
 * key into cursor text and back. cursor() writes the three fields with dots between them;
 * parseCursor() treats such text as untrusted input and yields a key only after the number, range
 * and hex checks have passed. The functions share no state, so they can be called in any order.
 */
#include "Verified.h"
#include "base/Hex.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <openssl/evp.h>

namespace scores {

std::string isoWeek(int64_t ms) {
    using namespace std::chrono;
    // floor rounds towards the past, so a time before 1970 still falls on its own UTC day.
    sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    // The ISO week belongs to the year of its Thursday.
    int fromMonday = int(weekday{day}.iso_encoding()) - 1;
    // Friday 1 January 2021 has fromMonday 4, so its Thursday is 31 December 2020, 365 days after
    // 1 January 2020: 365 / 7 + 1 gives 2020-W53.
    sys_days thursday = day - days(fromMonday) + days(3);
    year_month_day ymd{thursday};
    sys_days jan1 = sys_days{ymd.year() / January / 1};
    int week = int((thursday - jan1).count() / 7) + 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-W%02d", int(ymd.year()), week);
    return buf;
}

std::string replayIdOf(const std::string& body) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(body.data(), body.size(), md, &n, EVP_sha256(), nullptr);
    return quiver::toHex(md, n);
}

namespace verified {

std::string cursor(const Key& k) {
    return std::to_string(k.stars) + "." + std::to_string(k.reachedMs) + "." +
           quiver::toHex(k.device.data(), k.device.size());
}

std::optional<Key> parseCursor(const std::string& text) {
    auto a = text.find('.');
    // A missing first dot carries npos into b, so the one test below covers both dots.
    auto b = a == std::string::npos ? a : text.find('.', a + 1);
    if (b == std::string::npos) return std::nullopt;
    Key k;
    auto num = [](std::string_view s, int64_t& v) {
        // The whole field must be digits with an optional minus: an empty field, "12x" or "+5"
        // fails, as does a number beyond int64_t.
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && ec == std::errc() && p == s.data() + s.size();
    };
    std::string_view t(text);
    if (!num(t.substr(0, a), k.stars) || !num(t.substr(a + 1, b - a - 1), k.reachedMs)) return std::nullopt;
    // Beyond any board (and beyond what a sorted set's score holds).
    if (k.stars < 0 || k.stars > (1 << 20) || k.reachedMs < 0 || k.reachedMs >= (int64_t(1) << 42)) return std::nullopt;
    std::string_view hex = t.substr(b + 1);
    if (hex.size() % 2 || hex.size() > 512) return std::nullopt;
    // Upper-case hex gives -1 and so refuses the cursor.
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        k.device += char(hi * 16 + lo);
    }
    return k;
}

std::string period(Period p, int64_t nowMs) { return p == Period::All ? "all" : isoWeek(nowMs); }

int clampLimit(int limit) { return std::clamp(limit, 1, 1000); }

} // namespace verified
} // namespace scores
