/*
 * Checks the cryptographic building blocks against published test vectors, then the string cipher
 * against fixed stored texts. The CryptoKnownAnswers tests pass all their inputs directly and need
 * no settings. The StringCipherTest cases run on the storage fixture, which loads the test cipher
 * settings before each test, so their expected texts hold for those settings alone. Two of them
 * merge in a changed setting halfway, which the fixture's reset undoes. The last test reads the
 * settings file from the source tree and checks the shapes of its values, not the values
 * themselves.
 */
#include "storage/Crypto.h"
#include "storage/StringCipher.h"

#include "StorageFixture.h"

#include <set>

namespace {

// Two digits make one byte, and a leftover odd digit at the end is dropped. std::stoi throws when
// a pair does not start with a hex digit, so a mistyped vector tends to fail loudly.
crypto::Bytes fromHex(std::string_view hex) {
    crypto::Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

TEST(CryptoKnownAnswers, Pbkdf2HmacSha1Rfc6070) {
    using namespace std::string_literals;
    struct Case {
        // These are std::string because the last case has zero bytes inside: "pass\0word"s keeps
        // all 9 bytes, where a C string would end after 4.
        std::string password, salt;
        int iterations;
        // One SHA-1 block gives 20 bytes. Asking for 25 takes a second block cut to 5 bytes, and
        // asking for 16 cuts the first block short.
        size_t length;
        const char* hex;
    };
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"pass\0word"s, "sa\0lt"s, 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crypto::toHex(crypto::pbkdf2Sha1(c.password, crypto::toBytes(c.salt), c.iterations, c.length)), c.hex)
            << c.password << " / " << c.iterations;
}

TEST(CryptoKnownAnswers, Aes256CbcSp800_38aF25) {
    const crypto::Bytes key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const crypto::Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    // The last byte, 0x10, looks like a 16-byte PKCS #7 pad, but the byte before it is 0x37. The
    // padded decryption of this text further down is therefore refused only if the whole pad is
    // checked, not just its last byte.
    const crypto::Bytes plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher = "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                               "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b";
    // The last argument switches padding off, so 64 bytes in give 64 bytes out and match the
    // vector directly.
    EXPECT_EQ(crypto::toHex(crypto::aes256CbcEncrypt(key, iv, plain, false)), cipher);
    auto back = crypto::aes256CbcDecrypt(key, iv, fromHex(cipher), false);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);

    // With PKCS #7 a whole block of padding follows plain text that fills its blocks.
    crypto::Bytes padded = crypto::aes256CbcEncrypt(key, iv, plain);
    // 64 bytes of text plus a 16-byte block of padding.
    ASSERT_EQ(padded.size(), 80u);
    // In CBC a block depends on the blocks before it and not on later ones, so the extra padding
    // block leaves the first 64 bytes unchanged.
    EXPECT_EQ(crypto::toHex(crypto::Bytes(padded.begin(), padded.begin() + 64)), cipher);
    // Wrong padding, partial blocks and no blocks at all do not decrypt.
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, fromHex(cipher)));
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, crypto::Bytes(padded.begin(), padded.end() - 1)));
    EXPECT_FALSE(crypto::aes256CbcDecrypt(key, iv, {}));
}

TEST(CryptoKnownAnswers, Md5Rfc1321Suite) {
    // The 62-character text leaves no room for MD5's own padding in its 64-byte block, and the 80
    // digits span two blocks, so both paths past a single block are covered.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto [text, hex] : cases) EXPECT_EQ(crypto::toHex(crypto::md5(crypto::toBytes(text))), hex) << text;
}

TEST(CryptoKnownAnswers, Base64Rfc4648Section10) {
    // Lengths 0 to 6 cover each remainder modulo 3, and with it each possible amount of '='
    // padding.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [text, armour] : cases) {
        EXPECT_EQ(crypto::base64Encode(crypto::toBytes(text)), armour);
        auto back = crypto::base64Decode(armour);
        ASSERT_TRUE(back) << armour;
        EXPECT_EQ(*back, crypto::toBytes(text));
    }
    // The bits split into 62, 63 and 60, which reaches the last two letters of the alphabet, '+'
    // and '/', that the texts above do not use.
    EXPECT_EQ(crypto::base64Encode({0xfb, 0xff}), "+/8=");
    // Decoding is strict: missing or misplaced padding, data after the padding, white space and
    // the URL-safe letters '-' and '_' are all refused.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm-v", "Zm_v", "=Zm9"})
        EXPECT_FALSE(crypto::base64Decode(bad)) << bad;
}

TEST(CryptoKnownAnswers, Utf16LittleEndian) {
    // One character for each UTF-8 length from 1 to 4 bytes. The last, U+1F3F9, needs a surrogate
    // pair: less 0x10000 it is 0xF3F9, giving D83C and DFF9, stored low byte first.
    EXPECT_EQ(crypto::toHex(crypto::utf8ToUtf16le("A\xC3\xA9\xE2\x86\x92\xF0\x9F\x8F\xB9")), "4100e9009221" "3cd8f9df");
    EXPECT_EQ(crypto::utf16leToUtf8(fromHex("4100e90092213cd8f9df")), "A\xC3\xA9\xE2\x86\x92\xF0\x9F\x8F\xB9");
    // Malformed input on either side becomes U+FFFD instead of failing.
    EXPECT_EQ(crypto::toHex(crypto::utf8ToUtf16le("a\xFF" "b\xE2\x86")), "6100fdff6200fdfffdff");
    // A high surrogate with no low one after it is replaced alone, and the A that follows
    // survives.
    EXPECT_EQ(crypto::utf16leToUtf8(fromHex("3cd84100")), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(crypto::utf16leToUtf8(fromHex("410042")), "A\xEF\xBF\xBD");
}

using StringCipherTest = StorageTest;

// Stored texts computed independently (PBKDF2 and AES of another implementation) for the test settings.
TEST_F(StringCipherTest, EncryptMatchesTheStoredLayout) {
    // The lengths follow from UTF-16: "TestMrk12345678" is 30 bytes, padded to 32, which makes 44
    // Base64 characters. The empty text still takes a whole block of padding.
    const std::pair<const char*, const char*> cases[] = {
        {"", "mtX6bK2voWMWkF9ozkSYcQ=="},
        {"TestMrk", "IIIlm32pvYKDnMe/7VmTgQ=="},
        {"TestMrk12345678", "B92Cr8Fn095J941sgTmVsrmFyNW89z3yMpXyOAO2O5I="},
        {"Robin", "rt2ea+6ZpYF8XuGqI4twow=="},
        {"TestMrkFl\xC3\xA8" "che \xE2\x86\x92 \xE2\x9C\x93 \xF0\x9F\x8F\xB9",
         "leZ/7MpN0L6Yqh2FhU5TFcnzpuHopVH2VQT2JrUFE7yrDgPuEGGXc2RmrexTICam"},
    };
    for (auto [clear, stored] : cases) {
        EXPECT_EQ(StringCipher::Encrypt(clear), stored);
        EXPECT_EQ(StringCipher::Decrypt(stored), std::optional<std::string>(clear));
    }
    // Equal texts give equal stored texts; other settings give another text.
    EXPECT_EQ(StringCipher::Encrypt("Robin"), StringCipher::Encrypt("Robin"));
    // Changing one character of the salt after earlier calls also shows that a key derived from
    // the old settings is not reused.
    eng::Settings::get().mergeJson({{"cipher", {{"salt", "0123456789abd"}}}});
    EXPECT_NE(StringCipher::Encrypt("Robin"), "rt2ea+6ZpYF8XuGqI4twow==");
}

// base64Decode itself refuses spaces, so this tolerance belongs to the cipher's Decrypt and not to
// the decoder.
TEST_F(StringCipherTest, SpacesReadAsPlusSigns) {
    EXPECT_EQ(StringCipher::Decrypt("rt2ea 6ZpYF8XuGqI4twow=="), std::optional<std::string>("Robin"));
}

TEST_F(StringCipherTest, TextsThatDoNotDecryptGiveNothing) {
    // Five characters are 10 bytes in UTF-16, so this is one block: 24 Base64 characters ending in
    // "==". The cut lengths below rely on that.
    const std::string good = StringCipher::Encrypt("value");
    const std::string cases[] = {
        "",                                // no block
        "not base64 at all!",              // foreign characters
        good.substr(0, good.size() - 1),   // wrong length
        good.substr(0, 20),                // whole Base64 (15 bytes), but not whole blocks
        "mtX6bK2voWMWkF9ozkSYcQ==" + std::string("mtX6bK2voWMWkF9ozkSYcQ=="), // data after the padding
        crypto::base64Encode(crypto::Bytes(16, 0)), // one block whose padding is wrong
    };
    for (const std::string& text : cases) EXPECT_EQ(StringCipher::Decrypt(text), std::nullopt) << text;
    // Another pass phrase: the padding check fails (or, rarely, gives other text).
    eng::Settings::get().mergeJson({{"cipher", {{"passPhrase", "Zz99Yy"}}}});
    EXPECT_NE(StringCipher::Decrypt(good), std::optional<std::string>("value"));
}

TEST_F(StringCipherTest, Md5HashOfKeyAndDecimalScore) {
    EXPECT_EQ(StringCipher::GetMd5Hash(0), "5dc3a156d16b483c00c6037d680e2056");
    EXPECT_EQ(StringCipher::GetMd5Hash(-3), "b2528255b7eb33f5148b878663273883");
    EXPECT_EQ(StringCipher::GetMd5Hash(INT32_MAX), "86831e21405c0fce5b10b828791a57fc");
    // The smallest value has no positive counterpart in 32 bits, so writing its digits by negating
    // it first would go wrong here.
    EXPECT_EQ(StringCipher::GetMd5Hash(INT32_MIN), "05081ca4e099116c99ec3892346cc20c");
}

TEST_F(StringCipherTest, OneTimeCodesHaveSixDistinctCharactersOfTheAlphabet) {
    ASSERT_EQ(StringCipher::alphabets.size(), 62u);
    std::set<std::string> codes;
    for (int i = 0; i < 300; ++i) {
        std::string code = StringCipher::GenerateOTP();
        ASSERT_EQ(code.size(), 6u);
        // A set drops duplicates, so six entries mean that no character repeats within the code.
        EXPECT_EQ(std::set<char>(code.begin(), code.end()).size(), 6u) << code;
        for (char c : code) EXPECT_NE(StringCipher::alphabets.find(c), std::string_view::npos) << code;
        codes.insert(code);
    }
    // Six distinct characters out of 62 in order give about 44 billion codes, so repeats among 300
    // are very unlikely; the bound still tolerates nine.
    EXPECT_GT(codes.size(), 290u); // random, not one fixed code
}

} // namespace

namespace {

// The shipped settings have the shapes the stored form relies on: readers strip exactly 7 marker
// characters, and the salt is 13 bytes.
TEST(CipherSettings, ShippedValuesHaveTheirFixedShapes) {
    // A separate object, so loading the file leaves the shared settings used by the other tests
    // alone.
    eng::Settings settings;
    settings.loadFile(std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json");
    const std::string pass = settings.getString("cipher.passPhrase");
    const std::string salt = settings.getString("cipher.salt");
    const std::string hashKey = settings.getString("cipher.hashKey");
    const std::string marker = settings.getString("cipher.hashMarker");
    // These lengths match the values in the test fixture (6, 13, 11 and 7), so the stored layouts
    // tested above have the same shape with the shipped settings.
    EXPECT_EQ(pass.size(), 6u);
    // The cast matters because std::isalnum is undefined for negative char values.
    for (char c : pass) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    EXPECT_EQ(salt.size(), 13u);
    EXPECT_EQ(hashKey.size(), 11u);
    for (char c : hashKey) EXPECT_TRUE(c > 0x20 && c < 0x7F);
    EXPECT_EQ(marker.size(), 7u);
    for (char c : marker) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)));
}

} // namespace
