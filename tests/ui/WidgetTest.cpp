// Widgets as they run: layout on the canvas, pointer routing, buttons, bindings, text entry, scripted clicks.
#include "UiFixture.h"
#include "engine/io/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <nlohmann/json.hpp>

using namespace eng;
using nlohmann::json;

namespace {

// Records the calls made by widget bindings in the order they arrive, with their arguments, so
// tests can compare the whole list at once.
struct ClickProbe : Component {
    std::vector<std::string> calls;
    void Hit() { calls.push_back("hit"); }
    void HitInt(int n) { calls.push_back("int:" + std::to_string(n)); }
    void HitText(std::string s) { calls.push_back("text:" + s); }
    static void describe(Describe<ClickProbe>& d) {
        // These names are what the "method" entries made by binding() refer to, so both must stay
        // the same.
        d.method("Hit", &ClickProbe::Hit)
            .method("HitInt", &ClickProbe::HitInt)
            .method("HitText", &ClickProbe::HitText);
    }
};

// With equal anchors the size is the widget's own. With stretched anchors it is added to the
// anchored area, so a negative size leaves a margin: -40 on a 1280 wide canvas gives 1240.
json rect(Vec2 size, Vec2 anchorMin = {0.5f, 0.5f}, Vec2 anchorMax = {0.5f, 0.5f},
          Vec2 pivot = {0.5f, 0.5f}) {
    return {{"type", "RectTransform"},
            {"anchorMin", {anchorMin.x, anchorMin.y}},
            {"anchorMax", {anchorMax.x, anchorMax.y}},
            {"pivot", {pivot.x, pivot.y}},
            {"sizeDelta", {size.x, size.y}}};
}

json binding(const std::string& method, json arg = nullptr) {
    json b = {{"target", "Probe"}, {"component", "ClickProbe"}, {"method", method}};
    // Without an argument the key is left out altogether, as for Hit, which takes none.
    if (!arg.is_null()) b["arg"] = arg;
    return b;
}

// A 200x100 button at an anchored position whose click calls ClickProbe.HitInt(arg).
json button(const std::string& name, Vec2 pos, int arg, bool interactable = true) {
    // The Button must stay the third component: tests replace its bindings through
    // ["components"][2].
    return {{"name", name},
            {"position", {pos.x, pos.y}},
            {"components",
             {rect({200, 100}),
              {{"type", "Image"}},
              {{"type", "Button"}, {"interactable", interactable}, {"onClick", {binding("HitInt", arg)}}}}}};
}

// A canvas with a higher order lies above the others wherever it stands in the scene's list. Its
// children draw in list order, the last on top.
json canvas(const std::string& name, int order, json children) {
    return {{"name", name},
            {"components", {{{"type", "Canvas"}, {"sortingOrder", order}}}},
            {"children", std::move(children)}};
}

// Adds the root object "Probe" that every binding() targets, so a scene built without this has
// nothing to receive its clicks.
json sceneOf(json objects) {
    objects.push_back({{"name", "Probe"}, {"components", {{{"type", "ClickProbe"}}}}});
    return {{"name", "ui"}, {"objects", std::move(objects)}};
}

} // namespace
QUIVER_COMPONENT(ClickProbe)

struct Widgets : test::UiFixture {
    // Looks the object up anew on each call, so it must not be used once Probe has been destroyed.
    // The bindings test removes its listeners, which call this, before it does that.
    ClickProbe* probe() { return engine->find("Probe")->getComponent<ClickProbe>(); }
    void loadJson(const json& doc) { load("ui", doc.dump()); }
};

TEST_F(Widgets, RectLayoutFollowsAnchorsPivotScaleAndScreenSize) {
    // Positions count from the anchor with y upwards, while screen rectangles count from the top
    // left with y downwards. For Centre, x = 640 + 10 - 100 = 550 and y = 360 - 20 - 50 = 290.
    loadJson(sceneOf(
        {canvas("Canvas", 0,
                {{{"name", "Centre"}, {"position", {10, 20}}, {"components", {rect({200, 100})}}},
                 {{"name", "TopRight"},
                  {"position", {-10, -10}},
                  {"components", {rect({100, 50}, {1, 1}, {1, 1}, {1, 1})}}},
                 {{"name", "Stretch"}, {"components", {rect({-40, -40}, {0, 0}, {1, 1})}}},
                 {{"name", "Half"},
                  {"scale", {0.5, 0.5}},
                  {"components", {rect({400, 200})}},
                  {"children",
                   {{{"name", "Child"}, {"position", {100, 0}}, {"components", {rect({100, 100})}}}}}}})}));
    struct Case {
        const char* path;
        int w, h;
        SDL_FRect expect;
    };
    // The canvas scale in these cases is the smaller of width / 1280 and height / 720. At 640x720
    // that is 0.5, so the canvas measures 1280x1440 and Stretch is 1240x1400 units, or 620x700
    // pixels. Half's child lies 100 * 0.5 = 50 px right of the centre and is 50 px wide, so it
    // starts at 640 + 50 - 25 = 665.
    const Case cases[] = {
        {"Canvas/Centre", 1280, 720, {550, 290, 200, 100}},  // y up: +20 moves it up the screen
        {"Canvas/TopRight", 1280, 720, {1170, 10, 100, 50}}, // pivot at its top-right corner
        {"Canvas/Stretch", 1280, 720, {20, 20, 1240, 680}},
        {"Canvas/Half", 1280, 720, {540, 310, 200, 100}},     // scaled about its pivot
        {"Canvas/Half/Child", 1280, 720, {665, 335, 50, 50}}, // offset and size scaled by the parent
        {"Canvas/Centre", 2560, 1440, {1100, 580, 400, 200}}, // twice the design size: everything doubles
        {"Canvas/TopRight", 1920, 720, {1810, 10, 100, 50}},  // wider screen: corners follow the edges
        {"Canvas/Centre", 1920, 720, {870, 290, 200, 100}},   // ...and the centre stays centred
        {"Canvas/Stretch", 640, 720, {10, 10, 620, 700}},     // narrower: scale 0.5, canvas 1280x1440
    };
    for (const Case& c : cases) {
        // No frame runs between the resize and the reading, so a rectangle has to follow the new
        // size at once.
        Screen::setSize(c.w, c.h);
        SDL_FRect r = engine->find(c.path)->getComponent<RectTransform>()->screenRect();
        SCOPED_TRACE(std::string(c.path) + " at " + std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(r.x, c.expect.x, 1e-3);
        EXPECT_NEAR(r.y, c.expect.y, 1e-3);
        EXPECT_NEAR(r.w, c.expect.w, 1e-3);
        EXPECT_NEAR(r.h, c.expect.h, 1e-3);
    }
    // The checks below use positions for the design size, whatever the last case left set.
    Screen::setSize(1280, 720);
    auto* centre = engine->find("Canvas/Centre")->getComponent<RectTransform>();
    // The left edge is at x = 550, so these two points lie one pixel to either side of it.
    EXPECT_TRUE(centre->contains({551, 291}));
    EXPECT_FALSE(centre->contains({549, 291}));
    EXPECT_EQ(centre->screenCenter(), (Vec2{650, 340}));
    EXPECT_EQ(centre->rectSize(), (Vec2{200, 100}));
}

TEST_F(Widgets, ClickReachesOnlyTheTopmostWidget) {
    // "Top" is listed first but its canvas sorts above; on the main canvas later siblings draw on top.
    json label = {{"name", "Label"},
                  {"components", {rect({200, 100}), {{"type", "Text"}, {"text", "over"}}}}};
    // TopLeft and UnderTop share the spot (240, 360), since 640 - 400 = 240; Back, Front and the
    // label share the centre (640, 360).
    loadJson(sceneOf({canvas("Top", 10, {button("TopLeft", {-400, 0}, 10)}),
                      canvas("Canvas", 0,
                             {button("Back", {0, 0}, 1), button("Front", {0, 0}, 2), label,
                              button("UnderTop", {-400, 0}, 11)})}));
    frame();
    tap({640, 360});
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"int:2"})); // a text label does not block
    // The pointer still counts as over the widget after the release, because it rests where it was
    // last seen.
    EXPECT_TRUE(Canvas::pointerOverWidget());
    tap({240, 360});
    EXPECT_EQ(probe()->calls.back(), "int:10");

    // The gameplay's view of the pointer is never filtered by widgets.
    queue(InputEvent::Kind::PointerDown, {640, 360});
    frame();
    EXPECT_TRUE(Input::pointerDown());
    queue(InputEvent::Kind::PointerUp, {640, 360});
    frame();
    EXPECT_TRUE(Input::pointerUp());

    // Hiding the front button uncovers the one behind it; hiding the top canvas uncovers its twin.
    probe()->calls.clear();
    // The label still lies over Back, so this also shows again that text lets a press through.
    engine->find("Canvas/Front")->setActive(false);
    engine->find("Top")->setActive(false);
    tap({640, 360});
    tap({240, 360});
    tap({100, 100}); // nothing there
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"int:1", "int:11"}));
    EXPECT_FALSE(Canvas::pointerOverWidget());

    // A widget shown or hidden under a resting pointer takes it, or lets it go, at the next frame.
    engine->find("Top")->setActive(true);
    // The pointer still rests at (100, 100) from the last tap, so showing the canvas elsewhere
    // changes nothing.
    frame();
    EXPECT_FALSE(Canvas::pointerOverWidget());
    queue(InputEvent::Kind::PointerMove, {240, 360});
    frame();
    EXPECT_TRUE(Canvas::pointerOverWidget());
    engine->find("Top")->setActive(false);
    // Both buttons at this spot have to go: with Top alone hidden, UnderTop would take the
    // pointer.
    engine->find("Canvas/UnderTop")->setActive(false);
    frame();
    EXPECT_FALSE(Canvas::pointerOverWidget());
    engine->find("Canvas/UnderTop")->setActive(true);
    frame();
    EXPECT_TRUE(Canvas::pointerOverWidget());
}

TEST_F(Widgets, PressAndReleaseMustBeOverTheSameInteractableButton) {
    // Horizontal offsets of -300 and 300 put A at x = 340 and B at x = 940 on the 1280 wide
    // screen.
    loadJson(sceneOf({canvas("Canvas", 0,
                             {button("A", {-300, 0}, 1), button("B", {300, 0}, 2),
                              button("Locked", {0, 0}, 3, false), button("Other", {0, 200}, 4)})}));
    frame();
    auto* a = engine->find("Canvas/A")->getComponent<Button>();
    auto* aImage = engine->find("Canvas/A")->getComponent<Image>();

    // Press and release are queued separately instead of with tap(), so the pressed state can be
    // checked in between and the release can land elsewhere.
    queue(InputEvent::Kind::PointerDown, {340, 360});
    frame();
    EXPECT_TRUE(a->isPressed());
    EXPECT_EQ(aImage->stateTint(), a->pressedColor);
    queue(InputEvent::Kind::PointerUp, {940, 360}); // released over B
    frame();
    EXPECT_FALSE(a->isPressed());

    tap({640, 360}); // locked: swallowed, not passed to anything below
    // Also covers the press on A released over B: neither button may have been clicked by it.
    EXPECT_TRUE(probe()->calls.empty());
    EXPECT_EQ(engine->find("Canvas/Locked")->getComponent<Image>()->stateTint(),
              engine->find("Canvas/Locked")->getComponent<Button>()->disabledColor);

    // Locking a button at run time, by setter or by writing the field, stops its clicks too.
    a->setInteractable(false);
    tap({340, 360});
    // Writing the field directly skips the setter, so the button has to look at it when a press
    // arrives.
    engine->find("Canvas/B")->getComponent<Button>()->interactable = false;
    tap({940, 360});
    EXPECT_TRUE(probe()->calls.empty());
    a->interactable = true;
    tap({340, 360});
    // A single entry shows that the presses made while A was locked are not caught up on later.
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"int:1"}));
}

TEST_F(Widgets, BindingsCallMethodsWithTheirArgumentsThenListeners) {
    json b = button("Multi", {0, 0}, 7);
    // Replaces the single binding that button() made. The three cover a method without an
    // argument, one with an integer and one with a string.
    b["components"][2]["onClick"] = {binding("Hit"), binding("HitInt", 7), binding("HitText", "seven")};
    loadJson(sceneOf({canvas("Canvas", 0, {b})}));
    auto* btn = engine->find("Canvas/Multi")->getComponent<Button>();
    btn->addListener([this] { probe()->calls.push_back("listener"); });
    // The returned id is the handle for removing this listener alone.
    int second = btn->addListener([this] { probe()->calls.push_back("second"); });
    frame();
    tap({640, 360});
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"hit", "int:7", "text:seven", "listener", "second"}));

    btn->removeListener(second);
    probe()->calls.clear();
    // click() runs the bindings and listeners directly, with no pointer and no frame in between.
    btn->click();
    EXPECT_EQ(probe()->calls.back(), "listener");
    btn->removeAllListeners();
    probe()->calls.clear();
    btn->click();
    // Removing all listeners leaves the bindings from the scene data in place, so their three
    // calls remain.
    EXPECT_EQ(probe()->calls.size(), 3u);

    // A binding whose target is gone is skipped; the button keeps working.
    engine->destroy(engine->find("Probe"));
    frame();
    EXPECT_NO_THROW(btn->click());
}

TEST_F(Widgets, BindingErrorsNameTheProblem) {
    json b = button("Bad", {0, 0}, 1);
    // A string for a method that takes an integer is refused while the scene loads, not at the
    // first click.
    b["components"][2]["onClick"] = {binding("HitInt", "not a number")};
    // Caught by hand rather than with EXPECT_THROW, because the message has to be checked too. If
    // loading succeeds, FAIL() ends the test.
    try {
        loadJson(sceneOf({canvas("Canvas", 0, {b})}));
        FAIL() << "expected a data error";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("HitInt takes an integer argument"), std::string::npos)
            << e.what();
    }
    json img = {{"name", "Img"},
                {"components", {rect({10, 10}), {{"type", "Image"}, {"imageType", "Tiled"}}}}};
    EXPECT_THROW(loadJson(sceneOf({canvas("Canvas", 0, {img})})), DataError);
}

TEST_F(Widgets, InputFieldTypesWithinItsCharacterLimit) {
    // The field shows its text and its hint through two child Text objects named by path. Ending
    // an edit calls Hit on the probe.
    json field = {
        {"name", "Name"},
        {"components",
         {rect({400, 60}),
          {{"type", "Image"}},
          {{"type", "InputField"},
           {"characterLimit", 5},
           {"textComponent", "Canvas/Name/Text"},
           {"placeholder", "Canvas/Name/Hint"},
           {"onEndEdit", {binding("Hit")}}}}},
        {"children",
         {{{"name", "Hint"}, {"components", {rect({400, 60}), {{"type", "Text"}, {"text", "Your name"}}}}},
          {{"name", "Text"}, {"components", {rect({400, 60}), {{"type", "Text"}}}}}}}};
    loadJson(sceneOf({canvas("Canvas", 0, {field, button("Ok", {0, -200}, 1)})}));
    auto* in = engine->find("Canvas/Name")->getComponent<InputField>();
    auto* shown = engine->find("Canvas/Name/Text")->getComponent<Text>();
    auto* hint = engine->find("Canvas/Name/Hint")->getComponent<Text>();
    std::vector<std::string> ended;
    in->addEndEditListener([&](const std::string& t) { ended.push_back(t); });
    frame();
    // The hint shows as long as the text is empty, and comes back when it has been deleted again.
    EXPECT_TRUE(hint->enabled());

    queue(InputEvent::Kind::Text, {}, "ignored");
    frame();
    EXPECT_EQ(in->text(), ""); // not focused yet

    tap({640, 360});
    ASSERT_TRUE(in->isFocused());
    // Eleven characters arrive in one event, and the field keeps the first five instead of
    // refusing them all. The limit counts characters, not bytes: with é taking two bytes, five
    // characters are six bytes.
    queue(InputEvent::Kind::Text, {}, "h\xc3\xa9llo w\xc3\xb6rld"); // héllo wörld
    frame();
    EXPECT_EQ(in->text(), "h\xc3\xa9llo"); // five code points, six bytes
    EXPECT_EQ(shown->text(), in->text());
    EXPECT_FALSE(hint->enabled());

    queue(InputEvent::Kind::KeyDown, {}, "Backspace");
    frame();
    queue(InputEvent::Kind::KeyUp, {}, "Backspace");
    // One character was deleted, so there is room for one of these two. Counting bytes would go
    // wrong here, since ö takes two.
    queue(InputEvent::Kind::Text, {}, "\xc3\xb6!"); // ö fits, ! does not
    frame();
    EXPECT_EQ(in->text(), "h\xc3\xa9ll\xc3\xb6");

    // The text has five characters, so the sixth press meets an empty field.
    for (int i = 0; i < 6; ++i) { // Backspace deletes whole characters, and nothing once empty
        queue(InputEvent::Kind::KeyDown, {}, "Backspace");
        frame();
        queue(InputEvent::Kind::KeyUp, {}, "Backspace");
    }
    EXPECT_EQ(in->text(), "");
    EXPECT_TRUE(hint->enabled());

    queue(InputEvent::Kind::Text, {}, "Bo");
    frame();
    queue(InputEvent::Kind::KeyDown, {}, "Return");
    frame();
    EXPECT_FALSE(in->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"Bo"}));
    // Return ends the edit, which calls the listener with the text and the scene's binding once
    // each.
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"hit"}));

    // Focus again, then press another widget: editing ends there and then.
    tap({640, 360});
    ASSERT_TRUE(in->isFocused());
    // The Ok button: 200 units below the centre is y = 360 + 200 = 560.
    tap({640, 560});
    EXPECT_FALSE(in->isFocused());
    EXPECT_EQ(ended.size(), 2u);
    // The press outside ended the edit and still counted as a click on Ok. The click comes last
    // because it waits for the release.
    EXPECT_EQ(probe()->calls.back(), "int:1");

    // The limit holds for text set from code as well, and the shown text follows without a frame.
    in->setText("abcdefgh");
    EXPECT_EQ(in->text(), "abcde");
    EXPECT_EQ(shown->text(), "abcde");
}

TEST_F(Widgets, ScriptedClickPressesAWidgetByPath) {
    // A stretched parent without an image, so the script has to resolve a nested path. The
    // button's centre is at (640 + 500, 360 - 250) = (1140, 110), clear of Cover.
    json hud = {{"name", "HUD"},
                {"components", {rect({0, 0}, {0, 0}, {1, 1})}},
                {"children", {button("PauseButton", {500, 250}, 5)}}};
    loadJson(sceneOf({canvas("Canvas", 0, {hud, button("Cover", {0, 0}, 6)})}));
    ScriptedInput script = ScriptedInput::fromJson(
        json::parse(R"([{"t":0.1,"click":"Canvas/HUD/PauseButton"},{"t":0.3,"click":"Canvas/Cover"}])"),
        "script");
    // The script is fed the time the coming step will reach, and before that step, so events due
    // by then are queued in time for it. The ASSERT inside returns from this lambda only, which is
    // why the lambda has no return value.
    auto run = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            float dt = engine->options().fixedFrameTime;
            ASSERT_FALSE(script.feed(engine->time.unscaledTime + dt).has_value());
            engine->step(dt);
        }
    };
    // Thirty frames, long enough for both clicks at 0.1 s and 0.3 s to be pressed and released.
    run(0.5);
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"int:5", "int:6"}));

    ScriptedInput missing =
        ScriptedInput::fromJson(json::parse(R"([{"t":0,"click":"Canvas/HUD/Nothing"}])"), "script");
    // Time 1 is past the event's time 0, so the event is due and its path is looked up. An unknown
    // path is reported through the returned text, which names it.
    auto err = missing.feed(1);
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("Canvas/HUD/Nothing"), std::string::npos);
}

TEST_F(Widgets, LayoutGroupStacksRowsMadeAtRunTime) {
    // Registers the row as a template, so that instantiate can make copies under the list while
    // the scene runs.
    prefab("Row", json({{"name", "Row"}, {"components", {rect({300, 50}), {{"type", "Image"}}}}}).dump());
    // The pivot at the top centre keeps the list's upper edge at the screen centre, y = 360, so it
    // grows downwards from its height of 0 as rows are added.
    json list = {{"name", "List"},
                 {"components",
                  {rect({400, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}),
                   {{"type", "VerticalLayoutGroup"},
                    {"spacing", 10},
                    {"paddingTop", 5},
                    {"paddingBottom", 5},
                    {"childAlignment", "UpperCenter"},
                    {"fitContent", true}}}}};
    loadJson(sceneOf({canvas("Canvas", 0, {list})}));
    GameObject* parent = engine->find("Canvas/List");
    std::vector<GameObject*> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(engine->instantiate(TemplateRef("Row"), {}, 0, parent));
    frame();
    for (int i = 0; i < 3; ++i) {
        SDL_FRect r = rows[i]->getComponent<RectTransform>()->screenRect();
        EXPECT_NEAR(r.x, 490, 1e-3) << i;
        // The first row starts below the top padding, 360 + 5 = 365, and each further one lies a
        // height and a gap lower, 50 + 10 = 60. Centred, a 300 wide row starts at x = 640 - 150 =
        // 490.
        EXPECT_NEAR(r.y, 365 + 60 * i, 1e-3) << i;
        EXPECT_NEAR(r.w, 300, 1e-3) << i;
    }
    // fitContent sets the height from the padding, rows and gaps: 180 here.
    EXPECT_NEAR(parent->getComponent<RectTransform>()->rectSize().y, 5 + 3 * 50 + 2 * 10 + 5, 1e-3);
    rows[1]->setActive(false); // hidden rows take no room
    frame();
    // The third row moves up from 485 to the second place, 365 + 60 = 425. The hidden row's gap
    // goes too, so the height is 5 + 100 + 10 + 5 = 120.
    EXPECT_NEAR(rows[2]->getComponent<RectTransform>()->screenRect().y, 425, 1e-3);
    EXPECT_NEAR(parent->getComponent<RectTransform>()->rectSize().y, 120, 1e-3);
}
