#pragma once
// A TrueType font file opened at any pixel size on demand.
#include "../Data.h"

#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>

namespace eng {

struct Font {
    std::string file; // the .ttf path
    std::string name; // resource path ("DejaVuSans-Bold")

    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The font at this pixel size (opened once per size); nullptr when the file cannot be opened.
    TTF_Font* at(int pixelSize);

    // Opens a font file; nullptr with `error` set when it cannot be read.
    static std::shared_ptr<Font> open(const std::string& file, std::string& error);

  private:
    std::map<int, TTF_Font*> sizes_;
};

// "DejaVuSans" / "DejaVuSans-Bold" -> <assets>/fonts/<name>.ttf, else the system DejaVu folder.
template <>
struct ResourceTraits<Font> {
    static constexpr const char* kind = "font";
    static std::shared_ptr<Font> load(const std::string& path, std::string& error);
};

} // namespace eng
