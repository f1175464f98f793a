// The lifetime of playable scenes in the game engine's frames: removal of
// the active scene and a switch in the middle of its update (the rest of
// the update runs, the scene goes at the end of the frame, the other one
// renders), removal of a scene that is not active, the end of a scene and
// its members in their order, and destruction in order: members first (in
// the order the clearing queued them), then the scene.
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/scene_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// A scene that says when it is destroyed.
class TRACED_SCENE : public SCENE {
public:
    ~TRACED_SCENE() override { TraceLine("deleted scene", GetName().ToUtf8().get()); }
};

const char* const kEndPrintingScript =
    "to bye [ _Print \"scene end\" ]\n"
    "_SetOnEnd @bye\n";

} // namespace

class SceneLifecycleTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        WriteScript("scene.logo", kEndPrintingScript);
    }

    SCENE* Traced(const char* name)
    {
        auto* scene = new TRACED_SCENE();
        if (Engine().scenes.empty())
            Engine().activeScene = scene;
        SCRIPT* program = scene->Restart(STRING("scene.logo"));
        if (!program || !program->Run(MainVMThread))
            return nullptr;
        scene->SetName(STRING(name));
        scene->GetEngineScene()->SetName(name);
        Engine().AddScene(scene);
        return scene;
    }

    void Populate(SCENE& scene, const std::string& tag)
    {
        scene.AddPlayer(new TRACE_CHARACTER("A" + tag));
        scene.objects.push_back(new TRACE_OBJECT("O" + tag));
        scene.soundEffects.push_back(new TRACE_MEMBER("sfx", "s" + tag));
        scene.interfaces.push_back(new TRACE_MEMBER("interface", "i" + tag));
        scene.dialogs.push_back(new TRACE_MEMBER("dialog", "d" + tag));
        scene.SetLevel(new TRACE_LEVEL("L" + tag));
        scene.videos.push_back(new TRACE_VIDEO("v" + tag));
    }

    Trace Frames(int count)
    {
        const size_t before = Output().size();
        Passes(count);
        const Trace all = Output();
        return Trace(all.begin() + long(before), all.end());
    }
};

TEST_F(SceneLifecycleTest, TheActiveSceneRemovedMidFrameGoesAtTheEndOfTheFrameInOrder)
{
    SCENE* first = Traced("S");
    SCENE* second = Traced("T");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Populate(*first, "");
    auto* a = static_cast<TRACE_CHARACTER*>(first->characters[0]);
    a->onUpdate = [this, first, second] {
        Engine().RemoveScene(first->GetName());
        Engine().SetPendingSwitch(second);
    };
    const Trace expected = {
        // The rest of the removed scene's update still runs.
        "character A", "level L", "sfx s", "object O", "interface i", "dialog d",
        "zones A", "intersect O A", "camera free", "camera A", "video v " + TimeText(1.0f / 30.0f),
        // The end of the frame: the scene is cleared (its members end, in
        // the clearing's order, the videos go at once), then it ends.
        "end character A", "end object O", "end sfx s", "end interface i", "end dialog d", "end level L",
        "deleted video v", "scene end",
        // Deleted before the events are delivered: members first.
        "deleted character A", "deleted object O", "deleted sfx s", "deleted interface i", "deleted dialog d",
        "deleted level L", "deleted scene S",
        "render T",
    };
    EXPECT_EQ(Frames(1), expected) << RawOutput();
    EXPECT_EQ(Engine().activeScene, second);
    EXPECT_EQ(Engine().FindScene(STRING("S")), nullptr);
    EXPECT_EQ(Frames(1), Trace{"render T"});
}

TEST_F(SceneLifecycleTest, ASwitchMidFrameFinishesTheUpdateAndRendersTheNewSceneInTheSameFrame)
{
    SCENE* first = Traced("S");
    SCENE* second = Traced("T");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto* a = new TRACE_CHARACTER("A");
    first->AddPlayer(a);
    second->AddPlayer(new TRACE_CHARACTER("B"));
    bool switched = false;
    a->onUpdate = [this, second, &switched] {
        if (!switched)
            Engine().SetPendingSwitch(second);
        switched = true;
    };
    // The switching scene's update runs to its end; the new scene is drawn
    // at once and played from the next frame; the old one stays listed,
    // untouched, and plays again once switched back.
    EXPECT_EQ(Frames(1), (Trace{"character A", "camera A", "render T"})) << RawOutput();
    EXPECT_EQ(Engine().activeScene, second);
    EXPECT_EQ(Frames(1), (Trace{"character B", "camera B", "render T"})) << RawOutput();
    EXPECT_EQ(Engine().FindScene(STRING("S")), first);
    Engine().SetPendingSwitch(first);
    EXPECT_EQ(Frames(1), (Trace{"character B", "camera B", "render S"})) << RawOutput();
    EXPECT_EQ(Frames(1), (Trace{"character A", "camera A", "render S"})) << RawOutput();
}

TEST_F(SceneLifecycleTest, ASceneThatIsNotActiveGoesAtOnce)
{
    SCENE* active = Traced("S");
    SCENE* other = Traced("T");
    Populate(*other, "t");
    auto* a = new TRACE_CHARACTER("A");
    active->AddPlayer(a);
    a->onUpdate = [this] { Engine().RemoveScene(STRING("T")); };
    const Trace expected = {
        "character A",
        "end character At", "end object Ot", "end sfx st", "end interface it", "end dialog dt", "end level Lt",
        "deleted video vt", "scene end",
        "deleted character At", "deleted object Ot", "deleted sfx st", "deleted interface it", "deleted dialog dt",
        "deleted level Lt", "deleted scene T",
        "camera A", "render S",
    };
    EXPECT_EQ(Frames(1), expected) << RawOutput();
    EXPECT_EQ(Engine().scenes.size(), 1u);
}

TEST_F(SceneLifecycleTest, DeletingASceneByItselfLeavesTheListAndTheActiveScene)
{
    SCENE* first = Traced("S");
    SCENE* second = Traced("T");
    Engine().SetPendingSwitch(second);
    Frames(1);
    ASSERT_EQ(Engine().activeScene, second);
    second->DeleteLater();  // the active scene: detached now, deleted at the frame's end
    EXPECT_EQ(Engine().activeScene, nullptr);
    EXPECT_EQ(Engine().FindScene(STRING("T")), nullptr);
    const Trace trace = Frames(1);
    EXPECT_EQ(trace, (Trace{"scene end", "deleted scene T"})) << RawOutput();
    ASSERT_EQ(Engine().scenes.size(), 1u);
    EXPECT_EQ(Engine().scenes[0], first);
}

TEST_F(SceneLifecycleTest, TheEndOfASceneEndsItsMembersInOrder)
{
    SCENE* scene = Traced("S");
    Populate(*scene, "");
    scene->AddPlayer(new TRACE_CHARACTER("B"));
    const size_t before = Output().size();
    scene->End();
    const Trace all = Output();
    const Trace expected = {"scene end", "end character A", "end character B", "end object O", "end interface i",
                            "end dialog d", "end sfx s", "end level L"};
    EXPECT_EQ(Trace(all.begin() + long(before), all.end()), expected);
}

TEST_F(SceneLifecycleTest, TheEnginesReleaseDestroysEverySceneAndMember)
{
    SCENE* first = Traced("S");
    SCENE* second = Traced("T");
    Populate(*first, "s");
    Populate(*second, "t");
    Frames(1);
    const size_t before = Output().size();
    Engine().ClearScenes();
    const Trace all = Output();
    const Trace deleted(all.begin() + long(before), all.end());
    // Each scene's members go before the scene itself.
    const Trace expectedTail = {"deleted character As", "deleted object Os", "deleted sfx ss",
                                "deleted interface is", "deleted dialog ds", "deleted level Ls",
                                "deleted scene S",
                                "deleted character At", "deleted object Ot", "deleted sfx st",
                                "deleted interface it", "deleted dialog dt", "deleted level Lt",
                                "deleted scene T"};
    Trace deletions;
    for (const std::string& line : deleted)
        if (line.rfind("deleted ", 0) == 0 && line.rfind("deleted video", 0) != 0)
            deletions.push_back(line);
    EXPECT_EQ(deletions, expectedTail) << RawOutput();
    EXPECT_TRUE(Engine().scenes.empty());
    EXPECT_EQ(Engine().activeScene, nullptr);
}

// Playable scenes made, switched and removed by scripts through the game
// engine's scene natives, which make them through the "SCENE" registration.
class SceneScriptTest : public SceneTest {
protected:
    // The scripts' own lines of the frames run since the last call.
    Trace ScriptFrames(int count)
    {
        const size_t before = Output().size();
        Passes(count);
        const Trace all = Output();
        Trace lines;
        for (auto line = all.begin() + long(before); line != all.end(); ++line)
            if (line->rfind("render", 0) != 0)
                lines.push_back(*line);
        return lines;
    }
};

TEST_F(SceneScriptTest, ScriptsMakeSwitchAndRemovePlayableScenes)
{
    WriteScript("s.logo", "set n 0\n"
                          "to frame [ set n n + 1 _Print [\"S frame \" n] if n = 2 [ _SetActiveScene \"T\" "
                          "_RemoveScene \"S\" ] ]\n"
                          "_SetOnFrame @frame\n");
    WriteScript("t.logo", "to frame [ _Print \"T frame\" ]\n_SetOnFrame @frame\n");
    ASSERT_TRUE(RunMain("_CreateScene \"S\" \"s.logo\"\n"
                        "_CreateScene \"T\" \"t.logo\"\n"
                        "_Print \"main done\"\n"))
        << RawOutput();
    ASSERT_TRUE(StartRenderer());
    ASSERT_EQ(Engine().scenes.size(), 2u);
    auto* first = dynamic_cast<SCENE*>(Engine().scenes[0]);
    auto* second = dynamic_cast<SCENE*>(Engine().scenes[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Engine().activeScene, first);
    EXPECT_EQ(first->GetName().ToUtf8().get(), std::string("S"));
    ASSERT_NE(first->GetEngineScene(), nullptr);
    EXPECT_EQ(first->GetCameraCount(), 1);

    EXPECT_EQ(ScriptFrames(1), Trace{"S frame 1"}) << RawOutput();
    // The second frame removes the active scene and switches: the rest of
    // the frame runs, then S goes and T plays from the next frame.
    EXPECT_EQ(ScriptFrames(1), Trace{"S frame 2"}) << RawOutput();
    EXPECT_EQ(Engine().activeScene, second);
    EXPECT_EQ(Engine().FindScene(STRING("S")), nullptr);
    EXPECT_EQ(Engine().scenes.size(), 1u);
    EXPECT_EQ(ScriptFrames(1), Trace{"T frame"}) << RawOutput();
}
