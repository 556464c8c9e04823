#include "FrameCache.h"

#include "Graphics.h"

#include <algorithm>

namespace eng::gfx {

namespace {
bool overlaps(const SDL_FRect& a, const SDL_FRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}
} // namespace

void FrameCache::reset() {
    if (layer_ && layerGeneration_ == rendererGeneration()) SDL_DestroyTexture(layer_);
    layer_ = nullptr;
    layerRenderer_ = nullptr;
    layerValid_ = false;
}

bool FrameCache::makeLayer(SDL_Renderer* r, int w, int h) {
    if (layer_ && layerRenderer_ == r && layerGeneration_ == rendererGeneration() && w_ == w && h_ == h) return true;
    reset();
    layer_ = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!layer_) return false;
    SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
    layerRenderer_ = r;
    layerGeneration_ = rendererGeneration();
    w_ = w;
    h_ = h;
    return true;
}

void FrameCache::draw(SDL_Renderer* r, const DrawList& list, int w, int h) {
    const size_t n = list.commands.size();
    stats_ = {static_cast<int>(n), 0, false, false};
    // A command is known by its hash and how many equal ones came before it this frame.
    seen_.clear();
    next_.clear();
    keys_.resize(n);
    settled_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const DrawCommand& c = list.commands[i];
        uint64_t k = mixHash(c.hash, uint64_t(seen_[c.hash]++));
        auto it = ages_.find(k);
        int age = it == ages_.end() ? 1 : it->second + 1;
        next_[k] = age;
        keys_[i] = k;
        settled_[i] = age >= kSettleFrames;
    }
    ages_.swap(next_);
    ++sinceLayer_;
    auto overLive = [this](const SDL_FRect& b) {
        return std::any_of(liveAreas_.begin(), liveAreas_.end(), [&](const SDL_FRect& a) { return overlaps(a, b); });
    };
    auto useLayer = [&] {
        SDL_Rect all{0, 0, w, h};
        SDL_RenderCopy(r, layer_, nullptr, &all);
        list.run(r, &live_, true);
        stats_.fromLayer = true;
        stats_.live = static_cast<int>(std::count(live_.begin(), live_.end(), 1));
    };

    // The layer made earlier still holds when every command in it is drawn again unchanged and none of
    // them lies over a command drawn over the layer before it. Commands that settled since are drawn
    // over it, and taken into a new layer only now and then.
    if (layerValid_ && layer_ && layerRenderer_ == r && layerGeneration_ == rendererGeneration() && w_ == w &&
        h_ == h) {
        live_.assign(n, 0);
        liveAreas_.clear();
        size_t found = 0;
        bool holds = true, newlySettled = false;
        for (size_t i = 0; i < n && holds; ++i) {
            const DrawCommand& c = list.commands[i];
            if (inLayer_.count(keys_[i])) {
                holds = !overLive(c.bounds);
                ++found;
            } else {
                live_[i] = 1;
                liveAreas_.push_back(c.bounds);
                newlySettled = newlySettled || settled_[i];
            }
        }
        if (holds && found == inLayer_.size() && !(newlySettled && sinceLayer_ >= kRelayerFrames)) {
            rebuiltLast_ = false;
            useLayer();
            return;
        }
    }

    // A new layer of the settled commands; a settled command after a changing one that it overlaps
    // stays out of it.
    live_.assign(n, 0);
    liveAreas_.clear();
    size_t cached = 0;
    for (size_t i = 0; i < n; ++i) {
        const DrawCommand& c = list.commands[i];
        if (!settled_[i] || overLive(c.bounds)) {
            live_[i] = 1;
            liveAreas_.push_back(c.bounds);
        } else {
            ++cached;
        }
    }
    // Not two frames running: a set that changes every frame is drawn directly until it holds still.
    bool made = false;
    if (cached > 0 && !rebuiltLast_ && makeLayer(r, w, h)) {
        SDL_Texture* before = SDL_GetRenderTarget(r);
        SDL_Rect viewport;
        SDL_RenderGetViewport(r, &viewport);
        if (SDL_SetRenderTarget(r, layer_) == 0) {
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            list.run(r, &live_, false);
            SDL_SetRenderTarget(r, before);
            SDL_RenderSetViewport(r, &viewport);
            inLayer_.clear();
            for (size_t i = 0; i < n; ++i)
                if (!live_[i]) inLayer_.insert(keys_[i]);
            layerValid_ = made = true;
            sinceLayer_ = 0;
        }
    }
    rebuiltLast_ = made;
    stats_.rebuilt = made;
    if (made) {
        useLayer();
    } else {
        layerValid_ = false;
        list.run(r);
        stats_.live = static_cast<int>(n);
    }
}

} // namespace eng::gfx
