#pragma once
// Whole-file reads and atomic whole-file writes (a temporary name beside the file, then a rename).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fileio {

// Writes bytes to a temporary file beside path, flushes it to disk, renames it over path and flushes
// the folder, so a reader (or a crash, or a power cut) sees either the old file or the whole new one.
// On failure the temporary file is removed, path is untouched, and error says why. Every file the
// programs write goes through here.
bool writeAtomic(const std::string& path, std::string_view bytes, std::string& error);
// The same for a writer that creates the file itself: writeTemp writes the temporary path given.
bool replaceAtomic(const std::string& path,
                   const std::function<bool(const std::string& temp, std::string& error)>& writeTemp,
                   std::string& error);

// The whole file; nullopt (with error set) when it cannot be read or is larger than maxSize.
std::optional<std::vector<unsigned char>> readAll(const std::string& path, size_t maxSize, std::string& error);

} // namespace fileio
