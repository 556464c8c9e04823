/*
 * Holds the data folder and the device id in one static State, and the quit and headless requests
 * in two atomic flags. Paths flow one way: dataDir() settles on a folder and creates it,
 * dataPath() joins names to it, and the device id and a chosen folder's log build on that.
 * Changing the folder drops what was cached for the old one. State has no lock of its own, while
 * the flags may be set at any moment, even from a signal handler. Links pass a display, setting
 * and character check before a detached process opens them.
 */
#include "engine/Platform.h"
#include "base/Hex.h"

#include "engine/Log.h"
#include "engine/Settings.h"
#include "base/AtomicFile.h"
#include "base/Xdg.h"

#include <openssl/rand.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace eng::platform {
namespace {

struct State {
    std::string dataDir;       // empty until first use or setDataDir
    bool dataDirReady = false; // create_directories has been tried for dataDir
    std::string deviceId;      // cached for dataDir
    bool chosen = false;       // set by setDataDir, not the default
};

State& state() {
    static State s;
    return s;
}

std::atomic<bool> gQuit{false};
std::atomic<bool> gHeadless{false};

std::string defaultDataDir() { return quiver::userFolder(quiver::UserFolder::Data); }

bool isHex32(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string newDeviceId() {
    unsigned char bytes[16];
    // RAND_bytes returns 1 only on success. The fallback makes one random_device draw for each
    // byte and keeps its low 8 bits.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        log::warn("Platform: RAND_bytes failed; using std::random_device for the device id");
        std::random_device rd;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rd());
    }
    return quiver::toHex(bytes, sizeof bytes);
}

} // namespace

void setDataDir(std::string dir) {
    State& s = state();
    s.dataDir = std::move(dir);
    // An empty dir leaves chosen false, and the next dataDir() call fills in the default again.
    s.chosen = !s.dataDir.empty();
    s.dataDirReady = false;
    s.deviceId.clear();
}

const std::string& dataDir() {
    State& s = state();
    if (s.dataDir.empty()) s.dataDir = defaultDataDir();
    if (!s.dataDirReady) {
        // Set before the attempt, so a folder that cannot be created is warned about once and not
        // on each call; the path is returned either way.
        s.dataDirReady = true;
        std::error_code ec;
        fs::create_directories(s.dataDir, ec);
        if (ec) log::warn("Platform: cannot create data folder " + s.dataDir + ": " + ec.message());
    }
    return s.dataDir;
}

std::string dataPath(std::string_view fileName) {
    // Joining an absolute path with fs::path's / replaces the left side, so "/prefs" would lose
    // the data folder if its slash stayed.
    while (!fileName.empty() && fileName.front() == '/')
        fileName.remove_prefix(1);
    fs::path dir(dataDir());
    if (fileName.empty()) return dir.string();
    return (dir / fs::path(fileName)).string();
}

std::string stateDir() { return quiver::userFolder(quiver::UserFolder::State); }

// Tests chosen and not dataDir, because dataDir() stores the default in that field too.
std::string defaultLogFile() {
    // A run in a folder of its own (--data-dir) keeps its log there too.
    if (state().chosen) return dataPath("quiver.log");
    return (fs::path(stateDir()) / "quiver.log").string();
}

std::string deviceId() {
    State& s = state();
    if (!s.deviceId.empty()) return s.deviceId;
    const std::string path = dataPath("device-id");

    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::string text;
        std::getline(in, text);
        // getline strips only the newline, so a carriage return or trailing blanks would fail the
        // length check of 32.
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        for (auto& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (isHex32(text)) {
            s.deviceId = text;
            return s.deviceId;
        }
        log::warn("Platform: device id file " + path + " is malformed; making a new one");
    }
    // Cached before the write, so later calls return the same id even when the file cannot be
    // saved.
    s.deviceId = newDeviceId();
    std::string error;
    if (!fileio::writeAtomic(path, s.deviceId + "\n", error))
        log::warn("Platform: " + error + "; the device id lasts for this run only");
    return s.deviceId;
}

std::string applicationId() { return Settings::get().getString("applicationId", ""); }

bool hasDisplay() {
    if (gHeadless.load()) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void setHeadless(bool headless) { gHeadless.store(headless); }

bool urlLaunchAllowed(std::string_view url) {
    if (!hasDisplay() || !Settings::get().getBool("openLinks", true)) return false;
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) return false;
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

void openURL(std::string_view url) {
    log::info("Open URL: " + std::string(url));
    if (!urlLaunchAllowed(url)) return;

    // Everything the child needs is prepared before fork. The child forks again and exits, so the
    // launcher is re-parented to init and never left as a zombie of the game.
    std::string arg(url);
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t child = fork();
    if (child < 0) {
        log::warn("Platform: cannot start xdg-open (fork failed)");
        return;
    }
    if (child == 0) {
        pid_t grandchild = fork();
        // The middle process leaves through _exit, which skips the exit handlers and stream
        // buffers it copied from the game.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        // A session of its own keeps the launcher from getting the terminal's Ctrl-C along with
        // the game.
        setsid();
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        closefrom(3);
        execvp(program, argv);
        _exit(127);
    }
    int status = 0;
    // Waits only for the middle process, which exits right after its fork, and tries again when a
    // signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void quit() { gQuit.store(true); }
bool quitRequested() { return gQuit.load(); }
void clearQuit() { gQuit.store(false); }

} // namespace eng::platform
