/*
 * Builds the level buttons and page dots once on awake, then keeps scroller, dots and key focus on
 * the same page. Turns from dots, wheel, keys, pad and flicks go through the ScrollRectSnap found
 * above the content, whose posts on the event bus come back through OnPageChanged() to colour the
 * dots. A level button leads to LoadLevel() with its scene name, whereas the infinite mode stores
 * its scene name and shows the Loading panel.
 */
#include "Pyxa_LevelScelection.h"

#include "Pyxa_LevelUnlock.h"
#include "EventDispatcher.h"
#include "ScrollRectSnap.h"
#include "core/LevelStars.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/io/PrefsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Focus.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/Time.h"
#include "engine/io/Input.h"

#include <cmath>

#include <algorithm>

QUIVER_COMPONENT(Pyxa_LevelScelection)

using namespace eng;

std::vector<std::string> Pyxa_LevelScelection::levelScenes() {
    std::vector<std::string> out;
    const auto& list = Engine::get().buildList();
    for (size_t i = 1; i < list.size(); ++i) {
        // Position 0 is skipped, and the first of these two scenes ends the list, so a level
        // placed after either gets no button.
        if (list[i].name == "MainMenu" || list[i].name == "InfiniteMode") break;
        out.push_back(list[i].name);
    }
    return out;
}

void Pyxa_LevelScelection::awake() { build(); }

void Pyxa_LevelScelection::build() {
    if (!levelButtonTemplate || !pages) return;
    std::vector<std::string> levels = levelScenes();
    int perPage = std::max(1, columns * rows);
    // Rounds up: 13 levels at 6 per page give (13 + 5) / 6 = 3 pages. Without levels there is
    // still one page.
    pageCount_ = std::max(1, (static_cast<int>(levels.size()) + perPage - 1) / perPage);
    GameObject& content = pages->gameObject();
    pages->sizeDelta.x = pageWidth * static_cast<float>(pageCount_);

    GameObject* previous = nullptr;
    for (size_t i = 0; i < levels.size(); ++i) {
        int page = static_cast<int>(i) / perPage;
        int cell = static_cast<int>(i) % perPage;
        int col = cell % columns, row = cell / columns;
        // The rows in use are centred in their page; the content's pivot is its left edge.
        int onPage = std::min(perPage, static_cast<int>(levels.size()) - page * perPage);
        float rowsUsed = static_cast<float>((onPage + columns - 1) / columns);
        // With the default layout and 8 levels, index 6 falls on page 1, column 0, row 0. That
        // page uses one row, so x = 760 * 1.5 - 200 = 940 and y = 0. On the full first page two
        // rows are used, and index 0 lands at x = 180, y = 95.
        Vec2 pos{pageWidth * (static_cast<float>(page) + 0.5f) +
                     (static_cast<float>(col) - (static_cast<float>(columns) - 1) / 2) * cellSize.x,
                 ((rowsUsed - 1) / 2 - static_cast<float>(row)) * cellSize.y};
        GameObject* b = instantiate(levelButtonTemplate, {}, 0, &content);
        if (!b) break; // a broken template has already been reported
        b->name = levels[i];
        b->transform().setLocalPosition(pos);
        if (auto* label = b->find("Label"))
            if (auto* t = label->getComponent<Text>()) t->setText(std::to_string(i + 1));
        if (auto* button = b->getComponent<Button>())
            button->onClick.push_back(MethodBinding{Ref<Component>(this), "LoadLevel", levels[i]});
        // The first button gets null here, which its lock treats as open. Later locks read the
        // stored key named after the previous button's object, so the name set above must stay the
        // scene name.
        if (auto* unlock = b->getComponent<Pyxa_LevelUnlock>()) unlock->PreviousLevel.reset(previous);
        int stars = core::bestStars(levels[i]);
        if (GameObject* row = b->find("Stars")) {
            row->setActive(stars > 0);
            core::showStars(row, stars);
        }
        buttons_.emplace_back(b);
        previous = b;
    }
    if (pageDots && pageDotTemplate)
        for (int p = 0; p < pageCount_ && pageCount_ > 1; ++p) {
            GameObject* dot = instantiate(pageDotTemplate, {}, 0, pageDots.get());
            if (!dot) break;
            // Dots stand 30 units apart around the centre: three pages give x = -30, 0 and 30. A
            // single page gets no dots.
            dot->transform().setLocalPosition({(static_cast<float>(p) - (pageCount_ - 1) / 2.0f) * 30, 0});
            if (auto* b = dot->getComponent<Button>()) b->addListener([this, p] { TurnToPage(p); });
            dots_.emplace_back(dot);
        }
    // The scroller pages by what was built, and its settled page is marked among the dots.
    if (auto* snap = content.getComponentInParent<ScrollRectSnap>()) {
        // The snap keeps this count and builds its points from it again in its own start().
        snap->SetScreen(pageCount_);
        snap_.reset(snap);
        EventDispatcher::Instance().RegisterListener(
            EventID::DragScrollViewCompleted, EventCallback::method(this, &Pyxa_LevelScelection::OnPageChanged));
        trackFlick();
    }
    markPage(0);
    // Keys start on the first level.
    if (auto* scope = getComponent<FocusScope>(); scope && !buttons_.empty() && buttons_[0])
        scope->firstSelected.reset(buttons_[0]->getComponent<Button>());
}

// A short fast drag turns to the next page in its direction, even when it ends nearer its own page.
void Pyxa_LevelScelection::trackFlick() {
    auto* view = snap_ ? snap_->getComponent<ScrollRect>() : nullptr;
    if (!view) return;
    view->addBeginDragListener([this] {
        dragFrom_ = Input::pointerPosition();
        dragAt_ = Time::unscaledTime();
        dragPage_ = currentPage();
    });
    // Runs after the scene's own end-of-drag binding has chosen the nearest page.
    view->addEndDragListener([this] {
        // snap_ is held as a plain Component but is set only from a ScrollRectSnap pointer, which
        // makes this downcast valid.
        auto* snap = static_cast<ScrollRectSnap*>(snap_.get());
        if (!snap) return;
        // Dividing by the canvas scale gives design units, so the speed limit does not depend on
        // the window size.
        float dx = (Input::pointerPosition().x - dragFrom_.x) / Canvas::scaleFactor();
        // The floor of one millisecond keeps a drag that begins and ends in the same frame from
        // dividing by zero.
        double dt = std::max(Time::unscaledTime() - dragAt_, 1e-3);
        // A drag of 90 units to the left in 0.1 s has speed 900, above 600, and turns to the next
        // page. If the end of the drag has already chosen another page, that choice stands, or one
        // flick would turn two pages.
        if (std::fabs(dx) / dt < kFlickSpeed || snap->currentPage() != dragPage_) return;
        int to = dragPage_ + (dx < 0 ? 1 : -1);
        if (to >= 0 && to < pageCount_) snap->GoToPage(to);
    });
}

int Pyxa_LevelScelection::currentPage() const {
    auto* snap = static_cast<ScrollRectSnap*>(snap_.get());
    return snap ? snap->currentPage() : 0;
}

void Pyxa_LevelScelection::TurnToPage(int page) {
    if (auto* snap = static_cast<ScrollRectSnap*>(snap_.get())) snap->GoToPage(page);
}

void Pyxa_LevelScelection::update() {
    if (pageCount_ < 2 || !snap_) return;
    // The wheel, Page Up / Page Down and the pad's shoulders turn the pages.
    int turn = 0;
    // A negative wheel value turns forward. When several inputs arrive in one frame the later test
    // wins, so PageUp beats PageDown and both beat the wheel.
    if (float w = Input::wheel(); w != 0) turn = w < 0 ? 1 : -1;
    if (Input::keyDown("PageDown") || Input::padDown("rightshoulder")) turn = 1;
    if (Input::keyDown("PageUp") || Input::padDown("leftshoulder")) turn = -1;
    int page = currentPage();
    if (turn) {
        // The sum may be -1 or the page count; GoToPage() clamps it.
        TurnToPage(page + turn);
        return;
    }
    // The focus moved by keys onto a level of another page: that page turns into view.
    int perPage = std::max(1, columns * rows);
    Selectable* f = Focus::shown() ? Focus::focused() : nullptr;
    // Only a change of focus turns the page. Without this test a page turned by wheel or dot would
    // spring back to the focused level on the next frame.
    if (f == lastFocus_.get()) return;
    lastFocus_.reset(f);
    for (size_t i = 0; f && i < buttons_.size(); ++i)
        if (buttons_[i] && buttons_[i]->getComponent<Button>() == f) {
            int want = static_cast<int>(i) / perPage;
            if (want != page) TurnToPage(want);
            break;
        }
}

void Pyxa_LevelScelection::OnPageChanged(Component* sender, const std::any& page) {
    // The bus carries the posts of other scrollers too, so the sender is compared. The pointer
    // form of any_cast gives null for a value that is not an int instead of throwing.
    if (sender != snap_.get() || !page.has_value()) return;
    if (const int* p = std::any_cast<int>(&page)) markPage(*p);
}

void Pyxa_LevelScelection::markPage(int page) {
    for (size_t i = 0; i < dots_.size(); ++i)
        if (dots_[i])
            if (auto* img = dots_[i]->getComponent<Image>())
                img->color = static_cast<int>(i) == page ? Color{0.24f, 0.25f, 0.36f, 1} : Color{0.55f, 0.6f, 0.68f, 0.6f};
}

void Pyxa_LevelScelection::LoadLevel(std::string level) { Engine::get().loadScene(level); }

void Pyxa_LevelScelection::InfiniteModeButton() {
    // The name is stored before the Loading panel is activated, because that panel opens the scene
    // it finds under this key.
    PrefsStore::global().setString("LevelLoad", "InfiniteMode");
    if (Loading) Loading->setActive(true);
    gameObject().setActive(false);
}
