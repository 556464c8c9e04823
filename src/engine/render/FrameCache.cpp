#include "FrameCache.h"

#include "Graphics.h"

#include <algorithm>
#include <cmath>

namespace eng::gfx {

namespace {
bool overlaps(const SDL_FRect& a, const SDL_FRect& b) {
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
           b.y < a.y + a.h;
}
// Whether drawing the command cut by a clip rect gives, inside it, the pixels of drawing it whole: fills
// and upright copies at their own size (the software renderer only scales, turns or rasterises the
// others, and cuts their sampling where they are clipped).
bool clipExact(const DrawCommand& c) {
    if (c.kind == DrawCommand::Kind::Fill) return true;
    if (c.kind != DrawCommand::Kind::Copy || c.angle != 0 || c.flip != 0 || !c.texture) return false;
    int sw = c.src.w, sh = c.src.h;
    if (!c.hasSrc && SDL_QueryTexture(c.texture, nullptr, nullptr, &sw, &sh) != 0) return false;
    return sw == static_cast<int>(c.dst.w) && sh == static_cast<int>(c.dst.h);
}
} // namespace

void Pictures::free(Entry& e) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    if (e.faded) SDL_DestroyTexture(e.faded);
    if (e.pixels) SDL_FreeSurface(e.pixels);
    e = {};
}

void Pictures::clear() {
    for (auto& [k, e] : map_) {
        // Textures of an older generation went away with their renderer.
        if (generation_ != rendererGeneration()) e.texture = e.faded = nullptr;
        free(e);
    }
    map_.clear();
}

// The software renderer blends with an opacity factor several times slower than without one: the
// factor goes into the picture's own alpha once per opacity.
bool Pictures::fade(SDL_Renderer* r, Entry& e, int alpha) {
    if (e.faded && e.fadedAlpha == alpha) return true;
    int w = 0, h = 0;
    SDL_QueryTexture(e.texture, nullptr, nullptr, &w, &h);
    if (!e.pixels) {
        e.pixels = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!e.pixels || SDL_SetRenderTarget(r, e.texture) != 0 ||
            SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, e.pixels->pixels, e.pixels->pitch) != 0) {
            if (e.pixels) SDL_FreeSurface(e.pixels);
            e.pixels = nullptr;
            return false;
        }
    }
    if (!e.faded) {
        e.faded = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!e.faded) return false;
    }
    std::vector<Uint32> row(static_cast<size_t>(w));
    std::vector<Uint32> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const Uint32* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(e.pixels->pixels) + y * e.pixels->pitch);
        Uint32* o = out.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            Uint32 p = in[x], a = ((p >> 24) * Uint32(alpha) + 127) / 255;
            o[x] = (p & 0xffffffu) | (a << 24);
        }
    }
    if (SDL_UpdateTexture(e.faded, nullptr, out.data(), w * 4) != 0) return false;
    e.fadedAlpha = alpha;
    return true;
}

const std::vector<DrawCommand>& Pictures::prepare(SDL_Renderer* r, const DrawList& list) {
    if (r != renderer_ || generation_ != rendererGeneration()) {
        clear();
        renderer_ = r;
        generation_ = rendererGeneration();
    }
    ++frame_;
    out_ = list.commands;
    SDL_Texture* before = nullptr;
    SDL_Rect viewport{};
    bool switched = false;
    for (DrawCommand& c : out_) {
        if (c.kind != DrawCommand::Kind::Copy || !c.texture || c.angle != 0 || c.flip != 0) continue;
        // The sizes the software renderer blits at.
        int w = static_cast<int>(c.dst.w), h = static_cast<int>(c.dst.h), sw = c.src.w, sh = c.src.h;
        if (w <= 0 || h <= 0 || w > 4096 || h > 4096) continue;
        if (!c.hasSrc && SDL_QueryTexture(c.texture, nullptr, nullptr, &sw, &sh) != 0) continue;
        bool tinted = c.mod.r != 255 || c.mod.g != 255 || c.mod.b != 255;
        bool faded = c.mod.a != 255 && c.blend == SDL_BLENDMODE_BLEND;
        if (!tinted && !faded && sw == w && sh == h) continue;
        uint64_t k = mixHash(reinterpret_cast<uintptr_t>(c.texture), c.content);
        k = mixHash(k, (uint64_t(uint16_t(c.src.x)) << 48) | (uint64_t(uint16_t(c.src.y)) << 32) |
                           (uint64_t(uint16_t(sw)) << 16) | uint16_t(sh));
        k = mixHash(k, (uint64_t(w) << 40) | (uint64_t(h) << 24) | (uint64_t(c.mod.r) << 16) |
                           (uint64_t(c.mod.g) << 8) | c.mod.b);
        Entry& e = map_[k];
        if (!e.texture) {
            if (!switched) {
                before = SDL_GetRenderTarget(r);
                SDL_RenderGetViewport(r, &viewport);
                switched = true;
            }
            e.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
            if (!e.texture || SDL_SetRenderTarget(r, e.texture) != 0) {
                free(e);
                map_.erase(k);
                continue;
            }
            SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(c.texture, c.mod.r, c.mod.g, c.mod.b);
            SDL_SetTextureAlphaMod(c.texture, 255);
            SDL_RenderCopy(r, c.texture, c.hasSrc ? &c.src : nullptr, nullptr);
        }
        e.used = frame_;
        c.texture = e.texture;
        if (faded) {
            if (!switched) {
                before = SDL_GetRenderTarget(r);
                SDL_RenderGetViewport(r, &viewport);
                switched = true;
            }
            if (fade(r, e, c.mod.a)) {
                c.texture = e.faded;
                c.mod.a = 255;
            }
        }
        c.hasSrc = false;
        c.dst.w = static_cast<float>(w);
        c.dst.h = static_cast<float>(h);
        c.mod.r = c.mod.g = c.mod.b = 255;
    }
    if (switched) {
        SDL_SetRenderTarget(r, before);
        SDL_RenderSetViewport(r, &viewport);
    }
    for (auto it = map_.begin(); it != map_.end();)
        if (frame_ - it->second.used > kKeepFrames) {
            free(it->second);
            it = map_.erase(it);
        } else {
            ++it;
        }
    return out_;
}

void FrameCache::drawWhole(SDL_Renderer* r, const DrawList& list) {
    Pictures fresh;
    list.run(r, nullptr, true, &fresh.prepare(r, list));
    SDL_RenderFlush(r);
}

void FrameCache::reset() {
    if (layer_ && layerGeneration_ == rendererGeneration()) SDL_DestroyTexture(layer_);
    layer_ = nullptr;
    layerRenderer_ = nullptr;
    layerValid_ = false;
    layerShown_ = false;
}

void FrameCache::restore(SDL_Renderer* r, bool full, const std::vector<SDL_FRect>* damage) {
    // In whole pixels inside the frame.
    auto pixels = [this](const std::vector<SDL_FRect>& areas, std::vector<SDL_Rect>& out) {
        for (const SDL_FRect& a : areas) {
            int x0 = std::max(0, int(std::floor(a.x))), y0 = std::max(0, int(std::floor(a.y)));
            int x1 = std::min(w_, int(std::ceil(a.x + a.w))), y1 = std::min(h_, int(std::ceil(a.y + a.h)));
            if (x1 > x0 && y1 > y0) out.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    };
    std::vector<SDL_Rect> now;
    pixels(liveAreas_, now);
    if (full) {
        SDL_Rect all{0, 0, w_, h_};
        SDL_RenderCopy(r, layer_, nullptr, &all);
        stats_.restored = static_cast<long long>(w_) * h_;
    } else {
        dirty_.clear();
        if (damage) {
            // Outside the damage the target already shows this frame.
            pixels(*damage, dirty_);
        } else {
            // Outside last frame's live areas the target already is the layer.
            dirty_ = shownAreas_;
            dirty_.insert(dirty_.end(), now.begin(), now.end());
        }
        for (bool grown = true; grown;) {
            for (bool merged = true; merged;) {
                merged = false;
                for (size_t i = 0; i < dirty_.size(); ++i)
                    for (size_t j = i + 1; j < dirty_.size(); ++j)
                        if (SDL_HasIntersection(&dirty_[i], &dirty_[j])) {
                            SDL_UnionRect(&dirty_[i], &dirty_[j], &dirty_[i]);
                            dirty_[j] = dirty_.back();
                            dirty_.pop_back();
                            merged = true;
                            --j;
                        }
            }
            // A scaled, turned or triangle-drawn command cut by a dirty rect is sampled differently
            // from the same command drawn whole: such a command is drawn again all of it.
            grown = false;
            if (!damage || !drawn_) break;
            for (size_t i = 0; i < live_.size(); ++i) {
                if (!live_[i] || clipExact((*drawn_)[i])) continue;
                std::vector<SDL_Rect> b;
                pixels({(*drawn_)[i].bounds}, b);
                if (b.empty()) continue;
                for (SDL_Rect& d : dirty_) {
                    SDL_Rect o;
                    if (!SDL_IntersectRect(&d, &b[0], &o) || SDL_RectEquals(&o, &b[0])) continue;
                    SDL_UnionRect(&d, &b[0], &d);
                    grown = true;
                }
            }
        }
        for (const SDL_Rect& d : dirty_) {
            SDL_RenderCopy(r, layer_, &d, &d);
            stats_.restored += static_cast<long long>(d.w) * d.h;
        }
    }
    shownAreas_.swap(now);
    layerShown_ = true;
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

void FrameCache::draw(SDL_Renderer* r, const DrawList& list, int w, int h, bool kept) {
    const size_t n = list.commands.size();
    stats_ = {static_cast<int>(n), 0, false, false, 0};
    drawn_ = &pictures_.prepare(r, list);
    // A command is known by its hash and how many equal ones came before it this frame.
    seen_.clear();
    seenIds_.clear();
    next_.clear();
    nextChurn_.clear();
    nextSweeps_.clear();
    sweepArea_.assign(n, SDL_FRect{});
    damage_.clear();
    sameOrder_ = true;
    int lastIndex = -1;
    keys_.resize(n);
    settled_.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const DrawCommand& c = list.commands[i];
        uint64_t k = mixHash(c.hash, uint64_t(seen_[c.hash]++));
        uint64_t id = mixHash(c.identity, uint64_t(seenIds_[c.identity]++));
        auto it = ages_.find(k);
        int age = it == ages_.end() ? 1 : it->second.age + 1;
        if (it == ages_.end()) {
            damage_.push_back(c.bounds);
        } else {
            sameOrder_ = sameOrder_ && it->second.index > lastIndex;
            lastIndex = it->second.index;
        }
        // Drawn last frame too, with another picture: it changed.
        auto ch = churn_.find(id);
        int churn = ch == churn_.end() ? 0 : ch->second + (age == 1);
        next_[k] = {age, static_cast<int>(i), c.bounds};
        nextChurn_[id] = churn;
        keys_[i] = k;
        settled_[i] = age >= (churn >= kChurnLimit ? kChurnSettleFrames : quick_ > 0 ? kQuickSettleFrames : kSettleFrames);
        // Where a moving command has been and, at its last pace, is going.
        if (!settled_[i]) {
            Sweep w{c.bounds, c.bounds};
            if (auto sw = sweeps_.find(id); sw != sweeps_.end()) {
                const SDL_FRect& was = sw->second.last;
                float dx = (c.bounds.x - was.x) * kSweepAhead, dy = (c.bounds.y - was.y) * kSweepAhead;
                SDL_FRect ahead{c.bounds.x + dx, c.bounds.y + dy, c.bounds.w, c.bounds.h};
                SDL_UnionFRect(&sw->second.area, &c.bounds, &w.area);
                SDL_UnionFRect(&w.area, &ahead, &w.area);
            }
            sweepArea_[i] = w.area;
            nextSweeps_[id] = w;
        }
    }
    sweeps_.swap(nextSweeps_);
    for (const auto& [k, was] : ages_)
        if (!next_.count(k)) damage_.push_back(was.bounds);
    // A new screen (a scene, a panel over all of it): what stands still for a few frames is most of
    // it, and drawing it whole until it has stood still for long costs a frame's worth each time.
    double damaged = 0;
    for (const SDL_FRect& d : damage_)
        damaged += double(d.w) * d.h;
    if (damaged >= 0.75 * double(w) * h) quick_ = kSettleFrames;
    else if (quick_ > 0) --quick_;
    ages_.swap(next_);
    churn_.swap(nextChurn_);
    ++sinceLayer_;
    auto overLive = [this](const SDL_FRect& b) {
        return std::any_of(liveAreas_.begin(), liveAreas_.end(), [&](const SDL_FRect& a) { return overlaps(a, b); });
    };
    auto useLayer = [&](bool full) {
        full = full || !kept || !layerShown_;
        // On last frame's pixels only the damage is drawn again: the layer under it, then the live
        // commands that touch it.
        bool damageOnly = !full && sameOrder_; // as the layer's test reckoned
        restore(r, full, damageOnly ? &damage_ : nullptr);
        if (damageOnly) {
            for (const SDL_Rect& d : dirty_)
                list.run(r, &live_, true, drawn_, &d);
        } else {
            list.run(r, &live_, true, drawn_);
        }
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
        const bool damageOnly = kept && layerShown_ && sameOrder_;
        bool holds = true, newlySettled = false;
        for (size_t i = 0; i < n && holds; ++i) {
            const DrawCommand& c = list.commands[i];
            if (inLayer_.count(keys_[i])) {
                holds = !overLive(c.bounds);
                ++found;
            } else {
                live_[i] = 1;
                liveAreas_.push_back(c.bounds);
                if (settled_[i]) {
                    newlySettled = true;
                    // Drawn again only where damaged when the target keeps last frame.
                    if (!damageOnly) {
                        settledDebt_ += double(c.bounds.w) * c.bounds.h;
                    } else {
                        for (const SDL_FRect& d : damage_) {
                            SDL_FRect o;
                            if (SDL_IntersectFRect(&c.bounds, &d, &o)) settledDebt_ += double(o.w) * o.h;
                        }
                    }
                }
            }
        }
        // A new layer costs a few dozen full copies: settled commands are taken in only once drawing
        // them live has cost about as much.
        bool relayer = newlySettled && sinceLayer_ >= kRelayerFrames && settledDebt_ > kRelayerDebt * w * h;
        if (holds && found == inLayer_.size() && !relayer) {
            rebuiltLast_ = false;
            useLayer(false);
            return;
        }
    }

    // A new layer of the settled commands; a settled command after a changing one that it overlaps,
    // or whose path it will cross, stays out of it (the layer would not hold when it passes under).
    live_.assign(n, 0);
    liveAreas_.clear();
    std::vector<SDL_FRect> paths;
    size_t cached = 0;
    for (size_t i = 0; i < n; ++i) {
        const DrawCommand& c = list.commands[i];
        bool crossed = std::any_of(paths.begin(), paths.end(), [&](const SDL_FRect& p) { return overlaps(p, c.bounds); });
        if (!settled_[i] || crossed || overLive(c.bounds)) {
            live_[i] = 1;
            liveAreas_.push_back(c.bounds);
            if (!settled_[i]) paths.push_back(sweepArea_[i]);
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
            list.run(r, &live_, false, drawn_);
            SDL_SetRenderTarget(r, before);
            SDL_RenderSetViewport(r, &viewport);
            inLayer_.clear();
            for (size_t i = 0; i < n; ++i)
                if (!live_[i]) inLayer_.insert(keys_[i]);
            layerValid_ = made = true;
            sinceLayer_ = 0;
            settledDebt_ = 0;
        }
    }
    rebuiltLast_ = made;
    stats_.rebuilt = made;
    if (made) {
        useLayer(true);
    } else {
        layerValid_ = false;
        layerShown_ = false;
        list.run(r, nullptr, true, drawn_);
        stats_.live = static_cast<int>(n);
    }
}

} // namespace eng::gfx
