// quiver-artgen: draws every sprite and synthesises every sound of the game.
//   quiver-artgen <assets-dir>           writes sprites/, icons/ and sounds/ below assets-dir
//   quiver-artgen --check <assets-dir>   exits 1 when a file there differs from what would be written
#include "Art.h"
#include "Icons.h"
#include "Sounds.h"

#include <SDL.h>
#include <SDL_image.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace artgen;

namespace {

// `rgba` holds w * h * 4 bytes, rows top to bottom without padding; toSurface and sameImage
// compute their offsets from that.
struct Image {
    fs::path file;
    int w, h;
    std::vector<uint8_t> rgba;
};

struct Blob {
    fs::path file;
    std::vector<uint8_t> bytes;
    size_t headerBytes; // compared exactly; the rest may differ by the tolerance below
};

// Floating-point maths may round differently with another compiler or maths library, so the
// check accepts a difference this small in any colour channel or 16-bit sample.
constexpr int kPixelTolerance = 2;
constexpr int kSampleTolerance = 8;

struct Output {
    std::vector<Image> images;
    std::vector<Blob> blobs;
};

// Sidecars are compared byte for byte, so the pivot is cut to four decimals to keep tiny rounding
// differences out of the text: 1/3 is written as 0.3333.
double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// Builds the whole output in memory and touches no file, so writing and checking work from the
// same data.
Output generate(const fs::path& assets) {
    Sprites sprites;
    drawCharacters(sprites);
    drawProjectiles(sprites);
    drawLevelPieces(sprites);
    drawScenery(sprites);
    drawUi(sprites);
    drawUiControls(sprites);
    drawSigns(sprites);
    drawParBadges(sprites);

    Output out;
    for (Sprite& s : sprites) {
        fs::path base = assets / "sprites" / s.path;
        int w = s.canvas.width(), h = s.canvas.height();
        out.images.push_back({fs::path(base.string() + ".png"), w, h, s.canvas.toRGBA8()});
        // The ordered variant keeps keys in the order they are set, which fixes the text. A pivot
        // 30 px down a 100 px picture is stored as 0.7.
        nlohmann::ordered_json meta;
        meta["pixelsPerUnit"] = s.pixelsPerUnit;
        // The sidecar's pivot is a fraction of the image with its origin at the bottom-left.
        meta["pivot"] = {round4(double(s.pivot.x) / w), round4(1.0 - double(s.pivot.y) / h)};
        std::string text = meta.dump() + "\n";
        // The header length is the full text size, so the tolerance for samples does not apply to
        // JSON.
        out.blobs.push_back({fs::path(base.string() + ".json"), {text.begin(), text.end()}, text.size()});
    }
    // Icons are installed into the desktop's icon theme, not read by the game.
    for (Icon& i : drawIcons()) {
        std::string px = std::to_string(i.size);
        out.images.push_back({assets / "icons" / (px + "x" + px) / "quiver.png", i.size, i.size, i.canvas.toRGBA8()});
    }
    // 44 bytes is the header of a plain PCM WAV file; the samples start after it. If encodeWav
    // ever writes a longer header, this number has to follow.
    for (Sound& s : synthesiseSounds())
        out.blobs.push_back({assets / "sounds" / s.file, std::move(s.wav), 44});
    return out;
}

// The caller owns the surface and frees it; null means SDL could not create it.
SDL_Surface* toSurface(const Image& img) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, img.w, img.h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    // Copied row by row because SDL may pad its rows: `pitch` can be larger than w * 4.
    for (int y = 0; y < img.h; ++y)
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch),
                    img.rgba.data() + size_t(y) * size_t(img.w) * 4, size_t(img.w) * 4);
    return surface;
}

// Stops at the first failure, leaving the files written up to then in place.
bool write(const Output& out) {
    for (const Image& img : out.images) {
        fs::create_directories(img.file.parent_path());
        SDL_Surface* surface = toSurface(img);
        bool ok = surface && IMG_SavePNG(surface, img.file.string().c_str()) == 0;
        // SDL ignores a null surface here, so the failed case needs no branch of its own.
        SDL_FreeSurface(surface);
        if (!ok) {
            std::fprintf(stderr, "artgen: cannot write %s: %s\n", img.file.string().c_str(), SDL_GetError());
            return false;
        }
    }
    for (const Blob& b : out.blobs) {
        fs::create_directories(b.file.parent_path());
        std::ofstream f(b.file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.bytes.data()), std::streamsize(b.bytes.size()));
        // A failed open is caught here too, since writing to such a stream leaves it in the failed
        // state.
        if (!f) {
            std::fprintf(stderr, "artgen: cannot write %s\n", b.file.string().c_str());
            return false;
        }
    }
    std::printf("artgen: wrote %zu pictures and %zu other files\n", out.images.size(), out.blobs.size());
    return true;
}

bool sameImage(const Image& img) {
    SDL_Surface* loaded = IMG_Load(img.file.string().c_str());
    if (!loaded) return false;
    // A PNG may load in another pixel layout, such as a palette, so it is brought to the byte
    // order of `img.rgba` before bytes are compared.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return false;
    bool same = rgba->w == img.w && rgba->h == img.h;
    // With different sizes `same` is already false and the loop never starts, which keeps the row
    // offsets inside both buffers.
    for (int y = 0; same && y < img.h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch);
        const uint8_t* want = img.rgba.data() + size_t(y) * size_t(img.w) * 4;
        for (int i = 0; same && i < img.w * 4; ++i)
            same = std::abs(int(row[i]) - int(want[i])) <= kPixelTolerance;
    }
    SDL_FreeSurface(rgba);
    return same;
}

bool sameBlob(const Blob& b) {
    std::ifstream f(b.file, std::ios::binary);
    std::vector<uint8_t> have{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // A missing file reads as empty and fails on size. The size test must come first, because the
    // comparisons after it index both buffers with the same positions.
    if (have.size() != b.bytes.size() ||
        !std::equal(have.begin(), have.begin() + long(b.headerBytes), b.bytes.begin()))
        return false;
    // Samples are little-endian byte pairs. Bytes 10 00 against 18 00 (hex) are 16 and 24, a
    // difference of 8, which still passes; 9 would not. For JSON the loop starts at the end and
    // does nothing.
    for (size_t i = b.headerBytes; i + 1 < have.size(); i += 2) {
        int got = int16_t(uint16_t(have[i] | (have[i + 1] << 8)));
        int want = int16_t(uint16_t(b.bytes[i] | (b.bytes[i + 1] << 8)));
        if (std::abs(got - want) > kSampleTolerance) return false;
    }
    return true;
}

// Goes through the full list instead of stopping at the first difference, so one run names each
// stale file. Files on disk that generate() does not produce are not looked at.
bool check(const Output& out) {
    int stale = 0;
    auto report = [&](const fs::path& p) {
        std::fprintf(stderr, "artgen: %s is missing or out of date\n", p.string().c_str());
        ++stale;
    };
    for (const Image& img : out.images)
        if (!sameImage(img)) report(img.file);
    for (const Blob& b : out.blobs)
        if (!sameBlob(b)) report(b.file);
    if (stale) std::fprintf(stderr, "artgen: %d stale file(s); re-run quiver-artgen <assets-dir>\n", stale);
    return stale == 0;
}

} // namespace

// Exit codes: 0 for success, 1 for a failed write or a stale file, 2 for wrong usage. The
// directory is the last argument in both forms.
int main(int argc, char** argv) {
    bool checkOnly = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !checkOnly) {
        std::fprintf(stderr, "usage: quiver-artgen [--check] <assets-dir>\n");
        return 2;
    }
    Output out = generate(argv[argc - 1]);
    return (checkOnly ? check(out) : write(out)) ? 0 : 1;
}
