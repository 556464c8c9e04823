#pragma once
// Preference values in plain text, except "BEST_SCORE", which is stored encrypted as PrefsEnscrypt
// does (the two read each other's "BEST_SCORE"); a best score stored as a plain number is read too.
#include <string>
#include <string_view>

class PlayerPrefsController {
  public:
    static std::string startCheck(); // the same marker as PrefsEnscrypt::protectCheck()

    static void SetStringData(std::string_view Key, std::string_view _strData);
    static std::string GetStringData(std::string_view Key, std::string_view defaultValue);
    static void DeleteKey(std::string_view Key);
};
