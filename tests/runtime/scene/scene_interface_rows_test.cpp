// The interfaces seen from the scene: the interface under a screen point
// (viewport edges, equal and unequal depths), the panel test on the raw
// point against it on a smaller viewport, the round trip between screen
// and interface coordinates, hiding and showing all interfaces, moving,
// fading, finding and removing an interface by its process, freezing the
// scene's members while interfaces run on, and each row's message for an
// unknown process in both tables; the mouse row of both tables. Expected
// answers are worked out here from the viewport and the panels'
// rectangles.
#include <gtest/gtest.h>

#include <string>

#include "runtime/services/input/mouse.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/cinematic_fixture.h"

namespace {

// The two opposite corners of the interfaces' viewport as fractions of the window, (x0, y0) the
// left top one and (x1, y1) the right bottom one. The row that sets the viewport wants a corner
// and a size instead, so Viewport() does the subtraction: {0.25, 0.2, 0.75, 0.6} is sent as 0.25,
// 0.2, 0.5, 0.4.
struct VIEWPORT {
    float x0, y0, x1, y1;
};

// Calls the rows directly on one scene instead of from a running script. A row's answer is left in
// MainVMThread->result, which all calls share, so each helper reads it right after its own call.
class SceneInterfaceRowsTest : public CinematicTest {
protected:
    // The order matters: the base fixture first, then the main script and the renderer, and the
    // scene last. A fatal failure here keeps the test body from running, so tests can use scene
    // without checking it.
    void SetUp() override
    {
        CinematicTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        scene = MakeSceneWith("S", "_Print \"scene top\"\n");
        ASSERT_NE(scene, nullptr);
    }
    // An interface whose script makes one panel at (x, y) of size (w, h)
    // in interface coordinates.
    G_U_I* Interface(const char* script, float x, float y, float w, float h)
    {
        // std::to_string writes six decimals, so Interface("a.logo", 0.1f, ...) yields
        // "_SetPosition 0.100000 0.100000 0". The third number of the position stays 0, so panels
        // differ in place and size only.
        WriteScript(script, "_CreatePanel\n_SetPosition " + std::to_string(x) + " " + std::to_string(y) +
                                " 0\n_SetSize " + std::to_string(w) + " " + std::to_string(h) + "\n");
        SCENE_ARGS args;
        args.Text(0, script);
        EXPECT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
        // A new interface goes to the end of the scene's list, so the last entry is the one just
        // made. The cast gives null for an object of another type, which the tests check before
        // using the result.
        return dynamic_cast<G_U_I*>(scene->interfaces.back());
    }
    void Viewport(const VIEWPORT& v)
    {
        // Arguments 2 and 3 are width and height, not the far corner. Equal x0 and x1 therefore
        // send a width of 0, which the round trip test uses on purpose.
        SCENE_ARGS args;
        args.Number(0, v.x0).Number(1, v.y0).Number(2, v.x1 - v.x0).Number(3, v.y1 - v.y0);
        ASSERT_TRUE(CallScene(scene, "_SetInterfacesViewport", args.values));
    }
    // The process `_GetInterfaceAt` answers, null for false.
    PROCESS_ID* At(float x, float y)
    {
        SCENE_ARGS args;
        args.Number(0, x).Number(1, y);
        EXPECT_TRUE(CallScene(scene, "_GetInterfaceAt", args.values));
        const SCRIPT_VALUE& result = MainVMThread->result;
        // A miss is answered with the boolean false, not with a null process, so the type has to
        // be looked at before the process is read.
        if (result.type == TYPE_BOOLEAN) {
            EXPECT_FALSE(result.GetBoolean());
            return nullptr;
        }
        EXPECT_EQ(result.type, TYPE_PROCESSID);
        return result.GetProcessID();
    }
    // The point goes to the row as it is, in window fractions; no viewport is applied to it here
    // or expected to be applied by the row.
    bool OnAPanel(float x, float y)
    {
        SCENE_ARGS args;
        args.Number(0, x).Number(1, y);
        EXPECT_TRUE(CallScene(scene, "_IsOnAPanel", args.values));
        return MainVMThread->result.GetBoolean() != 0;
    }
    void SetZ(G_U_I* gui, float z)
    {
        SCENE_ARGS args;
        args.Process(0, gui->GetProcess()).Number(1, z);
        ASSERT_TRUE(CallScene(scene, "_SetInterfaceZ", args.values));
    }
    // A new point made by the conversion row from (x, y); false when the
    // row fails.
    bool Convert(const char* row, float x, float y, qzsPoint2f& out)
    {
        // The row takes a point object and answers with a new one, so the result is read from the
        // thread and not from this argument.
        POINT_2* point = POINT_2::New(qzsPoint2f(x, y));
        SCENE_ARGS args;
        args.Object(0, point);
        // A refused call returns false without recording a test failure, since one test expects
        // exactly that; out then keeps its old value. A call that succeeds but answers no "Point2"
        // is recorded as a failure.
        if (!CallScene(scene, row, args.values))
            return false;
        const POINT_2* made = ValueObjectOf<POINT_2>(MainVMThread->result);
        EXPECT_NE(made, nullptr);
        if (!made)
            return false;
        out = made->Get();
        return true;
    }

    SCENE* scene = nullptr;
};

} // namespace

TEST_F(SceneInterfaceRowsTest, TheInterfaceUnderAPointIsTestedInsideTheViewportOnly)
{
    // A panel well beyond every edge: whatever the viewport holds is on it.
    G_U_I* a = Interface("a.logo", -1.0f, -1.0f, 3.0f, 3.0f);
    ASSERT_NE(a, nullptr);
    const VIEWPORT v = {0.25f, 0.2f, 0.75f, 0.6f};
    Viewport(v);
    struct CASE {
        float x, y;
        bool hit;
    };
    // The range is open at the left and top and closed at the right and bottom: x0 < x <= x1 and
    // y0 < y <= y1.
    const CASE cases[] = {
        {v.x0, 0.4f, false},          // the left edge
        {0.5f, v.y0, false},          // the top edge
        {v.x1, 0.4f, true},           // the right edge is inside
        {0.5f, v.y1, true},           // the bottom edge too
        {v.x1 + 0.01f, 0.4f, false},  // past it
        {0.5f, v.y1 + 0.01f, false},
        {0.5f, 0.4f, true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(At(c.x, c.y), c.hit ? a->GetProcess() : nullptr) << c.x << ", " << c.y;
}

// Both panels cover the same square, so only depth, list order and the react flag can decide. The
// larger z wins; at equal depth the interface made first does.
TEST_F(SceneInterfaceRowsTest, TheDeepestInterfaceWinsAndTiesKeepTheFirst)
{
    G_U_I* a = Interface("a.logo", 0.1f, 0.1f, 0.5f, 0.5f);
    G_U_I* b = Interface("b.logo", 0.1f, 0.1f, 0.5f, 0.5f);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(At(0.3f, 0.3f), a->GetProcess());
    SetZ(a, 1.0f);
    SetZ(b, 2.0f);
    EXPECT_EQ(At(0.3f, 0.3f), b->GetProcess());
    // The depths are swapped so that each interface wins once by its z. Without this half, a row
    // that simply preferred the later interface at unequal depths would pass too.
    SetZ(a, 2.0f);
    SetZ(b, 1.0f);
    EXPECT_EQ(At(0.3f, 0.3f), a->GetProcess());
    // Outside both panels.
    EXPECT_EQ(At(0.8f, 0.8f), nullptr);
    // An interface that does not react is passed over.
    a->SetReact(false);
    // b answers although its z of 1 is below a's 2: an interface that does not react is left out
    // before depths are compared.
    EXPECT_EQ(At(0.3f, 0.3f), b->GetProcess());
}

TEST_F(SceneInterfaceRowsTest, ThePanelTestTakesTheRawPointTheInterfaceTestTheConvertedOne)
{
    G_U_I* a = Interface("a.logo", 0.0f, 0.0f, 0.5f, 0.5f);
    ASSERT_NE(a, nullptr);
    const VIEWPORT v = {0.25f, 0.25f, 0.75f, 0.75f};
    Viewport(v);
    // The panel covers (0, 0)-(0.5, 0.5) of whatever point it is handed.
    auto onPanel = [](float x, float y) { return x > 0.0f && x < 0.5f && y > 0.0f && y < 0.5f; };
    // With this viewport (0.4, 0.4) converts to (0.3, 0.3) and (0.45, 0.3) to (0.4, 0.1), on the
    // panel either way; (0.6, 0.6) converts to (0.7, 0.7), off it either way. Only (0.1, 0.1)
    // separates the tests: it is on the panel as a raw point but outside the viewport.
    const float points[][2] = {{0.4f, 0.4f}, {0.1f, 0.1f}, {0.6f, 0.6f}, {0.45f, 0.3f}};
    int disagreements = 0;
    for (const auto& p : points) {
        const float x = p[0], y = p[1];
        // Repeats the edge rule of the viewport test, strict at the left and top, so the expected
        // answer does not come from the code under test.
        const bool inViewport = x > v.x0 && y > v.y0 && x <= v.x1 && y <= v.y1;
        const float u = (x - v.x0) / (v.x1 - v.x0), w = (y - v.y0) / (v.y1 - v.y0);
        const bool raw = onPanel(x, y);
        const bool converted = inViewport && onPanel(u, w);
        EXPECT_EQ(OnAPanel(x, y), raw) << x << ", " << y;
        EXPECT_EQ(At(x, y), converted ? a->GetProcess() : nullptr) << x << ", " << y;
        disagreements += raw != converted ? 1 : 0;
    }
    // Guards the choice of points: if both tests agreed on all of them, the loop could not tell a
    // raw point from a converted one.
    EXPECT_GT(disagreements, 0);
    // With the whole window as the viewport both agree.
    Viewport({0.0f, 0.0f, 1.0f, 1.0f});
    // With corners (0, 0) and (1, 1) the conversion changes nothing, so u = x and w = y.
    for (const auto& p : points)
        EXPECT_EQ(OnAPanel(p[0], p[1]), At(p[0], p[1]) != nullptr) << p[0] << ", " << p[1];
}

TEST_F(SceneInterfaceRowsTest, ScreenAndInterfaceCoordinatesMakeARoundTrip)
{
    const VIEWPORT v = {0.25f, 0.1f, 0.75f, 0.9f};
    Viewport(v);
    // Points outside the viewport, and even outside the window, are converted without clamping:
    // (-0.2, 1.7) becomes (-0.45 / 0.5, 1.6 / 0.8) = (-0.9, 2). Clamping would also break the way
    // back.
    const float points[][2] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.3f, 0.85f}, {-0.2f, 1.7f}};
    for (const auto& p : points) {
        qzsPoint2f inside, back;
        ASSERT_TRUE(Convert("_ScreenToInterfacePosition", p[0], p[1], inside));
        EXPECT_NEAR(inside.x, (p[0] - v.x0) / (v.x1 - v.x0), 1e-6f);
        EXPECT_NEAR(inside.y, (p[1] - v.y0) / (v.y1 - v.y0), 1e-6f);
        ASSERT_TRUE(Convert("_InterfaceToScreenPosition", inside.x, inside.y, back));
        EXPECT_NEAR(back.x, p[0], 1e-6f);
        EXPECT_NEAR(back.y, p[1], 1e-6f);
    }
    // Only a "Point2" is taken; a viewport without a width has no
    // interface coordinates.
    SCENE_ARGS args;
    args.Object(0, POINT_3::New(qzsPoint3f(0.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(CallScene(scene, "_ScreenToInterfacePosition", args.values));
    args.Number(0, 0.5f);
    EXPECT_FALSE(CallScene(scene, "_InterfaceToScreenPosition", args.values));
    // x0 equals x1, so converting x would divide by a width of 0; the row must fail rather than
    // answer a point.
    Viewport({0.5f, 0.0f, 0.5f, 1.0f});
    qzsPoint2f unused;
    EXPECT_FALSE(Convert("_ScreenToInterfacePosition", 0.5f, 0.5f, unused));
}

TEST_F(SceneInterfaceRowsTest, HidingAllInterfacesTakesTheirSceneOutAndShowingAddsItOnce)
{
    qzcScene* engineScene = scene->GetEngineScene();
    // Counts how often the interface scene is linked into the engine scene, not merely whether it
    // is, so that a double link shows as 2.
    auto count = [&] {
        int n = 0;
        for (int32_t i = 0; i < engineScene->GetSceneCount(); ++i)
            n += engineScene->GetScene(i) == scene->GetInterfaceScene() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(), 1);
    SCENE_ARGS args;
    args.Boolean(0, true);
    ASSERT_TRUE(CallScene(scene, "_HideAllInterfaces", args.values));
    EXPECT_EQ(count(), 0);
    args.Boolean(0, false);
    ASSERT_TRUE(CallScene(scene, "_HideAllInterfaces", args.values));
    // Showing twice in a row must not link the scene a second time.
    ASSERT_TRUE(CallScene(scene, "_HideAllInterfaces", args.values));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(engineScene->GetSceneCount(), 1);
}

TEST_F(SceneInterfaceRowsTest, AnInterfaceIsMovedFadedFoundAndRemovedByItsProcess)
{
    G_U_I* a = Interface("a.logo", 0.1f, 0.1f, 0.2f, 0.2f);
    ASSERT_NE(a, nullptr);
    // Taken before the move, because an interface's position is added to its panels' own places:
    // the left edge is expected at this value plus 0.3.
    const float panelX = a->GetPanel(0)->GetPicture()->GetBounds().x0;
    SCENE_ARGS args;
    args.Process(0, a->GetProcess()).Number(1, 0.3f).Number(2, 0.4f);
    ASSERT_TRUE(CallScene(scene, "_SetInterfacePosition", args.values));
    EXPECT_NEAR(a->GetPanel(0)->GetPicture()->GetBounds().x0, panelX + 0.3f, 1e-6f);
    ASSERT_TRUE(CallScene(scene, "_GetInterfacePosition", args.values));
    LIST* position = MainVMThread->result.GetList();
    ASSERT_NE(position, nullptr);
    ASSERT_EQ(position->GetCount(), 2u);
    EXPECT_FLOAT_EQ(position->At(0).AsFloat(), 0.3f);
    EXPECT_FLOAT_EQ(position->At(1).AsFloat(), 0.4f);
    // The same arguments serve the rows that follow. Slot 0 keeps the process, and slot 1 changes
    // from the x position to the alpha.
    args.Number(1, 0.25f);
    ASSERT_TRUE(CallScene(scene, "_SetInterfaceAlpha", args.values));
    EXPECT_FLOAT_EQ(a->alpha, 0.25f);
    ASSERT_TRUE(CallScene(scene, "_IsInterface", args.values));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(CallScene(scene, "_GetInterfaceProcessID", args.values));
    EXPECT_EQ(MainVMThread->result.GetProcessID(), a->GetProcess());
    ASSERT_TRUE(CallScene(scene, "_RemoveInterface", args.values));
    EXPECT_TRUE(scene->interfaces.empty());
    // The removed interface's process is still in slot 0; asking about it succeeds and answers
    // false instead of failing.
    ASSERT_TRUE(CallScene(scene, "_IsInterface", args.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    Pass();
}

// Messages are compared letter by letter, so their differing spellings are part of what is held
// fixed for each row.
TEST_F(SceneInterfaceRowsTest, AnUnknownProcessGetsEachRowsOwnMessage)
{
    SCENE_CINEMATIC* cinematic = MakeCinematic("C");
    ASSERT_NE(cinematic, nullptr);
    struct CASE {
        bool cinematicTable;
        const char* row;
        const char* message;
    };
    const CASE cases[] = {
        {false, "_SetInterfacePosition", "Interface doen't exist"},
        {false, "_GetInterfacePosition", "Interface doen't exist"},
        {false, "_SetInterfaceZ", "Interface doen't exist"},
        {false, "_SetInterfaceReact", "Interface doen't exist"},
        {false, "_SetInterfaceAlpha", "Interface doen't exist"},
        {false, "_GetInterfaceProcessID", "Interface doesn't exist"},
        {false, "_RemoveInterface", "Interface doesn't exist"},
        {true, "_SetInterfaceZ", "Interface doen't exist"},
        {true, "_SetInterfaceReact", "Interface doen't exist"},
        {true, "_SetInterfaceAlpha", "Interface doen't exist"},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        // The scene's own process is no interface of it.
        args.Process(0, scene->GetProcess()).Number(1, 1.0f).Number(2, 1.0f);
        // This row takes a boolean in slot 1 where the others take numbers. With a number there it
        // could fail on the type, and the unknown process would not be what is tested.
        if (std::string(c.row) == "_SetInterfaceReact")
            args.Boolean(1, true);
        const size_t before = Output().size();
        EXPECT_FALSE(c.cinematicTable ? Row(cinematic, c.row, args) : CallScene(scene, c.row, args.values)) << c.row;
        // Exactly one line may be added, so a row that fails silently or reports twice is caught
        // as well.
        ASSERT_EQ(Output().size(), before + 1) << c.row;
        EXPECT_EQ(Last(), c.message) << c.row;
        // A wrong type fails without a message.
        args.Number(0, 1.0f);
        EXPECT_FALSE(c.cinematicTable ? Row(cinematic, c.row, args) : CallScene(scene, c.row, args.values)) << c.row;
        EXPECT_EQ(Output().size(), before + 1) << c.row;
    }
    SCENE_ARGS args;
    args.Process(0, scene->GetProcess());
    ASSERT_TRUE(CallScene(scene, "_IsInterface", args.values));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
}

TEST_F(SceneInterfaceRowsTest, OnlyInterfacesFreezesTheMembersButNotTheInterfaceScripts)
{
    WriteScript("level.logo", "to f [ _Print \"level frame\" ]\n_SetOnFrame @f\n");
    WriteScript("menu.logo", "to g [ _Print \"menu frame\" ]\n_SetOnFrame @g\n");
    SCENE_ARGS args;
    args.Text(0, "level.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateLevel", args.values)) << RawOutput();
    args.Text(0, "menu.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    int frames = 0;
    auto frame = [&] {
        // The counter makes each marker unique, so OutputAfter returns the lines of this pass and
        // not those of an earlier one.
        const std::string marker = "frame " + std::to_string(++frames);
        DebugPrint(marker.c_str());
        Pass();
        return OutputAfter(marker);
    };
    using Lines = std::vector<std::string>;
    // Fixes the order within a frame: the level's function, then the interface's, then the
    // drawing.
    EXPECT_EQ(frame(), (Lines{"level frame", "menu frame", "render S"}));
    args.Boolean(0, true);
    ASSERT_TRUE(CallScene(scene, "_SetOnlyInterface", args.values));
    EXPECT_TRUE(scene->IsFrozen());
    // Only the interface scene is drawn meanwhile.
    EXPECT_EQ(frame(), (Lines{"menu frame", "render "}));
    args.Boolean(0, false);
    ASSERT_TRUE(CallScene(scene, "_SetOnlyInterface", args.values));
    EXPECT_EQ(frame(), (Lines{"level frame", "menu frame", "render S"}));
    args.Number(0, 1.0f);
    EXPECT_FALSE(CallScene(scene, "_SetOnlyInterface", args.values));
}

TEST_F(SceneInterfaceRowsTest, TheMouseRowReadsAMouseOrTheSystemButtons)
{
    SCENE_CINEMATIC* cinematic = MakeCinematic("C");
    ASSERT_NE(cinematic, nullptr);
    // The first index past the end of the list. Once the test's own mouse is appended, the same
    // index names that mouse, so args can be used again unchanged.
    const uint32_t index = uint32_t(Engine().mice.size());
    // Past the last mouse: two zeros and the system's three buttons.
    SCENE_ARGS args;
    args.Number(0, float(index));
    ASSERT_TRUE(CallScene(scene, "_GetMouse", args.values));
    LIST* list = MainVMThread->result.GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 5u);
    EXPECT_EQ(list->At(0).AsFloat(), 0.0f);
    EXPECT_EQ(list->At(1).AsFloat(), 0.0f);
    for (uint32_t i = 2; i < 5; ++i)
        EXPECT_EQ(list->At(i).type, TYPE_BOOLEAN) << i;
    // A mouse of the engine: its motion and its left, middle and right
    // buttons, through either table.
    auto* mouse = new MOUSE();
    mouse->AddRef();
    // 0.25 and -0.5 are exact in a float, which allows the plain equality checks below.
    mouse->motionX = 0.25f;
    mouse->motionY = -0.5f;
    mouse->left = true;
    // The middle button differs from the other two, so an answer with it in the wrong place fails.
    mouse->middle = false;
    mouse->right = true;
    Engine().mice.push_back(mouse);
    for (bool cinematicTable : {false, true}) {
        ASSERT_TRUE(cinematicTable ? Row(cinematic, "_GetMouse", args) : CallScene(scene, "_GetMouse", args.values));
        list = MainVMThread->result.GetList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 5u);
        EXPECT_EQ(list->At(0).AsFloat(), 0.25f);
        EXPECT_EQ(list->At(1).AsFloat(), -0.5f);
        EXPECT_TRUE(list->At(2).GetBoolean());
        EXPECT_FALSE(list->At(3).GetBoolean());
        EXPECT_TRUE(list->At(4).GetBoolean());
    }
    // A text is refused even when it spells a number.
    args.Text(0, "0");
    EXPECT_FALSE(CallScene(scene, "_GetMouse", args.values));
}
