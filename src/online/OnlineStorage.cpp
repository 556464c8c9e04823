/*
 * Turns a stored name into the one shown, and passes preference writes and status lines on to the
 * helpers. Only a name over 15 characters goes through decryption, and one that fails it is shown
 * as stored.
 */
#include "OnlineStorage.h"
#include "base/Utf8.h"

#include "engine/Log.h"

#include "storage/PlayerPrefsController.h"
#include "storage/StringCipher.h"

namespace online {

size_t nameLength(std::string_view s) { return quiver::utf8::length(s); }

std::optional<std::string> decodeLongName(const std::string& stored) {
    auto plain = StringCipher::Decrypt(stored);
    if (!plain) return std::nullopt;
    // Seven characters of marker, untested; the text is UTF-8, the marker ASCII.
    if (plain->size() < 7) return std::string();
    // Cuts bytes, so a text of exactly 7 gives an empty name.
    return plain->substr(7);
}

std::string displayName(const std::string& name) {
    if (nameLength(name) <= 15) return name;
    auto decoded = decodeLongName(name);
    return decoded ? *decoded : name;
}

void setPref(std::string_view key, std::string_view value) {
    PlayerPrefsController::SetStringData(key, value);
}

void logStatus(std::string_view who, std::string_view text) {
    if (!text.empty()) eng::log::info(std::string(who) + ": " + std::string(text));
}

} // namespace online
