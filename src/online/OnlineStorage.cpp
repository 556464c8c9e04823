#include "OnlineStorage.h"

#include "engine/Log.h"
#include "engine/io/PrefsStore.h"

#if __has_include("storage/StringCipher.h")
#include "storage/PlayerPrefsController.h"
#include "storage/StringCipher.h"
#define QUIVER_HAVE_STORAGE 1
#endif

namespace online {

size_t nameLength(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

std::optional<std::string> decodeLongName(const std::string& stored) {
#ifdef QUIVER_HAVE_STORAGE
    auto plain = StringCipher::Decrypt(stored);
    if (!plain) return std::nullopt;
    // Seven characters of marker, untested; the text is UTF-8, the marker ASCII.
    if (plain->size() < 7) return std::string();
    return plain->substr(7);
#else
    return std::nullopt;
#endif
}

std::string displayName(const std::string& name) {
    if (nameLength(name) <= 15) return name;
    auto decoded = decodeLongName(name);
    return decoded ? *decoded : name;
}

void setPref(std::string_view key, std::string_view value) {
#ifdef QUIVER_HAVE_STORAGE
    PlayerPrefsController::SetStringData(key, value);
#else
    eng::PrefsStore::global().setString(key, value);
#endif
}

void logStatus(std::string_view who, std::string_view text) {
    if (!text.empty()) eng::log::info(std::string(who) + ": " + std::string(text));
}

} // namespace online
