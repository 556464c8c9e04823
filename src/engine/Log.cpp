/*
 * Sends each log line to the console, an optional size-bounded file and any registered sinks. One
 * shared State holds the settings, and its mutex guards both the setters and the output to console
 * and file. write() is the common path: it applies the separate console and file levels, rotates
 * the file when needed, then calls the sinks after releasing the lock. A thread marked quiet skips
 * all of this for its own lines.
 */
#include "engine/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace eng::log {
namespace {

struct State {
    std::mutex mutex;
    bool echo = true;
    Level consoleLevel = Level::Info;
    Level fileLevel = Level::Info;
    std::ofstream file;
    std::string path;
    // Running size of the open file, kept here so that write() need not ask the file system for
    // each line.
    size_t fileBytes = 0;
    size_t maxBytes = 1 << 20;
    int generations = 3;
    int nextSinkId = 1;
    std::vector<std::pair<int, std::shared_ptr<Sink>>> sinks;
};

State& state() {
    static State s; // intentionally constructed on first use, destroyed at exit
    return s;
}

const char* levelTag(Level level) {
    switch (level) {
    case Level::Debug:
        return "D";
    case Level::Info:
        return "I";
    case Level::Warn:
        return "W";
    case Level::Error:
        return "E";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "?";
}

std::string timePrefix() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // Fills the caller's own tm, unlike localtime, whose shared buffer other threads could
    // overwrite.
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// Called with the lock held, before a line that would take the file past its bound.
void rotate(State& s) {
    namespace fs = std::filesystem;
    s.file.close();
    std::error_code ec;
    // With 3 generations, ".3" is removed, ".2" becomes ".3", ".1" becomes ".2" and the current
    // file becomes ".1". Going from the highest number down keeps a rename from overwriting a file
    // not yet moved. With 0 generations the old contents are simply dropped by the truncation
    // below.
    if (s.generations > 0) {
        fs::remove(s.path + "." + std::to_string(s.generations), ec);
        for (int g = s.generations - 1; g >= 1; --g)
            fs::rename(s.path + "." + std::to_string(g), s.path + "." + std::to_string(g + 1), ec);
        fs::rename(s.path, s.path + ".1", ec);
    }
    s.file.clear();
    // Truncating keeps the size bound even if the rename above failed and the old file is still in
    // place.
    s.file.open(s.path, std::ios::out | std::ios::trunc);
    s.fileBytes = 0;
}

} // namespace

namespace {
thread_local bool t_quiet = false;
}

void setThreadQuiet(bool quiet) { t_quiet = quiet; }
bool threadQuiet() { return t_quiet; }

void write(Level level, std::string_view line) {
    if (t_quiet) return;
    State& s = state();
    std::vector<std::shared_ptr<Sink>> sinks;
    {
        std::lock_guard lock(s.mutex);
        if (s.echo && level >= s.consoleLevel) {
            std::ostream& out = level == Level::Error ? std::cerr : std::cout;
            out << line << '\n';
            out.flush();
        }
        if (s.file.is_open() && level >= s.fileLevel) {
            std::string text = timePrefix() + ' ' + levelTag(level) + ' ' + std::string(line) + '\n';
            // With a bound of 100, a 30-byte line rotates at 80 bytes but still fits at 70. An
            // empty file is never rotated, so a line longer than the bound is written whole.
            if (s.fileBytes > 0 && s.fileBytes + text.size() > s.maxBytes) rotate(s);
            s.file << text;
            s.file.flush();
            s.fileBytes += text.size();
        }
        // The copied pointers keep a sink alive if it is removed during the calls below. Sinks get
        // lines of every level, without the time prefix.
        sinks.reserve(s.sinks.size());
        for (auto& [id, sink] : s.sinks)
            sinks.push_back(sink);
    }
    // Sinks run outside the lock so that they may log or remove themselves.
    for (auto& sink : sinks)
        if (*sink) (*sink)(level, line);
}

void debug(std::string_view line) { write(Level::Debug, line); }
void info(std::string_view line) { write(Level::Info, line); }
void warn(std::string_view line) { write(Level::Warn, line); }
void error(std::string_view line) { write(Level::Error, line); }

// An empty path turns file logging off and counts as success.
bool setFile(const std::string& path) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open()) s.file.close();
    s.file.clear();
    s.path = path;
    s.fileBytes = 0;
    if (path.empty()) return true;
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // An error here is not checked on its own, since the open below then fails and reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    s.file.open(path, std::ios::out | std::ios::app);
    if (!s.file.is_open()) {
        // Goes straight to cerr because write() would lock the mutex already held here.
        std::cerr << "log: cannot open log file " << path << '\n';
        return false;
    }
    // The file is opened for appending, so what it already contains counts towards the bound.
    s.fileBytes = static_cast<size_t>(std::filesystem::file_size(path, ec));
    if (ec) s.fileBytes = 0;
    return true;
}

// Takes effect with the next line written to the file. Lowering generations from 3 to 1 leaves
// existing ".2" and ".3" files where they are.
void setRotation(size_t maxBytes, int generations) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.maxBytes = maxBytes;
    s.generations = generations < 0 ? 0 : generations;
}

void setStdout(bool enabled) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.echo = enabled;
}

void setConsoleLevel(Level level) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.consoleLevel = level;
}

void setFileLevel(Level level) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.fileLevel = level;
}

// Matches exact lower-case names; anything else, "WARN" included, gives nullopt.
std::optional<Level> parseLevel(std::string_view name) {
    if (name == "debug") return Level::Debug;
    if (name == "info") return Level::Info;
    if (name == "warn") return Level::Warn;
    if (name == "error") return Level::Error;
    return std::nullopt;
}

int addSink(Sink sink) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Ids come from a counter rather than list positions, so removing one sink leaves the other
    // ids valid.
    int id = s.nextSinkId++;
    s.sinks.emplace_back(id, std::make_shared<Sink>(std::move(sink)));
    return id;
}

void removeSink(int id) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // An unknown id changes nothing, so removing a sink twice is harmless.
    std::erase_if(s.sinks, [id](const auto& entry) { return entry.first == id; });
}

} // namespace eng::log
