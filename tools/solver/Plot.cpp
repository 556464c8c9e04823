// The first-shot map as a PNG for level authors: angle across, strength up, one panel per kind.
#include "Format.h"
#include "Solver.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace solver {

namespace {

// Pixel margins of a panel: the left one holds the strength labels, the top one the title, the
// bottom one the angle ticks and caption. The gap lies between stacked panels.
constexpr int kLeft = 64, kRight = 16, kTop = 30, kBottom = 34, kGap = 12;

SDL_Color cellColour(int8_t c) {
    switch (c) {
    case ShotMap::Win:
        return {60, 200, 90, 255};
    case ShotMap::Lost:
        return {220, 60, 60, 255};
    case ShotMap::Miss:
        return {96, 96, 108, 255};
    case ShotMap::Crashed:
        return {210, 0, 210, 255};
    // Unsearched points land here; savePlot replaces this colour when the nearest coarse point has
    // a result.
    default:
        return {44, 44, 52, 255};
    }
}

struct FontCloser {
    void operator()(TTF_Font* f) const {
        if (f) TTF_CloseFont(f);
    }
};

void fill(SDL_Surface* s, int x, int y, int w, int h, SDL_Color c) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

// `y` is the top of the line. `x` is its left edge, its right edge with `alignRight`, or its
// middle with `centre`; `alignRight` wins when both are set. Without a font nothing is drawn, so
// the plot keeps its colours and ticks.
void text(SDL_Surface* s, TTF_Font* f, const std::string& t, int x, int y, bool alignRight = false,
          bool centre = false) {
    if (!f || t.empty()) return;
    SDL_Surface* img = TTF_RenderUTF8_Blended(f, t.c_str(), {230, 230, 230, 255});
    if (!img) return;
    SDL_Rect at{alignRight ? x - img->w : centre ? x - img->w / 2 : x, y, img->w, img->h};
    SDL_BlitSurface(img, nullptr, s, &at);
    SDL_FreeSurface(img);
}

} // namespace

// Returns false with `error` set when there is no map, the surface cannot be made or the PNG
// cannot be written. A missing font is not an error.
bool savePlot(const Result& r, const std::string& path, std::string& error) {
    if (r.maps.empty()) {
        error = "nothing to plot: no first shot was searched";
        return false;
    }
    const ShotMap& first = r.maps.front();
    // The cell size comes from the first map, so the maps must share one lattice size, as
    // Search::buildMaps gives them. 121 angles get 1080 / 121 = 8 pixels each; above 1080 angles a
    // cell stays 1 pixel wide and the panel grows.
    const int cw = std::max(1, 1080 / std::max(1, first.angles));
    const int ch = std::max(4, 260 / std::max(1, first.strengths));
    const int panelW = cw * first.angles, panelH = ch * first.strengths;
    const int n = static_cast<int>(r.maps.size());
    const int width = kLeft + panelW + kRight;
    const int height = n * (kTop + panelH + kBottom) + (n - 1) * kGap;

    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> img(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
    if (!img) {
        error = SDL_GetError();
        return false;
    }
    fill(img.get(), 0, 0, width, height, {20, 20, 24, 255});
    std::unique_ptr<TTF_Font, FontCloser> font;
    if (TTF_WasInit() || TTF_Init() == 0)
        font.reset(TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13)); // labels only

    for (int p = 0; p < n; ++p) {
        const ShotMap& m = r.maps[static_cast<size_t>(p)];
        // The first row of cells in panel `p`, below its title. With panels 260 high, the second
        // starts at 30 + 260 + 34 + 12 + 30 = 366.
        const int top = p * (kTop + panelH + kBottom + kGap) + kTop;
        text(img.get(), font.get(),
             r.level.name + ": first " + kindName(m.kind) + " (green wins, red loses, grey misses; dimmed: from the coarse grid)",
             kLeft, top - 22);
        // A point left out takes the colour of its nearest coarse point, dimmed.
        const int k = std::max(1, m.coarseEvery);
        for (int a = 0; a < m.angles; ++a)
            for (int s = 0; s < m.strengths; ++s) {
                SDL_Color c = cellColour(m.at(a, s));
                if (m.at(a, s) == ShotMap::Unsearched) {
                    // Rounds to the nearest multiple of `k`: with k = 4, index 5 goes to 4 and
                    // index 6 to 8. The clamp keeps the result on the map.
                    int ca = std::min(m.angles - 1, (a + k / 2) / k * k), cs = std::min(m.strengths - 1, (s + k / 2) / k * k);
                    if (m.at(ca, cs) != ShotMap::Unsearched) {
                        c = cellColour(m.at(ca, cs));
                        c = {static_cast<Uint8>(c.r * 3 / 5), static_cast<Uint8>(c.g * 3 / 5), static_cast<Uint8>(c.b * 3 / 5), 255};
                    }
                }
                // Rows are flipped because y grows downwards: strength index 0 is the bottom row.
                fill(img.get(), kLeft + a * cw, top + (m.strengths - 1 - s) * ch, cw, ch, c);
            }
        // Ticks every 30 degrees and every 0.2 of strength.
        for (int deg = static_cast<int>(std::ceil(m.angleMin / 30.0)) * 30; deg <= m.angle(m.angles - 1) + 1e-3; deg += 30) {
            // From angle to lattice index to the middle of that column. With angleMin 120, a step
            // of 0.5 and cells 8 wide, 150 degrees is index 60, so x = 64 + 480 + 4 = 548.
            int x = kLeft + static_cast<int>(std::lround((deg - m.angleMin) / m.angleStep)) * cw + cw / 2;
            fill(img.get(), x, top + panelH, 1, 5, {200, 200, 200, 255});
            text(img.get(), font.get(), std::to_string(deg), x, top + panelH + 6, false, true);
        }
        text(img.get(), font.get(), "angle (deg)", kLeft + panelW, top + panelH + 18, true);
        for (int k = 0; k <= 4; ++k) {
            double sv = 0.2 + 0.2 * k;
            int y = top + (m.strengths - 1 - static_cast<int>(std::lround((sv - m.strengthMin) / m.strengthStep))) * ch + ch / 2;
            fill(img.get(), kLeft - 5, y, 5, 1, {200, 200, 200, 255});
            text(img.get(), font.get(), detail::fixed(sv, 1), kLeft - 8, y - 8, true);
        }
        // The best first shot, when it is of this kind.
        if (!r.best.empty() && r.best.front().kind == m.kind) {
            const Shot& b = r.best.front();
            int x = kLeft + static_cast<int>(std::lround((b.angle - m.angleMin) / m.angleStep)) * cw + cw / 2;
            int y = top + (m.strengths - 1 - static_cast<int>(std::lround((b.strength - m.strengthMin) / m.strengthStep))) * ch + ch / 2;
            // The cross is 13 pixels each way, 6 on either side of the cell's centre.
            fill(img.get(), x - 6, y, 13, 1, {255, 255, 255, 255});
            fill(img.get(), x, y - 6, 1, 13, {255, 255, 255, 255});
        }
    }
    std::error_code ec;
    std::filesystem::path target(path);
    // `ec` is not looked at: if the folder is still absent, the save below fails and sets the
    // error.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (IMG_SavePNG(img.get(), path.c_str()) != 0) {
        error = std::string("cannot write ") + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

} // namespace solver
