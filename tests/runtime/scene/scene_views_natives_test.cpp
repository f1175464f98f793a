// The scene's rows of light, colour, backgrounds, viewports and textures,
// called as the machine calls them, with the in-process test renderer (its
// texture manager is the engine's): colours and flags against the rules'
// arithmetic, viewports from lists, backgrounds from files made here,
// textures loaded from TGA, BMP, PNG, JPEG and DDS files that ImageMagick
// writes at test time and measured against what `identify` reads, a
// texture turned and saved compared with `convert -rotate 90` of the same
// file, render textures and the rows' failures. The test renderer draws no
// picture: snapshots come back empty and say so.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/physics/script_list_text.h"
#include "tests/runtime/scene/image_magick.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

namespace {

using image_magick::Identify;
using image_magick::Rgb;

// Base for the tests with a renderer. SetUp runs the main script, starts the test renderer and
// makes the scene, in that order. A test then fills a SCENE_ARGS, hands it to Call and asks
// Printed what the row wrote. The two share only mark, the place in the output up to which a test
// has already looked.
class SceneViewsNativesTest : public SceneTest {
protected:
    // A failed ASSERT here returns from SetUp, and googletest then leaves out the test body, so
    // the tests use scene and Gfx() without checking them again.
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        scene = MakeScene("S", nullptr);
        ASSERT_NE(scene, nullptr);
        // Taken last, so what the main script and the renderer printed while starting cannot
        // satisfy or spoil a later Printed.
        mark = RawOutput().size();
    }
    // The arguments are passed by reference and stay filled after the call, so a test can change
    // one slot and call again with the others as they were.
    bool Call(const char* row, SCENE_ARGS& args) { return CallScene(scene, row, args.values); }
    // Whether the text was printed since the last look (which it ends).
    bool Printed(const std::string& text)
    {
        // The search starts at mark, and mark moves to the end whether or not the text was found.
        // Two texts printed by one call therefore cannot be checked with two Printed calls: the
        // second would look at nothing.
        const std::string raw = RawOutput();
        const bool found = raw.find(text, mark) != std::string::npos;
        mark = raw.size();
        return found;
    }
    // Puts a list written as text into slot i. What Parse returns is a temporary that lives to the
    // end of the statement, so the list is still there while SetList reads it.
    static void SetList(SCENE_ARGS& args, int i, const std::string& text)
    {
        args.values[i].Clear();
        args.values[i].SetList(script_list_text::Parse(text).get());
    }
    // Dereferences the handle without a check, which holds only after StartRenderer has succeeded
    // in SetUp.
    qzcGfx& Gfx() { return *qzGetGfxHandle(); }

    SCENE* scene = nullptr;
    // Offset into RawOutput() where the next Printed begins to search.
    size_t mark = 0;
};

// ---- light, colour and flags

TEST_F(SceneViewsNativesTest, AmbientBackgroundColourAndClearFlagsFollowTheirRules)
{
    SCENE_ARGS ambient;
    // Slot 0 is alpha and red, green and blue follow, so 0.5 must arrive in a and 0.25 in r. The 2
    // and -1 lie outside [0, 1] to show that ambient light is not clamped, unlike the background
    // colour below.
    ambient.Number(0, 0.5f).Number(1, 0.25f).Number(2, 2.0f).Number(3, -1.0f);
    ASSERT_TRUE(Call("_SetAmbient", ambient));
    const qzsColor32 a = scene->GetEngineScene()->GetAmbient();
    EXPECT_EQ(a.r, 0.25f);
    EXPECT_EQ(a.g, 2.0f);
    EXPECT_EQ(a.b, -1.0f);
    EXPECT_EQ(a.a, 0.5f);

    // Each channel: the fraction clamped to [0, 1], x 255 truncated.
    struct CASE {
        float r, g, b;
    };
    // Worked values: 0.5 gives 127.5 and so 127, 0.25 gives 63.75 and so 63, 0.999 gives 254.745
    // and so 254, 0.1 gives 25.5 and so 25. Rounding to nearest would miss these by one.
    for (const CASE& c : {CASE{1.0f, 0.5f, 0.0f}, CASE{1.5f, 0.25f, 0.999f}, CASE{-0.5f, 3.0f, 0.1f}}) {
        SCENE_ARGS colour;
        colour.Number(0, c.r).Number(1, c.g).Number(2, c.b);
        ASSERT_TRUE(Call("_SetBackgroundColor", colour));
        // The ends are settled before the multiplication, so the cast to uint8_t gets nothing
        // outside 0 to 255.
        auto expected = [](float f) { return uint8_t(f <= 0.0f ? 0 : f >= 1.0f ? 255 : int(double(f) * 255.0)); };
        const qzsColor8 got = scene->GetEngineScene()->GetBackgroundColor();
        EXPECT_EQ(got.r, expected(c.r)) << c.r;
        EXPECT_EQ(got.g, expected(c.g)) << c.g;
        EXPECT_EQ(got.b, expected(c.b)) << c.b;
        // The row takes three channels; alpha comes out opaque without being asked for.
        EXPECT_EQ(got.a, 255);
    }
    SCENE_ARGS half;
    half.Number(0, 1.0f).Number(1, 0.5f).Number(2, 0.0f);
    ASSERT_TRUE(Call("_SetBackgroundColor", half));
    // Written as a plain number, so this check does not lean on the formula in the lambda above.
    EXPECT_EQ(scene->GetEngineScene()->GetBackgroundColor().g, 127);
    // Above 1 is full, not wrapped (1.5 x 255 would keep 126 as its low
    // byte): a scene's script sets them.
    SCENE* scripted = MakeSceneWith("Coloured", "_SetBackgroundColor 1.5 -0.25 2\n_Print \"coloured\"\n");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    const qzsColor8 clamped = scripted->GetEngineScene()->GetBackgroundColor();
    EXPECT_EQ(clamped.r, 255);
    EXPECT_EQ(clamped.g, 0);
    EXPECT_EQ(clamped.b, 255);

    SCENE_ARGS flags;
    flags.Boolean(0, true).Boolean(1, false).Boolean(2, false);
    ASSERT_TRUE(Call("_SetSceneFlags", flags));
    // Slot 0 stands for bit 16, slot 1 for bit 4 and slot 2 for bit 8. One true in slot 0 gives
    // 16, and three give 16 + 4 + 8 = 28 for the interface scene below.
    EXPECT_EQ(scene->GetEngineScene()->GetFlags().word(), 16u);
    flags.Boolean(0, true).Boolean(1, true).Boolean(2, true);
    ASSERT_TRUE(Call("_SetSceneInterfaceFlags", flags));
    EXPECT_EQ(scene->GetInterfaceScene()->GetFlags().word(), 28u);
    flags.Boolean(0, false).Boolean(1, true).Boolean(2, false);
    ASSERT_TRUE(Call("_SetSceneFlags", flags));
    // The 16 set by the first call is gone: the row rewrites these bits from its arguments and
    // does not add to what was there.
    EXPECT_EQ(scene->GetEngineScene()->GetFlags().word(), 4u);

    // A wrong type fails without a message and changes nothing.
    flags.Number(1, 1.0f);
    // Slot 1 now holds the number 1, which is not taken for true.
    EXPECT_FALSE(Call("_SetSceneFlags", flags));
    EXPECT_EQ(scene->GetEngineScene()->GetFlags().word(), 4u);
    // Slot 2 is green, the channel checked after the refused call; it must still hold the 2 set at
    // the start.
    ambient.Text(2, "green");
    EXPECT_FALSE(Call("_SetAmbient", ambient));
    EXPECT_EQ(scene->GetEngineScene()->GetAmbient().g, 2.0f);
    SCENE_ARGS lod;
    lod.Number(0, 10.0f).Number(1, 100.0f);
    EXPECT_TRUE(Call("_SetShadowLOD", lod));
    lod.Text(1, "far");
    EXPECT_FALSE(Call("_SetShadowLOD", lod));
    // This is the first Printed of the test, so it covers everything since SetUp, the scripted
    // scene and the refused calls included.
    EXPECT_FALSE(Printed("!!"));
}

// ---- viewports

TEST_F(SceneViewsNativesTest, CamerasComeFromTheListsViewports)
{
    SCENE_ARGS two;
    // The first number is the count of cameras, then each has five: x0, y0, x1, y1 and the aspect
    // ratio. The second camera here is 0.5 0 1 1 with 0.66.
    SetList(two, 0, "[2 0 0 0.5 1 0.66 0.5 0 1 1 0.66]");
    ASSERT_TRUE(Call("_CreateCameras", two));
    ASSERT_EQ(scene->GetCameraCount(), 2);
    qzcScene* engineScene = scene->GetEngineScene();
    ASSERT_EQ(engineScene->GetCameraCount(), 2);
    const float expected[2][4] = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f}};
    for (int i = 0; i < 2; ++i) {
        qzcCamera* camera = scene->GetCamera(i);
        // The script's scene and the engine's scene must hold the same camera objects in the same
        // order, not copies.
        EXPECT_EQ(engineScene->GetCamera(i), camera);
        const qzsRect& v = camera->GetViewport();
        EXPECT_EQ(v.x0, expected[i][0]);
        EXPECT_EQ(v.y0, expected[i][1]);
        EXPECT_EQ(v.x1, expected[i][2]);
        EXPECT_EQ(v.y1, expected[i][3]);
        EXPECT_EQ(camera->GetAspectRatio(), 0.66f);
        // The list has no far distance, so this value is one the row sets or leaves by itself.
        EXPECT_EQ(camera->GetClipFar(), 100000.0f);
    }
    // Of the two viewports side by side, the right half holds x = 0.75.
    qzsPoint3f origin, direction;
    EXPECT_TRUE(scene->ScreenPointToRay(0.75f, 0.5f, origin, direction));

    SCENE_ARGS none;
    SetList(none, 0, "[0]");
    // A count of 0 is refused, and so is a text in its place below. Both times the two earlier
    // cameras must survive, so a bad list may not cost the scene the cameras it has.
    EXPECT_FALSE(Call("_CreateCameras", none));
    EXPECT_EQ(scene->GetCameraCount(), 2);
    SetList(none, 0, "[\"two\" 0 0 1 1 1]");
    EXPECT_FALSE(Call("_CreateCameras", none));
    EXPECT_EQ(scene->GetCameraCount(), 2);

    SCENE_ARGS one;
    // A count of 1 with none of its five numbers is accepted: the missing ones read as 0, which
    // gives an empty viewport and a ratio of 0. The call also replaces the two earlier cameras
    // instead of adding a third.
    SetList(one, 0, "[1]");
    ASSERT_TRUE(Call("_CreateCameras", one));
    ASSERT_EQ(scene->GetCameraCount(), 1);
    ASSERT_EQ(engineScene->GetCameraCount(), 1);
    const qzsRect& empty = scene->GetCamera(0)->GetViewport();
    EXPECT_EQ(empty.x0, 0.0f);
    EXPECT_EQ(empty.y0, 0.0f);
    EXPECT_EQ(empty.x1, 0.0f);
    EXPECT_EQ(empty.y1, 0.0f);
    EXPECT_EQ(scene->GetCamera(0)->GetAspectRatio(), 0.0f);

    SCENE_ARGS position;
    // With one camera the only index is 0, so 1 is the first index out of range.
    position.Integer(0, 1);
    EXPECT_FALSE(Call("_GetCameraPosition", position));
    EXPECT_TRUE(Printed("Please, create the camera before!!!"));
    qzsMatrix3x4 placed(1.0f);
    placed.setPosition(qzsPoint3f(3.0f, -4.0f, 5.5f));
    scene->GetCamera(0)->SetXformTM(placed);
    scene->GetCamera(0)->Update(0);
    // The index may be a fraction and is truncated: 0.9 becomes camera 0. Rounded, it would be 1,
    // which was refused just above.
    position.Number(0, 0.9f);
    ASSERT_TRUE(Call("_GetCameraPosition", position));
    // The type is asserted before the cast, since GetObject is only meaningful when the result
    // holds an object.
    ASSERT_EQ(MainVMThread->result.type, TYPE_OBJECT);
    auto* point = static_cast<POINT_3*>(MainVMThread->result.GetObject());
    ASSERT_STREQ(point->GetClassName(), "Point3");
    EXPECT_EQ(point->GetComponent(0), 3.0f);
    EXPECT_EQ(point->GetComponent(1), -4.0f);
    EXPECT_EQ(point->GetComponent(2), 5.5f);
}

// ---- backgrounds

TEST_F(SceneViewsNativesTest, BackgroundPicturesAreManagedFramesOverTheWholeView)
{
    SCENE_ARGS image;
    image.Text(0, "sky.png");
    ASSERT_TRUE(Call("_SetBackgroundImage", image));
    // The same call a second time, so that the checks below can tell whether the file was
    // registered once or twice.
    ASSERT_TRUE(Call("_SetBackgroundImage", image));
    // The row registers the texture under the full path of the file, not under the short name the
    // script gave.
    const std::string path = std::string(GetDataRoot()) + "/EXTDatasTexture/sky.png";
    qzcBaseTexture* texture = Gfx().FindTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    qzcReference* background = scene->GetEngineScene()->GetBackground();
    ASSERT_NE(background, nullptr);
    // The kind is asserted before the static_cast, which checks nothing itself.
    ASSERT_TRUE(qzIsKindOf(background->Class(), qzCLASS_FramePicture));
    auto* frame = static_cast<qzcFramePicture*>(background);
    EXPECT_EQ(frame->GetTexture(), texture);
    // Both calls show the one texture registered under the path.
    Gfx().RemoveTexture(texture);
    // One removal must empty the path. Had the second call registered another texture under it,
    // the search would still find that one.
    EXPECT_EQ(Gfx().FindTexture(path.c_str()), nullptr);
    const uint32_t flags = frame->GetFlags().word();
    // Each mask picks out the bits under test, so other bits in the word may change without
    // breaking these checks.
    EXPECT_EQ(flags & qzFRAME_ALIGN_Y, uint32_t(qzFRAME_ALIGN_TOP));
    EXPECT_EQ(flags & (qzFRAME_FILTERING | qzFRAME_CLIP), 0u);
    EXPECT_NE(flags & qzFRAME_CHANGED, 0u);
    EXPECT_EQ(frame->GetBounds().x1, 1.0f);
    EXPECT_EQ(frame->GetBounds().y1, 1.0f);
    EXPECT_EQ(frame->GetBounds().z1, 0.0f);
    EXPECT_FALSE(Printed("!!"));

    // A name that leaves the data folder is refused before anything.
    image.Text(0, "../sky.png");
    // Besides failing and naming itself, the row must leave the very same frame in place, which
    // the pointer comparison shows.
    EXPECT_FALSE(Call("_SetBackgroundImage", image));
    EXPECT_TRUE(Printed("_SetBackgroundImage"));
    EXPECT_EQ(scene->GetEngineScene()->GetBackground(), background);

    SCENE_ARGS named;
    // This row takes the name of a texture the manager already holds and not a file, so an unknown
    // name fails.
    named.Text(0, "nothing");
    EXPECT_FALSE(Call("_SetBackgroundImageNamed", named));
    EXPECT_TRUE(Printed("Texture doesn't exist!!!"));
    EXPECT_EQ(scene->GetEngineScene()->GetBackground(), background);
    SCENE_ARGS render;
    render.Text(0, "target");
    ASSERT_TRUE(Call("_CreateTextureRender", render));
    named.Text(0, "target");
    ASSERT_TRUE(Call("_SetBackgroundImageNamed", named));
    // Fetched again, because the row has put a new frame in place of the one background points to.
    auto* shown = static_cast<qzcFramePicture*>(scene->GetEngineScene()->GetBackground());
    EXPECT_EQ(shown->GetTexture(), Gfx().FindTexture("target"));

    SCENE_ARGS no;
    ASSERT_TRUE(Call("_NoBackground", no));
    EXPECT_EQ(scene->GetEngineScene()->GetBackground(), nullptr);
    // Without a background only the purge is left: the scene's render
    // texture stays (the scene holds it), nothing else held is lost.
    ASSERT_TRUE(Call("_NoBackground", no));
    EXPECT_NE(Gfx().FindTexture("target"), nullptr);
}

TEST_F(SceneViewsNativesTest, BackgroundObjectsAndScenesComeFromTheirFolders)
{
    // A scene file holding an object "rock" and a plain node "empty".
    qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    // The two nodes differ in class on purpose: rock is an Object and empty only a Node, which the
    // row for background objects must tell apart. Both are linked to the scene, so they are saved
    // with it.
    auto* rock = static_cast<qzcNode*>(qzCreate(qzCLASS_Object));
    rock->SetName("rock");
    rock->Link(file.get());
    auto* empty = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    empty->SetName("empty");
    empty->Link(file.get());
    // The same file goes into both folders, because _SetBackgroundObject reads from EXTDataObject
    // and _SetBackgroundScene from EXTDataLevel.
    for (const char* folder : {"/EXTDataObject/", "/EXTDataLevel/"}) {
        std::filesystem::create_directories(std::string(GetDataRoot()) + folder);
        ASSERT_EQ(qzSave((std::string(GetDataRoot()) + folder + "hills.qzs").c_str(), file.get(), 3), qzOK);
    }

    SCENE_ARGS object;
    object.Text(0, "hills.qzs").Text(1, "rock");
    ASSERT_TRUE(Call("_SetBackgroundObject", object));
    qzcReference* background = scene->GetEngineScene()->GetBackground();
    // The null check stands first, so Class() is not called when no background was set.
    ASSERT_TRUE(background && qzIsKindOf(background->Class(), qzCLASS_FrameBackgroundObject));
    qzcObject* shown = static_cast<qzcFrameBackgroundObject*>(background)->GetObject();
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->GetName(), "rock");
    EXPECT_EQ(static_cast<qzcFrame*>(background)->GetBounds().z1, 0.0f);

    // Failures print their line and leave the background as it was.
    object.Text(1, "empty");
    // The node empty is in the file, but it is no Object, so it gets the same message as nobody, a
    // name the file does not hold.
    EXPECT_FALSE(Call("_SetBackgroundObject", object));
    EXPECT_TRUE(Printed("empty doesn't exist..."));
    object.Text(1, "nobody");
    EXPECT_FALSE(Call("_SetBackgroundObject", object));
    EXPECT_TRUE(Printed("nobody doesn't exist..."));
    object.Text(0, "missing.qzs").Text(1, "rock");
    EXPECT_FALSE(Call("_SetBackgroundObject", object));
    EXPECT_TRUE(Printed(std::string(GetDataRoot()) + "/EXTDataObject/missing.qzs file pb..."));
    // One comparison after the three failures is enough: had one of them replaced the background,
    // the pointer would differ.
    EXPECT_EQ(scene->GetEngineScene()->GetBackground(), background);

    SCENE_ARGS whole;
    whole.Text(0, "hills.qzs");
    ASSERT_TRUE(Call("_SetBackgroundScene", whole));
    // The variable now follows the new background, so the last check of the test compares against
    // the scene and not the earlier object.
    background = scene->GetEngineScene()->GetBackground();
    ASSERT_TRUE(background && qzIsKindOf(background->Class(), qzCLASS_FrameBackgroundScene));
    qzcScene* held = static_cast<qzcFrameBackgroundScene*>(background)->GetScene();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held->Find("rock"), nullptr);
    whole.Text(0, "none.qzs");
    EXPECT_FALSE(Call("_SetBackgroundScene", whole));
    EXPECT_TRUE(Printed(std::string(GetDataRoot()) + "/EXTDataLevel/none.qzs file pb..."));
    EXPECT_EQ(scene->GetEngineScene()->GetBackground(), background);
}

// ---- textures

class SceneTextureFilesTest : public SceneViewsNativesTest {
protected:
    // Runs the base SetUp first, then skips the test when ImageMagick is missing. A skip in SetUp
    // keeps the body from running, so the tests can call convert without asking.
    void SetUp() override
    {
        SceneViewsNativesTest::SetUp();
        if (!image_magick::Available())
            GTEST_SKIP() << "ImageMagick's convert and identify are needed";
    }
    // [w h] of _GetBitmapSize, or {-1, -1} when the row fails.
    std::pair<int, int> BitmapSize(const char* name)
    {
        SCENE_ARGS args;
        args.Text(0, name);
        // The failure value differs from {0, 0}, which is the true size of an empty texture, so a
        // test can tell a missing texture from one without a picture.
        if (!Call("_GetBitmapSize", args))
            return {-1, -1};
        // The list belongs to the last result of the main thread, so both numbers are read before
        // another row is called.
        LIST* list = MainVMThread->result.GetList();
        return {list->GetIntegerAt(0), list->GetIntegerAt(1)};
    }
    // With renderable set, the row draws the file into an existing render texture of that name;
    // without it, the name must not belong to a render texture.
    bool Load(const char* name, const char* file, bool renderable)
    {
        SCENE_ARGS args;
        args.Text(0, name).Text(1, file).Boolean(2, renderable);
        return Call("_LoadTexture", args);
    }
};

TEST_F(SceneTextureFilesTest, TexturesLoadFromEveryImageFormatAtTheirOwnSize)
{
    struct CASE {
        const char* file;
        const char* make;
    };
    // Sizes such as 37x23, 9x40 and 100x75 are no powers of two, so a loader that padded or scaled
    // pictures to one would be caught by the comparison with Identify.
    const CASE cases[] = {
        {"a.tga", "convert -size 37x23 gradient:red-blue a.tga"},
        {"b.bmp", "convert -size 64x16 gradient:lime-black -type truecolor b.bmp"},
        {"c.png", "convert -size 9x40 gradient:white-navy c.png"},
        {"d.jpg", "convert -size 100x75 gradient:yellow-purple d.jpg"},
        {"e.dds", "convert -size 32x64 gradient:red-white -define dds:compression=none -define dds:mipmaps=0 e.dds"},
    };
    for (const CASE& c : cases) {
        // The command writes into the current directory under a bare name, and the test counts on
        // the row finding the file there. The file name also serves as the texture's name.
        ASSERT_EQ(std::system(c.make), 0) << c.make;
        ASSERT_TRUE(Load(c.file, c.file, false)) << c.file;
        EXPECT_EQ(BitmapSize(c.file), Identify(c.file)) << c.file;
        SCENE_ARGS exists;
        exists.Text(0, c.file);
        ASSERT_TRUE(Call("_IsTextureExist", exists));
        EXPECT_TRUE(MainVMThread->result.GetBoolean());
    }
    EXPECT_FALSE(Printed("Warning"));

    // A missing file: the warning, success, and an empty texture.
    EXPECT_TRUE(Load("ghost", "ghost.png", false));
    EXPECT_TRUE(Printed("Warning : ghost.png doesn't exist"));
    EXPECT_EQ(BitmapSize("ghost"), std::make_pair(0, 0));
    EXPECT_EQ(BitmapSize("nobody"), std::make_pair(-1, -1));
    EXPECT_TRUE(Printed("Texture doesn't exist!!!"));
    SCENE_ARGS exists;
    exists.Text(0, "nobody");
    ASSERT_TRUE(Call("_IsTextureExist", exists));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());

    // Kinds do not mix: a plain texture is no render texture, and back.
    EXPECT_FALSE(Load("c.png", "c.png", true));
    EXPECT_TRUE(Printed("c.png isn't a 'renderable' texture"));
    SCENE_ARGS render;
    render.Text(0, "target");
    ASSERT_TRUE(Call("_CreateTextureRender", render));
    EXPECT_FALSE(Load("target", "c.png", false));
    EXPECT_TRUE(Printed("target isn't a 'bitmapable' texture"));
    // A render texture takes the size of the file drawn into it.
    ASSERT_TRUE(Load("target", "d.jpg", true));
    // The size is now 100x75, that of d.jpg.
    EXPECT_EQ(BitmapSize("target"), Identify("d.jpg"));
    // A file name outside the data folder is refused.
    EXPECT_FALSE(Load("x", "/etc/passwd.png", false));
    EXPECT_TRUE(Printed("_LoadTexture"));
}

// The rows that name a texture look it up without offering the manager a
// new one: a scene's script turns, saves and shows two textures by name,
// and the log holds none of the manager's complaints about textures added
// without a picture.
TEST_F(SceneTextureFilesTest, TexturesNamedByScriptsAreLookedUpWithoutBeingAdded)
{
    // Neither picture is square, so a quarter turn shows in the saved sizes: 16x8 becomes 8x16 and
    // 8x4 becomes 4x8.
    ASSERT_EQ(std::system("convert -size 16x8 xc:red one.png && convert -size 8x4 xc:blue two.png"), 0);
    // A separate offset is used here, because Printed would move past the output at the first look
    // and this log is searched three times.
    const size_t before = RawOutput().size();
    SCENE* scripted = MakeSceneWith("Named", "_LoadTexture \"one\" \"one.png\" false\n"
                                             "_LoadTexture \"two\" \"two.png\" false\n"
                                             "_RotateTexture90 \"one\"\n"
                                             "_RotateTexture90 \"two\"\n"
                                             "_SaveTexture \"one\" \"one.tga\"\n"
                                             "_SaveTexture \"two\" \"two.tga\"\n"
                                             "_SetBackgroundImageNamed \"one\"\n"
                                             "_SetBackgroundImageNamed \"two\"\n"
                                             "_Print \"named\"\n");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    const std::string log = RawOutput().substr(before);
    // The last line of the script must be there. Without it, the two absences checked next could
    // hold merely because the script stopped early.
    EXPECT_NE(log.find("named"), std::string::npos) << log;
    EXPECT_EQ(log.find("AddTexture ->"), std::string::npos) << log;
    EXPECT_EQ(log.find("SCRIPT ERROR"), std::string::npos) << log;
    EXPECT_EQ(Identify("one.tga"), std::make_pair(8, 16));
    EXPECT_EQ(Identify("two.tga"), std::make_pair(4, 8));
}

TEST_F(SceneTextureFilesTest, TurnedTexturesSaveAsConvertTurnsThem)
{
    // Red grows to the right, green downwards: every turn and mirror of
    // the picture differs.
    ASSERT_EQ(std::system("convert -size 256x128 xc:black -channel R -fx 'i/w' -channel G -fx 'j/h' +channel src.png"
                          " && convert src.png -rotate 90 turned.tga"),
              0);
    ASSERT_TRUE(Load("pic", "src.png", false));
    SCENE_ARGS turn;
    turn.Text(0, "pic");
    ASSERT_TRUE(Call("_RotateTexture90", turn));
    EXPECT_EQ(BitmapSize("pic"), std::make_pair(128, 256));
    SCENE_ARGS save;
    save.Text(0, "pic").Text(1, "out.tga");
    ASSERT_TRUE(Call("_SaveTexture", save));
    EXPECT_EQ(Identify("out.tga"), std::make_pair(128, 256));
    const std::string expected = Rgb("turned.tga");
    // 128 x 256 pixels of three bytes are 98304. Asserting the size first keeps two empty strings
    // from passing as equal pictures.
    ASSERT_EQ(expected.size(), size_t(128 * 256 * 3));
    // Compared inside EXPECT_TRUE, so a mismatch does not print both pictures byte by byte. An
    // exact match can be asked of TGA; the JPG below loses detail and is only measured.
    EXPECT_TRUE(Rgb("out.tga") == expected);

    // The ending is compared upper-cased; others are refused.
    save.Text(1, "out.JpG");
    ASSERT_TRUE(Call("_SaveTexture", save));
    EXPECT_EQ(Identify("out.JpG"), std::make_pair(128, 256));
    save.Text(1, "out.jpeg");
    EXPECT_FALSE(Call("_SaveTexture", save));
    EXPECT_TRUE(Printed("Please, i need an extension ...TGA or JPG"));
    // Four characters fail before the texture is looked up.
    save.Text(0, "nobody").Text(1, "x.tg");
    // Both arguments are bad here, and the message about the ending shows which check comes first.
    // With x.tga below the ending passes and the missing texture is reported.
    EXPECT_FALSE(Call("_SaveTexture", save));
    EXPECT_TRUE(Printed("Please, i need an extension ...TGA or JPG"));
    save.Text(1, "x.tga");
    EXPECT_FALSE(Call("_SaveTexture", save));
    EXPECT_TRUE(Printed("Texture doesn't exist"));
    save.Text(0, "pic").Text(1, "../x.tga");
    EXPECT_FALSE(Call("_SaveTexture", save));
    EXPECT_FALSE(std::filesystem::exists(Root().File("../x.tga")));

    // Resized, then renamed.
    SCENE_ARGS resize;
    // Sizes are truncated to whole pixels: 32.9 gives a height of 32.
    resize.Text(0, "pic").Number(1, 64.0f).Number(2, 32.9f);
    ASSERT_TRUE(Call("_ResizeTexture", resize));
    EXPECT_EQ(BitmapSize("pic"), std::make_pair(64, 32));
    resize.Text(0, "nobody");
    EXPECT_FALSE(Call("_ResizeTexture", resize));
    EXPECT_TRUE(Printed("Texture doesn't exist!!"));
    SCENE_ARGS rename;
    rename.Text(0, "pic").Text(1, "picture");
    ASSERT_TRUE(Call("_RenameTexture", rename));
    EXPECT_EQ(Gfx().FindTexture("pic"), nullptr);
    EXPECT_EQ(BitmapSize("picture"), std::make_pair(64, 32));
    rename.Text(0, "pic");
    // Renaming a texture that is not there succeeds with a warning, while resizing or turning one
    // fails.
    EXPECT_TRUE(Call("_RenameTexture", rename));
    EXPECT_TRUE(Printed("Warning : Texture doesn't exist"));

    // A render texture is no bitmap to turn or resize.
    SCENE_ARGS render;
    render.Text(0, "target");
    ASSERT_TRUE(Call("_CreateTextureRender", render));
    turn.Text(0, "target");
    EXPECT_FALSE(Call("_RotateTexture90", turn));
    EXPECT_TRUE(Printed("Texture doesn't have a transformable"));
    resize.Text(0, "target");
    EXPECT_FALSE(Call("_ResizeTexture", resize));
    EXPECT_TRUE(Printed("This texture don't have a bitmap!!"));
    turn.Text(0, "nobody");
    EXPECT_FALSE(Call("_RotateTexture90", turn));
    EXPECT_TRUE(Printed("Texture doesn't exist"));
}

TEST_F(SceneViewsNativesTest, RenderTexturesJoinTheSceneOnceAndGoToCameras)
{
    SCENE_ARGS render;
    render.Text(0, "target");
    ASSERT_TRUE(Call("_CreateTextureRender", render));
    // Repeating the call for an existing render texture succeeds, but the scene's list must still
    // hold it once.
    ASSERT_TRUE(Call("_CreateTextureRender", render));
    qzcBaseTexture* target = Gfx().FindTexture("target");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(qzIsKindOf(target->Class(), qzCLASS_TextureRender));
    EXPECT_EQ(scene->textures.size(), 1);
    EXPECT_EQ(scene->textures[0], target);
    Gfx().RemoveTexture(target);
    EXPECT_EQ(Gfx().FindTexture("target"), nullptr);
    // Put back because the rows below look it up by name. The pointer is still good after the
    // removal since the scene's own list holds the texture.
    Gfx().AddTexture(target);

    qztPtr<qzcTexture> plain(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    plain->SetName("plain");
    Gfx().AddTexture(plain.get());
    render.Text(0, "plain");
    EXPECT_FALSE(Call("_CreateTextureRender", render));
    EXPECT_TRUE(Printed("Error : Texture already exist and is not editable..."));
    EXPECT_EQ(scene->textures.size(), 1);

    SCENE_ARGS aim;
    // The count is one past the last index. The texture named is a good one, so only the camera
    // can be at fault.
    aim.Integer(0, scene->GetCameraCount()).Text(1, "target");
    EXPECT_FALSE(Call("_SetCameraRenderTarget", aim));
    EXPECT_TRUE(Printed("Error : Camera doesn't exist..."));
    aim.Integer(0, 0).Text(1, "nobody");
    EXPECT_FALSE(Call("_SetCameraRenderTarget", aim));
    EXPECT_TRUE(Printed("Error : Texture doesn't exist..."));
    aim.Text(1, "plain");
    EXPECT_FALSE(Call("_SetCameraRenderTarget", aim));
    EXPECT_TRUE(Printed("Error : Texture isn't a render texture..."));
    // Checked after three refusals, so none of them may have touched camera 0.
    EXPECT_EQ(scene->GetCamera(0)->GetRenderTarget(), nullptr);
    aim.Text(1, "target");
    ASSERT_TRUE(Call("_SetCameraRenderTarget", aim));
    EXPECT_EQ(scene->GetCamera(0)->GetRenderTarget(), target);

    // A draw into the texture gives the scenes their flags and targets back.
    qzcScene* engineScene = scene->GetEngineScene();
    // Bit 0x100 is switched on beforehand, so a draw that cleared it and did not restore it would
    // show in the comparison.
    const uint32_t flags = engineScene->GetFlags().word() | 0x100;
    engineScene->SetFlags(qzFlags(flags));
    const uint32_t interfaceFlags = scene->GetInterfaceScene()->GetFlags().word();
    SCENE_ARGS draw;
    draw.Text(0, "target");
    ASSERT_TRUE(Call("_RenderToTexture", draw));
    EXPECT_EQ(engineScene->GetFlags().word(), flags);
    EXPECT_EQ(engineScene->GetRenderTarget(), nullptr);
    // Unlike the engine scene, the interface scene ends without bit 0x100 whatever it had before:
    // 0x11C would come back as 0x1C. Its other bits are unchanged.
    EXPECT_EQ(scene->GetInterfaceScene()->GetFlags().word(), interfaceFlags & ~0x100u);
    EXPECT_EQ(scene->GetInterfaceScene()->GetRenderTarget(), nullptr);
    draw.Text(0, "plain");
    EXPECT_FALSE(Call("_RenderToTexture", draw));
    EXPECT_TRUE(Printed("Error : Texture isn't a render texture..."));
    draw.Text(0, "nobody");
    EXPECT_FALSE(Call("_RenderToTexture", draw));
    EXPECT_TRUE(Printed("Error : Texture doesn't exist..."));
}

TEST_F(SceneViewsNativesTest, PicturesThatDoNotComeFailAndPrintersGetNothing)
{
    // The test renderer draws nothing to read back.
    SCENE_ARGS shot;
    shot.Text(0, "shot.jpg");
    EXPECT_FALSE(Call("_SnapShot", shot));
    EXPECT_TRUE(Printed("Can't snapshot !!!"));
    EXPECT_FALSE(std::filesystem::exists(Root().File("shot.jpg")));
    shot.Text(0, "still");
    EXPECT_FALSE(Call("_SnapShotToTexture", shot));
    EXPECT_TRUE(Printed("Can't snapshot !!!"));
    // A failed snapshot must not leave an empty texture behind under the name.
    EXPECT_EQ(Gfx().FindTexture("still"), nullptr);
    SCENE_ARGS none;
    EXPECT_TRUE(Call("_ToPrinter", none));
    SCENE_ARGS print;
    print.Text(0, "nobody");
    EXPECT_FALSE(Call("_TextureToPrinter", print));
    EXPECT_TRUE(Printed("Texture doesn't exist!!!"));
    SCENE_ARGS render;
    render.Text(0, "target");
    ASSERT_TRUE(Call("_CreateTextureRender", render));
    print.Text(0, "target");
    // The texture is found this time, so the message differs from the one for nobody: a render
    // texture has no bitmap to print.
    EXPECT_FALSE(Call("_TextureToPrinter", print));
    EXPECT_TRUE(Printed("Not a valid texture!!!"));
    SCENE_ARGS save;
    save.Text(0, "target").Text(1, "t.tga");
    // The ending is accepted and the texture exists, so the row gets as far as its bitmap and
    // fails there.
    EXPECT_FALSE(Call("_SaveTexture", save));
    EXPECT_TRUE(Printed("Texture doesn't have a savable bitmap"));
    EXPECT_TRUE(Call("_UpdateRendering", none));
    EXPECT_TRUE(Call("_Update", none));
}

// Built on SceneTest directly and not on the fixture above, so nothing starts a renderer and Gfx()
// is not at hand.
class SceneViewsWithoutRendererTest : public SceneTest {};

TEST_F(SceneViewsWithoutRendererTest, RowsNeedingTheRendererNameThemselves)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    // Makes sure of the premise: with a renderer left running, the failures below would have other
    // causes.
    ASSERT_EQ(qzGetGfxHandle(), nullptr);
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    for (const char* row : {"_SetBackgroundImageNamed", "_GetBitmapSize", "_NoBackground", "_SnapShotToTexture",
                            "_ToPrinter", "_TextureToPrinter", "_UpdateRendering", "_CreateTextureRender",
                            "_RenderToTexture", "_IsTextureExist", "_RotateTexture90"}) {
        SCENE_ARGS args;
        // Every row gets the same single name, even those that need no arguments, since each is
        // expected to stop at the missing renderer.
        args.Text(0, "name");
        const size_t before = RawOutput().size();
        EXPECT_FALSE(CallScene(scene, row, args.values)) << row;
        // The search starts where this row began to print, and the row's own name must be in the
        // message, so an earlier row's line cannot stand in for it.
        EXPECT_NE(RawOutput().find(std::string(row) + " : no renderer", before), std::string::npos) << row;
    }
    // Rows that stay with the engine scene work without one.
    SCENE_ARGS flags;
    flags.Boolean(0, true).Boolean(1, true).Boolean(2, false);
    EXPECT_TRUE(CallScene(scene, "_SetSceneFlags", flags.values));
    SCENE_ARGS none;
    EXPECT_TRUE(CallScene(scene, "_Update", none.values));
}

} // namespace
