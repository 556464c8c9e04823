/*
 * Reacts to the demo scene's widgets and reports each action through say(), to the log and the
 * status line. start() launches the opening tweens and hooks up the paged view, whose end of drag
 * picks nearestPage() and glides there. The widget references are optional, and a missing one
 * skips its part.
 */
#include "DemoMenu.h"

#include "engine/Log.h"

#include <cmath>

namespace demo {

QUIVER_COMPONENT(DemoMenu)

void DemoMenu::say(const std::string& line) {
    eng::log::info("DemoMenu: " + line);
    if (status) status->setText(line);
}

void DemoMenu::BtnClick(int id) { say("button " + std::to_string(id)); }

void DemoMenu::NameEntered() {
    std::string name = nameField ? nameField->text() : std::string();
    say(name.empty() ? std::string("no name entered") : "hello, " + name);
}

// With 3 pages a step is 0.5, so position 0.7 gives 1.4 and page 1. A view pulled past its end,
// say to 1.3, gives 3 and is clamped to page 2.
int DemoMenu::nearestPage() const {
    if (!pages || pageCount < 2) return 0;
    float step = 1.0f / static_cast<float>(pageCount - 1);
    int i = static_cast<int>(std::lround(pages->horizontalNormalizedPosition() / step));
    return std::clamp(i, 0, pageCount - 1);
}

void DemoMenu::start() {
    if (panel) {
        panel->transform().setLocalScale({0.5f, 0.5f});
        Tween::scaleTo(panel.get(), {1, 1}, 0.3f, Ease::BackOut);
    }
    if (title) Tween::moveFrom(title.get(), {0, 300}, 1.0f, Ease::InBounce);
    if (fillBar) {
        Ref<Image> bar = fillBar;
        Tween::value(0, 1, fillSeconds, Ease::QuadOut, [bar](float v) {
            if (bar) bar->setFillAmount(v);
        }).link(&fillBar->gameObject());
    }
    if (pages && pageCount >= 2) {
        // A new drag ends the running snap, which would otherwise keep moving the page under the
        // pointer.
        pages->addBeginDragListener([this] { snap_.cancel(); });
        pages->addEndDragListener([this] {
            int page = nearestPage();
            float target = static_cast<float>(page) / static_cast<float>(pageCount - 1);
            Ref<ScrollRect> view = pages;
            view->stopMovement();
            snap_ = Tween::value(view->horizontalNormalizedPosition(), target, 0.25f, Ease::QuadOut,
                                 [view](float v) {
                                     if (view) view->setHorizontalNormalizedPosition(v);
                                 })
                        .link(&gameObject());
            say("page " + std::to_string(page + 1));
        });
    }
}

} // namespace demo
