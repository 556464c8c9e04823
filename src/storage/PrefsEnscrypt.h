#pragma once
// Preference values kept in encrypted form: StringCipher of the marker followed by the value.
#include <string>
#include <string_view>

class PrefsEnscrypt {
  public:
    // The marker in front of every value (the setting "cipher.hashMarker", 7 letters).
    static std::string protectCheck();

    static void SetStringData(std::string_view Key, std::string_view _strData);
    // The stored value, or defaultValue when the key is missing, its text is empty or is not one of
    // ours (no marker). A text that is not Base64 or does not decrypt also gives defaultValue, with
    // one warning.
    static std::string GetStringData(std::string_view Key, std::string_view defaultValue);
    static void DeleteKey(std::string_view Key);
};
