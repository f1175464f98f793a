// The level's camera rows: the camera the scene renders through (a level
// script activating a camera of its file, the frame then drawn through that
// node only), the scene's camera list rebuilt and extended, camera nodes
// queried and cycled through, cameras rendering into textures, and the
// level's free camera steered by position, target, angles and field of
// view, and the first camera's place sent to an attached editor. Expected
// angles are the ones the test builds its matrices from (with GLM),
// expected directions worked out in double.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "runtime/services/editor/editor_link.h"
#include "tests/runtime/services/editor/editor_fixture.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/support/test_renderer.h"

namespace {

// A rotation about z, y and z has one set of angles only while the pitch lies strictly between 0
// and pi. The setups keep to that, with yaw and roll inside plus or minus pi, so angles read back
// from a matrix can be compared with these numbers directly.
struct CAMERA_SETUP {
    const char* name;
    float yaw, pitch, roll;  // radians, the world rotation
    float x, y, z;           // local position
    float fov;               // half angle, radians
};

// CamA under "room" (moved by 100 along x), CamB under the object "box"
// under "room", CamC a top node: walk order A, B, C.
const CAMERA_SETUP kCamA = {"CamA", 0.6f, 1.2f, -0.4f, 10.0f, 20.0f, 30.0f, 0.5f};
// The chain of parents is box, then room. The box is not moved, so the world x is 0 + 100 = 100.
const CAMERA_SETUP kCamB = {"CamB", -2.0f, 2.5f, 1.1f, 0.0f, -50.0f, 5.0f, 0.3f};
// No parent moves this one, so its local and world places agree: x stays -7.
const CAMERA_SETUP kCamC = {"CamC", 3.0f, 0.2f, 0.0f, -7.0f, 8.0f, 9.0f, 0.9f};
constexpr float kRoomX = 100.0f;

// The rotation yaw about z, then pitch about y, then roll about z (a point
// is turned by roll first), with GLM; its columns are the node's axes.
qzsMatrix3x4 MatrixOf(float yaw, float pitch, float roll, float x, float y, float z)
{
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), yaw, glm::vec3(0, 0, 1)) *
                        glm::rotate(glm::mat4(1.0f), pitch, glm::vec3(0, 1, 0)) *
                        glm::rotate(glm::mat4(1.0f), roll, glm::vec3(0, 0, 1));
    qzsMatrix3x4 m(1.0f);
    // GLM indexes a matrix by column first, so r[axis] is the turned axis itself. It goes whole
    // into m.m[axis], which holds i, j and k in that order.
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c)
            m.m[axis][c] = r[axis][c];
    // The place is written beside the rotation, not multiplied through it, so x, y and z stay
    // exactly as given.
    m.o() = qzsPoint3f(x, y, z);
    return m;
}

// The transform is relative to the parent: kCamA under the room ends up at world x 10 + 100 = 110.
qzcCamera* AddCamera(qzcNode* parent, const CAMERA_SETUP& setup)
{
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetName(setup.name);
    camera->SetXformTM(MatrixOf(setup.yaw, setup.pitch, setup.roll, setup.x, setup.y, setup.z));
    camera->SetFov(setup.fov);
    camera->Link(parent);
    return camera;
}

// Copies the list as it stands at the moment of the call. Comparing two such copies checks the
// count, the identity and the order of the cameras at once.
std::vector<qzcCamera*> CamerasOf(const qzcScene* engine)
{
    std::vector<qzcCamera*> cameras;
    for (int32_t i = 0; i < engine->GetCameraCount(); ++i)
        cameras.push_back(engine->GetCamera(i));
    return cameras;
}

} // namespace

// Each test gets a freshly saved "cams.qz" and then loads it through a level script, so the
// natives work on nodes read from the file, not on those built in SetUp. Pointers for the
// expectations must therefore come from Camera(), after the level is made.
class LevelCamerasTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* room = AddNode(file, "room");
        qzsMatrix3x4 moved(1.0f);
        moved.o() = qzsPoint3f(kRoomX, 0.0f, 0.0f);
        room->SetXformTM(moved);
        AddNode(room, "lamp");
        AddCamera(room, kCamA);
        // An object that holds a camera but is none itself; the refusal tests use it as well as
        // the lamp.
        qzcObject* box = AddObject(room, "box");
        AddCamera(box, kCamB);
        AddCamera(file, kCamC);
        SaveLevelFile("cams.qz", file);
    }
    // The extra script lines run after _SetMesh, so they can name nodes of the file. A value is
    // returned, which rules out ASSERT here; callers check for null themselves.
    LEVEL* LevelWithCameras(const std::string& more = "")
    {
        LEVEL* level = MakeLevel("_SetMesh \"cams.qz\"\n" + more);
        EXPECT_NE(level, nullptr) << RawOutput();
        return level;
    }
    // Runs one native and, if asked, hands back only the output that this call added, by noting
    // the length of the output beforehand.
    bool Row(LEVEL* level, const char* name, LEVEL_ARGS& args, std::vector<std::string>* out = nullptr)
    {
        const size_t before = Output().size();
        const bool answer = CallLevel(level, name, args.values);
        if (out)
            *out = OutputSince(before);
        return answer;
    }
    // The cast is unchecked, so the name must be that of a camera node; "lamp" or "box" must not
    // be passed.
    qzcCamera* Camera(LEVEL* level, const char* name) { return static_cast<qzcCamera*>(level->FindMesh(name)); }
};

TEST_F(LevelCamerasTest, ALevelScriptActivatesACameraOfItsFileAndTheFrameIsDrawnThroughItOnly)
{
    LEVEL* level = LevelWithCameras("_SetCameraActive \"CamB\"\n");
    ASSERT_NE(level, nullptr);
    qzcScene* engine = scene->GetEngineScene();
    std::vector<std::vector<qzcCamera*>> drawnThrough;
    // The list is copied when the render line is traced, not after the pass, so the test sees what
    // was in force while the frame was drawn.
    test_renderer::SetTrace([&](const std::string& line) {
        if (line == "render S")
            drawnThrough.push_back(CamerasOf(engine));
    });
    // Two passes show that the activation outlasts the first frame and is not undone by drawing.
    Passes(2);
    const std::vector<qzcCamera*> only = {Camera(level, "CamB")};
    ASSERT_NE(only[0], nullptr);
    EXPECT_EQ(drawnThrough, (std::vector<std::vector<qzcCamera*>>{only, only}));
    // The scene's own camera list is not touched.
    EXPECT_EQ(scene->cameras.size(), 1);
}

TEST_F(LevelCamerasTest, SetCameraActiveTakesOnlyARegisteredCameraNode)
{
    LEVEL* level = LevelWithCameras();
    ASSERT_NE(level, nullptr);
    const std::vector<qzcCamera*> original = CamerasOf(scene->GetEngineScene());
    struct CASE {
        const char* name;
        bool answer;
        std::vector<std::string> out;
    };
    // The refused names come first and the accepted one last, because only that one may change the
    // drawn list. "camc" differs from "CamC" in case alone and is not found.
    const CASE cases[] = {
        {"nope", false, {"LEVEL LINK : Node doesn't exist!!! ", "nope", ""}},
        {"lamp", false, {"LEVEL LINK : Node isn't a camera!!! ", "lamp", ""}},
        {"camc", false, {"LEVEL LINK : Node doesn't exist!!! ", "camc", ""}},
        {"CamA", true, {}},
    };
    for (const CASE& c : cases) {
        MainVMThread->result.Clear();
        // A leftover 5 is planted so that TYPE_NONE afterwards proves the row itself cleared the
        // result, whether it succeeded or failed.
        MainVMThread->result.SetInteger(5);
        LEVEL_ARGS args;
        args.Text(0, c.name);
        std::vector<std::string> out;
        EXPECT_EQ(Row(level, "_SetCameraActive", args, &out), c.answer) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NONE)) << c.name;
        // A refused name must leave the drawn list as it was, with no half-done change.
        if (!c.answer) {
            EXPECT_EQ(CamerasOf(scene->GetEngineScene()), original) << c.name;
        }
    }
    EXPECT_EQ(CamerasOf(scene->GetEngineScene()), std::vector<qzcCamera*>{Camera(level, "CamA")});
    // An argument of the wrong type fails silently, unlike an unknown name, which is reported.
    LEVEL_ARGS number;
    number.Number(0, 3);
    std::vector<std::string> out;
    EXPECT_FALSE(Row(level, "_SetCameraActive", number, &out));
    EXPECT_TRUE(out.empty());
}

// Two lists are involved. _AddCameraRendering and _RemoveCameraRendering change both the scene's
// cameras and the drawn list, while _SetCameraActive narrows the drawn list alone. That is why
// _RemoveCameraActive can restore it from the scene's cameras.
TEST_F(LevelCamerasTest, RemoveCameraActiveRebuildsTheDrawnListFromTheScenesCameras)
{
    LEVEL* level = LevelWithCameras();
    ASSERT_NE(level, nullptr);
    qzcCamera* first = scene->GetCamera(0);
    ASSERT_NE(first, nullptr);
    LEVEL_ARGS camC;
    camC.Text(0, "CamC");
    ASSERT_TRUE(Row(level, "_AddCameraRendering", camC));
    EXPECT_EQ(CamerasOf(scene->GetEngineScene()), (std::vector<qzcCamera*>{first, Camera(level, "CamC")}));
    ASSERT_EQ(scene->cameras.size(), 2);
    EXPECT_EQ(scene->GetCamera(1), Camera(level, "CamC"));

    LEVEL_ARGS camA;
    camA.Text(0, "CamA");
    ASSERT_TRUE(Row(level, "_SetCameraActive", camA));
    LEVEL_ARGS none;
    MainVMThread->result.SetInteger(5);
    ASSERT_TRUE(Row(level, "_RemoveCameraActive", none));
    EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NONE));
    // CamA is gone and CamC is back in second place: the added camera survived the activation
    // because it was kept in the scene's list.
    EXPECT_EQ(CamerasOf(scene->GetEngineScene()), (std::vector<qzcCamera*>{first, Camera(level, "CamC")}));

    ASSERT_TRUE(Row(level, "_RemoveCameraRendering", camC));
    EXPECT_EQ(CamerasOf(scene->GetEngineScene()), std::vector<qzcCamera*>{first});
    EXPECT_EQ(scene->cameras.size(), 1);
}

TEST_F(LevelCamerasTest, CameraRenderingRowsRefuseMissingNodesAndNodesThatAreNotCameras)
{
    LEVEL* level = LevelWithCameras();
    ASSERT_NE(level, nullptr);
    // Both rows share the same two messages, and unlike _SetCameraActive they do not print the
    // node's name after it.
    for (const char* row : {"_AddCameraRendering", "_RemoveCameraRendering"})
        for (const auto& [name, message] : {std::pair<const char*, const char*>{"nope", "Node doesn't exist"},
                                            {"lamp", "Node isn't a camera"},
                                            {"box", "Node isn't a camera"}}) {
            LEVEL_ARGS args;
            args.Text(0, name);
            std::vector<std::string> out;
            EXPECT_FALSE(Row(level, row, args, &out)) << row << " " << name;
            EXPECT_EQ(out, std::vector<std::string>{message}) << row << " " << name;
        }
    EXPECT_EQ(scene->cameras.size(), 1);
}

TEST_F(LevelCamerasTest, GetCameraInfoAnswersTheWorldPlaceAnglesAndFullFieldOfViewInDegrees)
{
    LEVEL* level = LevelWithCameras();
    ASSERT_NE(level, nullptr);
    struct CASE {
        const CAMERA_SETUP* camera;
        float worldX;
    };
    // Only x differs between local and world, since the room is moved along x alone: 110 for CamA,
    // 100 for CamB and -7 for CamC.
    for (const CASE& c : {CASE{&kCamA, kCamA.x + kRoomX}, CASE{&kCamB, kCamB.x + kRoomX}, CASE{&kCamC, kCamC.x}}) {
        LEVEL_ARGS args;
        args.Text(0, c.camera->name);
        ASSERT_TRUE(Row(level, "_GetCameraInfo", args)) << c.camera->name;
        const std::vector<float> info = ResultNumbers();
        ASSERT_EQ(info.size(), 7u) << c.camera->name;
        // The three angles are expected in radians; only the last item is in degrees. The half
        // angle is doubled on the way: 0.5 * 360 / 3.14159 gives about 57.3 for CamA.
        const double expected[7] = {c.worldX,         c.camera->y,     c.camera->z,
                                    c.camera->yaw,    c.camera->pitch, c.camera->roll,
                                    double(c.camera->fov) * 360.0 / 3.14159};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(info[i], expected[i], i < 3 ? 1e-3 : 1e-4) << c.camera->name << " item " << i;
        EXPECT_EQ(MainVMThread->result.GetList()->Items()[6].type, uint32_t(TYPE_NUMERIC));
    }
    for (const auto& [name, message] : {std::pair<const char*, const char*>{"nope", "node doesn't exist!!"},
                                        {"lamp", "node isn't a Camera!!"}}) {
        LEVEL_ARGS args;
        args.Text(0, name);
        std::vector<std::string> out;
        EXPECT_FALSE(Row(level, "_GetCameraInfo", args, &out)) << name;
        EXPECT_EQ(out, std::vector<std::string>{message}) << name;
    }
}

// The angles compared are the cameras' local ones, which holds because no parent in the file is
// rotated.
TEST_F(LevelCamerasTest, NextCameraVisitsTheFilesCamerasInWalkOrderAndAimsTheFreeCamera)
{
    LEVEL* level = LevelWithCameras();
    ASSERT_NE(level, nullptr);
    const FREE_LEVEL_CAMERA& freeCam = level->freeCamera;
    // The fourth call expects CamA again: after the last camera the walk starts over.
    for (const CAMERA_SETUP* expected : {&kCamA, &kCamB, &kCamC, &kCamA}) {
        LEVEL_ARGS none;
        std::vector<std::string> out;
        ASSERT_TRUE(Row(level, "_NextCamera", none, &out));
        EXPECT_EQ(out, (std::vector<std::string>{"CAMERA : ", expected->name, ""}));
        EXPECT_NEAR(freeCam.GetYaw(), expected->yaw, 1e-4) << expected->name;
        EXPECT_NEAR(freeCam.GetPitch(), expected->pitch, 1e-4) << expected->name;
        EXPECT_NEAR(freeCam.GetRoll(), expected->roll, 1e-4) << expected->name;
        // The field of view does not pass through a matrix, so it is held to float precision,
        // while the angles above get a tolerance.
        EXPECT_FLOAT_EQ(freeCam.GetFov(), expected->fov) << expected->name;
        qzsPoint3f target;
        level->freeCamera.GetTarget(target);
        EXPECT_EQ(target.x, 0.0f);
        EXPECT_EQ(target.y, 0.0f);
        EXPECT_EQ(target.z, 0.0f);
        // The row must leave the level's scratch list empty, or nodes from one call would still be
        // there in the next.
        EXPECT_EQ(level->scratchNodes.size(), 0);
    }
}

TEST_F(LevelCamerasTest, NextCameraOnALevelWithoutCamerasChangesNothing)
{
    LEVEL* level = MakeLevel("");
    ASSERT_NE(level, nullptr);
    const float yaw = level->freeCamera.GetYaw();
    LEVEL_ARGS none;
    std::vector<std::string> out;
    // Finding no camera is not a failure: the row succeeds, prints nothing and leaves the cursor
    // at -1.
    EXPECT_TRUE(Row(level, "_NextCamera", none, &out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(level->cameraCursor, -1);
    EXPECT_EQ(level->freeCamera.GetYaw(), yaw);
}

TEST_F(LevelCamerasTest, TheFreeCameraLooksFromThePositionToTheTargetAndTakesFovRollPositionAndAngles)
{
    LEVEL* level = MakeLevel("_SetFreeCameraPosTarget [10 20 30] [110 70 0]\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    qztPtr<qzcCamera> bound(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    level->freeCamera.SetCamera(bound.get());
    // The free camera's position and angles reach the bound camera through Update, so its matrix
    // is read only afterwards.
    level->freeCamera.Update();
    const qzsMatrix3x4& m = bound->GetObjectTM();
    // Target minus position: 110 - 10, 70 - 20 and 0 - 30. The length is the root of 13400, about
    // 115.76, so the x part of the direction is about 0.864.
    const double d[3] = {100.0, 50.0, -30.0};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The camera looks along -k, its i axis stays level (z up).
    EXPECT_NEAR(-m.k().x, d[0] / length, 1e-5);
    EXPECT_NEAR(-m.k().y, d[1] / length, 1e-5);
    EXPECT_NEAR(-m.k().z, d[2] / length, 1e-5);
    EXPECT_NEAR(m.i().z, 0.0, 1e-5);
    EXPECT_NEAR(m.o().x, 10.0, 1e-4);
    EXPECT_NEAR(m.o().y, 20.0, 1e-4);
    EXPECT_NEAR(m.o().z, 30.0, 1e-4);

    struct CASE {
        const char* row;
        float a, b;
    };
    // Each row gets two numbers, and the first two rows succeed although they have no use for the
    // second. Orientation comes last and replaces the yaw and pitch that the target had set.
    for (const CASE& c : {CASE{"_SetFreeCameraFov", 90.0f, 0.0f}, CASE{"_SetFreeCameraRoll", 30.0f, 0.0f},
                          CASE{"_SetCameraPosition", 5.0f, 7.0f}, CASE{"_SetCameraOrientation", 0.25f, 1.0f}}) {
        LEVEL_ARGS args;
        args.Number(0, c.a).Number(1, c.b);
        std::vector<std::string> out;
        EXPECT_TRUE(Row(level, c.row, args, &out)) << c.row;
        EXPECT_TRUE(out.empty()) << c.row;
    }
    const FREE_LEVEL_CAMERA& freeCam = level->freeCamera;
    // The row takes the full angle in degrees and the camera keeps half of it in radians: 90
    // becomes about 0.785.
    EXPECT_FLOAT_EQ(freeCam.GetFov(), 90.0f * (3.14159f / 360.0f));
    // The roll, about 0.524, is still there after _SetCameraOrientation, which sets yaw and pitch
    // alone, in radians.
    EXPECT_FLOAT_EQ(freeCam.GetRoll(), 30.0f * (3.14159f / 180.0f));
    EXPECT_FLOAT_EQ(freeCam.GetYaw(), 0.25f);
    EXPECT_FLOAT_EQ(freeCam.GetPitch(), 1.0f);
    qzsPoint3f eye;
    level->freeCamera.GetPosition(eye);
    EXPECT_EQ(eye.x, 5.0f);
    EXPECT_EQ(eye.y, 7.0f);
    // _SetCameraPosition takes x and y only; the height stays the 30 of the script.
    EXPECT_NEAR(eye.z, 30.0f, 1e-4);
    level->freeCamera.Update();
    EXPECT_FLOAT_EQ(bound->GetFov(), freeCam.GetFov());
    // Unbound before `bound` goes out of scope, so the free camera is not left pointing at a
    // camera the test has released.
    level->freeCamera.SetCamera(nullptr);
}

TEST_F(LevelCamerasTest, FreeCameraRowsFailWithoutAMessageOnArgumentsOfTheWrongType)
{
    LEVEL* level = MakeLevel("");
    ASSERT_NE(level, nullptr);
    for (const char* row : {"_SetFreeCameraFov", "_SetFreeCameraRoll", "_SetCameraPosition", "_SetCameraOrientation",
                            "_SetFreeCameraPosTarget"}) {
        LEVEL_ARGS args;
        // The text "1" looks like a number but is not converted, and a valid second argument does
        // not save the call.
        args.Text(0, "1").Number(1, 2);
        std::vector<std::string> out;
        EXPECT_FALSE(Row(level, row, args, &out)) << row;
        EXPECT_TRUE(out.empty()) << row;
    }
}

TEST_F(LevelCamerasTest, SetCameraRenderTargetTakesOnlyARenderTextureOfTheTextureManager)
{
    LEVEL* level = LevelWithCameras();
    ASSERT_NE(level, nullptr);
    qztPtr<qzcBaseTexture> plain(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    plain->SetName("plain");
    qzGetGfxHandle()->AddTexture(plain.get());
    qztPtr<qzcBaseTexture> target(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_TextureRender)));
    target->SetName("mirror");
    qzGetGfxHandle()->AddTexture(target.get());
    struct CASE {
        const char* node;
        const char* texture;
        const char* message;
    };
    // Each case has one thing wrong, so the message tells which check refused it.
    const CASE cases[] = {
        {"nope", "mirror", "Node doesn't exist"},
        {"lamp", "mirror", "Node isn't a camera"},
        {"CamA", "nothing", "Error : Texture doesn't exist..."},
        {"CamA", "plain", "Error : Texture isn't a render texture..."},
    };
    qzcCamera* camA = Camera(level, "CamA");
    // The full mask reads all flag bits, so the comparison below also notices a bit changed by
    // mistake.
    const uint32_t flagsBefore = camA->GetFlags().getField(0xFFFFFFFFu);
    for (const CASE& c : cases) {
        LEVEL_ARGS args;
        args.Text(0, c.node).Text(1, c.texture);
        std::vector<std::string> out;
        EXPECT_FALSE(Row(level, "_SetCameraRenderTarget", args, &out)) << c.node << " " << c.texture;
        EXPECT_EQ(out, std::vector<std::string>{c.message}) << c.node << " " << c.texture;
    }
    EXPECT_EQ(camA->GetRenderTarget(), nullptr);
    LEVEL_ARGS args;
    args.Text(0, "CamA").Text(1, "mirror");
    ASSERT_TRUE(Row(level, "_SetCameraRenderTarget", args));
    EXPECT_EQ(camA->GetRenderTarget(), target.get());
    // Exactly the three bits of 0x1C (4, 8 and 16) are added, and the flags set before are kept.
    EXPECT_EQ(camA->GetFlags().getField(0xFFFFFFFFu), flagsBefore | 0x1Cu);
    // Taken apart by hand: the camera lets go of the texture first, then the manager drops both
    // names, so later tests do not find them.
    camA->SetRenderTarget(nullptr);
    qzGetGfxHandle()->RemoveTexture("plain");
    qzGetGfxHandle()->RemoveTexture("mirror");
}

TEST_F(LevelCamerasTest, CameraMapNamesWhichNodeIsMissingOrNotACamera)
{
    LEVEL* level = LevelWithCameras();
    ASSERT_NE(level, nullptr);
    struct CASE {
        const char* first;
        const char* second;
        bool answer;
        std::vector<std::string> out;
    };
    // The first node may be of another kind, as "room" shows; only the second has to be a camera.
    const CASE cases[] = {
        {"nope", "CamA", false, {"Node 1 doesn't exist !!!"}},
        {"room", "nope", false, {"Node 2 doesn't exist !!!"}},
        {"room", "lamp", false, {"Node 2 isn't a camera !!!"}},
        {"room", "CamC", true, {}},
    };
    for (const CASE& c : cases) {
        LEVEL_ARGS args;
        args.Text(0, c.first).Text(1, c.second);
        std::vector<std::string> out;
        EXPECT_EQ(Row(level, "_CameraMap", args, &out), c.answer) << c.first << " " << c.second;
        EXPECT_EQ(out, c.out) << c.first << " " << c.second;
        EXPECT_EQ(level->scratchNodes.size(), 0);
    }
}

// With an editor attached: `_GetCameraPosition` sends the local place of the
// scene's camera 0 to it.
class LevelCameraEditorTest : public LevelTest {
protected:
    void SetUp() override
    {
        // Attached before the base set-up, so the editor is already there while the scene is made;
        // TearDown goes in the opposite order.
        ASSERT_TRUE(editor.Attach(TEST_EDITOR_PATH, Root().path()));
        LevelTest::SetUp();
    }
    void TearDown() override
    {
        LevelTest::TearDown();
        editor.Detach();
    }

    TEST_EDITOR_CONTROLS editor;
};

TEST_F(LevelCameraEditorTest, GetCameraPositionSendsTheLocalPlaceOfTheScenesFirstCamera)
{
    LEVEL* level = MakeLevel("");
    ASSERT_NE(level, nullptr) << RawOutput();
    qzcCamera* first = scene->GetCamera(0);
    ASSERT_NE(first, nullptr);
    // The rotation is there to show that only the place is sent. The three coordinates are exact
    // in binary floating point, so the six-decimal text can be compared literally.
    qzsMatrix3x4 place = MatrixOf(0.5f, 1.0f, 0.0f, 12.5f, -3.25f, 400.0f);
    first->SetXformTM(place);
    LEVEL_ARGS none;
    ASSERT_TRUE(CallLevel(level, "_GetCameraPosition", none.values));
    ASSERT_EQ(editor.Count("results"), 1);
    EXPECT_EQ(editor.Item("results", 0), "12.500000 -3.250000 400.000000");
}
