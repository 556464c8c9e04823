/*
 * Seals values on their way into the global PrefsStore and opens them on reading. Values sealed
 * under another marker or other cipher settings are not recovered.
 */
#include "storage/PrefsEnscrypt.h"

#include "engine/io/PrefsStore.h"
#include "storage/EncryptedValue.h"
#include "storage/StringCipher.h"

std::string PrefsEnscrypt::protectCheck() { return StringCipher::marker(); }

void PrefsEnscrypt::SetStringData(std::string_view Key, std::string_view _strData) {
    eng::PrefsStore::global().setString(Key, encryptedValue::seal(protectCheck(), _strData));
}

std::string PrefsEnscrypt::GetStringData(std::string_view Key, std::string_view defaultValue) {
    eng::PrefsStore& store = eng::PrefsStore::global();
    if (!store.hasKey(Key)) return std::string(defaultValue);
    std::string stored = store.getString(Key);
    // Decryption refuses an empty text with a warning, so it is treated as unset before getting
    // there.
    if (stored.empty()) return std::string(defaultValue);
    return encryptedValue::open("PrefsEnscrypt", Key, stored, protectCheck()).value_or(std::string(defaultValue));
}

void PrefsEnscrypt::DeleteKey(std::string_view Key) { eng::PrefsStore::global().deleteKey(Key); }
