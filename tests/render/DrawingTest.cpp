// World drawing read back from the offscreen frame: sprites, sorting, texture sampling, lines, text.
#include "RenderFixture.h"

#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <cstdlib>
#include <fstream>

namespace {

using eng::Vec2;
using test::kBlue;
using test::kGreen;
using test::kGrey;
using test::kRed;
using test::writeFile;

using SpriteTest = test::RenderFixture;

TEST_F(SpriteTest, LoadsImageWithSidecar) {
    // Size in units is pixels divided by pixelsPerUnit: 20 / 50 = 0.4 wide and 40 / 50 = 0.8 high.
    image("Parts/tall", 20, 40, {kRed},
          R"({"pixelsPerUnit": 50, "pivot": [0.25, 0.75], "border": [1, 2, 3, 4]})");
    image("plain", 30, 10, {kBlue});
    std::string err;
    auto s = eng::Resources::load<eng::Sprite>("Parts/tall", &err);
    ASSERT_TRUE(s) << err;
    EXPECT_EQ(s->rect.w, 20);
    EXPECT_EQ(s->rect.h, 40);
    EXPECT_FLOAT_EQ(s->pixelsPerUnit, 50);
    EXPECT_EQ(s->pivot, (Vec2{0.25f, 0.75f}));
    EXPECT_EQ(s->sizeUnits(), (Vec2{0.4f, 0.8f}));
    EXPECT_FLOAT_EQ(s->border[3], 4);
    EXPECT_EQ(s->path, "Parts/tall");

    auto plain = eng::Resources::load<eng::Sprite>("plain");
    ASSERT_TRUE(plain);
    // Without a sidecar the sprite falls back to 100 pixels per unit and a centred pivot.
    EXPECT_FLOAT_EQ(plain->pixelsPerUnit, 100);
    EXPECT_EQ(plain->pivot, (Vec2{0.5f, 0.5f}));

    EXPECT_FALSE(eng::Resources::load<eng::Sprite>("missing", &err));
    // The message must give the path that was looked for, with folder and extension, not just the
    // name asked for.
    EXPECT_NE(err.find("sprites/missing.png"), std::string::npos) << err;
}

TEST_F(SpriteTest, WithoutADisplayAnImageIsDecodedWhenFirstDrawn) {
    // Each colour fills its own 10-pixel column, so two colours make an image 20 wide and 30 high.
    // At 10 pixels per unit it spans x from -1 to 1, red on the left and blue on the right.
    image("lazy", 10, 30, {kRed, kBlue}, R"({"pixelsPerUnit": 10})");
    loadObjects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"lazy"}]})");
    auto s = eng::Resources::load<eng::Sprite>("lazy");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->texture->surface, nullptr); // measured from the header only
    EXPECT_EQ(s->rect.w, 20);
    EXPECT_EQ(s->rect.h, 30);
    draw();
    // Drawing fills in the surface of the same texture object that s already holds, so the sprite
    // need not be loaded again.
    ASSERT_NE(s->texture->surface, nullptr);
    EXPECT_TRUE(s->texture->opaque);
    EXPECT_EQ(at({-0.5f, 0}), kRed);
    EXPECT_EQ(at({0.5f, 0}), kBlue);

    // A file whose body is broken past a good header: a clear line when drawn, and nothing drawn.
    std::string good = assets + "/sprites/lazy.png";
    // A PNG begins with an 8-byte signature, then 8 bytes of chunk length and type, then 4 each
    // for width and height. These 24 bytes are enough to measure the image but not to decode it.
    std::string head(24, '\0');
    std::ifstream(good, std::ios::binary).read(head.data(), 24);
    writeFile(assets, "sprites/cut.png", head + "garbage");
    auto cut = eng::Resources::load<eng::Sprite>("cut");
    // Loading succeeds because only the header is read. The damage shows when the texture or its
    // pixels are asked for, and both then come back null.
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->rect.w, 20);
    EXPECT_EQ(cut->texture->get(eng::gfx::renderer()), nullptr);
    EXPECT_EQ(cut->texture->pixels(), nullptr);
}

TEST_F(SpriteTest, MissingSpriteInSceneDataNamesIt) {
    // The exception is caught by hand rather than with EXPECT_THROW so that its text can be
    // checked: it must name both the missing sprite and the field that asked for it.
    try {
        loadObjects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Nope/none"}]})");
        FAIL() << "expected a data error";
    } catch (const eng::DataError& e) {
        EXPECT_NE(std::string(e.what()).find("Nope/none"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("sprite"), std::string::npos) << e.what();
    }
}

TEST_F(SpriteTest, PivotPlacesTheImageAroundTheOrigin) {
    // Pivot (0,0) is the bottom-left corner: the image grows up and right from the object.
    struct Case {
        const char* pivot;
        Vec2 inside, outside;
    };
    // The image is 2x2 units. Pivot [0, 0] makes it cover 0 to 2 on both axes, [1, 1] covers -2 to
    // 0, and [0, 1] covers x from 0 to 2 and y from -2 to 0.
    for (Case c : {Case{"[0, 0]", {0.5f, 0.5f}, {-0.5f, -0.5f}}, Case{"[1, 1]", {-0.5f, -0.5f}, {0.5f, 0.5f}},
                   Case{"[0, 1]", {0.5f, -0.5f}, {-0.5f, 0.5f}}}) {
        SCOPED_TRACE(c.pivot);
        // Every case writes a new sidecar under the same name, Dot. Without clearing the cache, a
        // later case could get the sprite loaded earlier, with the old pivot.
        eng::Resources::clearCache();
        image("Dot", 20, 20, {kRed}, std::string(R"({"pixelsPerUnit": 10, "pivot": )") + c.pivot + "}");
        loadObjects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Dot"}]})");
        draw();
        EXPECT_EQ(at(c.inside), kRed);
        EXPECT_EQ(at(c.outside), kGrey);
    }
}

TEST_F(SpriteTest, SortingOrderThenHierarchyOrder) {
    image("Red", 20, 20, {kRed}, R"({"pixelsPerUnit": 10})");
    image("Blue", 20, 20, {kBlue}, R"({"pixelsPerUnit": 10})");
    // One arrangement of two overlapping squares. redFirst sets their order in the scene data, and
    // top is the colour expected where they overlap.
    struct Case {
        int redOrder, blueOrder;
        bool redFirst;
        test::Rgb top;
    };
    // The higher sortingOrder wins whichever object comes first. With equal orders the later one
    // in the hierarchy is on top: blue when red comes first, red when it comes last.
    for (Case c : {Case{1, 0, true, kRed}, Case{1, 0, false, kRed}, Case{-1, 0, false, kBlue},
                   Case{0, 0, true, kBlue}, Case{0, 0, false, kRed}, Case{5, -5, true, kRed}}) {
        SCOPED_TRACE(testing::Message() << c.redOrder << " " << c.blueOrder << " " << c.redFirst);
        std::string red =
            R"({"name":"R","position":[-0.5,0],"components":[{"type":"SpriteRenderer","sprite":"Red","sortingOrder":)" +
            std::to_string(c.redOrder) + "}]}";
        std::string blue =
            R"({"name":"B","position":[0.5,0],"components":[{"type":"SpriteRenderer","sprite":"Blue","sortingOrder":)" +
            std::to_string(c.blueOrder) + "}]}";
        // Blue nested one level down still sorts by its own order.
        std::string holder = R"({"name":"Holder","children":[)" + blue + "]}";
        loadObjects(c.redFirst ? red + "," + holder : holder + "," + red);
        draw();
        // Red spans x from -1.5 to 0.5 and blue from -0.5 to 1.5, so they share -0.5 to 0.5. The
        // two outer samples prove that both squares were drawn at all.
        EXPECT_EQ(at({0, 0}), c.top);     // the overlap
        EXPECT_EQ(at({-1.25f, 0}), kRed); // only red
        EXPECT_EQ(at({1.25f, 0}), kBlue); // only blue
    }
}

TEST_F(SpriteTest, InactiveAndDisabledRenderersAreNotDrawn) {
    image("Red", 20, 20, {kRed}, R"({"pixelsPerUnit": 10})");
    // Three ways to stay invisible or not: an inactive object, a normal one as the control, and a
    // colour with zero alpha.
    loadObjects(R"({"name":"Off","active":false,"components":[{"type":"SpriteRenderer","sprite":"Red"}]},
                   {"name":"On","position":[5,0],"components":[{"type":"SpriteRenderer","sprite":"Red"}]},
                   {"name":"Clear","position":[-5,0],"components":[{"type":"SpriteRenderer","sprite":"Red","color":[1,0,0,0]}]})");
    draw();
    EXPECT_EQ(at({0, 0}), kGrey);
    EXPECT_EQ(at({5, 0}), kRed);
    EXPECT_EQ(at({-5, 0}), kGrey);
    // This object was just seen as red, so grey in the next frame can only come from disabling its
    // renderer.
    engine->find("On")->getComponent<eng::SpriteRenderer>()->setEnabled(false);
    draw();
    EXPECT_EQ(at({5, 0}), kGrey);
}

TEST_F(SpriteTest, TextureSamplingModes) {
    // A 2x1-unit image: red left half, blue right half.
    image("Half", 10, 10, {kRed, kBlue}, R"({"pixelsPerUnit": 10})");
    // An offset of 0.5 shifts sampling by half the image's width. The left half then shows blue,
    // and the right half wraps round to red.
    test::writeFile(assets, "materials/Scroll.json", R"({"offset": [0.5, 0]})");
    image("White", 10, 10, {{255, 255, 255}}, R"({"pixelsPerUnit": 10})");
    // This material brings its own texture, so its renderer needs no sprite. White multiplied by
    // the green colour gives pure green.
    test::writeFile(assets, "materials/Tint.json", R"({"color": "#00ff00", "texture": "White"})");
    // A scene node to load, and the colours expected at chosen world points. Grey is the
    // background, so a grey point checks where the image ends.
    struct Case {
        const char* name;
        std::string node;
        std::vector<std::pair<Vec2, test::Rgb>> expect;
    };
    // Rotation is counter-clockwise: a quarter turn takes the red half from x = -0.5 to y = -0.5.
    // Tiling keeps one whole tile centred and cuts the outer ones, so a width of 4 reads blue,
    // red, blue, red from left to right. The scaled child sits at 1 * 2 = 2 and is 4 units wide,
    // covering x from 0 to 4. Under the parent's scale of 3, the turned image reaches y = 3, so
    // 3.3 is already background.
    std::vector<Case> cases = {
        {"plain",
         R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Half"}]})",
         {{{-0.5f, 0}, kRed}, {{0.5f, 0}, kBlue}, {{1.5f, 0}, kGrey}}},
        {"mirrored by scale",
         R"({"name":"A","scale":[-1,1],"components":[{"type":"SpriteRenderer","sprite":"Half"}]})",
         {{{-0.5f, 0}, kBlue}, {{0.5f, 0}, kRed}}},
        {"flipX",
         R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Half","flipX":true}]})",
         {{{-0.5f, 0}, kBlue}, {{0.5f, 0}, kRed}}},
        {"rotated 180",
         R"({"name":"A","rotation":180,"components":[{"type":"SpriteRenderer","sprite":"Half"}]})",
         {{{-0.5f, 0}, kBlue}, {{0.5f, 0}, kRed}}},
        {"rotated 90",
         R"({"name":"A","rotation":90,"components":[{"type":"SpriteRenderer","sprite":"Half"}]})",
         {{{0, -0.5f}, kRed}, {{0, 0.5f}, kBlue}, {{-0.8f, 0}, kGrey}}},
        {"tiled and turned",
         R"({"name":"A","rotation":90,"components":[{"type":"SpriteRenderer","sprite":"Half","drawMode":"Tiled","size":[4,1]}]})",
         {{{0, -1.5f}, kBlue},
          {{0, -0.5f}, kRed},
          {{0, 0.5f}, kBlue},
          {{0, 1.5f}, kRed},
          {{0.8f, 0}, kGrey}}},
        {"sheared by a parent",
         R"({"name":"P","scale":[1,3],"children":[{"name":"A","rotation":90,"components":[{"type":"SpriteRenderer","sprite":"Half"}]}]})",
         {{{0, -1.5f}, kRed}, {{0, 1.5f}, kBlue}, {{0, 3.3f}, kGrey}}},
        {"large upright image",
         R"({"name":"A","scale":[10,10],"components":[{"type":"SpriteRenderer","sprite":"Half"}]})",
         {{{-9.5f, 4.5f}, kRed},
          {{-1.5f, -4.5f}, kRed},
          {{1.5f, 0}, kBlue},
          {{9.5f, 4.5f}, kBlue},
          {{10.5f, 0}, kGrey},
          {{0, 5.5f}, kGrey}}},
        {"scaled child",
         R"({"name":"P","scale":[2,2],"children":[{"name":"A","position":[1,0],"components":[{"type":"SpriteRenderer","sprite":"Half"}]}]})",
         {{{1.0f, 0}, kRed}, {{3.0f, 0}, kBlue}, {{4.5f, 0}, kGrey}}},
        {"scrolled material wraps",
         R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Half","material":"Scroll"}]})",
         {{{-0.5f, 0}, kBlue}, {{0.5f, 0}, kRed}}},
        {"material texture and tint",
         R"({"name":"A","components":[{"type":"SpriteRenderer","material":"Tint"}]})",
         {{{-0.3f, 0}, kGreen}, {{0.7f, 0}, kGrey}}},
        {"tiled",
         R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Half","drawMode":"Tiled","size":[4,1]}]})",
         {{{-1.5f, 0}, kBlue},
          {{-0.5f, 0}, kRed},
          {{0.5f, 0}, kBlue},
          {{1.5f, 0}, kRed},
          {{2.5f, 0}, kGrey}}},
        {"sliced stretches",
         R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Half","drawMode":"Sliced","size":[4,2]}]})",
         {{{-1.5f, 0.8f}, kRed}, {{1.5f, -0.8f}, kBlue}, {{0, 1.2f}, kGrey}}},
    };
    for (auto& c : cases) {
        // The case name is added to failure messages, since all the cases share the same
        // expectation line.
        SCOPED_TRACE(c.name);
        loadObjects(c.node);
        draw();
        for (auto& [p, colour] : c.expect)
            EXPECT_EQ(at(p), colour) << "at " << p.x << "," << p.y;
    }
}

TEST_F(SpriteTest, RenderersShareAMaterialsOffset) {
    image("Half", 10, 10, {kRed, kBlue}, R"({"pixelsPerUnit": 10})");
    test::writeFile(assets, "materials/Belt.json", R"({})");
    // Both renderers name the same material, and an empty material file leaves the offset at zero.
    // The first object therefore shows red on its left half at first.
    loadObjects(
        R"({"name":"A","position":[-3,0],"components":[{"type":"SpriteRenderer","sprite":"Half","material":"Belt"}]},
                   {"name":"B","position":[3,0],"components":[{"type":"SpriteRenderer","sprite":"Half","material":"Belt"}]})");
    draw();
    EXPECT_EQ(at({-3.5f, 0}), kRed);
    // Scrolling by a whole width and a half shows the same as half a width.
    eng::Resources::load<eng::Material>("Belt")->setTextureOffset("_MainTex", {1.5f, 0});
    draw();
    // Neither renderer was touched. The change reaches both because loading the material again by
    // name gives the object they already use.
    EXPECT_EQ(at({-3.5f, 0}), kBlue);
    EXPECT_EQ(at({2.5f, 0}), kBlue);
    EXPECT_EQ(at({3.5f, 0}), kRed);
}

TEST_F(SpriteTest, SetSpriteAndColorFromCode) {
    image("White", 20, 20, {{255, 255, 255}}, R"({"pixelsPerUnit": 10})");
    loadObjects(R"({"name":"A","components":[{"type":"SpriteRenderer"}]})");
    auto* r = engine->find("A")->getComponent<eng::SpriteRenderer>();
    // A renderer with no sprite and no material draws nothing, and does so without an error.
    draw();
    EXPECT_EQ(at({0, 0}), kGrey);
    r->setSprite(eng::Resources::load<eng::Sprite>("White"));
    r->setColor({0, 1, 0, 1});
    draw();
    EXPECT_EQ(at({0, 0}), kGreen);
    r->setColor({1, 1, 1, 0.5f});
    draw();
    // Half-transparent white over the grey of 128 gives 0.5 * 255 + 0.5 * 128 = 191.5; the
    // tolerance of 3 absorbs rounding.
    EXPECT_TRUE(test::near(at({0, 0}), {191, 191, 191}, 3)) << at({0, 0});
}

using LineTest = test::RenderFixture;

TEST_F(LineTest, DrawsThickSegmentsInWorldOrLocalSpace) {
    loadObjects(
        R"({"name":"W","components":[{"type":"LineRenderer","positions":[[-10,0],[10,0]],"width":1,"color":"#00ff00"}]},
                   {"name":"L","position":[5,5],"rotation":90,"components":[{"type":"LineRenderer","useWorldSpace":false,
                      "positions":[[0,0],[3,0]],"width":[0.5,0.5],"color":["#ff0000","#0000ff"]}]})");
    draw();
    // A width of 1 reaches 0.5 to each side of the path, so y = 0.4 is inside and 0.6 outside. The
    // sample at x = -11 lies beyond the end at -10.
    EXPECT_EQ(at({0, 0}), kGreen);
    EXPECT_EQ(at({0, 0.4f}), kGreen);
    EXPECT_EQ(at({0, 0.6f}), kGrey);
    EXPECT_EQ(at({-11, 0}), kGrey);
    // The local line turns with its object: it runs up from (5, 5), red into blue.
    EXPECT_TRUE(test::near(at({5, 5.05f}), kRed, 20)) << at({5, 5.05f});
    EXPECT_TRUE(test::near(at({5, 7.95f}), kBlue, 20)) << at({5, 7.95f});
    // This point would be on the line if the object's rotation were ignored.
    EXPECT_EQ(at({6.5f, 5}), kGrey);

    auto* line = engine->find("W")->getComponent<eng::LineRenderer>();
    // Index 1 replaces an existing point. Index 2 equals the current count, so that call appends
    // one. The line then goes up from (-10, 0) to (-10, 10) and across to (10, 10), which leaves
    // the origin empty.
    line->setPosition(1, {-10, 10});
    EXPECT_EQ(line->positionCount(), 2);
    line->setPosition(2, {10, 10});
    EXPECT_EQ(line->positionCount(), 3);
    draw();
    EXPECT_EQ(at({0, 0}), kGrey);
    EXPECT_EQ(at({0, 10}), kGreen);
    EXPECT_EQ(at({-10, 5}), kGreen);
}

using TextMeshTest = test::RenderFixture;

TEST_F(TextMeshTest, DrawsOnTheSideOfItsAnchor) {
    struct Case {
        const char* anchor;
        Vec2 inkSide; // direction from the origin where the text lies
    };
    // An anchor names the point of the text that sits on the object. With UpperLeft the text
    // therefore lies to the right and below, which is the direction {1, -1}.
    for (Case c : {Case{"UpperLeft", {1, -1}}, Case{"LowerRight", {-1, 1}}, Case{"MiddleCenter", {0, 0}}}) {
        SCOPED_TRACE(c.anchor);
        loadObjects(
            std::string(
                R"({"name":"T","components":[{"type":"TextMesh","text":"MMMM","fontSize":60,"color":"#000000","anchor":")") +
            c.anchor + R"("}]})");
        SDL_Surface* s = draw();
        // Count dark pixels in each quadrant around the origin (screen centre).
        int ink[2][2] = {};
        // The scanned area reaches 240 pixels left and right of the centre and 120 above and
        // below. Screen y grows downwards, so row 0 is the upper half. Black text falls below 64,
        // while the grey background at 128 does not.
        for (int y = 240; y < 480; ++y)
            for (int x = 400; x < 880; ++x)
                if (test::pixel(s, x, y).r < 64) ++ink[y < 360 ? 0 : 1][x < 640 ? 0 : 1];
        int total = ink[0][0] + ink[0][1] + ink[1][0] + ink[1][1];
        // Without this check, text that was never drawn would pass the test below, as 0 would
        // equal 0.
        EXPECT_GT(total, 200);
        if (c.inkSide.x == 0) {
            for (auto& row : ink)
                for (int n : row)
                    EXPECT_GT(n, total / 8);
        } else {
            // World y points up, so a positive side means row 0. All the ink must be in that one
            // quadrant, which also fails if the text spills over its anchor.
            int row = c.inkSide.y > 0 ? 0 : 1, col = c.inkSide.x > 0 ? 1 : 0;
            EXPECT_EQ(ink[row][col], total);
        }
    }
}

TEST_F(TextMeshTest, SizeFollowsFontSizeAndCharacterSize) {
    // Measures the distance between the topmost and bottommost dark rows. With no ink at all it
    // returns -1 - 720 = -721, which the check on the base size rejects.
    auto inkHeight = [&](const std::string& fields) {
        loadObjects(R"({"name":"T","components":[{"type":"TextMesh","text":"H","color":"#000000",)" + fields +
                    "}]}");
        SDL_Surface* s = draw();
        int top = 720, bottom = -1;
        for (int y = 0; y < 720; ++y)
            for (int x = 560; x < 720; ++x)
                if (test::pixel(s, x, y).r < 64) top = std::min(top, y), bottom = std::max(bottom, y);
        return bottom - top;
    };
    int base = inkHeight(R"("fontSize":40)");
    EXPECT_GT(base, 20);
    // Glyphs are fitted to whole pixels, so doubled or halved sizes match only to within a few
    // pixels.
    EXPECT_NEAR(inkHeight(R"("fontSize":80)"), 2 * base, 4);
    EXPECT_NEAR(inkHeight(R"("fontSize":40,"characterSize":0.5)"), base / 2, 3);
}

using CaptureTest = test::RenderFixture;

TEST_F(CaptureTest, HeadlessRunWritesTheLastFrame) {
    image("Red", 20, 20, {kRed}, R"({"pixelsPerUnit": 10})");
    std::string sceneFile =
        scene("Shot", std::string(R"({"name":"Shot","objects":[)") + test::kCameraJson +
                          R"(,{"name":"A","components":[{"type":"SpriteRenderer","sprite":"Red"}]}]})");
    // The program is started with --scene Shot, and this list ties that name to the scene file.
    test::writeFile(assets, "build.json", R"({"scenes":[{"name":"Shot","file":"Shot.json"}]})");
    test::writeFile(assets, "settings.json", "{}");
    std::string png = assets + "/out/nested/shot.png";
    // Runs the built program as a separate process. The variables in front apply to that command
    // alone: they point it at the temporary assets and give it a silent audio driver. Its output
    // goes to out.txt inside the same folder.
    std::string cmd = "QUIVER_ASSETS=" + assets + " SDL_AUDIODRIVER=dummy " + QUIVER_EXE +
                      " --headless --scene Shot --frames 3 --data-dir " + assets + "/data --screenshot " +
                      png + " > " + assets + "/out.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    SDL_Surface* s = IMG_Load(png.c_str());
    ASSERT_NE(s, nullptr) << IMG_GetError();
    EXPECT_EQ(s->w, 1280);
    EXPECT_EQ(s->h, 720);
    EXPECT_EQ(test::pixel(s, 640, 360), kRed);
    // The corner shows the camera's background, so the picture holds the whole frame and not just
    // the sprite.
    EXPECT_EQ(test::pixel(s, 10, 10), kGrey);
    SDL_FreeSurface(s);
}

TEST_F(CaptureTest, GameCodeRequestsACaptureAtTheEndOfTheFrame) {
    image("Red", 20, 20, {kRed}, R"({"pixelsPerUnit": 10})");
    loadObjects(R"({"name":"A","components":[{"type":"SpriteRenderer","sprite":"Red"}]})");
    std::string png = assets + "/shots/a/b.png";
    ASSERT_TRUE(eng::ScreenCapture::captureScreenshot(png));
    // The call above only records the request. The file must not exist until the frame has run,
    // and the test makes no folders for it.
    EXPECT_FALSE(std::filesystem::exists(png));
    engine->runFrames(1);
    SDL_Surface* s = IMG_Load(png.c_str());
    ASSERT_NE(s, nullptr) << IMG_GetError();
    EXPECT_EQ(s->w, 1280);
    EXPECT_EQ(test::pixel(s, 640, 360), kRed);
    SDL_FreeSurface(s);
}

} // namespace

namespace {
using HudTest = test::RenderFixture;

TEST_F(HudTest, StretchedImagesDrawRightAtEachSizeAndFill) {
    image("hud", 10, 10, {kRed, kBlue});
    loadObjects(R"({"name":"Canvas","components":[{"type":"Canvas"}],"children":[
        {"name":"Bar","components":[{"type":"RectTransform","sizeDelta":[200,100]},{"type":"Image","sprite":"hud"}]}]})");
    // One loaded scene serves all the cases, so changes to these two components have to show in
    // the next frame without a reload.
    auto* rect = engine->find("Canvas/Bar")->getComponent<eng::RectTransform>();
    auto* img = engine->find("Canvas/Bar")->getComponent<eng::Image>();
    struct Case {
        float width, fill;
        int redX, blueX, emptyX; // screen columns on the middle row (-1: not checked)
    };
    // The bar is centred on column 640. At width 200 it covers 540 to 740, at 400 it covers 440 to
    // 840, and the colours meet at 640. Half fill at width 400 stops at 640 and cuts the image
    // rather than squeezing it, so 620 is still red. The last case returns to an earlier size
    // after others were drawn.
    const Case cases[] = {
        {200, 1, 560, 720, 500}, {200, 1, 560, 720, 500}, // drawn again from the kept copy
        {400, 1, 460, 820, 420}, {400, 0.5f, 620, -1, 700}, {200, 1, 560, 720, 500},
    };
    for (const Case& c : cases) {
        rect->sizeDelta = {c.width, 100};
        img->imageType = c.fill < 1 ? eng::ImageType::Filled : eng::ImageType::Simple;
        img->fillAmount = c.fill;
        SDL_Surface* s = draw();
        EXPECT_EQ(test::pixel(s, c.redX, 360), kRed) << c.width << " " << c.fill;
        if (c.blueX >= 0) EXPECT_EQ(test::pixel(s, c.blueX, 360), kBlue) << c.width;
        EXPECT_EQ(test::pixel(s, c.emptyX, 360), kGrey) << c.width << " " << c.fill;
    }
}
} // namespace
