#pragma once
// Shared set-up of the fuzz harnesses: a quiet log, a scratch assets folder beside the real one, and
// a headless engine over it.
#include "engine/Data.h"
#include "engine/Engine.h"
#include "engine/Log.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace fuzz {

// A folder of its own per process: sprites, sounds and fonts link to the real assets, prefabs are
// copied (a harness may add one), scenes start empty.
inline const std::string& scratchAssets() {
    static const std::string dir = [] {
        namespace fs = std::filesystem;
        std::string real = std::string(QUIVER_SOURCE_DIR) + "/assets";
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("quiver-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d / "scenes");
        for (const char* sub : {"sprites", "sounds", "fonts", "data", "materials"})
            if (fs::exists(real + "/" + sub)) fs::create_directory_symlink(real + "/" + sub, d / sub);
        fs::copy(real + "/prefabs", d / "prefabs", fs::copy_options::recursive);
        fs::copy_file(real + "/build.json", d / "build.json");
        eng::log::setStdout(false);
        return d.string();
    }();
    return dir;
}

inline std::string writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = scratchAssets() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                    static_cast<std::streamsize>(size));
    return path;
}

inline std::unique_ptr<eng::Engine> makeEngine() {
    eng::EngineOptions o;
    o.headless = true;
    o.assetsDir = scratchAssets();
    return std::make_unique<eng::Engine>(o);
}

} // namespace fuzz
