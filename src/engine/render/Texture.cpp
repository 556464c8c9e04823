/*
 * Keeps decoded images in memory as ARGB8888 surfaces and turns them into renderer textures on
 * demand. Texture::load either decodes at once or reads just a PNG's size and leaves the decoding
 * to pixels(), which Texture::get and ScaledCopy::get call before they use the surface.
 * ScaledCopy::get resamples one rect, optionally in nine slices and tinted, and hands back the
 * same texture until one of its inputs changes. Both classes remember the renderer generation, so
 * a texture that went away with an older renderer is forgotten, not destroyed a second time.
 */
#include "Texture.h"

#include "../Log.h"
#include "../Platform.h"
#include "Graphics.h"

#include <SDL_image.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstring>

namespace eng {

Texture::~Texture() {
    invalidate();
    if (surface) SDL_FreeSurface(surface);
}

void Texture::invalidate() {
    // A texture of an older generation went away with its renderer.
    if (gpu_ && gpuGeneration_ == gfx::rendererGeneration()) SDL_DestroyTexture(gpu_);
    gpu_ = nullptr;
    gpuRenderer_ = nullptr;
    // Bumped even when there was no GPU copy: ScaledCopy compares this number to notice that its
    // source pixels changed.
    ++version_;
}

SDL_Surface* Texture::pixels() {
    if (!deferred_) return surface;
    // Cleared before the attempt, so a file that fails to decode is tried and logged once; later
    // calls return the null surface.
    deferred_ = false;
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) {
        log::error("image " + file + ": " + IMG_GetError());
        return nullptr;
    }
    // takeSurface overwrites width and height, so the header's values are saved for the
    // comparison.
    int w = width, h = height;
    takeSurface(s);
    if (surface && (surface->w != w || surface->h != h)) {
        // Sprites were measured by the header: keep what they were told.
        log::error("image " + file + ": decoded size differs from its header");
        SDL_FreeSurface(surface);
        surface = nullptr;
        width = w, height = h;
    }
    return surface;
}

uint64_t nextPictureSerial() {
    // Starts at 1, so a ScaledCopy whose content() is still 0 has never made a copy. Atomic, so
    // concurrent callers get different numbers.
    static std::atomic<uint64_t> next{1};
    return next++;
}

void ScaledCopy::reset() {
    if (tex_ && generation_ == gfx::rendererGeneration()) SDL_DestroyTexture(tex_);
    tex_ = nullptr;
    renderer_ = nullptr;
}

namespace {
// Stretches the nine slices of src into out (w x h); borders shrink to fit a small copy.
void stretchSliced(SDL_Surface* pixels, const SDL_Rect& sr, SDL_Surface* out, const ScaledCopy::Slices& k) {
    int sl = static_cast<int>(k.border[0]), sb = static_cast<int>(k.border[1]);
    int srt = static_cast<int>(k.border[2]), stp = static_cast<int>(k.border[3]);
    // Cut lines of the source, then of the copy. A source 30 wide with borders of 10, drawn 100
    // wide at scale 1, is cut at 0, 10, 20, 30 and lands at 0, 10, 90, 100.
    int sx[4] = {sr.x, sr.x + sl, sr.x + sr.w - srt, sr.x + sr.w};
    int sy[4] = {sr.y, sr.y + stp, sr.y + sr.h - sb, sr.y + sr.h};
    float dl = sl * k.scale, dr = srt * k.scale, dt = stp * k.scale, db = sb * k.scale;
    // Both borders of an axis shrink by one factor when they do not fit: 10 + 10 in a copy 5 wide
    // gives 0.25, so each border becomes 2.5 pixels.
    float fx = dl + dr > out->w ? out->w / (dl + dr) : 1, fy = dt + db > out->h ? out->h / (dt + db) : 1;
    int dx[4] = {0, static_cast<int>(std::lround(dl * fx)), out->w - static_cast<int>(std::lround(dr * fx)), out->w};
    int dy[4] = {0, static_cast<int>(std::lround(dt * fy)), out->h - static_cast<int>(std::lround(db * fy)), out->h};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            SDL_Rect s{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            SDL_Rect d{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            // Zero borders leave empty slices, and rounding can even make the middle negative: two
            // borders of 2.5 in 5 pixels cut at 0, 3, 2, 5. Such slices are skipped.
            if (s.w > 0 && s.h > 0 && d.w > 0 && d.h > 0) SDL_SoftStretchLinear(pixels, &s, out, &d);
        }
}

// The bounds of the pixels that are not wholly transparent (an icon's padding is not drawn).
SDL_Rect visibleBounds(const SDL_Surface* s) {
    // x1 and y1 are exclusive. The start values are inverted, so an image with no visible pixel
    // ends with x1 <= x0 and returns the empty rect.
    int x0 = s->w, y0 = s->h, x1 = 0, y1 = 0;
    for (int y = 0; y < s->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if (row[x] >> 24) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = y + 1;
            }
    }
    return x1 > x0 ? SDL_Rect{x0, y0, x1 - x0, y1 - y0} : SDL_Rect{0, 0, 0, 0};
}

// The largest rect inset equally from every edge whose pixels are all opaque (a panel's face inside
// its rounded rim); empty when under half of the copy would be in it.
SDL_Rect opaqueInset(const SDL_Surface* s) {
    // Looking only at the run through the middle column is enough, since each centred inset rect
    // contains that column. Needs a copy at least one pixel wide.
    int w = s->w, h = s->h;
    // Per row, the opaque run around the middle column.
    std::vector<int> left(static_cast<size_t>(h)), right(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        int l = w / 2, r = w / 2;
        if ((row[l] >> 24) != 0xff) {
            // An impossible run: it fails the test below for each inset that includes this row.
            left[static_cast<size_t>(y)] = w, right[static_cast<size_t>(y)] = 0;
            continue;
        }
        while (l > 0 && (row[l - 1] >> 24) == 0xff) --l;
        while (r < w && (row[r] >> 24) == 0xff) ++r;
        left[static_cast<size_t>(y)] = l, right[static_cast<size_t>(y)] = r;
    }
    // Insets are tried from the smallest, so the first that fits is the largest rect. In a 100 x
    // 100 copy an inset of 10 leaves 6400 pixels and is returned; one of 15 leaves 4900, under
    // half, and gives the empty rect.
    for (int k = 0; 2 * k < std::min(w, h); ++k) {
        bool ok = true;
        for (int y = k; ok && y < h - k; ++y)
            ok = left[static_cast<size_t>(y)] <= k && right[static_cast<size_t>(y)] >= w - k;
        if (!ok) continue;
        SDL_Rect in{k, k, w - 2 * k, h - 2 * k};
        if (static_cast<long long>(in.w) * in.h * 2 < static_cast<long long>(w) * h) break;
        return in;
    }
    return {0, 0, 0, 0};
}
} // namespace

SDL_Texture* ScaledCopy::get(SDL_Renderer* r, Texture& t, const SDL_Rect& src, int w, int h, const Slices* slices,
                             SDL_Color tint) {
    // The tint's alpha plays no part, neither in the comparison nor in the pixels.
    tint.a = 255;
    if (!r || w <= 0 || h <= 0) return nullptr;
    bool sameSlices = (slices != nullptr) == sliced_ &&
                      (!slices || (std::equal(slices->border, slices->border + 4, slices_.border) &&
                                   slices->scale == slices_.scale));
    bool same = tex_ && renderer_ == r && generation_ == gfx::rendererGeneration() && source_ == &t &&
                sourceVersion_ == t.version() && w_ == w && h_ == h && SDL_RectEquals(&src_, &src) && sameSlices &&
                tint.r == tint_.r && tint.g == tint_.g && tint.b == tint_.b;
    if (same) return tex_;
    // Dropping the old copy first means a failure below leaves tex_ null, so the next call tries
    // again.
    reset();
    // Must come before t.opaque is read: a deferred texture learns that flag while decoding.
    SDL_Surface* pixels = t.pixels();
    if (!pixels) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_Rect dst{0, 0, w, h};
    if (slices) {
        SDL_FillRect(out, nullptr, 0);
        stretchSliced(pixels, src, out, *slices);
        tex_ = SDL_CreateTextureFromSurface(r, out);
    } else if (SDL_SoftStretchLinear(pixels, &src, out, &dst) == 0) {
        tex_ = SDL_CreateTextureFromSurface(r, out);
    }
    if (tex_ && (tint.r != 255 || tint.g != 255 || tint.b != 255)) {
        SDL_DestroyTexture(tex_);
        for (int y = 0; y < h; ++y) {
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
            for (int x = 0; x < w; ++x) {
                Uint32 p = row[x];
                // Multiplies one channel and rounds to nearest: 200 tinted by 128 is (25600 + 127)
                // / 255 = 100. Alpha is carried over unchanged.
                auto ch = [&](int shift, Uint8 k) { return ((((p >> shift) & 0xff) * k + 127) / 255) << shift; };
                row[x] = (p & 0xff000000u) | ch(16, tint.r) | ch(8, tint.g) | ch(0, tint.b);
            }
        }
        tex_ = SDL_CreateTextureFromSurface(r, out);
    }
    // Both rects are measured on the scaled pixels, so this has to precede freeing them. For an
    // opaque source the scans are skipped and the whole copy is taken.
    inside_ = tex_ && !t.opaque ? opaqueInset(out) : SDL_Rect{0, 0, w, h};
    visible_ = tex_ && !t.opaque ? visibleBounds(out) : SDL_Rect{0, 0, w, h};
    SDL_FreeSurface(out);
    if (!tex_) return nullptr;
    SDL_SetTextureBlendMode(tex_, t.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    content_ = nextPictureSerial();
    // The inputs are recorded only once a copy exists; they are what the comparison at the top
    // checks next time.
    renderer_ = r;
    generation_ = gfx::rendererGeneration();
    source_ = &t;
    sourceVersion_ = t.version();
    src_ = src;
    w_ = w;
    h_ = h;
    sliced_ = slices != nullptr;
    tint_ = tint;
    if (slices) slices_ = *slices;
    return tex_;
}

SDL_Texture* Texture::get(SDL_Renderer* r) {
    if (!r || !pixels()) return nullptr;
    // A change of renderer also bumps the version, so scaled copies of this texture are remade
    // too.
    if (gpu_ && (gpuRenderer_ != r || gpuGeneration_ != gfx::rendererGeneration())) invalidate();
    if (!gpu_) {
        gpu_ = SDL_CreateTextureFromSurface(r, surface);
        if (!gpu_) return nullptr;
        SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
        gpuRenderer_ = r;
        gpuGeneration_ = gfx::rendererGeneration();
    }
    return gpu_;
}

// Consumes the surface whether or not it succeeds; nullptr when it is null or cannot be converted.
std::shared_ptr<Texture> Texture::fromSurface(SDL_Surface* s) {
    if (!s) return nullptr;
    auto t = std::make_shared<Texture>();
    t->takeSurface(s);
    if (!t->surface) return nullptr;
    return t;
}

// Expects a non-null s and no surface held yet, since the member is overwritten without being
// freed. When the conversion fails, s is freed and surface, width and height stay as they were.
void Texture::takeSurface(SDL_Surface* s) {
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!c) return;
        s = c;
    }
    surface = s;
    // Assumed until the scan meets a pixel below full alpha, where both loops stop.
    opaque = true;
    for (int y = 0; y < s->h && opaque; ++y) {
        const Uint32* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xff) {
                opaque = false;
                break;
            }
    }
    width = s->w;
    height = s->h;
}

std::shared_ptr<Texture> Texture::decodeFile(const std::string& file, std::string& error) {
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) {
        error = IMG_GetError();
        return nullptr;
    }
    auto t = fromSurface(s);
    if (!t) {
        error = SDL_GetError();
        return nullptr;
    }
    t->file = file;
    return t;
}

namespace {
// Width and height from a PNG's signature and IHDR chunk; false when the file does not start so.
bool pngSize(const std::string& file, int& w, int& h) {
    // 8 bytes of signature, 4 of chunk length, 4 of chunk type, then width and height with 4 bytes
    // each: 24 in all.
    unsigned char head[24];
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n != sizeof head || std::memcmp(head, sig, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [](const unsigned char* p) {
        // Big-endian whatever the host: bytes 0, 0, 5, 0 give 5 << 8 = 1280. The top byte is
        // widened first so its shift cannot reach an int's sign bit.
        return (static_cast<unsigned long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    unsigned long pw = be32(head + 16), ph = be32(head + 20);
    // The format allows up to 2^31 - 1; anything past this is refused by the decoder anyway.
    if (pw == 0 || ph == 0 || pw > (1u << 16) || ph > (1u << 16)) return false;
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}
} // namespace

std::shared_ptr<Texture> Texture::load(const std::string& file, std::string& error) {
    int w = 0, h = 0;
    // With a display everything shown is drawn soon: decode now rather than in the middle of play.
    if (platform::hasDisplay() || !pngSize(file, w, h)) return decodeFile(file, error);
    auto t = std::make_shared<Texture>();
    t->file = file;
    t->width = w;
    t->height = h;
    // From here on a decoding failure shows up as a log line and a null result of pixels(), no
    // longer through `error`.
    t->deferred_ = true;
    return t;
}

} // namespace eng
