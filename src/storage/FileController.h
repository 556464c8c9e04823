#pragma once
// Images saved as PNG files and loaded back, and screenshots into the data folder.
#include "engine/render/Texture.h"

#include <memory>
#include <string>

class FileController {
  public:
    static bool isHaveImg(const std::string& filePath);
    // The decoded image; nullptr when there is no file, or (with one warning) when it cannot be read
    // or decoded.
    static std::shared_ptr<eng::Texture> LoadTextureFromFile(const std::string& filePath);
    // Writes texture as PNG, replacing any file there as a whole; true when written. No texture does
    // nothing (false, no warning); a failed write gives false and one warning.
    static bool SaveTextureToFile(const eng::Texture* texture, const std::string& filePath);

    // Logs the data folder, then captures the screen at the end of this frame into
    // <data folder>/Screenshot<0..1249>.png. The path, or "" when no engine runs.
    static std::string TakeScreenShot();
};
