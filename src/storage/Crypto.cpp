/*
 * Wraps OpenSSL's one-shot and streaming calls in functions over byte vectors, and converts text
 * between UTF-8, UTF-16LE and Base64. The functions keep no state between calls, and each cipher
 * call makes its own context. Failures split in two: misuse or a failing library call throws,
 * while input that cannot be decoded or decrypted gives nullopt, so callers can treat damaged
 * stored text as an ordinary case.
 */
#include "storage/Crypto.h"
#include "base/Hex.h"
#include "base/Utf8.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace crypto {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter frees the context on each way out of the cipher functions, including their throws.
CipherCtx newCtx() {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw std::bad_alloc();
    return ctx;
}

// Low byte first: 0x20AC is stored as AC 20. The unit must fit in 16 bits, as higher bits are
// lost.
void appendUnit(Bytes& out, uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
}

constexpr uint32_t kReplacement = quiver::utf8::kReplacement;

} // namespace

Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string toHex(const Bytes& bytes) {
    return quiver::toHex(bytes.data(), bytes.size());
}

Bytes pbkdf2Sha1(std::string_view password, const Bytes& salt, int iterations, size_t length) {
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha1(), static_cast<int>(length),
                          out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

// With pad off, plain must be whole 16-byte blocks; a remainder makes the final step fail and
// throws.
Bytes aes256CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain, bool pad) {
    if (key.size() != 32 || iv.size() != 16) throw std::invalid_argument("AES-256-CBC needs a 32-byte key and 16-byte IV");
    CipherCtx ctx = newCtx();
    // Padding adds 1 to 16 bytes, so 5 bytes become 16 and 16 become 32; one spare block covers
    // the worst case.
    Bytes out(plain.size() + 16);
    int n = 0, tail = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &n, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        throw std::runtime_error("AES-256-CBC encryption failed");
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

std::optional<Bytes> aes256CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher, bool pad) {
    if (key.size() != 32 || iv.size() != 16) throw std::invalid_argument("AES-256-CBC needs a 32-byte key and 16-byte IV");
    // Tested before OpenSSL sees the data, so a cut-off text gives nullopt and not an exception.
    if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
    CipherCtx ctx = newCtx();
    Bytes out(cipher.size() + 16);
    int n = 0, tail = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &n, cipher.data(), static_cast<int>(cipher.size())) != 1)
        throw std::runtime_error("AES-256-CBC decryption failed");
    // The last block is held back until here because only it carries the padding. With pad off
    // there is nothing to check and tail stays 0.
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1) return std::nullopt; // bad padding
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

Bytes md5(const Bytes& data) {
    // Sized for the largest digest OpenSSL has, then cut to the 16 bytes MD5 writes.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 failed");
    out.resize(len);
    return out;
}

std::string base64Encode(const Bytes& data) {
    // Each started group of 3 bytes takes 4 characters: 5 bytes give 4 * (7 / 3) = 8.
    // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // EVP_DecodeBlock tolerates white space around the text and does not report the padding, so
    // this loop does the strict check and the counting.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alpha || padding > 0) {
            return std::nullopt; // a foreign character, or data after the padding
        }
    }
    // The loop alone would let "A===" through; a group needs at least two data characters to make
    // one byte.
    if (padding > 2) return std::nullopt;
    if (text.empty()) return Bytes{};
    // "QUI=" gives 3 bytes here, and taking off its one padding character leaves the 2 bytes of
    // "AB".
    Bytes out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<size_t>(n) - padding); // EVP_DecodeBlock counts the padding as zero bytes
    return out;
}

Bytes utf8ToUtf16le(std::string_view text) {
    Bytes out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        // decode() moves i forward, which is why the loop header has no increment.
        uint32_t cp = quiver::utf8::decode(text, i);
        if (cp >= 0x10000) {
            // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give
            // 0xD83D and lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            appendUnit(out, 0xD800 | (cp >> 10));
            appendUnit(out, 0xDC00 | (cp & 0x3FF));
        } else {
            appendUnit(out, cp);
        }
    }
    return out;
}

std::string utf16leToUtf8(const Bytes& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2;
    const auto unit = [&](size_t k) { return static_cast<uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
    for (size_t k = 0; k < units; ++k) {
        uint32_t u = unit(k);
        // The bound on k + 1 comes first, so a high surrogate at the very end is not paired with
        // bytes past the buffer. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            quiver::utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
            ++k;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Only the lone surrogate is consumed; the unit after it is read on its own.
            quiver::utf8::append(out, kReplacement);
        } else {
            quiver::utf8::append(out, u);
        }
    }
    if (bytes.size() % 2 != 0) quiver::utf8::append(out, kReplacement);
    return out;
}

} // namespace crypto
