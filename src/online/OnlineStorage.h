#pragma once
// What the online screens need from the preference helpers, in one place.
#include <optional>
#include <string>
#include <string_view>

namespace online {
// Characters (code points) of a UTF-8 text, the unit of the 15-character name rule.
size_t nameLength(std::string_view s);
// A name longer than 15 characters is kept in encrypted form: decrypted, without its 7-character
// marker. nullopt when it does not decrypt (such a name is shown and kept as it is).
std::optional<std::string> decodeLongName(const std::string& stored);
// The name as shown: decoded when it is longer than 15 characters and decodes, else unchanged.
std::string displayName(const std::string& name);
// Writes a preference through the preference helpers ("BEST_SCORE" goes encrypted).
void setPref(std::string_view key, std::string_view value);
// Shows a status line and logs it (a scripted run reads the log).
void logStatus(std::string_view who, std::string_view text);
} // namespace online
