/*
 * Draws trees of widgets as overlays and routes the pointer to them. An enabled canvas registers
 * an overlay whose callback is draw(), while UiSystem searches the root canvases when input is
 * sampled. Both walk Canvas::tree() through visit() with the same placements and clips, so the
 * last raycast target in drawing order takes the pointer. The tree and the root flag are caches
 * that are refreshed when GameObject::structureVersion() changes. The static selection calls go to
 * the current engine's UiSystem and do nothing without one.
 */
#include "Canvas.h"

#include "../Data.h"
#include "../Engine.h"
#include "../io/Input.h"
#include "../render/DrawList.h"
#include "../render/Graphics.h"
#include "Graphic.h"
#include "RectMask2D.h"
#include "RectTransform.h"
#include "UiEvents.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace eng {

QUIVER_COMPONENT(Canvas)

namespace {

// Pointer travel (screen pixels) after which a press on a scroll view becomes a drag.
constexpr float kDragThreshold = 10;

// Enabled canvases, nested ones included: onEnable adds, onDisable removes. A function-local
// static exists by its first use, whatever the order of static initialization.
std::vector<Canvas*>& canvases() {
    static std::vector<Canvas*> c;
    return c;
}
// Next drawSequence(). A canvas that registers again takes a new number and so moves behind its
// equals.
long long g_sequence = 0;

// Enabled root canvases in drawing order.
std::vector<Canvas*> drawOrder() {
    std::vector<Canvas*> out;
    for (Canvas* c : canvases())
        if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    // Compares the registered order, not the sortingOrder field, so a changed field affects the
    // search only once the overlay is registered again too.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        return a->drawnSortingOrder() != b->drawnSortingOrder()
                   ? a->drawnSortingOrder() < b->drawnSortingOrder()
                   : a->drawSequence() < b->drawSequence();
    });
    return out;
}

using Clip = std::optional<SDL_FRect>;

// No clip lets each point pass; the edges count as inside.
bool inside(const Clip& clip, Vec2 p) {
    return !clip ||
           (p.x >= clip->x && p.x <= clip->x + clip->w && p.y >= clip->y && p.y <= clip->y + clip->h);
}

Clip intersect(const Clip& a, const SDL_FRect& b) {
    if (!a) return b;
    float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    float x1 = std::min(a->x + a->w, b.x + b.w), y1 = std::min(a->y + a->h, b.y + b.h);
    // Rects that do not meet give a size of 0, which differs from no clip: spans 0..100 and
    // 150..200 yield x0 = 150, x1 = 100 and width 0.
    return SDL_FRect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

} // namespace

struct Canvas::Tree {
    struct Node {
        GameObject* object = nullptr;
        size_t end = 0;             // one past the last node of its subtree
        Component* mask = nullptr;  // its RectMask2D, if any
        std::vector<std::pair<Component*, UiDrawable*>> drawables;
        std::vector<Graphic*> graphics;
    };
    std::vector<Node> nodes; // pre-order: a node's children follow it, each before its own subtree

    void add(GameObject& o) {
        // An index, not a reference: the recursive calls push into nodes and may move its storage.
        size_t at = nodes.size();
        nodes.push_back({&o});
        for (auto& c : o.components()) {
            if (c->isRemoved()) continue;
            if (!nodes[at].mask)
                if (auto* m = dynamic_cast<RectMask2D*>(c.get())) nodes[at].mask = m;
            // Disabled components are stored as well and tested when the tree is walked, so
            // switching one on or off needs no rebuild.
            if (auto* d = dynamic_cast<UiDrawable*>(c.get())) nodes[at].drawables.push_back({c.get(), d});
            if (auto* g = dynamic_cast<Graphic*>(c.get())) nodes[at].graphics.push_back(g);
        }
        for (size_t i = 0; i < o.childCount(); ++i) {
            GameObject* ch = o.child(i);
            if (!ch->activeSelf() || ch->pendingDestroy()) continue;
            add(*ch);
        }
        // For a root with children A and B, where A has one child, the order is root, A, A's
        // child, B and the ends are 4, 3, 3, 4.
        nodes[at].end = nodes.size();
    }
};

namespace {

using Node = Canvas::Tree::Node;

// Walks a canvas tree in drawing order (parents before children).
template <class Pre, class Post, class ClipChange>
void visit(const std::vector<Node>& nodes, size_t i, const UiPlacement& p, const Clip& clip, Pre& pre, Post& post,
           ClipChange& clipChange) {
    const Node& n = nodes[i];
    pre(n, p, clip);
    if (i + 1 < n.end) {
        bool masked = n.mask && n.mask->enabled();
        // A mask narrows the clip for the descendants only; its own node is visited with the outer
        // clip.
        Clip inner = masked ? intersect(clip, ui::screenBounds(p, p.min, p.max)) : clip;
        if (masked) clipChange(inner);
        // Stepping to nodes[j].end jumps over the whole subtree of a child to its next sibling.
        for (size_t j = i + 1; j < n.end; j = nodes[j].end)
            visit(nodes, j, ui::childPlacement(p, *nodes[j].object), inner, pre, post, clipChange);
        // Restored before post, so this node's last drawing and its later siblings are not cut by
        // the mask.
        if (masked) clipChange(clip);
    }
    post(n, p, clip);
}

template <class Pre, class Post, class ClipChange>
void visit(const Canvas& c, Pre& pre, Post& post, ClipChange& clipChange) {
    const auto& nodes = c.tree().nodes;
    if (!nodes.empty()) visit(nodes, 0, ui::canvasPlacement(), Clip{}, pre, post, clipChange);
}

template <class F>
void forDrawables(const Node& n, F&& f) {
    // The tree may be older than a component's removal or disabling, so both are checked at each
    // walk.
    for (auto& [c, d] : n.drawables)
        if (!c->isRemoved() && c->enabled()) f(*d);
}

// Climbs from the hit object to its root canvas and returns the nearest active component that
// handles a press, or a drag when `press` is false. The two answers can differ: a button for the
// press and the scroll view around it for the drag.
Component* findHandler(GameObject* from, bool press) {
    for (GameObject* g = from; g; g = g->parent()) {
        for (auto& c : g->components()) {
            if (c->isRemoved() || !c->isActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()))
                if (press ? h->handlesPress() : h->handlesDrag()) return c.get();
        }
        if (g->getComponent<Canvas>() && ui::rootCanvas(*g) == g->getComponent<Canvas>()) break;
    }
    return nullptr;
}

// Looked up anew before each event, because an earlier callback may have destroyed or disabled the
// target.
PointerHandler* handler(const Ref<Component>& r) {
    Component* c = r.get();
    if (!c || !c->isActiveAndEnabled()) return nullptr;
    return dynamic_cast<PointerHandler*>(c);
}

} // namespace

// Routes the pointer to widgets each frame, right after the input devices were sampled.
class UiSystem : public Subsystem {
  public:
    void sampleInput() override { route(); }
    // Forgets hover, press, drag and selection without sending pointerExit, endDrag or deselect.
    void sceneWillUnload(Scene&) override { *this = UiSystem(); }

    bool overWidget = false;
    Ref<Component> selected;

    void setSelected(Component* c) {
        if (selected.get() == c) return;
        Ref<Component> old = selected;
        // The new selection is in place before the old widget hears of it, so a deselect() that
        // reads or changes the selection sees the current state.
        selected.reset(c);
        if (auto* h = old ? dynamic_cast<PointerHandler*>(old.get()) : nullptr) h->deselect();
    }

  private:
    // Topmost raycast target under the pointer, in drawing order.
    GameObject* raycast(Vec2 pos) {
        GameObject* hit = nullptr;
        auto pre = [&](const Node& n, const UiPlacement& p, const Clip& clip) {
            if (!inside(clip, pos)) return;
            for (Graphic* g : n.graphics) {
                if (g->isRemoved() || !g->enabled()) continue;
                if (g->raycastTarget && ui::placementContains(p, pos)) {
                    // Later nodes overwrite this, and they are drawn on top. The return ends only
                    // this node's test, not the walk.
                    hit = n.object;
                    return;
                }
            }
        };
        auto post = [](const Node&, const UiPlacement&, const Clip&) {};
        auto clipChange = [](const Clip&) {};
        for (Canvas* c : drawOrder())
            visit(*c, pre, post, clipChange);
        return hit;
    }

    void route() {
        Vec2 pos = Input::pointerPosition();
        // A still pointer with no button activity changes nothing: skip the search (a press always
        // searches afresh, so a panel that appeared under a resting pointer is seen by the next press).
        bool buttons = Input::pointerDown() || Input::pointerHeld() || Input::pointerUp();
        // Widgets that appeared, went or moved in the hierarchy search again too (a panel shown under a
        // resting pointer takes it at once).
        if (routed_ && !buttons && pos == lastPos_ && routedVersion_ == GameObject::structureVersion()) return;
        routed_ = true;
        routedVersion_ = GameObject::structureVersion();
        GameObject* hit = canvases().empty() ? nullptr : raycast(pos);
        // Any raycast target counts, even one without a handler, and it hides whatever lies behind
        // it.
        overWidget = hit != nullptr;
        Component* under = hit ? findHandler(hit, true) : nullptr;
        PointerEventData ev{pos, pressPos_, pos - lastPos_};

        if (under != hover_.get()) {
            if (auto* h = handler(hover_)) h->pointerExit();
            hover_.reset(under);
            if (auto* h = handler(hover_)) h->pointerEnter();
        }

        if (Input::pointerDown()) {
            // A press anywhere but on the selected widget takes the focus away.
            if (selected && selected.get() != under) setSelected(nullptr);
            // The targets of press and drag are fixed here and keep receiving events after the
            // pointer has left them.
            press_.reset(under);
            dragTarget_.reset(hit ? findHandler(hit, false) : nullptr);
            pressPos_ = pos;
            ev.pressPosition = pos;
            // Eligible means the press may still end in a click; the start of a drag takes that
            // away.
            eligible_ = true;
            dragging_ = false;
            // When press and release are reported in the same frame, this branch runs and then the
            // release block below, so the click still happens.
            if (auto* h = handler(press_)) h->pointerDown(ev);
        } else if (Input::pointerHeld() || Input::pointerUp()) {
            // A press at (100, 100) that reaches (106, 108) has travelled exactly 10 and starts
            // the drag.
            if (!dragging_ && dragTarget_ && Vec2::distance(pos, pressPos_) >= kDragThreshold) {
                if (auto* d = handler(dragTarget_)) {
                    dragging_ = true;
                    // The pressed widget gets pointerUp without pointerClick, so it lets go but
                    // does not act. Without a live drag target the press stays eligible.
                    if (auto* h = handler(press_); h && eligible_)
                        h->pointerUp(ev); // the drag takes the press
                    eligible_ = false;
                    d->beginDrag(ev);
                }
            }
            // Also runs in the frame that began the drag, so that frame's movement is not lost.
            if (dragging_ && pos != lastPos_)
                if (auto* d = handler(dragTarget_)) d->drag(ev);
        }

        if (Input::pointerUp()) {
            if (dragging_)
                if (auto* d = handler(dragTarget_)) d->endDrag(ev);
            if (eligible_)
                if (auto* h = handler(press_)) {
                    h->pointerUp(ev);
                    // A click needs the release over the same handler as the press; released
                    // elsewhere, the widget gets pointerUp alone.
                    if (under == press_.get()) h->pointerClick(ev);
                }
            press_.reset();
            dragTarget_.reset();
            dragging_ = eligible_ = false;
        }
        // Updated last: the event's delta and the movement test above need the previous position.
        lastPos_ = pos;
    }

    Ref<Component> hover_, press_, dragTarget_;
    Vec2 pressPos_{}, lastPos_{};
    bool eligible_ = false, dragging_ = false;
    bool routed_ = false;
    unsigned long long routedVersion_ = 0; // GameObject::structureVersion() at the last search
};

namespace {
// Exists for its initializer, which registers the factory during static initialization; the
// subsystem itself is made when the factory is called.
const bool registered = [] {
    Engine::registerSubsystemFactory(25, [](Engine&) {
        Input::setWidgetLocator(ui::locateWidget);
        return std::make_unique<UiSystem>();
    });
    return true;
}();

UiSystem* uiSystem() {
    Engine* e = Engine::current();
    return e ? e->subsystem<UiSystem>() : nullptr;
}
} // namespace

float Canvas::scaleFactor() {
    return std::min(static_cast<float>(Screen::width()) / kDesignWidth,
                    static_cast<float>(Screen::height()) / kDesignHeight);
}

Vec2 Canvas::size() {
    // At 1600 x 1200 the scale is min(1.25, 1.67) = 1.25 and the canvas measures 1280 x 960: the
    // tighter axis keeps its design size and the other grows.
    float s = scaleFactor();
    return {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
}

bool Canvas::isRootCanvas() const {
    // rootVersion_ starts with all bits set, so the first call computes the answer.
    if (rootVersion_ != GameObject::structureVersion()) {
        rootVersion_ = GameObject::structureVersion();
        isRoot_ = ui::rootCanvas(gameObject()) == this;
    }
    return isRoot_;
}

const Canvas::Tree& Canvas::tree() const {
    if (!tree_) tree_ = std::make_shared<Tree>();
    if (treeVersion_ != GameObject::structureVersion()) {
        treeVersion_ = GameObject::structureVersion();
        tree_->nodes.clear();
        tree_->add(gameObject());
    }
    return *tree_;
}

bool Canvas::pointerOverWidget() {
    UiSystem* u = uiSystem();
    return u && u->overWidget;
}

Component* Canvas::selected() {
    UiSystem* u = uiSystem();
    return u ? u->selected.get() : nullptr;
}

void Canvas::setSelected(Component* c) {
    if (UiSystem* u = uiSystem()) u->setSelected(c);
}

// Replaces any overlay already held. The callback captures this, so onDisable has to remove it
// before the canvas goes away.
void Canvas::registerOverlay() {
    if (overlay_) gfx::removeOverlay(overlay_);
    registeredOrder_ = sortingOrder;
    sequence_ = g_sequence++;
    overlay_ = gfx::addOverlay(sortingOrder, [this](SDL_Renderer* r) { draw(r); });
}

void Canvas::onEnable() {
    canvases().push_back(this);
    registerOverlay();
}

void Canvas::onDisable() {
    std::erase(canvases(), this);
    if (overlay_) gfx::removeOverlay(overlay_);
    // With 0 here, setSortingOrder() and lateUpdate() leave a disabled canvas unregistered.
    overlay_ = 0;
}

void Canvas::setSortingOrder(int order) {
    sortingOrder = order;
    if (overlay_ && order != registeredOrder_) registerOverlay();
}

void Canvas::lateUpdate() {
    // Catches code that wrote the public sortingOrder field directly instead of calling
    // setSortingOrder().
    if (overlay_ && sortingOrder != registeredOrder_) registerOverlay();
}

void Canvas::draw(SDL_Renderer* r) {
    // A nested canvas has an overlay of its own, but its widgets are drawn by the walk of its
    // root, so it stops here.
    if (!r || !isActiveAndEnabled() || !isRootCanvas()) return;
    float scale = scaleFactor();
    Affine toScreen = ui::canvasToScreen();
    auto setClip = [r](const Clip& clip) {
        if (!clip) {
            gfx::setClip(r, nullptr);
            return;
        }
        SDL_Rect rc{static_cast<int>(std::floor(clip->x)), static_cast<int>(std::floor(clip->y)),
                    static_cast<int>(std::ceil(clip->w)), static_cast<int>(std::ceil(clip->h))};
        if (rc.w <= 0 || rc.h <= 0) rc = {-1, -1, 1, 1}; // nothing visible, but still clipping
        gfx::setClip(r, &rc);
    };
    auto context = [&](const UiPlacement& p) {
        UiDrawContext ctx;
        ctx.sdl = r;
        ctx.placement = p;
        ctx.toScreen = toScreen * p.toCanvas;
        ctx.canvasScale = scale;
        return ctx;
    };
    auto pre = [&](const Node& n, const UiPlacement& p, const Clip& clip) {
        // Under an empty clip nothing could show, so the drawables are not called at all.
        if (n.drawables.empty() || (clip && (clip->w <= 0 || clip->h <= 0))) return;
        UiDrawContext ctx = context(p);
        forDrawables(n, [&](UiDrawable& d) { d.drawUi(ctx); });
    };
    auto post = [&](const Node& n, const UiPlacement& p, const Clip& clip) {
        if (n.drawables.empty() || (clip && (clip->w <= 0 || clip->h <= 0))) return;
        UiDrawContext ctx = context(p);
        forDrawables(n, [&](UiDrawable& d) { d.drawUiAfterChildren(ctx); });
    };
    gfx::setClip(r, nullptr);
    visit(*this, pre, post, setClip);
    // Lifts the last clip so that it does not cut what is drawn after this canvas.
    gfx::setClip(r, nullptr);
}

} // namespace eng
