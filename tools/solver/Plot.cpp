// The first-shot map as a PNG for level authors: angle across, strength up, one panel per kind.
#include "Format.h"
#include "Solver.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace solver {

namespace {

// Margins in pixels: strength labels go in the left one, the title in the top one, angle ticks and
// labels in the bottom one. saveDifficultyPlot uses the same four.
constexpr int kLeft = 64, kRight = 16, kTop = 30, kBottom = 34, kGap = 12;

// Unsearched takes the default, a shade near the background, so searched cells stand out.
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
    default:
        return {44, 44, 52, 255};
    }
}

struct FontCloser {
    void operator()(TTF_Font* f) const {
        if (f) TTF_CloseFont(f);
    }
};

// SDL_FillRect clips to the surface and writes without blending, so a marker may overlap the edge
// and later fills cover earlier ones.
void fill(SDL_Surface* s, int x, int y, int w, int h, SDL_Color c) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

// `x` is the left edge, right edge or middle of the text; alignRight wins over centre. Without a
// font nothing is drawn, so the plot is still saved, only unlabelled.
void text(SDL_Surface* s, TTF_Font* f, const std::string& t, int x, int y, bool alignRight = false,
          bool centre = false) {
    if (!f || t.empty()) return;
    SDL_Surface* img = TTF_RenderUTF8_Blended(f, t.c_str(), {230, 230, 230, 255});
    if (!img) return;
    SDL_Rect at{alignRight ? x - img->w : centre ? x - img->w / 2 : x, y, img->w, img->h};
    SDL_BlitSurface(img, nullptr, s, &at);
    SDL_FreeSurface(img);
}

// Writes the picture, making its folder first.
bool savePng(SDL_Surface* img, const std::string& path, std::string& error) {
    // A folder that can't be made is not reported here: the save below then fails and supplies the
    // message.
    std::error_code ec;
    std::filesystem::path target(path);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (IMG_SavePNG(img, path.c_str()) != 0) {
        error = std::string("cannot write ") + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

} // namespace

// Stacks one panel per map, all sized from the first. This relies on every map having the same
// lattice, as Search::buildMaps gives them.
bool savePlot(const Result& r, const std::string& path, std::string& error) {
    if (r.maps.empty()) {
        error = "nothing to plot: no first shot was searched";
        return false;
    }
    const ShotMap& first = r.maps.front();
    // Cells are whole pixels, at least 1 by 4. With 359 angles and 9 strengths a cell is 1080 /
    // 359 = 3 wide and 260 / 9 = 28 high, so the panel is 1077 by 252.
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
                    // Rounds each index to the nearest multiple of k: with k = 4, index 5 gives (5
                    // + 2) / 4 * 4 = 4 and index 6 gives 8.
                    int ca = std::min(m.angles - 1, (a + k / 2) / k * k), cs = std::min(m.strengths - 1, (s + k / 2) / k * k);
                    if (m.at(ca, cs) != ShotMap::Unsearched) {
                        c = cellColour(m.at(ca, cs));
                        c = {static_cast<Uint8>(c.r * 3 / 5), static_cast<Uint8>(c.g * 3 / 5), static_cast<Uint8>(c.b * 3 / 5), 255};
                    }
                }
                // y grows downwards, so the row is flipped to put the weakest strength at the
                // bottom.
                fill(img.get(), kLeft + a * cw, top + (m.strengths - 1 - s) * ch, cw, ch, c);
            }
        // Ticks every 30 degrees and every 0.2 of strength.
        for (int deg = static_cast<int>(std::ceil(m.angleMin / 30.0)) * 30; deg <= m.angle(m.angles - 1) + 1e-3; deg += 30) {
            // Centres the tick on the nearest lattice column: with angleMin -180, a step of 1 and
            // 3-pixel cells, -150 is column 30 and x = 64 + 90 + 1 = 155.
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
            // A sequence's first shot need not win by itself, and r.best can be a failed attempt,
            // so the cross may stand on a cell that is not green.
            int x = kLeft + static_cast<int>(std::lround((b.angle - m.angleMin) / m.angleStep)) * cw + cw / 2;
            int y = top + (m.strengths - 1 - static_cast<int>(std::lround((b.strength - m.strengthMin) / m.strengthStep))) * ch + ch / 2;
            fill(img.get(), x - 6, y, 13, 1, {255, 255, 255, 255});
            fill(img.get(), x, y - 6, 1, 13, {255, 255, 255, 255});
        }
    }
    return savePng(img.get(), path, error);
}

int bowShots(const std::vector<Shot>& seq) {
    return static_cast<int>(std::count_if(seq.begin(), seq.end(), [](const Shot& s) { return s.kind != Kind::Cut; }));
}


// Wins are stored as runs along the angle at one strength. Wins at 40, 41 and 42 degrees make one
// entry from 40 to 42; a lone win has both angles equal.
nlohmann::json mapFigures(const Result& r) {
    // A float widened to double carries stray digits (0.2f becomes 0.20000000298), which rounding
    // to a unit removes.
    auto round = [](double v, double unit) { return std::round(v / unit) * unit; };
    nlohmann::json wins = nlohmann::json::array();
    for (const ShotMap& m : r.maps)
        for (int s = 0; s < m.strengths; ++s)
            for (int a = 0; a < m.angles; ++a) {
                if (m.at(a, s) != ShotMap::Win) continue;
                int end = a;
                while (end + 1 < m.angles && m.at(end + 1, s) == ShotMap::Win)
                    ++end;
                wins.push_back({kindName(m.kind), round(m.strength(s), 1e-3), round(m.angle(a), 1e-2), round(m.angle(end), 1e-2)});
                // Continues after the run, so its later points don't start entries of their own.
                a = end;
            }
    // An unsolved result reports 0 shots and actions even though r.best may hold the best failed
    // attempt. Cuts count as actions but not as shots.
    return {{"solved", r.solved},
            {"shots", r.solved ? bowShots(r.best) : 0},
            {"actions", r.solved ? r.best.size() : 0},
            {"grid", round(r.gridWinFraction, 1e-5)},
            {"lattice", r.maps.empty() ? nlohmann::json::array()
                                       : nlohmann::json::array({r.maps[0].angleStep, r.maps[0].strengthStep})},
            {"wins", wins}};
}

bool saveDifficultyPlot(const std::vector<std::pair<std::string, double>>& levels, int perWorld, const std::string& path,
                        std::string& error) {
    const int barW = 22, gap = 6, worldGap = 18, plotH = 220;
    // Division rounded up, so an incomplete last world still gets its gap: 25 levels at 10 per
    // world give 34 / 10 = 3.
    const int worlds = perWorld > 0 ? (static_cast<int>(levels.size()) + perWorld - 1) / perWorld : 1;
    const int w = kLeft + static_cast<int>(levels.size()) * (barW + gap) + worlds * worldGap + kRight;
    const int h = kTop + plotH + kBottom;
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> img(
        SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
    if (!img) {
        error = SDL_GetError();
        return false;
    }
    fill(img.get(), 0, 0, w, h, {28, 28, 34, 255});
    // The scale ends on a whole figure, and starting at 1 keeps the divisions by `top` valid when
    // the list is empty or all figures are 0.
    double top = 1;
    for (auto& l : levels)
        top = std::max(top, std::ceil(l.second));
    // One grey line per whole figure (a bit of aim), the bars coloured by world.
    for (int k = 0; k <= static_cast<int>(top); ++k)
        fill(img.get(), kLeft - 6, kTop + plotH - static_cast<int>(plotH * k / top), w - kLeft - kRight + 6, 1, {70, 70, 80, 255});
    const SDL_Color shades[] = {{90, 190, 110, 255}, {90, 150, 220, 255}, {220, 150, 70, 255}};
    int x = kLeft + worldGap / 2;
    for (size_t i = 0; i < levels.size(); ++i) {
        int world = perWorld > 0 ? static_cast<int>(i) / perWorld : 0;
        if (i > 0 && perWorld > 0 && static_cast<int>(i) % perWorld == 0) x += worldGap;
        // A figure of 5 on a scale of 8 gives 220 * 5 / 8 = 137.5, drawn as 138 pixels. The
        // minimum of 2 keeps a bar visible at 0.
        int bh = std::max(2, static_cast<int>(std::lround(plotH * std::max(0.0, levels[i].second) / top)));
        fill(img.get(), x, kTop + plotH - bh, barW, bh, shades[world % 3]);
        x += barW + gap;
    }
    return savePng(img.get(), path, error);
}

} // namespace solver
