#pragma once
// Reading data files safely: JSON with bounded nesting, file checks that never throw, bounded quoting.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace eng::jsonfile {

// Deepest nesting of lists and objects a data file may have (deeper is refused at read).
constexpr int kMaxDepth = 128;

// True when path names a regular file (or a link to one); false on any error (long names included).
bool isFile(const std::string& path);
// True when something exists at path; false on any error.
bool exists(const std::string& path);

// Parses text (comments allowed) and checks its nesting; DataError "<name>: ..." on any failure.
nlohmann::json parse(std::string_view text, const std::string& name);
// Reads and parses a file; DataError naming the file when it is missing, a folder, unreadable or bad.
nlohmann::json read(const std::string& path);
// Reads a whole file as bytes; DataError naming the file when it cannot.
std::string readBytes(const std::string& path);

// Deepest nesting of a value (a scalar is 0), counted without recursion; stops early past limit.
int depth(const nlohmann::json& j, int limit = kMaxDepth + 1);

// A value for an error message: compact JSON cut to about max characters (never throws).
std::string quote(const nlohmann::json& j, size_t max = 120);

} // namespace eng::jsonfile
