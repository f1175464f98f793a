// Panel contents: the interface's bitmaps loaded from the data root's
// texture folder and shared by name, names outside the data folder
// refused, renderer textures chosen by name, crop and drawing flags, the
// panel sized to its texture, fonts loaded in the current language or
// else in English, and font glyph pictures read from the texture folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/services/editor/editor_link.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel_contents.h"
#include "runtime/script/natives/core_settings.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/gui/gui_fixture.h"

class GuiContentsTest : public GuiTest {
protected:
    PANEL* P(uint32_t i = 0) { return gui->GetPanel(i); }
};

TEST_F(GuiContentsTest, BitmapsAreLoadedOnceAndAddressedByIndex)
{
    WriteFile("EXTDatasTexture/box.tga", TgaPicture(64, 32, 0, 0, 255, 255));
    ASSERT_NE(NewPanel(), nullptr);
    SCENE_ARGS args;
    args.Text(0, "box.tga");
    ASSERT_TRUE(CallGui("_GetBitmap", args.values));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 0);
    qzcBaseTexture* first = gui->bitmaps[0].get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, qzGetGfxHandle()->FindTexture("box.tga"));
    // The same name again: one entry, the same texture.
    ASSERT_TRUE(CallGui("_GetBitmap", args.values));
    EXPECT_EQ(MainVMThread->result.GetInteger(), 0);
    EXPECT_EQ(gui->bitmaps.size(), 1u);
    EXPECT_EQ(gui->AddBitmap("box.tga"), first);
    // Shown by index; an index outside the list is refused.
    args.Integer(0, 0);
    ASSERT_TRUE(CallGui("_SetBitmap", args.values));
    EXPECT_EQ(P()->GetPicture()->GetTexture(), first);
    args.Integer(0, 1);
    EXPECT_FALSE(CallGui("_SetBitmap", args.values));
    EXPECT_EQ(LastOutput() + "\n", "ERRR : Bitmap doesn't exist!!!!\n");
    ASSERT_TRUE(CallGui("_GetBitmapName"));
    auto name = MainVMThread->result.GetString()->ToUtf8();
    EXPECT_STREQ(name.get(), "box.tga");
    // Packed to a 640 x 480 screen: one texel per pixel.
    args.Integer(0, 640).Integer(1, 480);
    ASSERT_TRUE(CallPanel(P(), "_PackToBitmap", args.values));
    EXPECT_FLOAT_EQ(P()->width, 0.1f);
    EXPECT_FLOAT_EQ(P()->height, 32.0f / 480.0f);
    // A screen size of 0 is refused.
    args.Integer(0, 0);
    EXPECT_FALSE(CallPanel(P(), "_PackToBitmap", args.values));
    EXPECT_FLOAT_EQ(P()->width, 0.1f);
}

TEST_F(GuiContentsTest, NamesOutsideTheDataFolderAreRefused)
{
    WriteFile("secret.tga", TgaPicture(2, 2, 1, 2, 3, 4));
    ASSERT_NE(NewPanel(), nullptr);
    for (const char* name : {"../secret.tga", "/etc/passwd", "a/../../secret.tga", "C:secret.tga"}) {
        SCENE_ARGS args;
        args.Text(0, name);
        EXPECT_FALSE(CallGui("_GetBitmap", args.values)) << name;
        EXPECT_EQ(LastOutput(), std::string("ERRR : Bitmap name outside the data folder : ") + name) << name;
        EXPECT_EQ(LoadFont(name), nullptr) << name;
        EXPECT_EQ(LastOutput(), std::string("ERRR : Font name outside the data folder : ") + name) << name;
    }
    EXPECT_TRUE(gui->bitmaps.empty());
}

TEST_F(GuiContentsTest, PicturesAreChosenByNameCroppedAndFlagged)
{
    ASSERT_NE(NewPanel(), nullptr);
    ASSERT_NE(NewPanel(), nullptr);
    // A new panel shows the shared default texture.
    EXPECT_EQ(P(0)->GetPicture()->GetTexture(), qzGetGfxHandle()->FindTexture(PANEL::kDefaultTextureName));
    SCENE_ARGS args;
    args.Text(0, "NOWHERE");
    EXPECT_FALSE(CallPanel(P(0), "_SetBitmapNamed", args.values));
    EXPECT_EQ(LastOutput(), "ERRR : Texture doesn't exist : NOWHERE");
    args.Number(0, 0.25f).Number(1, 0.5f).Number(2, 0.75f).Number(3, 1.0f);
    ASSERT_TRUE(CallPanel(P(0), "_CropBitmap", args.values));
    ASSERT_TRUE(CallPanel(P(0), "_GetCropBitmap"));
    LIST* crop = MainVMThread->result.GetList();
    ASSERT_EQ(crop->GetCount(), 4u);
    EXPECT_FLOAT_EQ(crop->At(2).AsFloat(), 0.75f);
    struct FLAG {
        const char* row;
        uint32_t bit;
    } flags[] = {{"_SetBitmapTransparent", 1}, {"_SetBitmapAdditive", 256}, {"_SetBitmapFiltering", 32}};
    for (const FLAG& f : flags) {
        args.Boolean(0, true);
        ASSERT_TRUE(CallPanel(P(0), f.row, args.values));
        EXPECT_TRUE(P(0)->GetPicture()->GetFlags().isEnable(f.bit)) << f.row;
        args.Boolean(0, false);
        ASSERT_TRUE(CallPanel(P(0), f.row, args.values));
        EXPECT_FALSE(P(0)->GetPicture()->GetFlags().isEnable(f.bit)) << f.row;
    }
    args.Integer(0, 255).Integer(1, 0).Integer(2, 51);
    ASSERT_TRUE(CallPanel(P(0), "_SetBitmapColor", args.values));
    const qzsColor32 colour = P(0)->GetPicture()->GetColor();
    EXPECT_FLOAT_EQ(colour.r, 1.0f);
    EXPECT_FLOAT_EQ(colour.b, 51.0f * qzBYTE_TO_FLOAT);
    EXPECT_FLOAT_EQ(colour.a, 1.0f);
    // Another panel's picture, by object and, through the interface, by
    // index.
    qzcBaseTexture* mine = P(0)->GetPicture()->GetTexture();
    P(1)->GetPicture()->SetTexture(nullptr);
    SCRIPT_VALUE object[4];
    object[0].SetObject(P(0));
    ASSERT_TRUE(CallPanel(P(1), "_SetBitmapFromPanel", object));
    object[0].Clear();
    EXPECT_EQ(P(1)->GetPicture()->GetTexture(), mine);
    args.Integer(0, 7);
    EXPECT_FALSE(CallGui("_SetBitmapFromPanel", args.values));
    EXPECT_EQ(LastOutput() + "\n", gui_natives::kNoPanel);
}

TEST_F(GuiContentsTest, FontsAreLoadedInTheLanguageOrElseInEnglish)
{
    // A font file of the data root's font folder, in English only.
    auto* made = static_cast<qzcTextureFont*>(qzCreate(qzCLASS_TextureFont));
    qztPtr<qzcTextureFont> held(made);
    made->SetName("MENU");
    made->SetHeight(12.0f);
    made->SetCharacter(0, qzcTextureFont::qzslCharacter{0, 0, 1, 1, 0, 0, 6, 12, 6});
    WriteFile("EXTDatasFont/MENU.EN", "");  // makes the folder
    ASSERT_EQ(qzSave(Root().File("EXTDatasFont/MENU.EN").c_str(), made, 3), qzOK);
    SetLanguage('F', 'R');
    qzcTextureFont* font = LoadFont("MENU");
    SetLanguage('E', 'N');
    ASSERT_NE(font, nullptr);
    EXPECT_FLOAT_EQ(font->GetHeight(), 12.0f);
    EXPECT_EQ(qzGetGfxHandle()->FindTexture("MENU"), font);
    // Known now: the same font again.
    EXPECT_EQ(LoadFont("MENU"), font);
    // Missing in both languages: the English path is printed.
    EXPECT_EQ(LoadFont("NONE"), nullptr);
    EXPECT_EQ(LastOutput(), std::string(EDITOR_LINK::Get()->GetProjectPath()) + "/EXTDatasFont/NONE.EN");
    // The panel takes it and answers its name.
    ASSERT_NE(NewPanel(), nullptr);
    SCENE_ARGS args;
    args.Text(0, "MENU");
    ASSERT_TRUE(CallPanel(P(), "_SetFont", args.values));
    EXPECT_EQ(P()->GetTextFrame()->GetTexture(), font);
    ASSERT_TRUE(CallPanel(P(), "_GetFontName"));
    auto name = MainVMThread->result.GetString()->ToUtf8();
    EXPECT_STREQ(name.get(), "MENU");
}

// `_SetFontBitmap` gives the font its glyph picture from the texture
// folder: every panel sharing the font draws its glyphs from that file's
// pixels (here read when the renderer first uses the bitmap), by the
// "Panel" row and the interface's current-panel row alike.
TEST_F(GuiContentsTest, FontBitmapsAreReadFromTheTextureFolder)
{
    WriteFile("EXTDatasTexture/glyphs.tga", TgaPicture(4, 2, 10, 20, 30, 40));
    WriteFile("EXTDatasTexture/other.tga", TgaPicture(2, 2, 50, 60, 70, 80));
    ASSERT_NE(NewPanel(), nullptr);
    ASSERT_NE(NewPanel(), nullptr);
    const struct {
        const char* file;
        bool panelRow;
        int width;
        uint8_t first[4];
    } cases[] = {{"glyphs.tga", true, 4, {10, 20, 30, 40}}, {"other.tga", false, 2, {50, 60, 70, 80}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SCENE_ARGS args;
        args.Text(0, c.file);
        ASSERT_TRUE(c.panelRow ? CallPanel(P(0), "_SetFontBitmap", args.values) : CallGui("_SetFontBitmap", args.values));
        for (uint32_t i = 0; i < 2; ++i) {
            auto* font = static_cast<qzcTexture*>(P(i)->GetTextFrame()->GetTexture());
            auto* bitmap = static_cast<qzcBitmap*>(font->GetBitmap());
            ASSERT_NE(bitmap, nullptr);
            ASSERT_GT(bitmap->Check(), 0) << RawOutput();
            EXPECT_EQ(bitmap->GetWidth(), c.width);
            EXPECT_EQ(bitmap->GetHeight(), 2);
            const uint8_t* bits = bitmap->GetBits(0);
            ASSERT_NE(bits, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), std::vector<uint8_t>(c.first, c.first + 4));
        }
    }
    // A name outside the data folder is refused.
    SCENE_ARGS outside;
    outside.Text(0, "../glyphs.tga");
    EXPECT_FALSE(CallPanel(P(0), "_SetFontBitmap", outside.values));
}

TEST_F(GuiContentsTest, CreateBitmapDrawsEachPixelWithTheScriptFunction)
{
    WriteScript("draw.logo",
                "to red o u v [ return [255 255 0 0] ]\n"
                "to ramp o u v [ set r u * 4 set g v * 2 return [255 r g 7] ]\n"
                "to two u v [ return [1 2 3 4] ]\n"
                "to word o u v [ return 5 ]\n"
                "_Print [\"red \" _CreateBitmap \"RED\" 2 3 @red]\n"
                "_Print [\"ramp \" _CreateBitmap \"RAMP\" 4 2 @ramp]\n");
    SCENE_ARGS args;
    args.Text(0, "draw.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    auto* drawn = static_cast<G_U_I*>(scene->interfaces.back());
    const std::vector<std::string> out = Output();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "red 0");
    EXPECT_EQ(out.back(), "ramp 1");
    ASSERT_EQ(drawn->bitmaps.size(), 2u);
    // Opaque red: the bytes blue, green, red, alpha of every pixel.
    auto* red = static_cast<qzcBitmap*>(static_cast<qzcTexture*>(drawn->bitmaps[0].get())->GetBitmap());
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetWidth(), 2);
    EXPECT_EQ(red->GetHeight(), 3);
    const uint8_t* bits = red->GetBits(0);
    ASSERT_NE(bits, nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bits[i * 4 + 0], 0);
        EXPECT_EQ(bits[i * 4 + 1], 0);
        EXPECT_EQ(bits[i * 4 + 2], 255);
        EXPECT_EQ(bits[i * 4 + 3], 255);
    }
    // The ramp: pixel (x, y) at (y * width + x) * 4, red = x, green = y.
    auto* ramp = static_cast<qzcBitmap*>(static_cast<qzcTexture*>(drawn->bitmaps[1].get())->GetBitmap());
    const uint8_t* rampBits = ramp->GetBits(0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = rampBits + (y * 4 + x) * 4;
            EXPECT_EQ(p[2], x) << x << ", " << y;
            EXPECT_EQ(p[1], y) << x << ", " << y;
            EXPECT_EQ(p[0], 7);
        }
}

TEST_F(GuiContentsTest, CreateBitmapRefusesBadFunctionsAndSizes)
{
    // Each refused call fails the script's call; the message comes first.
    struct CASE {
        const char* call;
        const char* message;
    } cases[] = {
        {"_CreateBitmap \"A\" 2 2 @two", "not enough parameters"},
        {"_CreateBitmap \"A\" 2 2 @word", "function must return a LIST!!!"},
        {"_CreateBitmap \"A\" 0 4 @fine", "ERRR : Bitmap size must be 1 to 16384 pixels a side!!!!"},
        {"_CreateBitmap \"A\" 4 -2 @fine", "ERRR : Bitmap size must be 1 to 16384 pixels a side!!!!"},
        {"_CreateBitmap \"A\" 16385 1 @fine", "ERRR : Bitmap size must be 1 to 16384 pixels a side!!!!"},
        {"_CreateBitmap \"A\" 1 100000 @fine", "ERRR : Bitmap size must be 1 to 16384 pixels a side!!!!"},
    };
    int n = 0;
    for (const CASE& c : cases) {
        const std::string file = "bad" + std::to_string(n++) + ".logo";
        WriteScript(file, std::string("to two u v [ return [1 2 3 4] ]\n"
                                      "to word o u v [ return 5 ]\n"
                                      "to fine o u v [ return [1 2 3 4] ]\n") +
                              c.call + "\n_Print \"after\"\n");
        SCENE_ARGS args;
        args.Text(0, file.c_str());
        CallScene(scene, "_CreateInterface", args.values);
        EXPECT_NE(RawOutput().find(c.message), std::string::npos) << c.call;
        EXPECT_TRUE(static_cast<G_U_I*>(scene->interfaces.back())->bitmaps.empty()) << c.call;
    }
}

TEST_F(GuiContentsTest, AScenesEngineSceneIsDrawnInThePanelUntilUnset)
{
    SCENE* other = MakeScene("Other", nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(NewPanel(), nullptr);
    SCENE_ARGS args;
    args.Text(0, "Other");
    ASSERT_TRUE(CallPanel(P(), "_SetScene", args.values));
    ASSERT_NE(P()->sceneFrame.get(), nullptr);
    EXPECT_EQ(P()->sceneFrame->GetScene(), other->GetEngineScene());
    EXPECT_EQ(P()->sceneFrame->GetBounds().z0, P()->GetTextFrame()->GetBounds().z0);
    qzcScene* overlay = scene->GetInterfaceScene();
    UpdatePanel(P(), scene);
    bool in = false;
    for (int32_t i = 0; i < overlay->GetFrameCount(); ++i)
        in = in || overlay->GetFrame(i) == P()->sceneFrame.get();
    EXPECT_TRUE(in);
    // Unset: the scene frame leaves the interface scene.
    const int32_t before = overlay->GetFrameCount();
    SCENE_ARGS none;
    ASSERT_TRUE(CallPanel(P(), "_SetScene", none.values));
    EXPECT_EQ(P()->sceneFrame.get(), nullptr);
    EXPECT_EQ(overlay->GetFrameCount(), before - 1);
    // An unknown name: the message, and success.
    args.Text(0, "Nowhere");
    EXPECT_TRUE(CallPanel(P(), "_SetScene", args.values));
    EXPECT_EQ(LastOutput(), "Scene doesn't exist...");
}

TEST_F(GuiContentsTest, ThePanelScenesCameraIsPlacedAndProjectsScreenPoints)
{
    SCENE* other = MakeScene("Other", nullptr);
    ASSERT_NE(other, nullptr);
    qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    camera->SetFov(0.7853975f);
    camera->SetAspectRatio(2.0f);
    other->GetEngineScene()->SetCamera(camera.get());
    ASSERT_NE(NewPanel(), nullptr);
    // Without a scene in the panel: the message.
    SCENE_ARGS args;
    args.Number(0, 10.0f).Number(1, 20.0f).Number(2, 30.0f);
    EXPECT_FALSE(CallPanel(P(), "_SetCameraPos", args.values));
    EXPECT_EQ(LastOutput() + "\n", "ERRR : Panel doesn't have a scene!!!!\n");
    args.Text(0, "Other");
    ASSERT_TRUE(CallPanel(P(), "_SetScene", args.values));
    args.Number(0, 10.0f).Number(1, 20.0f).Number(2, 30.0f);
    ASSERT_TRUE(CallPanel(P(), "_SetCameraPos", args.values));
    // The camera stands 100 before the point on y; it looks along its -k
    // axis (the projection's -1), which points at the point.
    const qzsMatrix3x4& world = camera->GetNodeTM();
    EXPECT_NEAR(world.o().x, 10.0f, 1e-4f);
    EXPECT_NEAR(world.o().y, -80.0f, 1e-4f);
    EXPECT_NEAR(world.o().z, 30.0f, 1e-4f);
    EXPECT_NEAR(world.k().y, -1.0f, 1e-5f);
    // A screen point at distance d: the direction (2t(u - 0.5), -2(t /
    // aspect)(v - 0.5), -1) normalised, scaled and moved by the camera.
    const float u = 0.75f, v = 0.25f, d = 10.0f;
    const double t = std::tan(0.5 * 0.7853975);
    const double dx = 2 * t * (u - 0.5), dy = -2 * (t / 2.0) * (v - 0.5), dz = -1.0;
    const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double p[3] = {dx / n * d, dy / n * d, dz / n * d};
    double expected[3];
    for (int c = 0; c < 3; ++c)
        expected[c] = p[0] * world.getRow(0)[c] + p[1] * world.getRow(1)[c] + p[2] * world.getRow(2)[c] +
                      world.getRow(3)[c];
    args.Number(0, u).Number(1, v).Number(2, d);
    ASSERT_TRUE(CallGui("_GetPositionFrom2D", args.values));
    LIST* at = MainVMThread->result.GetList();
    ASSERT_EQ(at->GetCount(), 3u);
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_NEAR(at->At(c).AsFloat(), expected[c], 1e-3) << c;
    // A picture of a texture of that name joins the panel scene's frames.
    const int32_t frames = other->GetEngineScene()->GetFrameCount();
    args.Text(0, "CALC");
    ASSERT_TRUE(CallPanel(P(), "_AddCalc", args.values));
    ASSERT_EQ(other->GetEngineScene()->GetFrameCount(), frames + 1);
    auto* calc = static_cast<qzcFramePicture*>(other->GetEngineScene()->GetFrame(frames));
    EXPECT_EQ(calc->GetTexture(), qzGetGfxHandle()->FindTexture("CALC"));
    EXPECT_FLOAT_EQ(calc->GetBounds().z1, 1.0f);
}
