// A path's ribbon and a timeline's rail drawn by the fixed-function
// renderer (headless, 64 x 48), seen from the side: a camera 500 in front
// of both, looking along +y with z up, 90 degrees. The ribbon of the path
// from (-100, 0, -200) to (100, 0, -200) covers z from -300 to -100, the
// rail from (-100, 0, 200) to (100, 0, 200) z from 100 to 300; whether
// the 90 degrees span the picture's width or its height, the middle column
// crosses the rail at row 14 and the ribbon at row 34, the middle row
// between them is clear, and ten pixels right of the middle is outside
// both. Both are selected (opaque, their textures' colours unlit): the
// ribbon's texel is red FF, green 7F, blue FF; the rail's red FF, green
// FF, blue 7F. Also the path finder's door faces drawn while F11 is held.
#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/window.h"
#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "tests/runtime/navigation/item_scene_fixture.h"

namespace {

constexpr uint32_t kClear = kItemSceneClear;

class ItemDrawTest : public ItemSceneTest {
protected:
    void MakeScene()
    {
        // Rows are the camera's axes in the world: x stays, its y is the
        // world's z, its z the world's -y (it looks along its -z: +y).
        qzsMatrix3x4 world = qzMatrix3x4Identity();
        world.m[1][0] = 0.0f, world.m[1][1] = 0.0f, world.m[1][2] = 1.0f;
        world.m[2][0] = 0.0f, world.m[2][1] = -1.0f, world.m[2][2] = 0.0f;
        world.m[3][0] = 0.0f, world.m[3][1] = -500.0f, world.m[3][2] = 0.0f;
        ItemSceneTest::MakeScene(world, 2000.0f);
    }
    void Show(HIERARCHY& item)
    {
        item.GetNode()->Link(scene.get());
        item.SetHidden(false);
        item.SetSelected(true);
    }
};

TEST_F(ItemDrawTest, ARibbonAndARailAreDrawnWhereTheirCornersSay)
{
    MakeScene();
    const size_t path = Hold(PATH::Create());
    for (const qzsPoint3f& p : {qzsPoint3f(-100, 0, -200), qzsPoint3f(100, 0, -200)})
        At<PATH>(path).AddPoint(PLACEMENT_POINT::Create(p));
    const size_t rail = Hold(TIMELINE::Create());
    At<TIMELINE>(rail).SetSegment(qzsPoint3f(-100, 0, 200), qzsPoint3f(100, 0, 200));
    Show(At<PATH>(path));
    Show(At<TIMELINE>(rail));
    ASSERT_TRUE(At<PATH>(path).display.IsMade());
    ASSERT_TRUE(At<TIMELINE>(rail).display.IsMade());
    // The displays' meshes reach the renderer through their objects only.
    for (const LogLine& line : engineLog.lines)
        EXPECT_EQ(line.text.find("no user data"), std::string::npos) << line.text;
    for (int frame = 0; frame < 2; ++frame) {
        scene->Update(1);
        ASSERT_EQ(qzGetGfxHandle()->Render(scene.get(), nullptr), qzOK);
    }
    qztPtr<qzcBitmap> shot(qzGetGfxHandle()->ScreenShot(nullptr));
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->GetWidth(), kWidth);
    const auto* pixels = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
    const auto at = [&](int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)] | 0xFF000000u; };
    const auto channels = [](uint32_t c) {
        return std::vector<int>{int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
    };
    const std::vector<int> ribbon = channels(at(kWidth / 2, 34));
    const std::vector<int> railColour = channels(at(kWidth / 2, 14));
    // Red, green, blue of the texels, within a step of rounding.
    const std::vector<int> ribbonTexel = {0xFF, 0x7F, 0xFF}, railTexel = {0xFF, 0xFF, 0x7F};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(ribbon[size_t(k)], ribbonTexel[size_t(k)], 2) << k;
        EXPECT_NEAR(railColour[size_t(k)], railTexel[size_t(k)], 2) << k;
    }
    for (const auto& clear : {std::pair<int, int>{kWidth / 2, kHeight / 2}, {kWidth / 2 + 10, 14},
                              {kWidth / 2 + 10, 34}, {0, 0}, {kWidth - 1, kHeight - 1}})
        EXPECT_EQ(at(clear.first, clear.second), kClear) << clear.first << "," << clear.second;
}

// The path finder's door faces as F11 shows them: two boxes overlapping
// along y meet in the square x, z in [-50, 50] at y = 90, their one door
// face, drawn as a closed green line by the fixed-function renderer. The
// camera stands at (0, -100, 0) looking along +y with z up, 90 degrees
// across the picture's width: a point at depth d = y + 100 lands at column
// 32 + 32 x / d and row 24 - 32 z / d (the rows span the width's angle
// shrunk by the aspect, so a unit is as many pixels down as across). The
// square's sides thus run at columns 32 -+ 8.42 and rows 24 -+ 8.42.
TEST_F(ItemDrawTest, F11DrawsThePathFindersDoorFacesAsClosedLines)
{
    qzsMatrix3x4 world = qzMatrix3x4Identity();
    world.m[1][0] = 0.0f, world.m[1][1] = 0.0f, world.m[1][2] = 1.0f;
    world.m[2][0] = 0.0f, world.m[2][1] = -1.0f, world.m[2][2] = 0.0f;
    world.m[3][0] = 0.0f, world.m[3][1] = -100.0f, world.m[3][2] = 0.0f;
    ItemSceneTest::MakeScene(world, 2000.0f);
    static qzcLines* active = nullptr;
    qztPtr<qzcLines> lines(static_cast<qzcLines*>(qzCreate(qzCLASS_Lines)));
    lines->Link(scene.get());
    active = lines.get();
    SetDebugLinesSource([] { return active; });

    PATH_FINDING finder;
    finder.projection = 0;
    const float boxes[2][6] = {{-50, 50, 0, 100, -50, 50}, {-60, 60, 90, 200, -60, 60}};
    for (const auto& b : boxes) {
        const size_t slot = Hold(ZONE::Create());
        ZONE& zone = At<ZONE>(slot);
        for (const qzsPoint3f& p : {qzsPoint3f(b[0], b[2], b[4]), qzsPoint3f(b[1], b[2], b[4]),
                                    qzsPoint3f(b[1], b[3], b[4]), qzsPoint3f(b[0], b[3], b[4])})
            zone.points.add(p);
        zone.SetDepth(b[5] - b[4]);
        finder.AddZone(&zone);
    }
    finder.PrecalcZones();
    ASSERT_EQ(finder.doorFaces.faces.size(), 1u);

    // The key state follows the events the video thread reads.
    ASSERT_TRUE(platform::StartVideo());
    SetDeveloperKeysSwitch(true);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_F11;
    SDL_PushEvent(&event);
    platform::PumpEventsForKeys();
    ASSERT_TRUE(IsDebugKeyDown());
    finder.DrawDebug();
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
    platform::PumpEventsForKeys();
    SetDeveloperKeysSwitch(false);
    finder.DrawDebug();  // the key let go: the display forgets the press
    for (int frame = 0; frame < 2; ++frame) {
        scene->Update(1);
        ASSERT_EQ(qzGetGfxHandle()->Render(scene.get(), nullptr), qzOK);
    }
    SetDebugLinesSource(nullptr);
    active = nullptr;
    finder.Clear();

    qztPtr<qzcBitmap> shot(qzGetGfxHandle()->ScreenShot(nullptr));
    ASSERT_NE(shot, nullptr);
    const auto* pixels = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
    const auto green = [&](int x, int y) { return (pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu) == 0x00FF00u; };
    // Each side crossed at its middle, on one of the two pixels round it.
    const double side = 32.0 * 50.0 / 190.0;
    const int near = int(std::floor(32.0 - side)), far = int(std::floor(32.0 + side));
    const int top = int(std::floor(24.0 - side)), bottom = int(std::floor(24.0 + side));
    EXPECT_TRUE(green(32, top) || green(32, top + 1)) << top;
    EXPECT_TRUE(green(32, bottom) || green(32, bottom + 1)) << bottom;
    EXPECT_TRUE(green(near, 24) || green(near + 1, 24)) << near;
    EXPECT_TRUE(green(far, 24) || green(far + 1, 24)) << far;
    // Lines only: the square's inside and the picture's corners are clear,
    // and no more pixels are green than a line of one pixel round it.
    for (const auto& clear : {std::pair<int, int>{32, 24}, {28, 20}, {36, 28}, {0, 0}, {kWidth - 1, kHeight - 1}})
        EXPECT_EQ(pixels[size_t(clear.second) * kWidth + size_t(clear.first)] | 0xFF000000u, kClear)
            << clear.first << "," << clear.second;
    int count = 0;
    for (int k = 0; k < kWidth * kHeight; ++k)
        count += (pixels[k] & 0xFFFFFFu) == 0x00FF00u;
    EXPECT_GE(count, int(4 * 2 * side) - 4);
    EXPECT_LE(count, int(4 * (2 * side + 2)) * 2);
}

} // namespace
