#include "Font.h"

#include "../JsonFile.h"

#include <filesystem>
#include <mutex>

namespace eng {

namespace {
// TTF stays initialised for the whole process: fonts cached as resources may outlive any engine.
// Engines on two threads share the library and the cached fonts' sizes: one at a time.
std::mutex g_ttfMutex;
// TTF stays initialised for the whole process: fonts cached as resources may outlive any engine.
bool ensureTtf() { return TTF_WasInit() || TTF_Init() == 0; }
} // namespace

Font::~Font() {
    // Closing a font after SDL_ttf has shut down is invalid, so the handles are then left alone.
    if (TTF_WasInit())
        for (auto& [size, f] : sizes_)
            TTF_CloseFont(f);
}

TTF_Font* Font::at(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 1024);
    std::lock_guard lock(g_ttfMutex);
    auto it = sizes_.find(pixelSize);
    if (it != sizes_.end()) return it->second;
    if (!ensureTtf()) return nullptr;
    TTF_Font* f = TTF_OpenFont(file.c_str(), pixelSize);
    if (f) sizes_[pixelSize] = f;
    return f;
}

std::shared_ptr<Font> Font::open(const std::string& file, std::string& error) {
    if (!jsonfile::exists(file)) {
        error = "no file " + file;
        return nullptr;
    }
    {
        std::lock_guard lock(g_ttfMutex);
        if (!ensureTtf()) {
            error = TTF_GetError();
            return nullptr;
        }
    }
    auto f = std::make_shared<Font>();
    f->file = file;
    if (!f->at(16)) {
        error = TTF_GetError();
        return nullptr;
    }
    return f;
}

std::shared_ptr<Font> ResourceTraits<Font>::load(const std::string& path, std::string& error) {
    std::string name = path;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0) name.resize(name.size() - 4);
    std::string file = Resources::assetPath("fonts/" + name + ".ttf");
    if (!jsonfile::exists(file)) file = "/usr/share/fonts/truetype/dejavu/" + name + ".ttf";
    auto f = Font::open(file, error);
    if (f) f->name = path;
    return f;
}

} // namespace eng
