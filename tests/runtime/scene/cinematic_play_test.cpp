// The cinematic scene playing its file: the clock stepped by the frame time
// against frames worked out here from the rules (stop on the last frame and
// pause, or loop by the range end), the frame set inside the range, the
// frame rows without a cinematic, the node and camera lists of a file
// (duplicates, "static", nested cameras, a default camera), the camera made
// active by name (a node that is not a camera refused), a file that does
// not load leaving everything as it was, names outside the data folder
// refused, the rows a cinematic has nothing for and the refused save.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/scene/cinematic_nodes.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/cinematic_fixture.h"

namespace {

class CinematicPlayTest : public CinematicTest {
protected:
    void SetUp() override
    {
        CinematicTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        WriteScript("cinematic.logo", "_Print \"cinematic top\"\n");
        scene = MakeCinematic("C", "cinematic.logo");
        ASSERT_NE(scene, nullptr);
    }
    // A file of range [start, end) at fps with one camera, loaded.
    void LoadRange(float start, float end, float fps)
    {
        CINEMATIC_FILE file(start, end, fps);
        file.Add(qzCLASS_Camera, "cam");
        ASSERT_TRUE(file.Save("range.qz"));
        ASSERT_TRUE(SetCinematic(scene, "range.qz")) << RawOutput();
        ASSERT_NE(scene->GetClock(), nullptr);
    }
    float Frame() const { return scene->GetClock()->GetCurrentFrame(); }
    // The number a frame row answers.
    float Answer(const char* row)
    {
        EXPECT_TRUE(Row(scene, row)) << row;
        return MainVMThread->result.AsFloat();
    }

    SCENE_CINEMATIC* scene = nullptr;
};

std::vector<std::string> Names(const qztPtrArray<qzcNode>& list)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.size(); ++i)
        names.push_back(list[i]->GetName() ? list[i]->GetName() : "");
    return names;
}

} // namespace

TEST_F(CinematicPlayTest, TheClockStopsOnTheLastFrameOrLoopsByTheRangeEnd)
{
    LoadRange(0.0f, 100.0f, 30.0f);
    EXPECT_EQ(scene->GetCinematic(), scene->GetEngineScene());
    EXPECT_EQ(scene->paused, 1);
    EXPECT_EQ(Frame(), 0.0f);
    // Paused: frames change nothing (the first publishes the frame time).
    Pass();
    EXPECT_EQ(Frame(), 0.0f);
    const double frame = scene->GetFrameTime();
    ASSERT_GT(frame, 0.0);
    // From frame 99 (3.3 s) a frame time of 0.2 s reaches 3.5 s: the
    // scene's time ratio stretches the engine's frame to it.
    const double dt = 3.5 - 99.0 / 30.0;
    scene->SetTimeRatio(float(dt / frame));

    // Paused: frames change nothing.
    scene->UpdateFrame();
    EXPECT_EQ(Frame(), 0.0f);

    struct CASE {
        bool loop;
        double expected;  // from the rules, with time + dt = 3.5 s at 30 a second: frame 105
        bool pausedAfter;
    };
    for (const CASE& c : {CASE{false, 100.0 - 1.0, true}, CASE{true, 3.5 * 30.0 - 100.0, false}}) {
        SCOPED_TRACE(c.loop ? "loop" : "once");
        SCENE_ARGS args;
        args.Boolean(0, c.loop);
        ASSERT_TRUE(Row(scene, "_PlayCinematic", args));
        EXPECT_EQ(scene->paused, 0);
        scene->GetClock()->SetCurrentFrame(99.0f);
        const double f = (double(scene->GetClock()->GetTickCount()) + scene->GetFrameTime()) * 30.0;
        ASSERT_NEAR(f, 105.0, 1e-3);
        scene->UpdateFrame();
        EXPECT_NEAR(Frame(), c.expected, 1e-3);
        EXPECT_EQ(scene->paused, c.pausedAfter ? 1 : 0);
    }
    // Playing on from frame 5 for three engine frames at 30 a second: one
    // frame each.
    scene->SetTimeRatio(1.0f);
    const float start = Frame();
    Passes(3);
    EXPECT_NEAR(Frame(), start + 3.0f, 1e-3f);
    ASSERT_TRUE(Row(scene, "_PauseCinematic"));
    Passes(2);
    EXPECT_NEAR(Frame(), start + 3.0f, 1e-3f);
}

TEST_F(CinematicPlayTest, TheFrameIsSetInsideTheRangeAndReadBack)
{
    LoadRange(0.0f, 100.0f, 30.0f);
    struct CASE {
        float asked, expected;
    };
    for (const CASE& c : {CASE{1000.0f, 99.0f}, CASE{-5.0f, 0.0f}, CASE{42.5f, 42.5f}, CASE{100.0f, 99.0f}}) {
        SCENE_ARGS args;
        args.Number(0, c.asked);
        ASSERT_TRUE(Row(scene, "_SetCinematicFrame", args));
        EXPECT_EQ(Frame(), c.expected) << c.asked;
        EXPECT_EQ(Answer("_GetCinematicFrame"), c.expected) << c.asked;
        EXPECT_FLOAT_EQ(scene->GetClock()->GetTickCount(), c.expected / 30.0f);
    }
    EXPECT_EQ(Answer("_GetCinematicFrameCount"), 100.0f);
    EXPECT_EQ(Answer("_GetCinematicFps"), 30.0f);
    // A range that starts later: below it is its start, the end less one
    // above it.
    LoadRange(10.0f, 40.0f, 24.0f);
    EXPECT_EQ(scene->firstFrame, 10);
    EXPECT_EQ(scene->endFrame, 40);
    for (const CASE& c : {CASE{3.0f, 10.0f}, CASE{45.0f, 39.0f}}) {
        SCENE_ARGS args;
        args.Number(0, c.asked);
        ASSERT_TRUE(Row(scene, "_SetCinematicFrame", args));
        EXPECT_EQ(Frame(), c.expected) << c.asked;
    }
    EXPECT_EQ(Answer("_GetCinematicFrameCount"), 30.0f);
    EXPECT_EQ(Answer("_GetCinematicFps"), 24.0f);
}

TEST_F(CinematicPlayTest, FrameRowsWithoutACinematicFailWithTheirMessage)
{
    // A file without a clock puts nothing in play.
    CINEMATIC_FILE still;
    still.Add(qzCLASS_Camera, "cam");
    ASSERT_TRUE(still.Save("still.qz"));
    ASSERT_TRUE(SetCinematic(scene, "still.qz"));
    EXPECT_EQ(scene->GetCinematic(), nullptr);
    SCENE_ARGS number;
    number.Number(0, 3.0f);
    for (const char* row : {"_SetCinematicFrame", "_GetCinematicFrame", "_GetCinematicFrameCount", "_GetCinematicFps"}) {
        const size_t before = Output().size();
        EXPECT_FALSE(Row(scene, row, number)) << row;
        ASSERT_EQ(Output().size(), before + 1) << row;
        EXPECT_EQ(Last(), "Error : no cinematic selected!!!") << row;
    }
}

TEST_F(CinematicPlayTest, NodesAreListedOnceByNameWithoutStaticAndCamerasUnderEachListedNode)
{
    CINEMATIC_FILE file(0.0f, 10.0f, 30.0f);
    file.Add(qzCLASS_Node, "a");
    file.Add(qzCLASS_Node, "a");
    qzcNode* rig = file.Add(qzCLASS_Node, "rig");
    file.Add(qzCLASS_Camera, "cam1", rig);
    file.Add(qzCLASS_Camera, "cam0");
    qzcNode* ignored = file.Add(qzCLASS_Node, "static");
    file.Add(qzCLASS_Node, "inner", ignored);
    ASSERT_TRUE(file.Save("nodes.qz"));
    ASSERT_TRUE(SetCinematic(scene, "nodes.qz"));

    // Depth first, each name once, "static" left out but not its children.
    EXPECT_EQ(Names(scene->nodes), (std::vector<std::string>{"a", "rig", "cam1", "cam0", "inner"}));
    // The cameras met under each listed node in turn: cam1 under rig and
    // under itself, cam0 under itself.
    EXPECT_EQ(Names(scene->cameras), (std::vector<std::string>{"cam1", "cam1", "cam0"}));
    EXPECT_EQ(OutputAfter("Warning : Node a"),
              (std::vector<std::string>{"Camera : cam1", "Camera : cam1", "Camera : cam0"}));
    // Camera 0 alone is drawn through.
    qzcScene* engineScene = scene->GetEngineScene();
    ASSERT_EQ(engineScene->GetCameraCount(), 1);
    EXPECT_STREQ(engineScene->GetCamera(0)->GetName(), "cam1");
    // The interface scene is drawn with the file.
    ASSERT_EQ(engineScene->GetSceneCount(), 1);
    EXPECT_EQ(engineScene->GetScene(0), scene->GetInterfaceScene());
    EXPECT_EQ(scene->GetDebugLines()->GetParent(), static_cast<qzcNode*>(engineScene));

    EXPECT_EQ(scene->FindNode("static"), nullptr);
    EXPECT_NE(scene->FindNode("inner"), nullptr);
    struct CASE {
        const char* name;
        bool good;
        const char* message;
    };
    const CASE cases[] = {
        {"static", false, "Node doesn't exist!!! static"},
        {"nobody", false, "Node doesn't exist!!! nobody"},
        {"rig", false, "Node isn't a camera!!! rig"},
        {"cam0", true, nullptr},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        args.Text(0, c.name);
        const size_t before = Output().size();
        EXPECT_EQ(Row(scene, "_SetCameraActive", args), c.good) << c.name;
        if (c.message) {
            EXPECT_EQ(Last(), c.message);
            EXPECT_STREQ(engineScene->GetCamera(0)->GetName(), "cam1");
        } else {
            EXPECT_EQ(Output().size(), before);
        }
    }
    ASSERT_EQ(engineScene->GetCameraCount(), 1);
    EXPECT_STREQ(engineScene->GetCamera(0)->GetName(), "cam0");
}

TEST_F(CinematicPlayTest, AFileWithoutACameraGetsADefaultOne)
{
    CINEMATIC_FILE file(0.0f, 10.0f, 30.0f);
    file.Add(qzCLASS_Node, "prop");
    ASSERT_TRUE(file.Save("bare.qz"));
    ASSERT_TRUE(SetCinematic(scene, "bare.qz"));
    ASSERT_EQ(scene->cameras.size(), 1);
    qzcNode* camera = scene->cameras[0];
    EXPECT_TRUE(IsCameraNode(camera));
    EXPECT_EQ(camera->GetParent(), nullptr);  // not one of the file's nodes
    ASSERT_EQ(scene->GetEngineScene()->GetCameraCount(), 1);
    EXPECT_EQ(static_cast<qzcNode*>(scene->GetEngineScene()->GetCamera(0)), camera);
}

TEST_F(CinematicPlayTest, AFileThatDoesNotLoadLeavesTheSceneAsItWas)
{
    LoadRange(0.0f, 100.0f, 30.0f);
    qzcScene* shown = scene->GetEngineScene();
    qzcNode* camera = scene->cameras[0];
    // Missing, not an engine file, a node rather than a scene.
    WriteFile("EXTDataCinematic/junk.qz", "not a scene file");
    CINEMATIC_FILE other;
    ASSERT_EQ(qzSave((std::string(GetDataRoot()) + "/EXTDataCinematic/node.qz").c_str(),
                     other.Add(qzCLASS_Camera, "lonely"), 3),
              qzOK);
    for (const char* name : {"missing.qz", "junk.qz", "node.qz"}) {
        ASSERT_TRUE(SetCinematic(scene, name)) << name;
        EXPECT_EQ(Last(), "CAN'T LOAD !!!") << name;
        EXPECT_EQ(scene->GetEngineScene(), shown);
        EXPECT_EQ(scene->GetCinematic(), shown);
        EXPECT_EQ(scene->cameras[0], camera);
        EXPECT_EQ(shown->GetCamera(0), static_cast<qzcCamera*>(camera));
    }
    // Names outside the data folder are refused before anything is read;
    // a name that is not a text fails without a message.
    for (const char* name : {"../range.qz", "/etc/passwd"}) {
        const size_t before = Output().size();
        EXPECT_FALSE(SetCinematic(scene, name)) << name;
        ASSERT_EQ(Output().size(), before + 1);
        EXPECT_EQ(Last().rfind("_SetCinematic : name refused", 0), 0u) << Last();
    }
    SCENE_ARGS number;
    number.Number(0, 1.0f);
    EXPECT_FALSE(Row(scene, "_SetCinematic", number));
    EXPECT_EQ(scene->GetEngineScene(), shown);
}

TEST_F(CinematicPlayTest, RowsForWhatACinematicLacksAndItsSaveFail)
{
    SCENE_ARGS args;
    args.Number(0, 0.0f);
    for (const char* row : {"_GetLevel", "_GetPlayerAt", "_GetObjectAt", "_GetPlayersCount", "_GetObjectsCount"}) {
        const size_t before = Output().size();
        EXPECT_FALSE(Row(scene, row, args)) << row;
        ASSERT_EQ(Output().size(), before + 1) << row;
        EXPECT_EQ(Last(), "A cinematic scene has no level, characters or objects") << row;
    }
    IO_MEM io;
    EXPECT_FALSE(scene->Save(io, nullptr));
    EXPECT_EQ(Last(), "Serialisation in SCENE_CINEMATIC not implemented yet!!!");
    // The row kept for old scripts does nothing and succeeds.
    MainVMThread->result.Clear();
    MainVMThread->result.SetFloat(7.0f);
    EXPECT_TRUE(Row(scene, "_ForceCinematic"));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NONE);
}

TEST_F(CinematicPlayTest, AListedCinematicIsDeletedThroughTheGameEngine)
{
    WriteScript("other.logo", "_Print \"other top\"\n");
    SCENE_CINEMATIC* other = MakeCinematic("D", "other.logo");
    ASSERT_NE(other, nullptr);
    // Not active: unlisted and deleted at once.
    other->DeleteLater();
    EXPECT_EQ(Engine().FindScene(STRING("D")), nullptr);
    // Active: unlisted now, deleted at the end of the frame.
    scene->DeleteLater();
    EXPECT_EQ(Engine().FindScene(STRING("C")), nullptr);
    EXPECT_EQ(Engine().pendingRemoval, scene);
    Pass();
    EXPECT_EQ(Engine().pendingRemoval, nullptr);
    EXPECT_EQ(Engine().GetActiveScene(), nullptr);
    EXPECT_TRUE(Engine().scenes.empty());
}
