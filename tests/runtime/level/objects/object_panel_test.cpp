// Interactive objects in panels. The "Panel" row `_SetBitmapFromObject`
// and the interface's row of the same name on its current panel take the
// object's current bitmap and bitmap rectangle as the picture's texture
// and crop. `_SetObject` / `_SetObjectInPanel` move the object's node into
// a panel scene of its own with the fixed camera, drawn by a scene frame
// in the overlay; `_GetObject` answers its process; `_RemoveObject` and the
// panel's update once the object's process has ended take it out. Unknown
// processes and objects without a bitmap are refused with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/level/objects/object_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

namespace {

class ObjectPanelTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        WriteScript("menu.logo", "_CreatePanel\n_SetCurrentPanel 0\n");
        SCENE_ARGS menu;
        menu.Text(0, "menu.logo");
        ASSERT_TRUE(CallScene(scene, "_CreateInterface", menu.values)) << RawOutput();
        gui = static_cast<G_U_I*>(scene->interfaces.back());
        ASSERT_EQ(gui->GetPanelCount(), 1u);
        object = MakeObject("_LoadBitmap \"face.tga\"\n"
                            "_LoadBitmap \"back.tga\"\n"
                            "_SetCurrentBitmap 1\n"
                            "_CropBitmap 0.25 0.5 0.75 1\n");
        ASSERT_NE(object, nullptr) << RawOutput();
        bare = MakeObject("_Print \"bare\"\n", "Bare.logo");
        ASSERT_NE(bare, nullptr) << RawOutput();
    }
    // Calls the row of the table on the object (the panel or the interface)
    // with the process (none: no argument); its output entries go to `out`.
    bool Call(const NATIVE_ROW* table, NATIVE_OBJECT* on, PROCESS_ID* process, std::vector<std::string>& out,
              const char* name = "_SetBitmapFromObject")
    {
        const NATIVE_ROW* row = table;
        while (row->name && std::strcmp(row->name, name) != 0)
            ++row;
        EXPECT_NE(row->name, nullptr) << name;
        SCENE_ARGS args;
        if (process)
            args.Process(0, process);
        const size_t before = Output().size();
        NATIVE_CALL_MARK mark(*on);
        const bool answer = row->function(args.values, MainVMThread, on);
        out = OutputSince(before);
        return answer;
    }
    qzcFramePicture* Picture() const { return gui->GetPanel(0)->GetPicture(); }

    G_U_I* gui = nullptr;
    OBJECT* object = nullptr;
    OBJECT* bare = nullptr;
};

TEST_F(ObjectPanelTest, BothFormsShowTheCurrentBitmapWithItsRectangle)
{
    struct CASE {
        const NATIVE_ROW* table;
        bool onPanel;
    };
    for (const CASE& c : {CASE{PanelNatives, true}, CASE{GuiNatives, false}}) {
        ASSERT_NE(Picture(), nullptr);
        Picture()->SetTexture(nullptr);
        Picture()->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        std::vector<std::string> out;
        NATIVE_OBJECT* on = c.onPanel ? static_cast<NATIVE_OBJECT*>(gui->GetPanel(0)) : gui;
        ASSERT_TRUE(Call(c.table, on, object->GetProcess(), out)) << c.onPanel;
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(Picture()->GetTexture(), object->bitmaps[1]) << c.onPanel;
        const qzsRect& crop = Picture()->GetCrop();
        EXPECT_EQ((std::vector<float>{crop.x0, crop.y0, crop.x1, crop.y1}),
                  (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}))
            << c.onPanel;
    }
}

TEST_F(ObjectPanelTest, AnUnknownProcessOrAnObjectWithoutBitmapIsRefused)
{
    qzcBaseTexture* shown = Picture()->GetTexture();
    for (const NATIVE_ROW* table : {PanelNatives, GuiNatives}) {
        NATIVE_OBJECT* on = table == PanelNatives ? static_cast<NATIVE_OBJECT*>(gui->GetPanel(0)) : gui;
        std::vector<std::string> out;
        EXPECT_FALSE(Call(table, on, gui->GetProcess(), out));
        EXPECT_EQ(out, (std::vector<std::string>{"ERR : Object doesn't exist!!!!!"}));
        EXPECT_FALSE(Call(table, on, bare->GetProcess(), out));
        EXPECT_EQ(out, (std::vector<std::string>{"Bare.logo", "->  ERR : Object doesn't have a bitmap!!!!!"}));
        EXPECT_EQ(Picture()->GetTexture(), shown);
    }
}

TEST_F(ObjectPanelTest, AnObjectShownInAPanelMovesIntoAPanelSceneOfItsOwn)
{
    struct CASE {
        const NATIVE_ROW* table;
        const char* set;
        const char* remove;
        const char* get;
    };
    const CASE forms[] = {
        {PanelNatives, "_SetObject", "_RemoveObject", "_GetObject"},
        {GuiNatives, "_SetObjectInPanel", "_RemoveObjectInPanel", "_GetObjectInPanel"},
    };
    PANEL* panel = gui->GetPanel(0);
    qzcScene* overlay = scene->GetInterfaceScene();
    for (const CASE& c : forms) {
        NATIVE_OBJECT* on = c.table == PanelNatives ? static_cast<NATIVE_OBJECT*>(panel) : gui;
        std::vector<std::string> out;
        ASSERT_TRUE(Call(c.table, on, object->GetProcess(), out, c.set)) << c.set;
        EXPECT_EQ(panel->objectInPanel, object->GetProcess());
        ASSERT_NE(panel->panelScene.get(), nullptr);
        EXPECT_EQ(object->node->GetParent(), panel->panelScene.get());
        EXPECT_EQ(panel->panelScene->GetFlags().getField(0xFFFFFFFFu), 1u | 4u | 32u | 64u | 128u);
        ASSERT_EQ(panel->panelScene->GetCameraCount(), 1);
        qzcCamera* camera = panel->panelScene->GetCamera(0);
        EXPECT_FLOAT_EQ(camera->GetClipFar(), 100000.0f);
        EXPECT_FLOAT_EQ(camera->GetFov(), 0.7853975f);
        // At (0, -100, 0) looking at the origin.
        EXPECT_EQ(camera->GetXformTM().getPosition(), (qzsPoint3f{0.0f, -100.0f, 0.0f}));
        ASSERT_NE(panel->sceneFrame.get(), nullptr);
        bool inOverlay = false;
        for (int32_t i = 0; i < overlay->GetFrameCount(); ++i)
            inOverlay = inOverlay || overlay->GetFrame(i) == panel->sceneFrame.get();
        EXPECT_TRUE(inOverlay) << c.set;
        ASSERT_TRUE(Call(c.table, on, nullptr, out, c.get));
        EXPECT_EQ(MainVMThread->result.GetProcessID(), object->GetProcess()) << c.get;
        qzcReference* frame = panel->sceneFrame.get();
        ASSERT_TRUE(Call(c.table, on, nullptr, out, c.remove)) << c.remove;
        EXPECT_EQ(panel->objectInPanel, nullptr);
        EXPECT_EQ(panel->sceneFrame.get(), nullptr);
        EXPECT_EQ(object->node->GetParent(), nullptr);
        for (int32_t i = 0; i < overlay->GetFrameCount(); ++i)
            EXPECT_NE(overlay->GetFrame(i), frame) << c.remove;
        ASSERT_TRUE(Call(c.table, on, nullptr, out, c.get));
        EXPECT_NE(MainVMThread->result.type, TYPE_PROCESSID) << c.get;
        EXPECT_FALSE(Call(c.table, on, gui->GetProcess(), out, c.set));
        EXPECT_EQ(out, (std::vector<std::string>{"ERRR : Object doesn't exist!!!!"})) << c.set;
    }
}

TEST_F(ObjectPanelTest, TheUpdateTakesOutAnObjectWhoseProcessHasEnded)
{
    PANEL* panel = gui->GetPanel(0);
    std::vector<std::string> out;
    ASSERT_TRUE(Call(PanelNatives, panel, object->GetProcess(), out, "_SetObject"));
    UpdatePanel(panel, scene);
    EXPECT_EQ(panel->objectInPanel, object->GetProcess());
    object->GetProcess()->flags |= PROCESS_ID::kEnded;
    UpdatePanel(panel, scene);
    EXPECT_EQ(panel->objectInPanel, nullptr);
    EXPECT_EQ(panel->sceneFrame.get(), nullptr);
    object->GetProcess()->flags &= ~PROCESS_ID::kEnded;
}

TEST_F(ObjectPanelTest, AnInterfaceSaveShowsTheObjectAgain)
{
    std::vector<std::string> out;
    ASSERT_TRUE(Call(PanelNatives, gui->GetPanel(0), object->GetProcess(), out, "_SetObject"));
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    ASSERT_TRUE(gui->Save(io, &saved));
    const std::vector<uint8_t> bytes(io.GetData(), io.GetData() + io.GetSize());
    const char yobj[4] = {'J', 'B', 'O', 'Y'};  // 'YOBJ', little-endian
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), yobj, yobj + 4), bytes.end());
    // The first panel lets go of the object; the loaded one shows it.
    ASSERT_TRUE(Call(PanelNatives, gui->GetPanel(0), nullptr, out, "_RemoveObject"));
    ClearRemapTables();
    auto* loaded = new G_U_I(scene);
    scene->interfaces.push_back(loaded);
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    ASSERT_NE(loaded->Load(in, MainVMThread), nullptr) << RawOutput();
    ASSERT_EQ(loaded->GetPanelCount(), 1u);
    PANEL* panel = loaded->GetPanel(0);
    // The record holds the object in full: the load makes it again, and
    // the panel shows the object it made.
    ASSERT_NE(panel->objectInPanel, nullptr);
    auto* shown = dynamic_cast<OBJECT*>(panel->objectInPanel->GetOwner());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(panel->panelScene.get(), nullptr);
    EXPECT_EQ(shown->node->GetParent(), panel->panelScene.get());
    ASSERT_TRUE(Call(PanelNatives, panel, nullptr, out, "_RemoveObject"));
    // What the load made beside the interface goes with the test.
    if (shown != object)
        shown->DeleteLater();
    PROCESS_ID* process = loaded->GetProcess();
    auto* owner = process ? dynamic_cast<SCRIPTABLE*>(process->GetOwner()) : nullptr;
    if (owner && owner != loaded)
        owner->DeleteLater();
}

} // namespace
