// Zones drawn by the fixed-function renderer on its render thread while a
// script edits them every frame, as the game engine's frame runs: the
// script's frame function under the script lock, then the hand-over of the
// scene to the render thread under the lock and DRAWING_WAIT, the display
// fills running on the render thread meanwhile. After the last edit the
// zone seen from above covers the middle of the picture and leaves its
// corners in the clear colour. Built also under ThreadSanitizer.
#include <string>
#include <vector>

#include "runtime/navigation/level_items.h"
#include "runtime/script/vm/script_lock.h"
#include "tests/runtime/navigation/item_scene_fixture.h"

namespace {

constexpr uint32_t kClear = kItemSceneClear;
constexpr int kFrames = 120;

// Zone z: a square 20 wide about (100, 100) on the ground, 5 deep, which
// every frame gains a fifth point, loses it, turns by nothing, changes
// depth and activity; zone w, a triangle in a corner of the view, moves
// along x and back, changes depth and turns.
const char* const kScript =
    "set z new Zone\n"
    "z._AddPoint 90 90 0\n"
    "z._AddPoint 110 90 0\n"
    "z._AddPoint 110 110 0\n"
    "z._AddPoint 90 110 0\n"
    "z._SetDepth 5\n"
    "set w new Zone\n"
    "w._AddPoint 120 70 0\n"
    "w._AddPoint 135 70 0\n"
    "w._AddPoint 128 85 0\n"
    "set frame 0\n"
    "to edit [\n"
    "  set frame frame + 1\n"
    "  z._AddPoint 100 80 0\n"
    "  z._SetDepth 5 + (frame % 3 )\n"
    "  z._Active (frame % 2 ) = 0\n"
    "  z._RemovePoint 100 80 0\n"
    "  z._Rotate 0 0\n"
    "  w._Translate 1 0 0\n"
    "  w._Translate -1 0 0\n"
    "  w._SetDepth (frame % 20 ) + 1\n"
    "  w._Rotate 0.01 0\n"
    "  w._Active (frame % 2 ) = 1\n"
    "]\n"
    "set fEdit @edit\n";

class ZoneDrawTest : public ItemSceneTest {
protected:
    uint32_t StartFlags() const override { return qzGFX_MULTITHREADED; }
    void SetUp() override
    {
        ItemSceneTest::SetUp();
        extraClasses.push_back(&ZoneDescriptor());
    }
    // The scene: a camera 50 above (100, 100) looking down, 90 degrees.
    void MakeScene()
    {
        qzsMatrix3x4 world = qzMatrix3x4Identity();
        world.m[3][0] = 100.0f, world.m[3][1] = 100.0f, world.m[3][2] = 50.0f;
        ItemSceneTest::MakeScene(world, 1000.0f);
    }
    // Shows a zone of the script under the scene.
    void Show(size_t slot)
    {
        ZONE& zone = At<ZONE>(slot);
        zone.GetNode()->Link(scene.get());
        zone.SetHidden(false);
        ASSERT_TRUE(zone.display.IsMade());
    }
    // One frame as the game engine runs it: the scripts, then the hand-over.
    void Frame(const SCRIPT_VALUE* edit)
    {
        if (edit) {
            SCRIPT_LOCKED locked;
            SCRIPT_VALUE result;
            EXPECT_TRUE(CallScriptFunction(*edit, nullptr, &result));
        }
        SCRIPT_LOCKED locked;
        DRAWING_WAIT waiting;
        scene->Update(1);
        EXPECT_EQ(qzGetGfxHandle()->Render(scene.get(), nullptr), qzOK);
    }
    // A frame handed over while the main thread holds no lock: the drawing
    // thread's fills always find the lock free, so none gives its frame up
    // (under the lock above, a fill that comes while the main thread still
    // waits gives up and that frame shows no zone).
    void UnlockedFrame()
    {
        scene->Update(1);
        EXPECT_EQ(qzGetGfxHandle()->Render(scene.get(), nullptr), qzOK);
    }

};

TEST_F(ZoneDrawTest, ScriptsEditZonesEveryFrameWhileTheRenderThreadDraws)
{
    ASSERT_EQ(RunObjects(kScript), "");
    const size_t z = HoldGlobal("z");
    const size_t w = HoldGlobal("w");
    MakeScene();
    Show(z);
    Show(w);
    FIRST_REFERENCE_DATA edit;
    edit.value.Assign(*Global("fEdit"));
    for (int frame = 0; frame < kFrames; ++frame)
        Frame(&edit.value);
    // The edits stop; two more frames and the picture is the last one.
    UnlockedFrame();
    UnlockedFrame();
    qztPtr<qzcBitmap> shot(qzGetGfxHandle()->ScreenShot(nullptr));
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->GetWidth(), kWidth);
    ASSERT_EQ(shot->GetHeight(), kHeight);
    const auto* pixels = reinterpret_cast<const uint32_t*>(shot->GetBits(0));
    const auto at = [&](int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)] | 0xFF000000u; };
    // From 45 to 50 above, the square's half-width 10 spans at least
    // 10 / 50 of the half-width of a 90 degree view: the 5 x 5 pixels about
    // the middle lie inside it; the corners are far outside.
    for (int y = kHeight / 2 - 2; y <= kHeight / 2 + 2; ++y)
        for (int x = kWidth / 2 - 2; x <= kWidth / 2 + 2; ++x)
            EXPECT_NE(at(x, y), kClear) << x << "," << y;
    for (const auto& corner : {std::pair<int, int>{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}})
        EXPECT_EQ(at(corner.first, corner.second), kClear) << corner.first << "," << corner.second;
    // The fills ran: the last edit was drawn (read under the lock the
    // fills take).
    SCRIPT_LOCKED locked;
    EXPECT_EQ(At<ZONE>(z).displayDirty, 0);
    EXPECT_EQ(At<ZONE>(w).displayDirty, 0);
    EXPECT_EQ(At<ZONE>(z).points.size(), 4);
    EXPECT_EQ(At<ZONE>(z).display.Mesh()->GetFaceCount(), 4 * 4 - 4);
}

} // namespace
