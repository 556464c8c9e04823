/*
 * Formats events as one-line key=value records on stderr, filtered by a process-wide level.
 * write() asks enabled() first, builds the whole line with the message passed through quote(), and
 * takes the mutex just for the output, so lines of different threads do not mix. Field text goes
 * in as the caller formatted it. The throttle keeps its own state and lock; callers ask it before
 * they log.
 */
#include "Log.h"

#include <cstdio>
#include <ctime>

namespace scores::log {
namespace {
std::atomic<int> g_level{int(Level::Warn)};
std::mutex g_out;
// Indexed by Level, so the order must follow the enum's values 0 to 3.
const char* names[] = {"off", "error", "warn", "info"};
} // namespace

void setLevel(Level level) { g_level = int(level); }

Level levelFromName(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == names[i]) return Level(i);
    return Level::Warn;
}

bool enabled(Level level) { return level != Level::Off && int(level) <= g_level.load(std::memory_order_relaxed); }

std::string quote(const std::string& v) {
    // An empty value is quoted as well, so it shows as "" after the equals sign.
    bool plain = !v.empty();
    for (unsigned char c : v)
        plain = plain && c > 0x20 && c < 0x7F && c != '"' && c != '=' && c != '\\';
    if (plain) return v;
    std::string q = "\"";
    for (unsigned char c : v) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // A newline becomes \x0a, which keeps the event on one line.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            q += buf;
        } else {
            q += char(c);
        }
    }
    return q + "\"";
}

void write(Level level, const std::string& msg, const std::string& fields) {
    if (!enabled(level)) return;
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::system_clock::to_time_t(now);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char ts[64];
    std::snprintf(ts, sizeof ts, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    std::string line = std::string("ts=") + ts + " level=" + names[int(level)] + " msg=" + quote(msg);
    if (!fields.empty()) line += " " + fields;
    line += "\n";
    std::lock_guard lock(g_out);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool Throttle::allow(long& suppressed) {
    std::lock_guard lock(m_);
    auto now = std::chrono::steady_clock::now();
    // any_ lets the first call through whatever the clock reads, since last_ starts at the clock's
    // epoch.
    if (any_ && now - last_ < interval_) {
        ++held_;
        return false;
    }
    any_ = true;
    last_ = now;
    suppressed = held_;
    held_ = 0;
    return true;
}

} // namespace scores::log
