// Placement, tree and hit tests of panels and interfaces: the frames'
// rectangles, depths, opacities and visibility worked out from the layout
// rules (positions and sizes as fractions of the parent, depth steps of a
// tenth per level, alpha products, hidden ancestors), the interface's moves,
// the hit test's strict edges and ties, links that would loop, and the
// interface rows' checks and messages.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/gui/gui_natives.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/gui/gui_fixture.h"

namespace {

constexpr float kTolerance = 1e-6f;

struct RECT3 {
    float x0, y0, z0, x1, y1;
};

void ExpectFrame(const qzcFrame* frame, const RECT3& r, const char* what)
{
    ASSERT_NE(frame, nullptr) << what;
    const qzsAABB& b = frame->GetBounds();
    EXPECT_NEAR(b.x0, r.x0, kTolerance) << what;
    EXPECT_NEAR(b.y0, r.y0, kTolerance) << what;
    EXPECT_NEAR(b.z0, r.z0, kTolerance) << what;
    EXPECT_NEAR(b.x1, r.x1, kTolerance) << what;
    EXPECT_NEAR(b.y1, r.y1, kTolerance) << what;
}

bool InOverlay(const qzcScene* overlay, const qzcFrame* frame)
{
    for (int32_t i = 0; i < overlay->GetFrameCount(); ++i)
        if (overlay->GetFrame(i) == frame)
            return true;
    return false;
}

} // namespace

class GuiLayoutTest : public GuiTest {
protected:
    // Panel i of the interface (fetched afresh: the arena may move panels
    // at every allocation).
    PANEL* P(uint32_t i) { return gui->GetPanel(i); }
    void Place(uint32_t i, float x, float y, float z, float w, float h)
    {
        SCENE_ARGS args;
        args.Number(0, x).Number(1, y).Number(2, z);
        ASSERT_TRUE(CallPanel(P(i), "_SetPosition", args.values));
        args.Number(0, w).Number(1, h);
        ASSERT_TRUE(CallPanel(P(i), "_SetSize", args.values));
    }
    void LinkUnder(uint32_t child, uint32_t parent, bool expected = true)
    {
        SCRIPT_VALUE argument[4];
        argument[0].SetObject(P(parent));
        EXPECT_EQ(CallPanel(P(child), "_Link", argument), expected) << child << " under " << parent;
        argument[0].Clear();
    }
};

TEST_F(GuiLayoutTest, ChildrenArePlacedInFractionsOfTheirParentOneDepthStepDeeper)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    Place(0, 0.1f, 0.2f, 3.0f, 0.5f, 0.5f);
    Place(1, 0.5f, 0.5f, 2.0f, 0.5f, 0.5f);
    Place(2, 0.5f, 0.0f, 4.0f, 0.5f, 0.25f);
    LinkUnder(1, 0);
    LinkUnder(2, 1);
    // The root's rectangle as given; the child spans (0.35, 0.45) to (0.6,
    // 0.7) at root z + child z + 0.1; the grandchild is placed in the
    // child's rectangle, its depth offset scaled by the child's step 0.1.
    ExpectFrame(P(0)->GetPicture(), {0.1f, 0.2f, 3.0f, 0.6f, 0.7f}, "root");
    ExpectFrame(P(1)->GetPicture(), {0.35f, 0.45f, 3.0f + 2.0f + 0.1f, 0.6f, 0.7f}, "child");
    // Placed through the root: the recursion adds each level's z times its
    // step plus a tenth of the step.
    SCENE_ARGS args;
    args.Number(0, 0.1f).Number(1, 0.2f).Number(2, 3.0f);
    ASSERT_TRUE(CallPanel(P(0), "_SetPosition", args.values));
    const float childDepth = 3.0f + 2.0f * 1.0f + 0.1f * 1.0f;
    const float grandDepth = childDepth + 4.0f * 0.1f + 0.1f * 0.1f;
    ExpectFrame(P(2)->GetPicture(), {0.35f + 0.5f * 0.25f, 0.45f, grandDepth, 0.35f + 0.25f, 0.45f + 0.0625f},
                "grandchild");
    // The text frame lies half a step above its picture.
    ExpectFrame(P(1)->GetTextFrame(), {0.35f, 0.45f, childDepth + 0.5f * 0.1f, 0.6f, 0.7f}, "child text");
    // Alone, a panel's layout adds its own z unscaled, the root's z and the
    // partial steps 0.1 and 0.01.
    P(2)->ApplyLayout();
    ExpectFrame(P(2)->GetPicture(), {0.475f, 0.45f, 4.0f + 3.0f + 0.1f + 0.01f, 0.6f, 0.5125f}, "grandchild alone");
}

TEST_F(GuiLayoutTest, OpacitiesAreProductsOfTheInterfaceAndAncestorAlphas)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    LinkUnder(1, 0);
    gui->SetAlpha(0.5f);
    SCENE_ARGS args;
    args.Number(0, 0.8f);
    ASSERT_TRUE(CallPanel(P(0), "_SetAlpha", args.values));
    args.Number(0, 0.25f);
    ASSERT_TRUE(CallPanel(P(1), "_SetAlpha", args.values));
    EXPECT_NEAR(P(0)->GetPicture()->GetOpacity(), 0.5f * 0.8f, kTolerance);
    EXPECT_NEAR(P(1)->inheritedAlpha, 0.5f * 0.8f, kTolerance);
    EXPECT_NEAR(P(1)->GetPicture()->GetOpacity(), 0.5f * 0.8f * 0.25f, kTolerance);
    // The interface's alpha became every panel's text alpha, which the
    // text layout adds to the text frame's opacity.
    EXPECT_NEAR(P(1)->textAlpha, 0.5f, kTolerance);
    EXPECT_NEAR(P(1)->GetTextFrame()->GetOpacity(), 0.25f * 0.5f * (0.5f * 0.8f), kTolerance);
    // Own alpha is clamped to [0, 1].
    const struct {
        float given, kept;
    } clamps[] = {{-1.0f, 0.0f}, {2.0f, 1.0f}, {0.3f, 0.3f}};
    for (const auto& c : clamps) {
        args.Number(0, c.given);
        ASSERT_TRUE(CallPanel(P(0), "_SetAlpha", args.values));
        ASSERT_TRUE(CallPanel(P(0), "_GetAlpha"));
        EXPECT_NEAR(MainVMThread->result.AsFloat(), c.kept, kTolerance) << c.given;
    }
}

TEST_F(GuiLayoutTest, AHiddenParentTakesItsChildrenOutOfTheInterfaceScene)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    LinkUnder(1, 0);
    qzcScene* overlay = scene->GetInterfaceScene();
    gui->UpdateFrame();  // no process: nothing runs
    for (uint32_t i = 0; i < 2; ++i)
        UpdatePanel(P(i), scene);
    EXPECT_TRUE(InOverlay(overlay, P(1)->GetPicture()));
    EXPECT_TRUE(InOverlay(overlay, P(1)->GetTextFrame()));
    SCENE_ARGS args;
    args.Boolean(0, false);
    ASSERT_TRUE(CallPanel(P(0), "_SetVisible", args.values));
    EXPECT_FALSE(P(1)->flags & PANEL::kEffectivelyVisible);
    EXPECT_TRUE(P(1)->flags & PANEL::kVisible);
    ASSERT_TRUE(CallPanel(P(1), "_IsVisible"));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    for (uint32_t i = 0; i < 2; ++i)
        UpdatePanel(P(i), scene);
    EXPECT_FALSE(InOverlay(overlay, P(1)->GetPicture()));
    EXPECT_FALSE(InOverlay(overlay, P(1)->GetTextFrame()));
    // Shown again; the text frame follows flag 8.
    args.Boolean(0, true);
    ASSERT_TRUE(CallPanel(P(0), "_SetVisible", args.values));
    P(1)->flags &= ~PANEL::kTextVisible;
    UpdatePanel(P(1), scene);
    EXPECT_TRUE(InOverlay(overlay, P(1)->GetPicture()));
    EXPECT_FALSE(InOverlay(overlay, P(1)->GetTextFrame()));
}

TEST_F(GuiLayoutTest, TheInterfaceMovesItsPanelsByDifferencesAndTranslations)
{
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    Place(0, 0.1f, 0.2f, 1.0f, 0.2f, 0.2f);
    // SetZ 2 on stored z 0 shifts every depth by 2000; the same call again
    // by 0.
    gui->SetZ(2.0f);
    EXPECT_FLOAT_EQ(P(0)->z, 2001.0f);
    EXPECT_FLOAT_EQ(P(1)->z, 2000.0f);
    gui->SetZ(2.0f);
    EXPECT_FLOAT_EQ(P(0)->z, 2001.0f);
    // A panel's script z is relative to the interface's.
    ASSERT_TRUE(CallPanel(P(0), "_GetZ"));
    EXPECT_FLOAT_EQ(MainVMThread->result.AsFloat(), 1.0f);
    // Each translation adds its full amount again.
    gui->SetTranslation(1.0f, 0.0f);
    gui->SetTranslation(1.0f, 0.0f);
    EXPECT_NEAR(P(0)->x, 2.1f, kTolerance);
    EXPECT_NEAR(P(0)->y, 0.2f, kTolerance);
    // Moving the interface shifts by the difference; panel rows answer
    // without the interface's offset.
    gui->SetPosition(0.5f, 0.5f);
    SCENE_ARGS args;
    args.Number(0, 0.1f).Number(1, 0.2f).Number(2, 0.0f);
    ASSERT_TRUE(CallPanel(P(1), "_SetPosition", args.values));
    EXPECT_NEAR(P(1)->x, 0.6f, kTolerance);
    EXPECT_NEAR(P(1)->y, 0.7f, kTolerance);
    ASSERT_TRUE(CallPanel(P(1), "_GetPosition"));
    LIST* position = MainVMThread->result.GetList();
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(position->GetCount(), 2u);
    EXPECT_NEAR(position->At(0).AsFloat(), 0.1f, kTolerance);
    EXPECT_NEAR(position->At(1).AsFloat(), 0.2f, kTolerance);
}

TEST_F(GuiLayoutTest, TheHitTestTakesTheDeepestShownReactingPanelInsideStrictly)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    Place(0, 0.1f, 0.1f, 1.0f, 0.4f, 0.4f);
    Place(1, 0.1f, 0.1f, 1.0f, 0.4f, 0.4f);  // the same rectangle and depth
    Place(2, 0.3f, 0.3f, 5.0f, 0.1f, 0.1f);  // deeper, inside both
    Place(3, 0.6f, 0.6f, 0.0f, 0.2f, 0.2f);
    struct CASE {
        float x, y;
        int expected;  // panel index, -1 for none
    } cases[] = {
        {0.2f, 0.2f, 0},    // tie: the earlier panel
        {0.35f, 0.35f, 2},  // the deepest
        {0.1f, 0.2f, -1},   // on the left edge
        {0.5f, 0.2f, -1},   // on the right edge
        {0.2f, 0.5f, -1},   // on the bottom edge
        {0.7f, 0.7f, 3},
        {0.9f, 0.9f, -1},
    };
    for (const CASE& c : cases) {
        const PANEL* hit = gui->PanelAt(c.x, c.y);
        EXPECT_EQ(hit ? gui->IndexOf(hit) : -1, c.expected) << c.x << ", " << c.y;
    }
    // Not reacting, hidden, or the interface not reacting.
    SCENE_ARGS args;
    args.Boolean(0, false);
    ASSERT_TRUE(CallPanel(P(2), "_SetReact", args.values));
    EXPECT_EQ(gui->IndexOf(gui->PanelAt(0.35f, 0.35f)), 0);
    ASSERT_TRUE(CallPanel(P(0), "_SetVisible", args.values));
    EXPECT_EQ(gui->IndexOf(gui->PanelAt(0.35f, 0.35f)), 1);
    gui->SetReact(false);
    EXPECT_EQ(gui->PanelAt(0.7f, 0.7f), nullptr);
    ASSERT_TRUE(CallPanel(P(3), "_IsReact"));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
}

TEST_F(GuiLayoutTest, ThePixelHitTestWorksInTheInterfaceCamerasViewport)
{
    ASSERT_NE(NewPanel(), nullptr);
    Place(0, 0.25f, 0.5f, 0.0f, 0.5f, 0.25f);
    const qzsRect view = scene->GetInterfaceScene()->GetCamera(0)->GetScreenViewport();
    ASSERT_GT(view.x1, view.x0);
    const float w = view.x1 - view.x0, h = view.y1 - view.y0;
    struct CASE {
        float x, y;
        int expected;
    } cases[] = {
        {view.x0 + 0.5f * w, view.y0 + 0.6f * h, 0},
        {view.x0 + 0.1f * w, view.y0 + 0.6f * h, -1},
        {view.x0 - 1.0f, view.y0 + 0.6f * h, -1},
        {view.x1 + 1.0f, view.y0 + 0.6f * h, -1},
        {view.x0 + 0.5f * w, view.y1 + 1.0f, -1},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Number(0, c.x).Number(1, c.y);
        ASSERT_TRUE(CallGui("_GetPanelAt", args.values));
        EXPECT_EQ(MainVMThread->result.GetInteger(), c.expected) << c.x << ", " << c.y;
    }
}

TEST_F(GuiLayoutTest, LinksThatWouldLoopAreRefusedAndUnlinkKeepsTheBrothers)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    LinkUnder(1, 0);
    LinkUnder(2, 0);  // 2 becomes the first child, 1 its brother
    LinkUnder(3, 2);
    EXPECT_EQ(P(0)->firstChild, P(2));
    EXPECT_EQ(P(2)->brother, P(1));
    // Under itself, its child or its grandchild: refused, nothing changes.
    for (uint32_t parent : {0u, 2u, 3u}) {
        const size_t before = Output().size();
        LinkUnder(0, parent, false);
        ASSERT_EQ(Output().size(), before + 1);
        EXPECT_EQ(LastOutput() + "\n", gui_natives::kLinkLoop);
    }
    EXPECT_EQ(P(0)->parent, nullptr);
    EXPECT_EQ(P(3)->parent, P(2));
    // A first child unlinked leaves its brother first.
    ASSERT_TRUE(CallPanel(P(2), "_Unlink"));
    EXPECT_EQ(P(0)->firstChild, P(1));
    EXPECT_EQ(P(2)->parent, nullptr);
    EXPECT_EQ(P(2)->brother, nullptr);
    ASSERT_TRUE(CallPanel(P(2), "_GetChild"));
    EXPECT_EQ(MainVMThread->result.GetObject(), P(3));
    ASSERT_TRUE(CallPanel(P(3), "_GetChild"));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NIL);
    // A wrong argument fails without a message.
    SCENE_ARGS args;
    args.Number(0, 1.0f);
    const size_t before = Output().size();
    EXPECT_FALSE(CallPanel(P(1), "_Link", args.values));
    EXPECT_EQ(Output().size(), before);
}

TEST_F(GuiLayoutTest, InterfaceRowsCheckTheCurrentPanelAndTheirArguments)
{
    // No panel: the current-panel rows fail with their message.
    SCENE_ARGS args;
    args.Number(0, 0.1f).Number(1, 0.2f).Number(2, 0.0f);
    EXPECT_FALSE(CallGui("_SetPosition", args.values));
    EXPECT_EQ(LastOutput() + "\n", gui_natives::kNoPanel);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    gui->SetZ(0.5f);
    ASSERT_TRUE(CallGui("_CreatePanel"));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 3);
    EXPECT_FLOAT_EQ(P(3)->z, 500.0f);
    ASSERT_TRUE(CallGui("_GetPanelsCount"));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 4);
    // _SetCurrentPanel out of range keeps the current panel.
    args.Integer(0, 2);
    ASSERT_TRUE(CallGui("_SetCurrentPanel", args.values));
    args.Integer(0, -1);
    EXPECT_FALSE(CallGui("_SetCurrentPanel", args.values));
    EXPECT_EQ(LastOutput(), gui_natives::kNoPanelNoBreak);
    ASSERT_TRUE(CallGui("_GetCurrentPanel"));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 2);
    args.Number(0, 0.3f).Number(1, 0.4f);
    ASSERT_TRUE(CallGui("_SetSize", args.values));
    EXPECT_FLOAT_EQ(P(2)->width, 0.3f);
    args.Integer(0, 4);
    EXPECT_FALSE(CallGui("_GetPanelObject", args.values));
    args.Integer(0, 1);
    ASSERT_TRUE(CallGui("_GetPanelObject", args.values));
    EXPECT_EQ(MainVMThread->result.GetObject(), P(1));
    // _CalcDelta.
    args.Number(0, 0.0f).Number(1, 10.0f).Number(2, 0.0f);
    EXPECT_FALSE(CallGui("_CalcDelta", args.values));
    EXPECT_EQ(LastOutput() + "\n", "param 3 must be > 0\n");
    args.Number(2, 4.0f);
    ASSERT_TRUE(CallGui("_CalcDelta", args.values));
    EXPECT_FLOAT_EQ(MainVMThread->result.AsFloat(), 2.5f);
    // Without pad: nil and 0.
    ASSERT_TRUE(CallGui("_GetPadControl"));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NIL);
    args.Integer(0, 3);
    ASSERT_TRUE(CallGui("_PadValue", args.values));
    EXPECT_FLOAT_EQ(MainVMThread->result.AsFloat(), 0.0f);
    // A pad must be a "PadControl": a panel is refused.
    SCRIPT_VALUE object[4];
    object[0].SetObject(P(0));
    EXPECT_FALSE(CallGui("_SetPad", object));
    object[0].Clear();
    // The interface's place.
    args.Number(0, 0.25f).Number(1, 0.75f);
    ASSERT_TRUE(CallGui("_SetInterfacePosition", args.values));
    ASSERT_TRUE(CallGui("_GetInterfacePosition"));
    ASSERT_EQ(MainVMThread->result.GetList()->GetCount(), 2u);
    EXPECT_FLOAT_EQ(MainVMThread->result.GetList()->At(1).AsFloat(), 0.75f);
}
