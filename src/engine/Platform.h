#pragma once
// Platform services: persistent data folder, device identifier, application identifier, web links, quit.

#include <string>
#include <string_view>

namespace eng::platform {

// The persistent data folder. Default: $XDG_DATA_HOME/quiver, else ~/.local/share/quiver. It is
// created (with parents) the first time dataDir() is called for a folder. setDataDir("") restores
// the default; setting a folder also forgets the cached device identifier.
void setDataDir(std::string dir);
const std::string& dataDir();
// dataDir() joined with fileName by a separator: the file is always inside the folder (leading
// separators of fileName are dropped). Subfolders named in fileName are not created.
std::string dataPath(std::string_view fileName);

// Where the logs go: $XDG_STATE_HOME/quiver, else ~/.local/state/quiver (not created here).
std::string stateDir();
// The log file of a run: <stateDir>/quiver.log; after setDataDir(DIR), DIR/quiver.log.
std::string defaultLogFile();

// 32 lowercase hexadecimal characters, random (OpenSSL RAND_bytes) on first use and kept in
// <dataDir>/device-id, read back on later runs. Cached per data folder.
std::string deviceId();
// The setting "applicationId" ("" when it is not set).
std::string applicationId();

// Logs "Open URL: <url>"; launches xdg-open with the URL only when urlLaunchAllowed(url).
void openURL(std::string_view url);
// True when hasDisplay(), the setting "openLinks" is not false, and the URL is http(s) without
// control characters or spaces.
bool urlLaunchAllowed(std::string_view url);

// Quit request, read by the frame loop (safe to call from a signal handler).
void quit();
bool quitRequested();
void clearQuit();

// True when DISPLAY or WAYLAND_DISPLAY is set (non-empty) and setHeadless(true) was not called.
bool hasDisplay();
// A headless run sets this so that nothing is opened on a desktop even when a display exists.
void setHeadless(bool headless);

} // namespace eng::platform
