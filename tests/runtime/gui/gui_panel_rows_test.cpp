// "Panel" rows without a test elsewhere, each worked out from its rule:
// the action takes functions of one parameter only; the dynamic list of
// twelve numbers read and written around the interface's offset; the
// rotation of a panel and of its children about a centre, and a centre
// taken from another panel; points turned into a panel's fractions and
// its corner on the screen; the text scale given to the children; the
// character height as a fraction of the text frame's width; the interface
// pad's clicks taken and locked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/services/input/pad.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/script/program/function.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/services/input/fake_controller.h"
#include "tests/runtime/gui/gui_fixture.h"

namespace {

constexpr float kRowTolerance = 1e-5f;
// The rows' degrees to radians.
constexpr float kRowPi = 3.14159012f;

// The numbers of a result list.
std::vector<float> ListNumbers(const SCRIPT_VALUE& value)
{
    std::vector<float> out;
    if (value.type != TYPE_LIST || !value.GetList())
        return out;
    const LIST& list = *value.GetList();
    for (uint32_t i = 0; i < list.Count(); ++i)
        out.push_back(list.At(i).AsFloat());
    return out;
}

} // namespace

class GuiPanelRowsTest : public GuiTest {
protected:
    PANEL* P(uint32_t i) { return gui->GetPanel(i); }
    void Place(uint32_t i, float x, float y, float w, float h)
    {
        SCENE_ARGS args;
        args.Number(0, x).Number(1, y).Number(2, 0.0f);
        ASSERT_TRUE(CallPanel(P(i), "_SetPosition", args.values));
        args.Number(0, w).Number(1, h);
        ASSERT_TRUE(CallPanel(P(i), "_SetSize", args.values));
    }
    void LinkUnder(uint32_t child, uint32_t parent)
    {
        SCRIPT_VALUE argument[4];
        argument[0].SetObject(P(parent));
        ASSERT_TRUE(CallPanel(P(child), "_Link", argument));
    }
    // Three panels, the second linked under the first.
    void ThreePanels(const float places[3][4])
    {
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_NE(NewPanel(), nullptr);
            Place(i, places[i][0], places[i][1], places[i][2], places[i][3]);
        }
        LinkUnder(1, 0);
    }
    // The row (of the panel's table, or of the interface's without a
    // panel) called with a list of these numbers, handed by reference as a
    // script hands a variable's list.
    bool CallWithList(PANEL* panel, const char* row, const std::vector<float>& numbers)
    {
        FIRST_REFERENCE_DATA list;
        {
            LIST made;
            for (float f : numbers) {
                SCRIPT_VALUE item;
                item.SetFloat(f);
                made.AddLast(item);
            }
            list.value.SetListCopy(&made);
        }
        SCRIPT_VALUE arguments[4];
        arguments[0].AssignReference(list.value);
        const bool done = panel ? CallPanel(panel, row, arguments) : CallGui(row, arguments);
        arguments[0].Clear();
        return done;
    }
    bool SetDynamic(uint32_t i, const std::vector<float>& numbers) { return CallWithList(P(i), "_SetDynamic", numbers); }
};

// An action is a function of one parameter; one of two parameters is
// refused with the message and leaves the action as it was.
TEST_F(GuiPanelRowsTest, TheActionIsAFunctionOfOneParameter)
{
    WriteScript("act.logo", "to one x [ return x ]\n"
                            "to other x [ return x ]\n"
                            "to two x y [ return x ]\n"
                            "_CreatePanel\n_CreatePanel\n"
                            "set p _GetPanelObject 0\nset q _GetPanelObject 1\n"
                            "p._SetAction @one\nq._SetAction @other\n"
                            "p._SetAction @two\n");
    SCENE_ARGS args;
    args.Text(0, "act.logo");
    CallScene(scene, "_CreateInterface", args.values);
    auto* menu = static_cast<G_U_I*>(scene->interfaces.back());
    ASSERT_EQ(menu->GetPanelCount(), 2u) << RawOutput();
    const std::vector<std::string> out = Output();
    EXPECT_NE(std::find(out.begin(), out.end(), "ERR : To many function parameters"), out.end()) << RawOutput();
    const char* names[] = {"one", "other"};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(CallPanel(menu->GetPanel(i), "_GetAction"));
        ASSERT_EQ(MainVMThread->result.type, uint32_t(TYPE_FUNCTION));
        EXPECT_STREQ(MainVMThread->result.GetFunction()->GetName(), names[i]);
    }
    // Nil clears it.
    SCRIPT_VALUE nil[4];
    nil[0].Reset(TYPE_NIL);
    ASSERT_TRUE(CallPanel(menu->GetPanel(0), "_SetAction", nil));
    EXPECT_EQ(menu->GetPanel(0)->action.type, uint32_t(TYPE_NONE));
}

// The dynamic list: position less the interface's offset, size, crop,
// opacity and the first line's colour; written back the same way, the
// opacity clamped to 1 and times the interface's alpha; a list too short
// for a group keeps what the groups before it set.
TEST_F(GuiPanelRowsTest, TheDynamicListIsReadAndWrittenAroundTheInterfaceOffset)
{
    ASSERT_NE(NewPanel(), nullptr);
    ASSERT_NE(NewPanel(), nullptr);
    const float ox = 0.25f, oy = 0.125f, alpha = 0.5f;
    gui->SetPosition(ox, oy);
    gui->SetAlpha(alpha);
    const std::vector<float> written[2] = {{0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f, 0.5f, 0.5f, 1.5f, 10, 20, 30},
                                           {0.3f, 0.1f, 0.2f, 0.2f, 0.25f, 0.0f, 1.0f, 0.75f, 0.5f, 40, 50, 60}};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(SetDynamic(i, written[i]));
        const std::vector<float>& w = written[i];
        EXPECT_NEAR(P(i)->x, w[0] + ox, kRowTolerance);
        EXPECT_NEAR(P(i)->y, w[1] + oy, kRowTolerance);
        const qzsAABB& b = P(i)->GetPicture()->GetBounds();
        EXPECT_NEAR(b.x0, w[0] + ox, kRowTolerance);
        EXPECT_NEAR(b.x1 - b.x0, w[2], kRowTolerance);
        EXPECT_NEAR(b.y1 - b.y0, w[3], kRowTolerance);
        const float opacity = (w[8] > 1.0f ? 1.0f : w[8]) * alpha;
        EXPECT_NEAR(P(i)->GetPicture()->GetOpacity(), opacity, kRowTolerance);
        EXPECT_NEAR(P(i)->GetTextFrame()->GetOpacity(), opacity, kRowTolerance);
        EXPECT_EQ(P(i)->textColor.r, uint8_t(w[9]));
        EXPECT_EQ(P(i)->textColor.g, uint8_t(w[10]));
        EXPECT_EQ(P(i)->textColor.b, uint8_t(w[11]));

        ASSERT_TRUE(CallPanel(P(i), "_GetDynamic"));
        const std::vector<float> read = ListNumbers(MainVMThread->result);
        ASSERT_EQ(read.size(), 12u);
        for (size_t k = 0; k < 8; ++k)
            EXPECT_NEAR(read[k], w[k], kRowTolerance) << k;
        EXPECT_NEAR(read[8], opacity, kRowTolerance);
        // The first line's colour: without text there is no line.
        ASSERT_EQ(P(i)->GetLineCount(), 0u);
        for (size_t k = 9; k < 12; ++k)
            EXPECT_EQ(read[k], 0.0f) << k;
    }
    // Six numbers: the place and size are set, the crop group fails.
    const qzsRect crop = P(0)->GetPicture()->GetCrop();
    EXPECT_FALSE(SetDynamic(0, {0.0f, 0.0f, 0.6f, 0.7f, 0.1f, 0.1f}));
    EXPECT_NEAR(P(0)->width, 0.6f, kRowTolerance);
    EXPECT_NEAR(P(0)->height, 0.7f, kRowTolerance);
    EXPECT_EQ(P(0)->GetPicture()->GetCrop().x1, crop.x1);
}

// A rotation turns both frames of the panel about its centre (fractions of
// the panel) by the angle in degrees, and every child by the same angle
// about the same point on the screen; a panel given another's centre turns
// about that point, and its place becomes its frame's corner.
TEST_F(GuiPanelRowsTest, PanelsTurnAboutACentreTheirChildrenAboutTheSamePoint)
{
    const float places[3][4] = {{0.1f, 0.2f, 0.4f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.2f, 0.2f}};
    ThreePanels(places);
    SCENE_ARGS args;
    args.Number(0, 90.0f).Number(1, 0.5f).Number(2, 0.25f);
    ASSERT_TRUE(CallPanel(P(0), "_Rotate", args.values));
    const float angle = 90.0f * kRowPi / 180.0f;
    for (const qzcFrame* frame : {static_cast<const qzcFrame*>(P(0)->GetPicture()),
                                  static_cast<const qzcFrame*>(P(0)->GetTextFrame())}) {
        EXPECT_NEAR(frame->GetRotation().x, 0.5f, kRowTolerance);
        EXPECT_NEAR(frame->GetRotation().y, 0.25f, kRowTolerance);
        EXPECT_NEAR(frame->GetRotation().z, angle, kRowTolerance);
    }
    // The pivot on the screen, in the child's fractions.
    const float px = 0.1f + 0.5f * 0.4f, py = 0.2f + 0.25f * 0.5f;
    const qzsAABB& c = P(1)->GetPicture()->GetBounds();
    for (const qzcFrame* frame : {static_cast<const qzcFrame*>(P(1)->GetPicture()),
                                  static_cast<const qzcFrame*>(P(1)->GetTextFrame())}) {
        EXPECT_NEAR(frame->GetRotation().x, (px - c.x0) / (c.x1 - c.x0), kRowTolerance);
        EXPECT_NEAR(frame->GetRotation().y, (py - c.y0) / (c.y1 - c.y0), kRowTolerance);
        EXPECT_NEAR(frame->GetRotation().z, angle, kRowTolerance);
    }
    // The third panel takes the first's centre.
    SCRIPT_VALUE other[4];
    other[0].SetObject(P(0));
    ASSERT_TRUE(CallPanel(P(2), "_SetRotationCenter", other));
    EXPECT_NEAR(P(2)->GetPicture()->GetRotation().x, (px - 0.6f) / 0.2f, kRowTolerance);
    EXPECT_NEAR(P(2)->GetTextFrame()->GetRotation().y, (py - 0.6f) / 0.2f, kRowTolerance);
    EXPECT_NEAR(P(2)->x, 0.6f, kRowTolerance);
    EXPECT_NEAR(P(2)->y, 0.6f, kRowTolerance);
    // Only a panel gives a centre.
    SCENE_ARGS number;
    number.Number(0, 1.0f);
    EXPECT_FALSE(CallPanel(P(2), "_SetRotationCenter", number.values));
}

// A point on the screen in a panel's fractions, and a panel's corner on the
// screen, through "Point2" objects, for a root panel and a child.
TEST_F(GuiPanelRowsTest, PointsTurnIntoFractionsAndCornersComeOut)
{
    ASSERT_NE(NewPanel(), nullptr);
    ASSERT_NE(NewPanel(), nullptr);
    Place(0, 0.2f, 0.1f, 0.5f, 0.4f);
    Place(1, 0.5f, 0.5f, 0.5f, 0.5f);
    LinkUnder(1, 0);
    // The child's rectangle on the screen, from the layout rule.
    const float rects[2][4] = {{0.2f, 0.1f, 0.5f, 0.4f},
                               {0.2f + 0.5f * 0.5f, 0.1f + 0.5f * 0.4f, 0.5f * 0.5f, 0.5f * 0.4f}};
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const float* r = rects[i];
        FIRST_REFERENCE_DATA point;
        point.value.SetObject(POINT_2::New(qzsPoint2f(0.4f, 0.3f)));
        SCRIPT_VALUE argument[4];
        argument[0].SetObject(point.value.GetObject());
        ASSERT_TRUE(CallPanel(P(i), "_ToLocal", argument));
        qzsPoint2f got = static_cast<POINT_2*>(point.value.GetObject())->Get();
        EXPECT_NEAR(got.x, (0.4f - r[0]) / r[2], kRowTolerance);
        EXPECT_NEAR(got.y, (0.3f - r[1]) / r[3], kRowTolerance);
        argument[0].SetObject(point.value.GetObject());
        ASSERT_TRUE(CallPanel(P(i), "_GetGlobalPos", argument));
        got = static_cast<POINT_2*>(point.value.GetObject())->Get();
        EXPECT_NEAR(got.x, r[0], kRowTolerance);
        EXPECT_NEAR(got.y, r[1], kRowTolerance);
    }
}

// The text scale is the panel's and its children's; the character height
// is the font's height over the screen's, spaced by the interline, in
// widths of the text frame.
TEST_F(GuiPanelRowsTest, TheTextScaleReachesTheChildrenAndTheCharacterHeightIsInFrameWidths)
{
    const float places[3][4] = {{0.0f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.25f, 0.5f}};
    ThreePanels(places);
    SCENE_ARGS scale;
    scale.Number(0, 2.0f);
    ASSERT_TRUE(CallPanel(P(0), "_SetTextScale", scale.values));
    EXPECT_EQ(P(0)->textScale, 2.0f);
    EXPECT_EQ(P(1)->textScale, 2.0f);
    EXPECT_EQ(P(2)->textScale, 1.0f);

    SCENE_ARGS interline;
    interline.Number(0, 0.5f);
    ASSERT_TRUE(CallPanel(P(2), "_SetInterline", interline.values));
    // A 480 pixels high screen, as a window's.
    qzcGfx* gfx = qzGetGfxHandle();
    gfx->SetScreenViewport(qzsRect(0.0f, 0.0f, 640.0f, 480.0f));
    const float screen = 480.0f;
    for (uint32_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        auto* font = static_cast<qzcTextureFont*>(P(i)->GetTextFrame()->GetTexture());
        ASSERT_NE(font, nullptr);
        const qzsAABB& b = P(i)->GetTextFrame()->GetBounds();
        const float expected = font->GetHeight() / screen * (1.0f + P(i)->interline) / (b.x1 - b.x0);
        ASSERT_TRUE(CallPanel(P(i), "_GetTextCharHeight"));
        EXPECT_NEAR(MainVMThread->result.AsFloat(), expected, 1e-4f);
        EXPECT_GT(expected, 0.0f);
    }
}

// The interface's pad clicks: `_ClickValue` takes the first visible click
// of a button at least as strong as asked, dropping the older ones;
// `_LockClicked` makes the first visible click of each listed button the
// last one visible this frame; without a pad there is no click.
TEST_F(GuiPanelRowsTest, ClicksAreTakenInOrderAndLockedToTheFirstOfAButton)
{
    SCENE_ARGS jump;
    jump.Integer(0, PAD_JUMP).Number(1, 0.0f);
    ASSERT_TRUE(CallGui("_ClickValue", jump.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());

    auto* controller = new FAKE_CONTROLLER();
    gui->pad = PAD::Create();
    ASSERT_NE(gui->pad, nullptr);
    gui->pad->SetController(controller, true);
    // Three taps, a frame each with a frame released between: jump (200),
    // attack, jump (100).
    for (const auto& [button, value] : {std::pair<int, int>{PAD_JUMP, 200}, {PAD_ATTACK1, 255}, {PAD_JUMP, 100}}) {
        controller->values[button] = uint8_t(value);
        gui->pad->Update();
        controller->values[button] = 0;
        gui->pad->Update();
    }
    ASSERT_EQ(gui->pad->GetVisibleClickCount(), 3u);
    // Locked to the first attack: the second jump is not seen this frame.
    ASSERT_TRUE(CallWithList(nullptr, "_LockClicked", {float(PAD_ATTACK1)}));
    EXPECT_EQ(gui->pad->GetVisibleClickCount(), 2u);
    // A jump at least 0.5 x 255 strong: the first (200).
    jump.Number(1, 0.5f);
    ASSERT_TRUE(CallGui("_ClickValue", jump.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    // The attack is next; the second jump stays out of sight.
    jump.Number(1, 0.0f);
    ASSERT_TRUE(CallGui("_ClickValue", jump.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    SCENE_ARGS attack;
    attack.Integer(0, PAD_ATTACK1).Number(1, 0.0f);
    ASSERT_TRUE(CallGui("_ClickValue", attack.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    // The next frame shows the second jump, too weak for 0.5.
    gui->pad->Update();
    jump.Number(1, 0.5f);
    ASSERT_TRUE(CallGui("_ClickValue", jump.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    jump.Number(1, 0.25f);
    ASSERT_TRUE(CallGui("_ClickValue", jump.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
}
