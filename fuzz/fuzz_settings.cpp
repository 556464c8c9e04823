// A settings file merged over the shipped one, then read through every getter.
#include "FuzzCommon.h"

#include "engine/JsonFile.h"
#include "engine/Settings.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (eng::log::setStdout(false), true);
    (void)quiet;
    std::string file = fuzz::writeScratch("settings-fuzz.json", data, size);
    static eng::Settings s; // settings as an engine holds them (no engine needed to merge and read)
    // The shipped settings, read once: each run merges the input over a fresh copy of them.
    static const nlohmann::json shipped = [] {
        s.loadFile(std::string(QUIVER_SOURCE_DIR) + "/assets/settings.json");
        nlohmann::json j = nlohmann::json::object();
        if (const nlohmann::json* root = s.find("")) j = *root;
        return j;
    }();
    try {
        s.reset();
        s.mergeJson(shipped);
        s.mergeFile(file);
        for (const char* path : {"", "a", "a.b", "a.0", "services.baseUrl", "ads.fill", "ads.0.latency", "x.y.z.w"}) {
            (void)s.getString(path, "d");
            (void)s.getInt(path, 1);
            (void)s.getDouble(path, 2);
            (void)s.getBool(path, true);
        }
    } catch (const std::runtime_error&) {
    }
    s.reset();
    return 0;
}
