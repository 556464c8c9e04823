#pragma once
// The encrypted form shared by the preference classes: StringCipher of marker + value.
#include <optional>
#include <string>
#include <string_view>

namespace encryptedValue {

std::string seal(std::string_view marker, std::string_view value);
// The value behind the marker; nullopt when the decrypted text lacks the marker, or (with one warning
// naming who read it and the key) when the stored text is not Base64 or does not decrypt.
std::optional<std::string> open(std::string_view reader, std::string_view key, std::string_view stored,
                                std::string_view marker);

} // namespace encryptedValue
