#pragma once
// Draws a recorded frame on a renderer that blits on the CPU: the commands that have not changed for a
// few frames are drawn once into an opaque layer of the frame's size, and each frame copies back from
// that layer only where changing commands drew last frame or draw now, then draws those over it. A settled command drawn after a changing one and
// overlapping it is drawn with the changing ones, so the order of everything on screen is kept.
#include "DrawList.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace eng::gfx {

// Copies that the CPU would stretch or recolour on every blit, made once at their drawn size and
// colour: the frame then draws them as plain copies. Kept while they are drawn.
class Pictures {
  public:
    Pictures() = default;
    ~Pictures() { clear(); }
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;
    // The commands of `list` with prepared pictures in place of stretched or recoloured copies (call
    // before drawing the frame: it switches the render target).
    const std::vector<DrawCommand>& prepare(SDL_Renderer* r, const DrawList& list);
    void clear();
    size_t size() const { return map_.size(); }

    // Frames a picture is kept without being drawn.
    static constexpr int kKeepFrames = 120;

  private:
    struct Entry {
        SDL_Texture* texture = nullptr; // at full opacity
        SDL_Surface* pixels = nullptr;  // its pixels, read back once something draws it faded
        SDL_Texture* faded = nullptr;   // the pixels with their opacity times fadedAlpha
        int fadedAlpha = -1;
        int used = 0;
    };
    static void free(Entry& e);
    static bool fade(SDL_Renderer* r, Entry& e, int alpha);
    std::unordered_map<uint64_t, Entry> map_;
    std::vector<DrawCommand> out_;
    SDL_Renderer* renderer_ = nullptr;
    unsigned generation_ = 0;
    int frame_ = 0;
};

class FrameCache {
  public:
    FrameCache() = default;
    ~FrameCache() { reset(); }
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // Draws `list` into the current target, w x h pixels (the viewport). `kept`: the target still
    // holds what the last draw left there (nothing else drew on it since).
    void draw(SDL_Renderer* r, const DrawList& list, int w, int h, bool kept = false);
    // Draws all of `list` (no layer) with pictures made for this frame only: what the cache's frames
    // are checked against.
    static void drawWhole(SDL_Renderer* r, const DrawList& list);
    // Forgets the layer (the next frames draw everything until it is made again).
    void reset();
    size_t pictures() const { return pictures_.size(); }

    // Frames a command must stay unchanged before it goes into the layer.
    static constexpr int kSettleFrames = 20;

    // What the last draw did (tests, benchmarks).
    struct Stats {
        int commands = 0, live = 0;
        bool fromLayer = false, rebuilt = false;
        long long restored = 0; // pixels copied back from the layer
    };
    const Stats& stats() const { return stats_; }

  private:
    // Frames between new layers made only to take in commands that settled over the current one.
    static constexpr int kRelayerFrames = 30;
    static constexpr double kRelayerDebt = 8; // window areas
    // A command whose picture changed this many times after being still again is a moving one: it
    // goes into the layer only after staying still kChurnSettleFrames.
    static constexpr int kChurnLimit = 2, kChurnSettleFrames = 8 * kSettleFrames;
    // Frames a command must stay unchanged on a screen that has just been drawn anew.
    static constexpr int kQuickSettleFrames = 3;
    int quick_ = 0; // frames left in which the quick settling holds
    bool makeLayer(SDL_Renderer* r, int w, int h);
    // Copies the layer back: all of it, where `damage` lies, or where live commands drew last frame
    // and draw now.
    void restore(SDL_Renderer* r, bool full, const std::vector<SDL_FRect>* damage);
    struct Seen {
        int age = 0;     // frames seen unchanged in a row
        int index = 0;   // place in the frame's commands
        SDL_FRect bounds{};
    };
    std::unordered_map<uint64_t, Seen> ages_, next_; // by command key
    std::unordered_map<uint64_t, int> seen_;        // hash -> times already met this frame
    std::unordered_map<uint64_t, int> seenIds_;     // identity -> times already met this frame
    // Identity (what is drawn, not where) -> times its picture changed; kept while it is drawn.
    std::unordered_map<uint64_t, int> churn_, nextChurn_;
    // Identity of a moving command -> the screen it has crossed and is heading into.
    struct Sweep {
        SDL_FRect area{}, last{};
    };
    static constexpr float kSweepAhead = 60; // frames of its last step
    std::unordered_map<uint64_t, Sweep> sweeps_, nextSweeps_;
    std::vector<SDL_FRect> sweepArea_; // this frame's, per command
    std::unordered_set<uint64_t> inLayer_;          // keys of the commands drawn into the layer
    std::vector<uint64_t> keys_;
    std::vector<char> settled_, live_;
    std::vector<SDL_FRect> liveAreas_;
    std::vector<SDL_FRect> damage_; // where commands came, went or changed since last frame
    bool sameOrder_ = false;        // the commands kept from last frame are drawn in the same order
    std::vector<SDL_Rect> shownAreas_, dirty_; // where live commands drew over the layer last frame
    bool layerShown_ = false; // the target is the layer with only shownAreas_ drawn over
    double settledDebt_ = 0;  // pixels of settled commands drawn live since the layer was made
    Pictures pictures_;
    const std::vector<DrawCommand>* drawn_ = nullptr; // this frame's commands as drawn
    SDL_Texture* layer_ = nullptr;
    SDL_Renderer* layerRenderer_ = nullptr;
    unsigned layerGeneration_ = 0;
    int w_ = 0, h_ = 0;
    bool layerValid_ = false;
    bool rebuiltLast_ = false; // the last frame made a new layer
    int sinceLayer_ = 0;       // frames since the layer was made
    Stats stats_;
};

} // namespace eng::gfx
