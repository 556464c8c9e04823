/*
 * Passes text preferences to and from the global PrefsStore, with the best score branching off to
 * the encrypted form. Reading that score follows a fixed order: a missing or empty entry gives the
 * default, a plain integer is accepted, and what remains is decrypted.
 */
#include "storage/PlayerPrefsController.h"

#include "engine/io/PrefsStore.h"
#include "storage/EncryptedValue.h"
#include "storage/RegisterKey.h"
#include "storage/StringCipher.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace {

// A 32-bit signed decimal integer, optionally signed and surrounded by blanks.
std::optional<int32_t> parseInt32(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars accepts a minus but no plus, so one plus is dropped here. Looking at the next
    // character keeps "+-5" from passing as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed and fit: "12a" and "2147483648" are both refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

} // namespace

std::string PlayerPrefsController::startCheck() { return StringCipher::marker(); }

void PlayerPrefsController::SetStringData(std::string_view Key, std::string_view _strData) {
    eng::PrefsStore& store = eng::PrefsStore::global();
    if (Key == RegisterKey::BEST_SCORE)
        store.setString(Key, encryptedValue::seal(startCheck(), _strData));
    else
        store.setString(Key, _strData);
}

// A plain best score is rewritten from the parsed number, so " +007 " comes back as "7".
std::string PlayerPrefsController::GetStringData(std::string_view Key, std::string_view defaultValue) {
    eng::PrefsStore& store = eng::PrefsStore::global();
    if (Key != RegisterKey::BEST_SCORE) return store.getString(Key, std::string(defaultValue));
    if (!store.hasKey(Key)) return std::string(defaultValue);
    std::string stored = store.getString(Key);
    if (stored.empty()) return std::string(defaultValue);
    // A best score kept as a plain number is taken as it is (-1 is not a score: it goes on to decryption).
    if (std::optional<int32_t> plain = parseInt32(stored); plain && *plain != -1) return std::to_string(*plain);
    return encryptedValue::open("PlayerPrefsController", Key, stored, startCheck()).value_or(std::string(defaultValue));
}

void PlayerPrefsController::DeleteKey(std::string_view Key) { eng::PrefsStore::global().deleteKey(Key); }
