#pragma once
// The level-selection panel: one button per level of the build list, laid out in pages under the
// panel's paged scroll view, and the infinite-mode button.
#include "engine/Data.h"
#include "engine/ui/RectTransform.h"

#include <any>
#include <string>
#include <vector>

class Pyxa_LevelScelection : public eng::Component {
  public:
    eng::Ref<eng::GameObject> Loading;
    // Layout data of the buttons (set in the scene).
    eng::TemplateRef levelButtonTemplate;  // a button with Pyxa_LevelUnlock, "Label", "Lock", "Stars"
    eng::Ref<eng::RectTransform> pages;    // content of the paged scroll view
    eng::Ref<eng::GameObject> pageDots;    // one dot per page is made under it
    eng::TemplateRef pageDotTemplate;
    int columns = 3;
    int rows = 2;
    eng::Vec2 cellSize{200, 190};
    float pageWidth = 760;

    void awake() override;
    void update() override;

    void LoadLevel(std::string level);
    // Bus listener: the paged view settled on a page; its dot is marked.
    void OnPageChanged(eng::Component* sender, const std::any& page);
    void InfiniteModeButton();

    // Scene names of the levels: build positions 1.. up to the menu scenes.
    static std::vector<std::string> levelScenes();
    // The level buttons made for this panel, in level order.
    const std::vector<eng::Ref<eng::GameObject>>& buttons() const { return buttons_; }
    int pageCount() const { return pageCount_; }
    // The page the scroller shows or glides to.
    int currentPage() const;
    // Turns the scroller to a page (clamped), as its dot does.
    void TurnToPage(int page);
    // Faster than this (screen pixels per second of the canvas' design size) a short drag turns a page.
    static constexpr float kFlickSpeed = 600;

    static void describe(eng::Describe<Pyxa_LevelScelection>& d) {
        d.field("Loading", &Pyxa_LevelScelection::Loading)
            .field("levelButtonTemplate", &Pyxa_LevelScelection::levelButtonTemplate)
            .field("pages", &Pyxa_LevelScelection::pages)
            .field("pageDots", &Pyxa_LevelScelection::pageDots)
            .field("pageDotTemplate", &Pyxa_LevelScelection::pageDotTemplate)
            .field("columns", &Pyxa_LevelScelection::columns)
            .field("rows", &Pyxa_LevelScelection::rows)
            .field("cellSize", &Pyxa_LevelScelection::cellSize)
            .field("pageWidth", &Pyxa_LevelScelection::pageWidth);
        d.method("LoadLevel", &Pyxa_LevelScelection::LoadLevel)
            .method("InfiniteModeButton", &Pyxa_LevelScelection::InfiniteModeButton);
    }

  private:
    void build();
    void markPage(int page);
    std::vector<eng::Ref<eng::GameObject>> buttons_;
    void trackFlick();
    std::vector<eng::Ref<eng::GameObject>> dots_;
    eng::Vec2 dragFrom_{};
    double dragAt_ = 0;
    int dragPage_ = 0;
    eng::Ref<eng::Component> snap_;
    eng::Ref<eng::Component> lastFocus_;
    int pageCount_ = 0;
};
