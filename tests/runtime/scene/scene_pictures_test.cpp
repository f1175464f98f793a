// The scene's pictures drawn headless by the fixed-function plug-in
// Quellin (renderer kind 0) through the scene rows: the background colour
// (fractions x 255, low 8 bits) and the clear flags, a background picture
// that ImageMagick writes, a render texture drawn by `_RenderToTexture`,
// by a camera and by `_LoadTexture`, snapshots saved as JPEG (decoded by
// ImageMagick: the back buffer's size, the colour within JPEG's tolerance)
// and as TGA (exact), two side-by-side viewports from `_CreateCameras`.
// Expected pixels come from the rules: the colours set, the halves of the
// picture, the quad's place in each viewport.
//
// The second suite draws on the renderer's own thread while a script fills
// a dynamic mesh in view there: snapshots and draws into textures made by
// natives that hold the script lock end (no deadlock), and show the
// background colour. It runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/runtime/base/printing/cups_test_server.h"
#include "tests/runtime/scene/image_magick.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct RGB {
    int r, g, b;
};

// A file's size and pixels (red, green, blue bytes) as ImageMagick reads it.
struct PICTURE {
    int width = -1, height = -1;
    std::string rgb;
    RGB At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
    }
};
PICTURE Decode(const std::string& file)
{
    PICTURE p;
    std::tie(p.width, p.height) = image_magick::Identify(file);
    p.rgb = image_magick::Rgb(file);
    return p;
}

int Distance(const RGB& a, const RGB& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The number of pixels of the picture's rectangle farther than `tolerance`
// from the colour.
int Misses(const PICTURE& p, int x0, int y0, int x1, int y1, const RGB& colour, int tolerance)
{
    int misses = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            misses += Distance(p.At(x, y), colour) > tolerance;
    return misses;
}

// The colour byte of a fraction: clamped to [0, 1], x 255 truncated.
int Channel(double fraction) { return fraction <= 0.0 ? 0 : fraction >= 1.0 ? 255 : int(fraction * 255.0); }

class ScenePicturesTest : public SceneTest {
protected:
    virtual uint32_t StartFlags() const { return 0; }
    void SetUp() override
    {
        SceneTest::SetUp();
        if (!image_magick::Available())
            GTEST_SKIP() << "ImageMagick's convert and identify are needed";
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        Engine().rendererKind = 0;
        qzsGfxInfo info;
        info.width = kWidth;
        info.height = kHeight;
        info.flags = StartFlags();
        info.window = EDITOR_LINK::Get()->GetWindow();
        ASSERT_TRUE(Engine().StartRenderer(info));
        ASSERT_STREQ(qzGetGfxHandle()->Class()->name, "DxnsGfx");
        scene = MakeScene("S", nullptr);
        ASSERT_NE(scene, nullptr);
    }
    bool Call(const char* row, SCENE_ARGS& args) { return CallScene(scene, row, args.values); }
    bool Colour(double r, double g, double b)
    {
        SCENE_ARGS args;
        args.Number(0, float(r)).Number(1, float(g)).Number(2, float(b));
        return Call("_SetBackgroundColor", args);
    }
    bool Text(const char* row, const char* a, const char* b = nullptr)
    {
        SCENE_ARGS args;
        args.Text(0, a);
        if (b)
            args.Text(1, b);
        return Call(row, args);
    }
    // The scene's snapshot as a texture saved as TGA, decoded.
    PICTURE SnapshotTga(const char* file)
    {
        EXPECT_TRUE(Text("_SnapShotToTexture", "shot")) << RawOutput();
        EXPECT_TRUE(Text("_SaveTexture", "shot", file)) << RawOutput();
        return Decode(Root().File(file));
    }
    static qzcMaterial* Unlit(float r, float g, float b)
    {
        auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
        material->SetDiffuse(qzsColor32(r, g, b));
        material->SetAmbient(qzsColor32(r, g, b));
        material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
        return material;
    }

    SCENE* scene = nullptr;
};

TEST_F(ScenePicturesTest, SnapshotsShowTheBackgroundColourAndTheClearFlags)
{
    // Red 1.5 is full red, not 382's low byte (126).
    ASSERT_TRUE(Colour(1.5, 0.5, 0.25));
    const RGB first = {Channel(1.5), Channel(0.5), Channel(0.25)};
    ASSERT_EQ(first.r, 255);

    ASSERT_TRUE(Text("_SnapShot", "shot.jpg")) << RawOutput();
    const PICTURE jpeg = Decode(Root().File("shot.jpg"));
    ASSERT_EQ(jpeg.width, kWidth);
    ASSERT_EQ(jpeg.height, kHeight);
    EXPECT_EQ(Misses(jpeg, 0, 0, kWidth, kHeight, first, 4), 0);

    const PICTURE tga = SnapshotTga("shot.tga");
    ASSERT_EQ(tga.width, kWidth);
    ASSERT_EQ(tga.height, kHeight);
    EXPECT_EQ(Misses(tga, 0, 0, kWidth, kHeight, first, 0), 0);

    // Without the frame-buffer clear the new colour is not drawn: the last
    // picture stays; with it, the new colour fills the view.
    ASSERT_TRUE(Colour(0.0, 0.0, 1.0));
    SCENE_ARGS flags;
    flags.Boolean(0, false).Boolean(1, true).Boolean(2, false);
    ASSERT_TRUE(Call("_SetSceneFlags", flags));
    EXPECT_EQ(Misses(SnapshotTga("kept.tga"), 0, 0, kWidth, kHeight, first, 0), 0);
    flags.Boolean(0, true);
    ASSERT_TRUE(Call("_SetSceneFlags", flags));
    // A second snapshot of the same name replaces the first in the manager;
    // whoever holds the first keeps its picture.
    qztPtr<qzcBaseTexture> earlier(qzGetGfxHandle()->FindTexture("shot"));
    EXPECT_EQ(Misses(SnapshotTga("blue.tga"), 0, 0, kWidth, kHeight, RGB{0, 0, 255}, 0), 0);
    qzcBaseTexture* now = qzGetGfxHandle()->FindTexture("shot");
    ASSERT_NE(now, earlier.get());
    qzGetGfxHandle()->RemoveTexture(now);
    EXPECT_EQ(qzGetGfxHandle()->FindTexture("shot"), nullptr);
    auto* kept = static_cast<qzcBitmap*>(static_cast<qzcTexture*>(earlier.get())->GetBitmap());
    const uint8_t* bits = kept->GetBits(0);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(int(bits[2]), first.r);  // bytes blue, green, red, alpha
    EXPECT_EQ(int(bits[1]), first.g);
    EXPECT_EQ(int(bits[0]), first.b);
}

TEST_F(ScenePicturesTest, BackgroundPicturesAndRenderTexturesShowWhatWasDrawn)
{
    // A picture red on its left half, green on its right.
    ASSERT_EQ(std::system("mkdir -p EXTDatasTexture && convert -size 32x16 xc:red -size 32x16 xc:lime +append "
                          "EXTDatasTexture/halves.png && cp EXTDatasTexture/halves.png halves.png"),
              0);
    const RGB red = {255, 0, 0}, green = {0, 255, 0};
    ASSERT_TRUE(Text("_SetBackgroundImage", "halves.png")) << RawOutput();
    const PICTURE shown = SnapshotTga("shown.tga");
    ASSERT_EQ(shown.width, kWidth);
    EXPECT_EQ(Misses(shown, 0, 0, kWidth / 2 - 2, kHeight, red, 0), 0);
    EXPECT_EQ(Misses(shown, kWidth / 2 + 2, 0, kWidth, kHeight, green, 0), 0);

    // Drawn into a render texture by `_LoadTexture`, at the file's size.
    SCENE_ARGS load;
    load.Text(0, "loaded").Text(1, "halves.png").Boolean(2, true);
    ASSERT_TRUE(Call("_LoadTexture", load)) << RawOutput();
    ASSERT_TRUE(Text("_SaveTexture", "loaded", "loaded.tga"));
    const PICTURE loaded = Decode(Root().File("loaded.tga"));
    ASSERT_EQ(loaded.width, 64);
    ASSERT_EQ(loaded.height, 16);
    EXPECT_EQ(Misses(loaded, 0, 0, 31, 16, red, 0), 0);
    EXPECT_EQ(Misses(loaded, 33, 0, 64, 16, green, 0), 0);

    // The engine scene drawn into a render texture: no background, only
    // its colour.
    SCENE_ARGS no;
    ASSERT_TRUE(Call("_NoBackground", no));
    ASSERT_TRUE(Colour(1.0, 1.0, 0.0));
    ASSERT_TRUE(Text("_CreateTextureRender", "target"));
    ASSERT_TRUE(Text("_RenderToTexture", "target")) << RawOutput();
    ASSERT_TRUE(Text("_SaveTexture", "target", "target.tga"));
    const PICTURE target = Decode(Root().File("target.tga"));
    ASSERT_EQ(target.width, 512);
    EXPECT_EQ(Misses(target, 0, 0, 512, 512, RGB{255, 255, 0}, 0), 0);
    // The back buffer did not take that draw: it still holds the last
    // picture drawn there, the halves, and not one yellow pixel.
    qztPtr<qzcBitmap> screen(qzGetGfxHandle()->ScreenShot(nullptr));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->SaveAsTGA(Root().File("screen.tga").c_str()), qzOK);
    const PICTURE back = Decode(Root().File("screen.tga"));
    ASSERT_EQ(back.width, kWidth);
    ASSERT_EQ(back.height, kHeight);
    EXPECT_EQ(Misses(back, 0, 0, kWidth, kHeight, RGB{255, 255, 0}, 0), kWidth * kHeight);
    EXPECT_EQ(Misses(back, 0, 0, kWidth / 2 - 2, kHeight, red, 0), 0);
    EXPECT_EQ(Misses(back, kWidth / 2 + 2, 0, kWidth, kHeight, green, 0), 0);

    // A camera drawing into a render texture of its own, cleared.
    ASSERT_TRUE(Colour(0.0, 1.0, 1.0));
    ASSERT_TRUE(Text("_CreateTextureRender", "seen"));
    SCENE_ARGS aim;
    aim.Integer(0, 0).Text(1, "seen");
    ASSERT_TRUE(Call("_SetCameraRenderTarget", aim)) << RawOutput();
    SCENE_ARGS clears;
    clears.Integer(0, 0).Boolean(1, true).Boolean(2, true).Boolean(3, false);
    ASSERT_TRUE(Call("_SetCameraFlags", clears));
    SCENE_ARGS none;
    ASSERT_TRUE(Call("_UpdateRendering", none));
    ASSERT_TRUE(Text("_SaveTexture", "seen", "seen.tga"));
    EXPECT_EQ(Misses(Decode(Root().File("seen.tga")), 0, 0, 512, 512, RGB{0, 255, 255}, 0), 0);
}

TEST_F(ScenePicturesTest, TwoViewportsSideBySideEachShowTheirCamera)
{
    // A red quad 10 wide about the origin on the ground.
    qztPtr<qzcMeshStream> mesh(static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream)));
    reference_scene::FillQuadMesh(mesh.get(), -5.0f, -5.0f, 5.0f, 5.0f);
    auto* quad = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    quad->SetMesh(mesh.get());
    quad->GetMaterials().add(Unlit(1.0f, 0.0f, 0.0f));
    quad->EnableVisibility(1);
    scene->AttachNode(quad);
    scene->GetEngineScene()->InitGfx(1, nullptr);
    ASSERT_TRUE(Colour(0.0, 0.0, 0.0));

    SCENE_ARGS two;
    {
        LIST list;
        for (float v : {2.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.6667f, 0.5f, 0.0f, 1.0f, 1.0f, 0.6667f}) {
            SCRIPT_VALUE item;
            item.SetFloat(v);
            list.AddLast(item);
        }
        two.values[0].SetList(&list);
    }
    ASSERT_TRUE(Call("_CreateCameras", two));
    // Camera 0 50 above the quad looking down, camera 1 far to the side.
    for (int i = 0; i < 2; ++i) {
        qzsMatrix3x4 eye(1.0f);
        eye.setPosition(qzsPoint3f(i == 0 ? 0.0f : 1000.0f, 0.0f, 50.0f));
        scene->GetCamera(i)->SetXformTM(eye);
        scene->GetCamera(i)->SetClipNear(1.0f);
        scene->GetCamera(i)->Update(0);
    }
    const RGB red = {255, 0, 0}, black = {0, 0, 0};
    PICTURE p = SnapshotTga("two.tga");
    ASSERT_EQ(p.width, kWidth);
    // The middle of the left viewport shows the quad, the right one none.
    EXPECT_EQ(Misses(p, kWidth / 4 - 2, kHeight / 2 - 2, kWidth / 4 + 2, kHeight / 2 + 2, red, 0), 0);
    EXPECT_EQ(Misses(p, kWidth / 2 + 2, 0, kWidth, kHeight, black, 0), 0);
    EXPECT_EQ(Misses(p, 0, 0, 4, 4, black, 0), 0);

    // [0] changes nothing; [1] leaves one camera with an empty viewport,
    // which draws nothing over the cleared picture.
    SCENE_ARGS one;
    {
        LIST list;
        SCRIPT_VALUE item;
        item.SetInteger(0);
        list.AddLast(item);
        one.values[0].SetList(&list);
    }
    EXPECT_FALSE(Call("_CreateCameras", one));
    EXPECT_EQ(scene->GetCameraCount(), 2);
    one.values[0].GetList()->At(0).SetInteger(1);
    ASSERT_TRUE(Call("_CreateCameras", one));
    ASSERT_EQ(scene->GetCameraCount(), 1);
    p = SnapshotTga("one.tga");
    EXPECT_EQ(Misses(p, 0, 0, kWidth, kHeight, black, 0), 0);
}

// ---- printing

// The size a printer gets for a picture on a page: turned when one is wider
// than tall and the other taller than wide, then one side lengthened to the
// page's proportions (rounded to the nearest pixel).
std::pair<int, int> PrintedSize(int width, int height, double pageWidth, double pageHeight)
{
    if ((pageHeight > pageWidth && width > height) || (pageWidth > pageHeight && height > width))
        std::swap(width, height);
    if (double(width) / height < pageWidth / pageHeight)
        return {int(std::lround(height * pageWidth / pageHeight)), height};
    return {width, int(std::lround(width * pageHeight / pageWidth))};
}

// The printable area of the test server's printers, in points: A4 less 18
// on the left and right and 36 above and below.
constexpr double kPageWidth = 595 - 36, kPageHeight = 842 - 72;

TEST_F(ScenePicturesTest, SnapshotsAndTexturesPrintWithTheirSizeOrientationAndPixels)
{
    if (CUPS_TEST_SERVER::FindScheduler().empty())
        GTEST_SKIP() << "no CUPS scheduler (cupsd) installed";
    CUPS_TEST_SERVER server;
    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(server.AddFilePrinter("upright", "upright.png", false)) << server.Error();
    ASSERT_TRUE(server.AddFilePrinter("landscape", "landscape.png", true)) << server.Error();

    // The scene's picture, 320 x 240 of 32 bits, turned onto an upright page.
    ASSERT_TRUE(server.SetDefault("upright")) << server.Error();
    ASSERT_TRUE(Colour(1.0, 0.0, 0.0));
    SCENE_ARGS none;
    ASSERT_TRUE(Call("_ToPrinter", none));
    ASSERT_TRUE(server.WaitForCompletedJobs(1, 10000)) << server.Error();
    const PICTURE page = Decode(server.File("upright.png"));
    const auto upright = PrintedSize(kWidth, kHeight, kPageWidth, kPageHeight);
    EXPECT_EQ(page.width, upright.first);
    EXPECT_EQ(page.height, upright.second);
    EXPECT_EQ(page.width, kHeight);
    EXPECT_EQ(Misses(page, 0, 0, page.width, page.height, RGB{255, 0, 0}, 0), 0);

    // A texture from a file, red on its left half and green on its right,
    // stays landscape on a landscape page, its halves in place.
    ASSERT_EQ(std::system("convert -size 32x32 xc:red -size 32x32 xc:lime +append halves.png"), 0);
    ASSERT_TRUE(server.SetDefault("landscape")) << server.Error();
    SCENE_ARGS load;
    load.Text(0, "halves").Text(1, "halves.png").Boolean(2, false);
    ASSERT_TRUE(Call("_LoadTexture", load));
    ASSERT_TRUE(Text("_TextureToPrinter", "halves"));
    ASSERT_TRUE(server.WaitForCompletedJobs(2, 10000)) << server.Error();
    const PICTURE sheet = Decode(server.File("landscape.png"));
    const auto landscape = PrintedSize(64, 32, kPageHeight, kPageWidth);
    ASSERT_EQ(sheet.width, landscape.first);
    ASSERT_EQ(sheet.height, landscape.second);
    EXPECT_EQ(Misses(sheet, 0, 0, sheet.width / 2 - 1, sheet.height, RGB{255, 0, 0}, 0), 0);
    EXPECT_EQ(Misses(sheet, sheet.width / 2 + 1, 0, sheet.width, sheet.height, RGB{0, 255, 0}, 0), 0);
}

// ---- drawing on the renderer's thread

// A dynamic mesh whose script fill writes one triangle over the middle of
// the view, made by the main script and held by the test.
const char* const kMeshScript =
    "to test it [ return true ]\n"
    "to three [ return 3 ]\n"
    "to fill it [\n"
    "  set m using DynamicMesh it\n"
    "  set v new Vector\n"
    "  v._Transform [ ( using Point3 [-5 -5 0] ) ( using Point2 [0 0] ) ( using Point3 [0 0 1] )"
    " ( using Point3 [5 -5 0] ) ( using Point2 [0 0] ) ( using Point3 [0 0 1] )"
    " ( using Point3 [0 5 0] ) ( using Point2 [0 0] ) ( using Point3 [0 0 1] ) ]\n"
    "  m._SetVertices v\n"
    "  set i new Vector\n"
    "  i._Transform [ 0 1 2 ]\n"
    "  m._SetIndices i\n"
    "]\n"
    "set dm using DynamicMesh [ @fill @three @three @test ]\n"
    "dm._SetDrawInterval 0 1\n"
    "_HoldMesh dm\n";

FIRST_REFERENCE_DATA* g_held = nullptr;

bool HoldMesh(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    g_held->value.Assign(arguments[0]);
    return true;
}

const NATIVE_ROW kHoldRows[] = {
    {"_HoldMesh", 1, {TYPE_OBJECT, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, HoldMesh, "Test.", ""},
    NATIVE_ROW_END,
};

class SceneDrawingThreadTest : public ScenePicturesTest {
protected:
    uint32_t StartFlags() const override { return qzGFX_MULTITHREADED; }
};

TEST_F(SceneDrawingThreadTest, PicturesMadeByNativesWhileAScriptFillsAMeshInViewNeverDeadlock)
{
    FIRST_REFERENCE_DATA held;
    g_held = &held;
    // The main script knows the dynamic meshes and the test's row.
    WriteFile("Mesh.logo", kMeshScript);
    SCRIPT* script = Engine().LoadMainScript("Mesh.logo");
    ASSERT_NE(script, nullptr) << RawOutput();
    NATIVE_FUNCTION holder(kHoldRows, nullptr, "Test", nullptr, 0);
    holder.self = &Engine();
    script->natives.push_back(&DYNAMIC_MESH::Descriptor());
    script->natives.push_back(&holder);
    ASSERT_TRUE(script->Run(MainVMThread)) << RawOutput();
    ASSERT_EQ(held.value.type, TYPE_OBJECT);
    qzcMeshDynamic* mesh = static_cast<DYNAMIC_MESH*>(held.value.GetObject())->Mesh();
    ASSERT_NE(mesh, nullptr);
    auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    object->SetMesh(mesh);
    object->GetMaterials().add(Unlit(1.0f, 0.0f, 0.0f));
    object->EnableVisibility(1);
    scene->AttachNode(object);
    qzsMatrix3x4 eye(1.0f);
    eye.setPosition(qzsPoint3f(0.0f, 0.0f, 50.0f));
    scene->GetCamera(0)->SetXformTM(eye);
    scene->GetCamera(0)->SetClipNear(1.0f);
    scene->GetCamera(0)->Update(0);
    scene->GetEngineScene()->InitGfx(1, nullptr);
    ASSERT_TRUE(Colour(0.0, 0.0, 1.0));
    ASSERT_TRUE(Text("_CreateTextureRender", "target"));

    for (int round = 0; round < 10; ++round) {
        // The game engine's frame: scripts, then the scene handed over.
        Pass();
        // The natives run as the machine runs them: under the script lock.
        SCRIPT_LOCKED locked;
        ASSERT_TRUE(Text("_SnapShotToTexture", "shot")) << round;
        ASSERT_TRUE(Text("_RenderToTexture", "target")) << round;
        SCENE_ARGS load;
        load.Text(0, "loaded").Text(1, "missing.png").Boolean(2, true);
        ASSERT_TRUE(Call("_LoadTexture", load)) << round;
    }
    {
        SCRIPT_LOCKED locked;
        ASSERT_TRUE(Text("_SaveTexture", "shot", "shot.tga"));
        ASSERT_TRUE(Text("_SaveTexture", "target", "target.tga"));
    }
    // The corners lie outside the triangle: the background colour.
    const PICTURE shot = Decode(Root().File("shot.tga"));
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_EQ(Misses(shot, 0, 0, 8, 8, RGB{0, 0, 255}, 0), 0);
    const PICTURE target = Decode(Root().File("target.tga"));
    EXPECT_EQ(Misses(target, 0, 0, 8, 8, RGB{0, 0, 255}, 0), 0) << int(target.At(0, 0).r) << " "
                                                                 << int(target.At(0, 0).g) << " "
                                                                 << int(target.At(0, 0).b);
    SCRIPT_LOCKED locked;
    held.value.Clear();
    g_held = nullptr;
}

} // namespace
