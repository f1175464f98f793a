// A menu made by its scripts and drawn headless by the fixed-function
// plug-in Quellin (renderer kind 0), with and without the render thread:
// the game's first script makes a playable scene whose script makes an
// interface; the interface's script draws two bitmaps with _CreateBitmap,
// makes a root panel with a button panel linked under it and a half-opaque
// panel beside them, and on every frame swaps the button's text and bitmap.
// The frame read back through the renderer's screenshot is compared with
// the rectangles and colours worked out from the layout rules: a child is
// placed in its parent's fractions and drawn over it, a transparent panel's
// alpha scales its bitmap over the scene's black background. The button's text
// (the system's stand-in font) is spot-checked: some of its pixels are
// white.
//
// Run under ThreadSanitizer, the threaded case has the script edit panel
// texts and bitmaps every frame while the render thread draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/engine/game_engine.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

namespace {

using Rgb = std::array<int, 3>;

constexpr int kWidth = 320, kHeight = 240;
constexpr int kFrames = 9;

const Rgb kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kBlue = {0, 0, 255};

const char* const kMenu =
    "to red o u v [ return [255 255 0 0] ]\n"
    "to blue o u v [ return [255 0 0 255] ]\n"
    "_CreateBitmap \"MENU_RED\" 2 2 @red\n"
    "_CreateBitmap \"MENU_BLUE\" 2 2 @blue\n"
    "_CreatePanel\n_CreatePanel\n_CreatePanel\n"
    "_SetCurrentPanel 0\n_SetPosition 0.1 0.2 0\n_SetSize 0.5 0.5\n_SetBitmap 0\n"
    "_SetCurrentPanel 1\n_SetPosition 0.5 0.5 0\n_SetSize 0.5 0.5\n_SetBitmap 1\n_SetText \"Play\"\n"
    "_SetCurrentPanel 2\n_SetPosition 0.7 0.1 0\n_SetSize 0.2 0.3\n_SetBitmap 0\n_SetBitmapTransparent true\n_SetAlpha 0.5\n"
    "set root _GetPanelObject 0\nset button _GetPanelObject 1\n"
    "button._Link root\n"
    "set t 0\n"
    "to frame [\n"
    "  set t 1 - t\n"
    "  _SetCurrentPanel 1\n"
    "  if t = 1 [ _SetText \"Quit\" _SetBitmap 0 ]\n"
    "  if t = 0 [ _SetText \"Play\" _SetBitmap 1 ]\n"
    "  _Print [\"t \" t]\n"
    "]\n"
    "_SetOnFrame @frame\n";

struct RECT_F {
    double x0, y0, x1, y1;  // screen fractions, y growing downwards
    // 1 inside, 0 outside, -1 within a pixel of an edge (not checked).
    int Covers(int px, int py) const
    {
        const double x = (px + 0.5) / kWidth, y = (py + 0.5) / kHeight;
        const double mx = 1.0 / kWidth, my = 1.0 / kHeight;
        if (x > x0 + mx && x < x1 - mx && y > y0 + my && y < y1 - my)
            return 1;
        if (x < x0 - mx || x > x1 + mx || y < y0 - my || y > y1 + my)
            return 0;
        return -1;
    }
};

// The panels' places by the layout rules: the root at (0.1, 0.2) sized
// (0.5, 0.5); the button at (0.5, 0.5) sized (0.5, 0.5) of its parent, so
// (0.1 + 0.5 x 0.5, 0.2 + 0.5 x 0.5) sized (0.25, 0.25); the faded panel at
// (0.7, 0.1) sized (0.2, 0.3) of the screen.
const RECT_F kRoot = {0.1, 0.2, 0.6, 0.7};
const RECT_F kButton = {0.1 + 0.5 * 0.5, 0.2 + 0.5 * 0.5, 0.1 + 0.5 * 0.5 + 0.25, 0.2 + 0.5 * 0.5 + 0.25};
const RECT_F kFaded = {0.7, 0.1, 0.9, 0.4};
// The button's first line: its upper half holds the text.
const RECT_F kButtonText = {kButton.x0, kButton.y0, kButton.x1, (kButton.y0 + kButton.y1) / 2.0};

int Distance(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

} // namespace

class GuiPictureTest : public GameEngineTest, public ::testing::WithParamInterface<bool> {
protected:
    // The fixed-function plug-in, as _SetRuntime starts it, in a small
    // window; with the render thread when the test asks for it.
    bool StartQuellin(bool renderThread)
    {
        Engine().rendererKind = 0;
        qzsGfxInfo info;
        info.width = kWidth;
        info.height = kHeight;
        info.flags = renderThread ? uint32_t(qzGFX_MULTITHREADED) : 0u;
        info.window = EDITOR_LINK::Get()->GetWindow();
        return Engine().StartRenderer(info);
    }
};

TEST_P(GuiPictureTest, AScriptedMenuIsDrawnWhereItsLayoutPutsIt)
{
    ASSERT_TRUE(StartQuellin(GetParam()));
    qzcGfx* gfx = qzGetGfxHandle();
    ASSERT_NE(gfx, nullptr);
    ASSERT_STREQ(gfx->Class()->name, "DxnsGfx");
    WriteScript("menu_scene.logo", "_CreateInterface \"menu.logo\"\n");
    WriteScript("menu.logo", kMenu);
    ASSERT_TRUE(RunMain("_CreateScene \"Menu\" \"menu_scene.logo\"\n")) << RawOutput();
    Passes(kFrames);
    const std::vector<std::string> out = Output();
    ASSERT_FALSE(out.empty());
    const std::string last = out.back();
    ASSERT_TRUE(last == "t 0" || last == "t 1") << RawOutput();
    // The button shows the bitmap its script gave it last.
    const Rgb button = last == "t 1" ? kRed : kBlue;

    qztPtr<qzcBitmap> shot(gfx->ScreenShot(nullptr));
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->GetWidth(), kWidth);
    ASSERT_EQ(shot->GetHeight(), kHeight);
    ASSERT_EQ(shot->GetFormat(), qzFMT_A8R8G8B8);
    const uint8_t* bits = shot->GetBits(0);
    ASSERT_NE(bits, nullptr);
    auto at = [&](int x, int y) {
        const uint8_t* p = bits + (size_t(y) * kWidth + size_t(x)) * 4;
        return Rgb{p[2], p[1], p[0]};
    };

    // Half of red over black.
    const Rgb faded = {int(std::lround(255 * 0.5)), 0, 0};
    int checked = 0, bad = 0, white = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb seen = at(x, y);
            if (kButtonText.Covers(x, y) != 0) {
                if (kButtonText.Covers(x, y) == 1 && std::min({seen[0], seen[1], seen[2]}) > 200)
                    ++white;
                continue;
            }
            const int inButton = kButton.Covers(x, y), inRoot = kRoot.Covers(x, y), inFaded = kFaded.Covers(x, y);
            Rgb want;
            if (inButton == 1)
                want = button;
            else if (inButton == 0 && inRoot == 1)
                want = kRed;
            else if (inFaded == 1)
                want = faded;
            else if (inButton == 0 && inRoot == 0 && inFaded == 0)
                want = kBlack;
            else
                continue;  // on an edge
            ++checked;
            if (Distance(seen, want) > 2 && ++bad <= 10)
                ADD_FAILURE() << x << "," << y << " shows " << seen[0] << " " << seen[1] << " " << seen[2]
                              << ", wants " << want[0] << " " << want[1] << " " << want[2];
        }
    EXPECT_EQ(bad, 0) << "of " << checked;
    EXPECT_GT(checked, kWidth * kHeight * 3 / 4);
    EXPECT_GT(white, 10) << "the button's text";
}

INSTANTIATE_TEST_SUITE_P(RenderThread, GuiPictureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Threaded") : std::string("OnTheCaller");
                         });
