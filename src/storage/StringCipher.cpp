/*
 * Encrypts text by way of UTF-16LE, AES-256-CBC and Base64, and decrypts by the reverse steps. Key
 * and IV are derived on each call from the pass phrase and salt in the settings, so changing
 * either, or the iteration count, makes texts stored earlier unreadable.
 */
#include "storage/StringCipher.h"

#include "engine/Settings.h"
#include "storage/Crypto.h"

#include <algorithm>
#include <random>

namespace {

struct KeyIv {
    crypto::Bytes key, iv;
};

KeyIv deriveKeyIv() {
    crypto::Bytes derived = crypto::pbkdf2Sha1(StringCipher::EncryptionKey(), crypto::toBytes(StringCipher::salt()),
                                               StringCipher::kIterations, 48);
    // One 48-byte derivation is split into 32 bytes of key and 16 of IV, the sizes the cipher
    // insists on.
    return {crypto::Bytes(derived.begin(), derived.begin() + 32), crypto::Bytes(derived.begin() + 32, derived.end())};
}

} // namespace

std::string StringCipher::EncryptionKey() { return eng::Settings::get().getString("cipher.passPhrase"); }
std::string StringCipher::salt() { return eng::Settings::get().getString("cipher.salt"); }
std::string StringCipher::privateKey() { return eng::Settings::get().getString("cipher.hashKey"); }
std::string StringCipher::marker() { return eng::Settings::get().getString("cipher.hashMarker"); }

std::string StringCipher::Encrypt(std::string_view clearText) {
    KeyIv k = deriveKeyIv();
    return crypto::base64Encode(crypto::aes256CbcEncrypt(k.key, k.iv, crypto::utf8ToUtf16le(clearText)));
}

std::optional<std::string> StringCipher::Decrypt(std::string_view cipherText) {
    std::string text(cipherText);
    // Form decoding turns "+" into a blank; this restores it, since the strict Base64 decoder
    // would refuse the blank.
    std::replace(text.begin(), text.end(), ' ', '+');
    std::optional<crypto::Bytes> cipher = crypto::base64Decode(text);
    if (!cipher) return std::nullopt;
    KeyIv k = deriveKeyIv();
    std::optional<crypto::Bytes> plain = crypto::aes256CbcDecrypt(k.key, k.iv, *cipher);
    if (!plain) return std::nullopt;
    return crypto::utf16leToUtf8(*plain);
}

std::string StringCipher::GetMd5Hash(int32_t score) {
    return crypto::toHex(crypto::md5(crypto::toBytes(privateKey() + std::to_string(score))));
}

std::string StringCipher::GenerateOTP() {
    std::string code;
    // A pass adds at most one new character, so the loop can end only if alphabets has at least
    // length different ones.
    while (static_cast<int>(code.size()) < length) {
        // A fresh source for every pick; a character already in the code is drawn again.
        std::random_device device;
        std::mt19937 source(device());
        std::uniform_int_distribution<size_t> pick(0, alphabets.size() - 1);
        char c = alphabets[pick(source)];
        if (code.find(c) == std::string::npos) code += c;
    }
    return code;
}
