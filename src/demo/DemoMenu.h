#pragma once
// Drives the widget demo scene: button clicks, a filling bar, a name field and a paged scroll view.
#include "engine/Data.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"

namespace demo {
using namespace eng;

class DemoMenu : public Component {
  public:
    Ref<Text> status;          // line that reports what happened
    Ref<Image> fillBar;        // filled image, animated from 0 to 1
    Ref<InputField> nameField; // its end of editing greets the name
    Ref<ScrollRect> pages;     // horizontal pages, snapped after a drag
    Ref<GameObject> panel;     // pops in when the scene starts
    Ref<GameObject> title;     // drops in when the scene starts
    int pageCount = 1;
    float fillSeconds = 3;

    void BtnClick(int id);
    void NameEntered();
    // Index of the page nearest to the scroll position.
    int nearestPage() const;

    void start() override;

    template <class D>
    static void describe(D& d) {
        d.field("status", &DemoMenu::status)
            .field("fillBar", &DemoMenu::fillBar)
            .field("nameField", &DemoMenu::nameField)
            .field("pages", &DemoMenu::pages)
            .field("panel", &DemoMenu::panel)
            .field("title", &DemoMenu::title)
            .field("pageCount", &DemoMenu::pageCount)
            .field("fillSeconds", &DemoMenu::fillSeconds)
            .method("BtnClick", &DemoMenu::BtnClick)
            .method("NameEntered", &DemoMenu::NameEntered);
    }

  private:
    void say(const std::string& line);
    TweenHandle snap_;
};

} // namespace demo
