// An interactive object's current bitmap shown in a panel: the "Panel" row
// `_SetBitmapFromObject` and the interface's row of the same name on its
// current panel take the object's current bitmap and bitmap rectangle as
// the picture's texture and crop; an unknown process or an object without
// a bitmap is refused with its message.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel.h"
#include "tests/runtime/game/objects/object_fixture.h"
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
    // with the process; its output entries go to `out`.
    bool Call(const NATIVE_ROW* table, NATIVE_OBJECT* on, PROCESS_ID* process, std::vector<std::string>& out)
    {
        const NATIVE_ROW* row = table;
        while (row->name && std::strcmp(row->name, "_SetBitmapFromObject") != 0)
            ++row;
        EXPECT_NE(row->name, nullptr);
        SCENE_ARGS args;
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
        EXPECT_FALSE(Call(table, on, scene->GetProcess(), out));
        EXPECT_EQ(out, (std::vector<std::string>{"ERR : Object doesn't exist!!!!!"}));
        EXPECT_FALSE(Call(table, on, bare->GetProcess(), out));
        EXPECT_EQ(out, (std::vector<std::string>{"Bare.logo", "->  ERR : Object doesn't have a bitmap!!!!!"}));
        EXPECT_EQ(Picture()->GetTexture(), shown);
    }
}

} // namespace
