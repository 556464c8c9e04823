/*
 * Seals a value by encrypting marker and value as one text, and opens it by decrypting, testing
 * for the marker and cutting it off. Both sides must be given the same marker.
 */
#include "storage/EncryptedValue.h"

#include "engine/Log.h"
#include "storage/StringCipher.h"

namespace encryptedValue {

std::string seal(std::string_view marker, std::string_view value) {
    std::string clear(marker);
    clear += value;
    return StringCipher::Encrypt(clear);
}

std::optional<std::string> open(std::string_view reader, std::string_view key, std::string_view stored,
                                std::string_view marker) {
    std::optional<std::string> clear = StringCipher::Decrypt(stored);
    if (!clear) {
        eng::log::warn(std::string(reader) + ": the value under \"" + std::string(key) +
                       "\" is not an encrypted value; using the default");
        return std::nullopt;
    }
    // Every text starts with an empty marker, so an empty one is refused instead of accepting
    // whatever decrypts.
    if (marker.empty() || !clear->starts_with(marker)) return std::nullopt;
    return clear->substr(marker.size());
}

} // namespace encryptedValue

