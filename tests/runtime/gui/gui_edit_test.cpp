// Editable bitmaps: a render texture of the panel filled by its edit scene,
// pre-rendered once when made and once per drawing; an ordinary texture of
// the name refused; textures drawn over or in place of the bitmap; the
// scene shown in the panel rendered into it with its own and its cameras'
// render targets given back; the object shown in the panel drawn into it
// and given back to the panel scene; the bitmap made again by a loaded
// save.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/gui/gui_fixture.h"
#include "tests/support/test_renderer.h"

class GuiEditTest : public GuiTest {
protected:
    PANEL* P() { return gui->GetPanel(0); }
    int PreRenders() const { return test_renderer::Log().preRenders; }
};

TEST_F(GuiEditTest, TheBitmapIsARenderTextureFilledByTheEditScene)
{
    ASSERT_NE(NewPanel(), nullptr);
    // Nothing to draw into yet: success, nothing rendered.
    SCENE_ARGS args;
    args.Text(0, PANEL::kDefaultTextureName).Boolean(1, false);
    int before = PreRenders();
    ASSERT_TRUE(CallPanel(P(), "_RenderTextureInBitmap", args.values));
    EXPECT_EQ(PreRenders(), before);
    // The name of an ordinary texture is refused.
    args.Text(0, PANEL::kDefaultTextureName).Boolean(1, true);
    EXPECT_FALSE(CallPanel(P(), "_SetBitmapEditable", args.values));
    EXPECT_EQ(LastOutput() + "\n", "Error : Texture already exist and is not editable...\n");
    args.Text(0, "CANVAS");
    ASSERT_TRUE(CallPanel(P(), "_SetBitmapEditable", args.values));
    EXPECT_EQ(PreRenders(), before + 1);
    qzcBaseTexture* canvas = qzGetGfxHandle()->FindTexture("CANVAS");
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(qzIsKindOf(canvas->Class(), qzCLASS_TextureRender));
    EXPECT_EQ(P()->GetPicture()->GetTexture(), canvas);
    ASSERT_NE(P()->editScene.get(), nullptr);
    EXPECT_EQ(P()->editScene->GetRenderTarget(), canvas);
    EXPECT_FALSE(P()->editScene->GetFlags().isEnable(16));
    // Drawn over: one pre-render, the frame gone after it.
    args.Text(0, PANEL::kDefaultTextureName).Boolean(1, false);
    ASSERT_TRUE(CallPanel(P(), "_RenderTextureInBitmap", args.values));
    EXPECT_EQ(PreRenders(), before + 2);
    EXPECT_EQ(P()->editScene->GetFrameCount(), 0);
    EXPECT_FALSE(P()->editScene->GetFlags().isEnable(256));
    // In place: as the background, cleared first, the background gone after.
    args.Boolean(1, true).Number(2, 0.5f);
    ASSERT_TRUE(CallPanel(P(), "_RenderTextureInBitmapAlpha", args.values));
    EXPECT_EQ(PreRenders(), before + 3);
    EXPECT_EQ(P()->editScene->GetBackground(), nullptr);
    EXPECT_TRUE(P()->editScene->GetFlags().isEnable(256));
    // A texture that does not exist.
    args.Text(0, "NOPE");
    EXPECT_FALSE(CallPanel(P(), "_RenderTextureInBitmap", args.values));
    EXPECT_EQ(LastOutput() + "\n", "...texture doesn't exist!!!\n");
    // Saved with 'YREN', loaded as an editable bitmap again.
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    ASSERT_TRUE(SaveObject(P(), &io, &saved));
    ClearRemapTables();
    IO_MEM_EXTERNAL in(io.GetData(), io.GetSize(), false);
    FIRST_REFERENCE_DATA keep;
    keep.value.SetObject(LoadObject(&in, MainVMThread));
    auto* loaded = static_cast<PANEL*>(keep.value.GetObject());
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->editScene.get(), nullptr);
    EXPECT_EQ(loaded->GetPicture()->GetTexture(), canvas);
}

TEST_F(GuiEditTest, TheShownSceneIsRenderedIntoTheBitmapAndGetsItsTargetsBack)
{
    SCENE* other = MakeSceneWith("Other", "\n");  // a scene with a process
    ASSERT_NE(other, nullptr);
    qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    other->GetEngineScene()->SetCamera(camera.get());
    qztPtr<qzcTexture> earlier(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    camera->SetRenderTarget(earlier.get());
    other->GetEngineScene()->SetRenderTarget(earlier.get());
    ASSERT_NE(NewPanel(), nullptr);
    SCENE_ARGS args;
    args.Text(0, "Other");
    ASSERT_TRUE(CallPanel(P(), "_SetScene", args.values));
    args.Text(0, "SHOT").Boolean(1, true);
    ASSERT_TRUE(CallPanel(P(), "_SetBitmapEditable", args.values));
    const int before = PreRenders();
    ASSERT_TRUE(CallGui("_RenderPanelToBitmap"));
    // The shown scene, then the edit scene.
    EXPECT_EQ(PreRenders(), before + 2);
    EXPECT_EQ(camera->GetRenderTarget(), earlier.get());
    EXPECT_FALSE(camera->GetFlags().isEnable(256));
    EXPECT_EQ(other->GetEngineScene()->GetRenderTarget(), earlier.get());
    EXPECT_TRUE(P()->editScene->GetFlags().isEnable(256));
}

// The object shown in a panel is drawn into the panel's editable bitmap: its
// node joins the edit scene for the render and goes back to the panel scene
// after it; the other panel's object is not drawn there.
TEST_F(GuiEditTest, TheShownObjectIsRenderedIntoTheBitmapAndGoesBack)
{
    OBJECT* objects[2];
    for (int i = 0; i < 2; ++i) {
        objects[i] = NewObject();
        ASSERT_NE(objects[i], nullptr);
        ASSERT_NE(NewPanel(), nullptr);
        PANEL* panel = gui->GetPanel(uint32_t(i));
        SCENE_ARGS shown;
        shown.Process(0, objects[i]->GetProcess());
        ASSERT_TRUE(CallPanel(panel, "_SetObject", shown.values)) << RawOutput();
        SCENE_ARGS editable;
        editable.Text(0, i == 0 ? "CANVAS0" : "CANVAS1").Boolean(1, true);
        ASSERT_TRUE(CallPanel(panel, "_SetBitmapEditable", editable.values));
        ASSERT_EQ(objects[i]->node->GetParent(), panel->panelScene.get());
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        PANEL* panel = gui->GetPanel(uint32_t(i));
        const size_t before = test_renderer::Log().preRenderedChildren.size();
        if (i == 0) {
            ASSERT_TRUE(CallPanel(panel, "_RenderToBitmap"));
        } else {
            SCENE_ARGS current;
            current.Integer(0, 1);
            ASSERT_TRUE(CallGui("_SetCurrentPanel", current.values));
            ASSERT_TRUE(CallGui("_RenderPanelToBitmap"));
        }
        const auto& log = test_renderer::Log().preRenderedChildren;
        ASSERT_EQ(log.size(), before + 1);
        const std::vector<const qzcNode*>& drawn = log.back();
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), objects[i]->node.get()), 1);
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), objects[1 - i]->node.get()), 0);
        EXPECT_EQ(objects[i]->node->GetParent(), panel->panelScene.get());
    }
}
