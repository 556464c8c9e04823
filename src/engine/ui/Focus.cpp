#include "Focus.h"

#include "../PerEngine.h"

#include "../Engine.h"
#include "../GameObject.h"
#include "../Time.h"
#include "../io/Input.h"
#include "../render/Graphics.h"
#include "../render/Sprite.h"
#include "Canvas.h"
#include "RectTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace eng {

QUIVER_COMPONENT(FocusScope)

namespace {

// The left stick moves the focus past this deflection, again every kRepeat seconds while held.
constexpr float kStickNav = 0.5f;
constexpr double kRepeat = 0.3;
// The frame stands this many canvas pixels off the widget's edge.
constexpr float kFrameMargin = 8;

std::vector<FocusScope*>& scopes() { // the engine's
    static PerEngine<std::vector<FocusScope*>> s;
    return *s;
}

// Sibling positions from the root down: later in this order is drawn later (on top).
std::vector<size_t> hierarchyPath(const GameObject& o) {
    std::vector<size_t> path;
    for (const GameObject* g = &o; g; g = g->parent()) {
        const GameObject* p = g->parent();
        size_t at = 0;
        if (p)
            for (size_t i = 0; i < p->childCount(); ++i)
                if (p->child(i) == g) at = i;
        path.push_back(at);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Whether scope a is drawn above scope b.
bool above(const FocusScope& a, const FocusScope& b) {
    Canvas* ca = ui::rootCanvas(a.gameObject());
    Canvas* cb = ui::rootCanvas(b.gameObject());
    if (ca && cb && ca != cb) {
        if (ca->drawnSortingOrder() != cb->drawnSortingOrder()) return ca->drawnSortingOrder() > cb->drawnSortingOrder();
        return ca->drawSequence() > cb->drawSequence();
    }
    return hierarchyPath(a.gameObject()) > hierarchyPath(b.gameObject());
}

Vec2 centre(const SDL_FRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

struct FocusState {
    Ref<Selectable> focused;
    bool shown = false;
    int stickX = 0, stickY = 0; // the stick's last navigation direction
    double repeatAt = 0;
    int overlay = 0;
    std::shared_ptr<Sprite> frame; // the focus frame picture, nine-sliced
    ScaledCopy frameCopy;          // the slices put together at the drawn size
    bool frameLoaded = false;
};
FocusState& fs() { // each engine's menus have their own focus
    static PerEngine<FocusState> s;
    return *s;
}

// Focusable widgets of a scope, not inside another scope below it.
std::vector<Selectable*> candidates(FocusScope& scope) {
    std::vector<Selectable*> out;
    for (Selectable* s : scope.gameObject().getComponentsInChildren<Selectable>()) {
        if (!s->isActiveAndEnabled() || !s->focusable()) continue;
        FocusScope* owner = s->gameObject().getComponentInParent<FocusScope>();
        if (owner != &scope) continue;
        SDL_FRect r = s->gameObject().getComponent<RectTransform>()
                          ? s->gameObject().getComponent<RectTransform>()->screenRect()
                          : SDL_FRect{};
        if (r.w <= 0 || r.h <= 0) continue;
        out.push_back(s);
    }
    return out;
}

SDL_FRect rectOf(const Selectable& s) {
    auto* rt = s.gameObject().getComponent<RectTransform>();
    return rt ? rt->screenRect() : SDL_FRect{};
}

Selectable* firstOf(FocusScope& scope, const std::vector<Selectable*>& c) {
    if (Selectable* f = scope.firstSelected.get(); f && std::find(c.begin(), c.end(), f) != c.end()) return f;
    Selectable* best = nullptr;
    Vec2 bestAt{};
    for (Selectable* s : c) {
        Vec2 p = centre(rectOf(*s));
        if (!best || p.y < bestAt.y - 1 || (std::fabs(p.y - bestAt.y) <= 1 && p.x < bestAt.x)) {
            best = s;
            bestAt = p;
        }
    }
    return best;
}

// The nearest widget in a direction (dy up), favouring those straight ahead.
Selectable* next(Selectable* from, int dx, int dy, const std::vector<Selectable*>& c) {
    Vec2 o = centre(rectOf(*from));
    Vec2 dir{static_cast<float>(dx), static_cast<float>(-dy)}; // screen y grows downwards
    Selectable* best = nullptr;
    float bestScore = 0;
    for (Selectable* s : c) {
        if (s == from) continue;
        Vec2 v = centre(rectOf(*s)) - o;
        float along = v.x * dir.x + v.y * dir.y;
        float across = std::fabs(v.x * dir.y - v.y * dir.x);
        if (along <= 1 || across > along * 2.5f) continue;
        float score = along + across * 2;
        if (!best || score < bestScore) {
            best = s;
            bestScore = score;
        }
    }
    return best;
}

bool anyKeyDown(std::initializer_list<const char*> keys) {
    return std::any_of(keys.begin(), keys.end(), [](const char* k) { return Input::keyDown(k); });
}

// This frame's navigation direction from keys, d-pad and stick (dy up), and whether it was asked.
// While a text field is being typed into, letters, Space and left / right are the text's.
bool direction(int& dx, int& dy, bool typing) {
    dx = dy = 0;
    if (Input::keyDown("Up") || (!typing && Input::keyDown("W")) || Input::padDown("dpup")) dy = 1;
    else if (Input::keyDown("Down") || (!typing && Input::keyDown("S")) || Input::padDown("dpdown")) dy = -1;
    else if ((!typing && anyKeyDown({"Left", "A"})) || Input::padDown("dpleft")) dx = -1;
    else if ((!typing && anyKeyDown({"Right", "D"})) || Input::padDown("dpright")) dx = 1;
    if (dx || dy) return true;
    FocusState& f = fs();
    float sx = Input::padAxis("leftx"), sy = -Input::padAxis("lefty");
    int nx = 0, ny = 0;
    if (std::fabs(sx) >= kStickNav || std::fabs(sy) >= kStickNav) {
        if (std::fabs(sx) > std::fabs(sy))
            nx = sx > 0 ? 1 : -1;
        else
            ny = sy > 0 ? 1 : -1;
    }
    double now = Time::unscaledTime();
    bool fire = (nx || ny) && (nx != f.stickX || ny != f.stickY || now >= f.repeatAt);
    f.stickX = nx;
    f.stickY = ny;
    if (!fire) return false;
    f.repeatAt = now + kRepeat;
    dx = nx;
    dy = ny;
    return true;
}

bool submitted(bool typing) {
    return Input::keyDown("Return") || (!typing && Input::keyDown("Space")) || Input::padDown("a");
}

void drawFramed(SDL_Renderer* r, const SDL_FRect& rc) {
    FocusState& f = fs();
    if (!r || rc.w <= 0 || rc.h <= 0) return;
    if (!f.frameLoaded) {
        f.frameLoaded = true;
        if (auto s = Resources::load<Sprite>("UI/focus_frame")) {
            f.frame = std::make_shared<Sprite>(*s);
            float b = static_cast<float>(std::min(s->rect.w, s->rect.h)) / 3;
            for (float& side : f.frame->border)
                side = b;
        }
    }
    if (f.frame) gfx::drawSpriteSliced(r, *f.frame, f.frameCopy, rc, Color::white(), Canvas::scaleFactor() * 0.5f);
}

SDL_FRect framed(const SDL_FRect& r) {
    float m = kFrameMargin * Canvas::scaleFactor();
    return {r.x - m, r.y - m, r.w + 2 * m, r.h + 2 * m};
}

// Not while an overlay has taken the input: the widgets under it cannot be used.
void drawFrame(SDL_Renderer* r) {
    if (!Input::captured()) drawFramed(r, Focus::frameRect());
}

// Moves the focus at the frame's input step, after the pointer was routed to the widgets.
class FocusSystem : public Subsystem {
  public:
    FocusSystem() {
        FocusState& f = fs();
        if (!f.overlay) f.overlay = gfx::addOverlay(INT_MAX / 2, drawFrame);
    }
    ~FocusSystem() override {
        FocusState& f = fs();
        if (f.overlay) gfx::removeOverlay(f.overlay);
        f.overlay = 0;
        f.focused.reset();
        f.shown = false;
    }
    void sceneWillUnload(Scene&) override {
        fs().focused.reset();
        fs().shown = false;
    }
    void sampleInput() override {
        FocusState& f = fs();
        if (Input::pointerDown()) f.shown = false; // a pointer user sees no frame
        FocusScope* top = Focus::topScope();
        int dx = 0, dy = 0;
        bool typing = Canvas::selected() != nullptr;
        bool moved = direction(dx, dy, typing);
        bool submit = submitted(typing);
        if (!top) {
            f.focused.reset();
            return;
        }
        std::vector<Selectable*> c = candidates(*top);
        if (f.focused && std::find(c.begin(), c.end(), f.focused.get()) == c.end()) f.focused.reset();
        if (!moved && !submit) return;
        // A press of the focus is the widgets': the bow under a panel that it closes does not shoot.
        if (submit) {
            Input::consumeKey("Space");
            Input::consumeKey("Return");
            Input::consumePad("a");
        }
        if (!f.focused || !f.shown) {
            // The first key shows where the focus is; it does not act yet.
            if (!f.focused) f.focused.reset(firstOf(*top, c));
            f.shown = f.focused != nullptr;
            return;
        }
        Selectable* at = f.focused.get();
        if (moved && !at->navigate(dx, dy))
            if (Selectable* n = next(at, dx, dy, c)) {
                if (typing) Canvas::setSelected(nullptr); // leaving a text field ends its editing
                f.focused.reset(n);
            }
        if (submit) at->submit();
    }
};

const bool registered = [] {
    Engine::registerSubsystemFactory(26, [](Engine&) { return std::make_unique<FocusSystem>(); });
    return true;
}();

} // namespace

void FocusScope::onEnable() { scopes().push_back(this); }
void FocusScope::onDisable() { std::erase(scopes(), this); }

namespace Focus {

FocusScope* topScope() {
    FocusScope* top = nullptr;
    for (FocusScope* s : scopes())
        if (s->isActiveAndEnabled() && (!top || above(*s, *top))) top = s;
    return top;
}

bool navigating() { return topScope() != nullptr; }

Selectable* focused() { return fs().focused.get(); }

void setFocused(Selectable* s) {
    fs().focused.reset(s);
    fs().shown = s != nullptr;
}

bool shown() { return fs().shown && fs().focused; }

SDL_FRect frameRect() {
    Selectable* s = shown() ? focused() : nullptr;
    if (!s || !s->isActiveAndEnabled()) return {};
    SDL_FRect r = rectOf(*s);
    if (r.w <= 0 || r.h <= 0) return {};
    return framed(r);
}

void drawFrameAround(SDL_Renderer* r, const SDL_FRect& widget) {
    if (widget.w > 0 && widget.h > 0) drawFramed(r, framed(widget));
}

} // namespace Focus

} // namespace eng
