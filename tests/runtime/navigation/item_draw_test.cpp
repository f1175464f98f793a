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
// FF, blue 7F.
#include <string>
#include <vector>

#include "runtime/navigation/level_items.h"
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

} // namespace
