#pragma once
// Application log: plain lines to the console and, optionally, appended to a file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace eng::log {

enum class Level { Debug, Info, Warn, Error };

// Writes one line exactly as given: debug, info and warn to stdout, error to stderr, then to the log
// file (with a time and level prefix) and to every sink.
void debug(std::string_view line);
void info(std::string_view line);
void warn(std::string_view line);
void error(std::string_view line);
void write(Level level, std::string_view line);

// Also appends every later line to this file (parent folders are created; each line is flushed).
// An empty path closes the file. Returns false (and reports on stderr) when it cannot be opened.
bool setFile(const std::string& path);
// The file is rotated once a line takes it past maxBytes: FILE.1 ... FILE.N keep the older lines
// (FILE.N dropped), so the log never takes more than (generations + 1) x maxBytes.
// Default: 1 MiB, 3 generations. generations 0 truncates the file instead.
void setRotation(size_t maxBytes, int generations);
// Turns the console echo on (default) or off; the file and the sinks still receive every line.
void setStdout(bool enabled);
// Drops every line written from the calling thread (console, file and sinks): for worker threads
// whose engines play attempts no one reads.
void setThreadQuiet(bool quiet);
bool threadQuiet();
// Lowest level shown on the console and written to the file (both Info by default); sinks get every line.
void setConsoleLevel(Level level);
void setFileLevel(Level level);
// "debug", "info", "warn" or "error"; nullopt for anything else.
std::optional<Level> parseLevel(std::string_view name);

// A sink receives every line after the console and the file. Sinks run outside the log's lock, so a
// sink may add or remove sinks; a sink that logs is handed its own line again (guard against loops).
using Sink = std::function<void(Level, std::string_view)>;
int addSink(Sink sink);  // returns an id for removeSink
void removeSink(int id); // unknown ids are ignored

} // namespace eng::log
