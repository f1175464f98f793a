// The "Scene" rows that make, reset and switch interfaces: an interface's
// script runs at once and makes panels through its own table; a missing
// script leaves the interface listed; a reset empties the interface (the
// objects shown in its panels taken out) and runs its script again; unknown processes are refused with the rows'
// messages.
#include <algorithm>

#include <gtest/gtest.h>

#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/gui/gui_fixture.h"

class GuiSceneRowsTest : public GuiTest {};

TEST_F(GuiSceneRowsTest, InterfacesAreMadeResetAndSwitchedByTheirProcess)
{
    WriteScript("menu.logo",
                "_CreatePanel\n"
                "_SetPosition 0.1 0.2 0\n"
                "_SetSize 0.5 0.5\n"
                "_Print [\"panels \" _GetPanelsCount]\n");
    SCENE_ARGS args;
    args.Text(0, "menu.logo");
    const size_t before = scene->interfaces.size();
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    ASSERT_EQ(scene->interfaces.size(), before + 1);
    auto* menu = dynamic_cast<G_U_I*>(scene->interfaces.back());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MainVMThread->result.GetProcessID(), menu->GetProcess());
    EXPECT_EQ(LastOutput(), "panels 1");
    ASSERT_EQ(menu->GetPanelCount(), 1u);
    EXPECT_EQ(menu->owner, scene);
    EXPECT_NEAR(menu->GetPanel(0)->GetPicture()->GetBounds().x1, 0.6f, 1e-6f);

    // The reset empties the interface and runs the script again.
    menu->SetReact(false);
    args.Process(0, menu->GetProcess());
    ASSERT_TRUE(CallScene(scene, "_ResetInterface", args.values)) << RawOutput();
    EXPECT_EQ(LastOutput(), "panels 1");
    EXPECT_EQ(menu->GetPanelCount(), 1u);
    args.Process(0, menu->GetProcess()).Boolean(1, true);
    ASSERT_TRUE(CallScene(scene, "_SetInterfaceReact", args.values));
    EXPECT_TRUE(menu->reacts);
    args.Boolean(1, false);
    ASSERT_TRUE(CallScene(scene, "_SetInterfaceReact", args.values));
    EXPECT_FALSE(menu->reacts);

    // Unknown processes: the game engine's is no interface's.
    ASSERT_TRUE(RunMain("_Print \"main\"\n"));
    ASSERT_NE(Engine().GetProcess(), nullptr);
    args.Process(0, Engine().GetProcess());
    EXPECT_FALSE(CallScene(scene, "_SetInterfaceReact", args.values));
    EXPECT_EQ(LastOutput(), "Interface doen't exist");
    const size_t said = Output().size();
    EXPECT_FALSE(CallScene(scene, "_ResetInterface", args.values));
    EXPECT_EQ(Output().size(), said);

    // A missing script: refused, the interface stays listed.
    args.Text(0, "none.logo");
    EXPECT_FALSE(CallScene(scene, "_CreateInterface", args.values));
    EXPECT_EQ(LastOutput(), "Script doesn't exist");
    EXPECT_EQ(scene->interfaces.size(), before + 2);
}

TEST_F(GuiSceneRowsTest, AResetInterfaceKeepsOnlyTheFrameFunctionsItsScriptAddsAgain)
{
    // Each run of the script adds one every-frame function: after any number
    // of resets one call a frame is left, as after the first run.
    WriteScript("ticker.logo",
                "to tick [ _Print \"tick\" ]\n"
                "_AddOnFrameFunction @tick\n");
    SCENE_ARGS args;
    args.Text(0, "ticker.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    auto* ticker = static_cast<G_U_I*>(scene->interfaces.back());
    const auto ticksInOneFrame = [&] {
        const size_t said = Output().size();
        ticker->UpdateFrame();
        const std::vector<std::string> lines = Output();
        return std::count(lines.begin() + long(said), lines.end(), std::string("tick"));
    };
    EXPECT_EQ(ticksInOneFrame(), 1);
    for (int reset = 1; reset <= 2; ++reset) {
        args.Process(0, ticker->GetProcess());
        ASSERT_TRUE(CallScene(scene, "_ResetInterface", args.values)) << RawOutput();
        EXPECT_EQ(ticksInOneFrame(), 1) << "after reset " << reset;
    }
}

TEST_F(GuiSceneRowsTest, TheInterfaceUpdateRunsItsScriptThenShowsItsPanels)
{
    WriteScript("hud.logo",
                "_CreatePanel\n"
                "_SetSize 0.5 0.5\n"
                "to frame [ _Print \"hud frame\" ]\n"
                "_SetOnFrame @frame\n");
    SCENE_ARGS args;
    args.Text(0, "hud.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    auto* hud = static_cast<G_U_I*>(scene->interfaces.back());
    qzcScene* overlay = scene->GetInterfaceScene();
    const int32_t frames = overlay->GetFrameCount();
    hud->UpdateFrame();
    EXPECT_EQ(LastOutput(), "hud frame");
    EXPECT_EQ(overlay->GetFrameCount(), frames + 2);
    // Deleting the interface takes its frames out at once.
    hud->DeleteLater();
    EXPECT_EQ(overlay->GetFrameCount(), frames);
    EXPECT_EQ(hud->GetPanelCount(), 0u);
}

// A reset takes the objects shown out of the interface's panels: each
// panel forgets its object, whose node leaves the panel scene, and the
// scene frames leave the overlay.
TEST_F(GuiSceneRowsTest, AResetTakesTheObjectsOutOfThePanels)
{
    WriteScript("menu.logo", "_CreatePanel\n_CreatePanel\n");
    SCENE_ARGS args;
    args.Text(0, "menu.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    auto* menu = static_cast<G_U_I*>(scene->interfaces.back());
    ASSERT_EQ(menu->GetPanelCount(), 2u);
    PANEL* panels[2] = {menu->GetPanel(0), menu->GetPanel(1)};
    OBJECT* objects[2];
    for (int i = 0; i < 2; ++i) {
        objects[i] = NewObject();
        ASSERT_NE(objects[i], nullptr);
        SCENE_ARGS shown;
        shown.Process(0, objects[i]->GetProcess());
        ASSERT_TRUE(CallPanel(panels[i], "_SetObject", shown.values)) << RawOutput();
        ASSERT_EQ(objects[i]->node->GetParent(), panels[i]->panelScene.get());
    }
    qzcScene* overlay = scene->GetInterfaceScene();
    const int32_t framesBefore = overlay->GetFrameCount();
    args.Process(0, menu->GetProcess());
    ASSERT_TRUE(CallScene(scene, "_ResetInterface", args.values)) << RawOutput();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panels[i]->objectInPanel, nullptr);
        EXPECT_EQ(panels[i]->sceneFrame.get(), nullptr);
        EXPECT_EQ(objects[i]->node->GetParent(), nullptr);
    }
    EXPECT_EQ(overlay->GetFrameCount(), framesBefore - 2);
}
