#pragma once
// Thin wrappers over OpenSSL for the cipher of stored values: PBKDF2-HMAC-SHA1, AES-256-CBC, MD5,
// standard Base64, and the UTF-8 <-> UTF-16LE conversion the stored form is made of.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

using Bytes = std::vector<uint8_t>;

Bytes toBytes(std::string_view text);
std::string toHex(const Bytes& bytes); // lowercase

// PBKDF2 (RFC 2898) with HMAC-SHA1.
Bytes pbkdf2Sha1(std::string_view password, const Bytes& salt, int iterations, size_t length);

// AES-256 in CBC mode; key 32 bytes, iv 16 bytes. With padding, PKCS #7 is added on encryption and
// checked on decryption. Decryption gives nullopt when the input is not whole blocks or the padding
// is wrong.
Bytes aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain, bool pad = true);
std::optional<Bytes> aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher, bool pad = true);

Bytes md5(const Bytes& data);

// RFC 4648 Base64 with "+" and "/", "=" padding, no line breaks. Decoding is strict: nullopt unless
// the length is a multiple of 4, every character is of the alphabet and "=" only pads the end.
std::string base64Encode(const Bytes& data);
std::optional<Bytes> base64Decode(std::string_view text);

// UTF-16 little-endian code units, no byte-order mark. Bytes that are not UTF-8 become U+FFFD, as do
// unpaired surrogates and an odd last byte on the way back.
Bytes utf8ToUtf16le(std::string_view text);
std::string utf16leToUtf8(const Bytes& bytes);

} // namespace crypto
