#pragma once
// Draws a recorded frame on a renderer that blits on the CPU: the commands that have not changed for a
// few frames are drawn once into an opaque layer of the frame's size, and each frame copies that layer
// (one plain copy) and draws only the others over it. A settled command drawn after a changing one and
// overlapping it is drawn with the changing ones, so the order of everything on screen is kept.
#include "DrawList.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace eng::gfx {

class FrameCache {
  public:
    FrameCache() = default;
    ~FrameCache() { reset(); }
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    // Draws `list` into the current target, w x h pixels (the viewport).
    void draw(SDL_Renderer* r, const DrawList& list, int w, int h);
    // Forgets the layer (the next frames draw everything until it is made again).
    void reset();

    // Frames a command must stay unchanged before it goes into the layer.
    static constexpr int kSettleFrames = 20;

    // What the last draw did (tests, benchmarks).
    struct Stats {
        int commands = 0, live = 0;
        bool fromLayer = false, rebuilt = false;
    };
    const Stats& stats() const { return stats_; }

  private:
    // Frames between new layers made only to take in commands that settled over the current one.
    static constexpr int kRelayerFrames = 30;
    bool makeLayer(SDL_Renderer* r, int w, int h);
    std::unordered_map<uint64_t, int> ages_, next_; // command key -> frames seen unchanged in a row
    std::unordered_map<uint64_t, int> seen_;        // hash -> times already met this frame
    std::unordered_set<uint64_t> inLayer_;          // keys of the commands drawn into the layer
    std::vector<uint64_t> keys_;
    std::vector<char> settled_, live_;
    std::vector<SDL_FRect> liveAreas_;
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
