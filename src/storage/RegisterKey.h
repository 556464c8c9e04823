/*
 * Holds the keys as compile-time strings. The text, not the constant's name, is what reaches the
 * store: NAME_USER is kept under "USER_NAME", and changing a text cuts off the values saved under
 * the old one.
 */
#pragma once
// Names of the preference keys (and the default player name), in one list.

class RegisterKey {
  public:
    static constexpr const char* IS_FIRST_PLAY = "IS_FIRST_PLAY";
    static constexpr const char* NAME_USER = "USER_NAME";
    static constexpr const char* DEFAULT_NAME = "Guest";
    static constexpr const char* BEST_SCORE = "BEST_SCORE";
    static constexpr const char* MUSIC_SETTING = "MUSIC_SETTING";
    static constexpr const char* SOUND_SETTING = "SOUND_SETTING";
    static constexpr const char* _GUIDE_GAME_COMPLETED = "GUIDE_GAME_COMPLETED";
    static constexpr const char* IS_SHOW_RATE_POPUP = "IS_SHOW_RATE_POPUP";
    static constexpr const char* COUNT_TIME_SHOW_RATE_POPUP = "COUNT_TIME_SHOW_RATE_POPUP";
};
