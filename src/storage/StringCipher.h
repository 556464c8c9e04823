#pragma once
// Encrypted, Base64-armoured texts for the preference store, the request hash of the score service,
// and one-time codes.
//
// Stored form: Base64 of AES-256-CBC (PKCS #7) over the UTF-16LE bytes of the text; key and IV are
// bytes 0-31 and 32-47 of PBKDF2-HMAC-SHA1(pass phrase, salt, 1000 iterations), derived afresh on
// every call (equal texts give equal stored texts). The pass phrase, salt, request-hash key and the
// marker of the preference classes are the settings "cipher.passPhrase", "cipher.salt",
// "cipher.hashKey" and "cipher.hashMarker"; none of them is ever logged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class StringCipher {
  public:
    static constexpr int kIterations = 1000;
    // The characters of a one-time code, and its length.
    static constexpr std::string_view alphabets = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
    static constexpr int length = 6;

    // clearText is UTF-8 (malformed bytes are encrypted as U+FFFD); never fails.
    static std::string Encrypt(std::string_view clearText);
    // Spaces are read as "+" (a Base64 text whose plus signs became spaces still decodes). nullopt
    // when the text is not valid Base64 or does not decrypt (whole blocks, PKCS #7 padding).
    static std::optional<std::string> Decrypt(std::string_view cipherText);
    // MD5 of the request-hash key followed by the decimal score, as 32 lowercase hex digits.
    static std::string GetMd5Hash(int32_t score);
    // `length` distinct characters of `alphabets`.
    static std::string GenerateOTP();

    // The settings, read each time (tests and --settings may change them).
    static std::string EncryptionKey();
    static std::string salt();
    static std::string privateKey();
    static std::string marker(); // the 7-letter marker in front of every encrypted preference
};
