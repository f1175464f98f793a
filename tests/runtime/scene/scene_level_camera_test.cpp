// A scene script's level binding a camera of its scene file: the level,
// made by the scene's script, loads a file holding a camera under a moved
// node and activates that camera from its frame function; traced frame by
// frame under the manual clock, each render saying which cameras the
// engine scene is drawn through and where the drawn camera stands in the
// world (the node's move plus the camera's own place, added in the test).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/game/engine/debug_output.h"
#include "runtime/game/level/level.h"
#include "runtime/scene/scene.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/support/test_renderer.h"

namespace {

using Trace = std::vector<std::string>;

class SceneLevelCameraTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        std::filesystem::create_directories(std::string(GetDataRoot()) + "/EXTDataLevel");
    }
    void TearDown() override
    {
        FlushDeletedObjects();
        SceneTest::TearDown();
    }
    Trace Frames(int count)
    {
        const size_t before = Output().size();
        Passes(count);
        const std::vector<std::string> all = Output();
        Trace since;
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].rfind("QZ ", 0) != 0)
                since.push_back(all[i]);
        return since;
    }
};

} // namespace

TEST_F(SceneLevelCameraTest, TheLevelsScriptBindsACameraOfItsFileAndTheSceneIsDrawnThroughIt)
{
    qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    auto* room = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    room->SetName("room");
    qzsMatrix3x4 moved(1.0f);
    moved.o() = qzsPoint3f(100.0f, 0.0f, 0.0f);
    room->SetXformTM(moved);
    room->Link(file.get());
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetName("cam");
    qzsMatrix3x4 place(1.0f);
    place.o() = qzsPoint3f(10.0f, 20.0f, 30.0f);
    camera->SetXformTM(place);
    camera->Link(room);
    ASSERT_EQ(qzSave((std::string(GetDataRoot()) + "/EXTDataLevel/room.qz").c_str(), file, 3), qzOK);

    WriteScript("lc.logo", "_SetMesh \"room.qz\"\n"
                           "set k 0\n"
                           "to frame [\n"
                           "  set k k + 1\n"
                           "  _Print [\"L frame \" k]\n"
                           "  if k = 2 [ _SetCameraActive \"nope\" ]\n"
                           "  if k = 3 [ _SetCameraActive \"cam\" ]\n"
                           "]\n"
                           "_SetOnFrame @frame\n"
                           "_Print \"L up\"\n");
    WriteScript("l2.logo", "_Print \"L2 up\"\n");
    WriteScript("s.logo", "set n 0\n"
                          "to frame [\n"
                          "  set n n + 1\n"
                          "  _Print [\"S frame \" n]\n"
                          "  if n = 1 [ _CreateLevel \"lc.logo\" ]\n"
                          "  if n = 5 [ _CreateLevel \"l2.logo\" ]\n"
                          "]\n"
                          "_SetOnFrame @frame\n");
    SCENE* scene = nullptr;
    // Each render names the cameras the engine scene is drawn through
    // ("camera 0" the scene's own) and where a named one stands.
    test_renderer::SetTrace([&scene](const std::string& line) {
        std::string text = line;
        if (scene && line.rfind("render ", 0) == 0) {
            const qzcScene* engine = scene->GetEngineScene();
            text += " through";
            for (int32_t i = 0; i < engine->GetCameraCount(); ++i) {
                const qzcCamera* drawn = engine->GetCamera(i);
                if (drawn == scene->GetCamera(0)) {
                    text += " camera 0";
                    continue;
                }
                const qzsPoint3f at = drawn->GetObjectTM().o();
                char where[96];
                std::snprintf(where, sizeof where, " at %g %g %g", at.x, at.y, at.z);
                text += std::string(" ") + (drawn->GetName() ? drawn->GetName() : "?") + where;
            }
        }
        DebugPrint(text.c_str());
    });
    ASSERT_TRUE(RunMain("_CreateScene \"S\" \"s.logo\"\n")) << RawOutput();
    scene = dynamic_cast<SCENE*>(Engine().FindScene(STRING("S")));
    ASSERT_NE(scene, nullptr) << RawOutput();
    ASSERT_EQ(Engine().activeScene, scene);

    EXPECT_EQ(Frames(1), (Trace{"S frame 1", "L up", "L frame 1", "render  through camera 0"})) << RawOutput();
    auto* level = dynamic_cast<LEVEL*>(scene->GetLevel());
    ASSERT_NE(level, nullptr);
    // A missing node is refused with its message (the failed call then
    // reported as a script error); the drawn camera stays, and the level's
    // frame function runs again the next frame.
    const Trace second = Frames(1);
    ASSERT_GE(second.size(), 6u) << RawOutput();
    EXPECT_EQ(Trace(second.begin(), second.begin() + 5),
              (Trace{"S frame 2", "L frame 2", "LEVEL LINK : Node doesn't exist!!! ", "nope", ""}));
    EXPECT_EQ(second[5].rfind("SCRIPT ERROR!!! : _SetCameraActive : nope", 0), 0u) << second[5];
    EXPECT_EQ(second.back(), "render  through camera 0");
    // From the frame the level binds it, the scene is drawn through the
    // file's camera only, standing at (100, 0, 0) + (10, 20, 30).
    EXPECT_EQ(Frames(1), (Trace{"S frame 3", "L frame 3", "render  through cam at 110 20 30"})) << RawOutput();
    EXPECT_EQ(Frames(1), (Trace{"S frame 4", "L frame 4", "render  through cam at 110 20 30"})) << RawOutput();
    EXPECT_EQ(scene->GetEngineScene()->GetCamera(0), level->FindMesh("cam"));
    // The scene's own camera list is not touched.
    EXPECT_EQ(scene->cameras.size(), 1);

    // When the level is replaced its camera goes with it: from that frame
    // on the scene is drawn through its own camera again.
    EXPECT_EQ(Frames(1), (Trace{"S frame 5", "L2 up", "render  through camera 0"})) << RawOutput();
    EXPECT_EQ(Frames(1), (Trace{"S frame 6", "render  through camera 0"})) << RawOutput();
}
