/*
 * Moves images between textures and files, and names screenshots in the data folder. Loading reads
 * the whole file into memory under a size limit and decodes it there; saving encodes to a
 * temporary name that then replaces the target. Failures are logged and returned, not thrown.
 */
#include "storage/FileController.h"

#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Random.h"
#include "engine/render/ScreenCapture.h"
#include "base/AtomicFile.h"

#include <SDL_image.h>

#include <filesystem>
#include <system_error>

namespace {
constexpr size_t kMaxImageFile = 64u << 20;
}

bool FileController::isHaveImg(const std::string& filePath) {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be checked counts as absent.
    return std::filesystem::exists(filePath, ec);
}

std::shared_ptr<eng::Texture> FileController::LoadTextureFromFile(const std::string& filePath) {
    if (!isHaveImg(filePath)) return nullptr;
    std::string error;
    auto bytes = fileio::readAll(filePath, kMaxImageFile, error);
    SDL_Surface* surface = nullptr;
    if (bytes) {
        // SDL reads straight from bytes without copying, so the vector must outlive the decoding.
        // The 64 MiB limit keeps its size within int, and the 1 passed to IMG_Load_RW makes it
        // close rw.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
        if (!surface) error = IMG_GetError();
    }
    std::shared_ptr<eng::Texture> texture = eng::Texture::fromSurface(surface);
    if (!texture) {
        eng::log::warn("FileController: cannot load " + filePath + " (" + (error.empty() ? "not an image" : error) + ")");
        return nullptr;
    }
    texture->file = filePath;
    return texture;
}

bool FileController::SaveTextureToFile(const eng::Texture* texture, const std::string& filePath) {
    if (!texture || !texture->surface) return false;
    std::string error;
    bool ok = fileio::replaceAtomic(
        filePath,
        [&](const std::string& temp, std::string& err) {
            if (IMG_SavePNG(texture->surface, temp.c_str()) == 0) return true;
            err = IMG_GetError();
            return false;
        },
        error);
    if (!ok) eng::log::warn("FileController: cannot save " + filePath + " (" + error + ")");
    return ok;
}

std::string FileController::TakeScreenShot() {
    eng::log::info(eng::platform::dataDir());
    // A number drawn again names the same file as before.
    std::string path = eng::platform::dataPath("Screenshot" + std::to_string(eng::Random::range(0, 1250)) + ".png");
    return eng::ScreenCapture::captureScreenshot(path) ? path : "";
}
