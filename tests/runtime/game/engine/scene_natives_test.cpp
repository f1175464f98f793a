// The scene natives: scenes created by name from scripts (the first one
// active at once, the top level run before the call returns), found,
// switched at the end of the frame, reset, removed, and the whole list
// reset; a scene whose script is missing never stays listed or active.
// Scenes are test scenes, made through the scene maker as the scene module's
// registration would make them.
#include <algorithm>
#include <filesystem>

#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/engine_natives_fixture.h"

namespace {

using Trace = std::vector<std::string>;

// A test scene that counts its clearings, and the cinematic kind.
class COUNTING_SCENE : public TEST_SCENE {
public:
    static int clears;
    static int cinematics;
    void Clear() override { ++clears; }
};
int COUNTING_SCENE::clears = 0;
int COUNTING_SCENE::cinematics = 0;

ABSTRACT_SCENE* MakeCounting() { return new COUNTING_SCENE(); }
ABSTRACT_SCENE* MakeCinematic()
{
    ++COUNTING_SCENE::cinematics;
    return new COUNTING_SCENE();
}

const char* const kSceneAScript =
    "_Print \"top A\"\n"
    "to frame [ _Print \"frame A\" ]\n"
    "_SetOnFrame @frame\n";

} // namespace

class SceneNativesTest : public EngineNativesTest {
protected:
    void SetUp() override
    {
        EngineNativesTest::SetUp();
        COUNTING_SCENE::clears = 0;
        COUNTING_SCENE::cinematics = 0;
        SetSceneMaker(SCENE_KIND::kPlayable, MakeCounting);
        SetSceneMaker(SCENE_KIND::kCinematic, MakeCinematic);
        WriteScript("a.logo", kSceneAScript);
        WriteScript("b.logo", "_Print \"top B\"\n");
    }
    std::string ActiveName() const
    {
        ABSTRACT_SCENE* scene = GetExistingGameEngine()->activeScene;
        return scene ? std::string(scene->GetName().ToUtf8().get()) : "-";
    }
    PROCESS_ID* ProcessOf(const char* name) { return Engine().FindScene(STRING(name))->GetProcess(); }
};

TEST_F(SceneNativesTest, TheFirstSceneIsActiveAtOnceAndALaterOneFromTheEndOfTheFrame)
{
    ASSERT_TRUE(RunMain("_Print \"main start\"\n"
                        "_CreateScene \"A\" \"a.logo\"\n"
                        "_Print \"after A\"\n"
                        "_CreateScene \"B\" \"b.logo\"\n"
                        "_Print \"main done\"\n"))
        << RawOutput();
    // Each top level ran inside its native, before the script went on.
    EXPECT_EQ(OutputAfter("main start"), (Trace{"top A", "after A", "top B", "main done"}));
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ActiveName(), "A");
    ASSERT_TRUE(StartRenderer());
    ASSERT_TRUE(CallRow("_SetActiveScene", {&Text("B")}));
    EXPECT_EQ(ActiveName(), "A");
    Pass();
    // A updated in this frame; B is active from its end on.
    EXPECT_EQ(OutputAfter("main done"), (Trace{"update A lines 0", "frame A"}));
    EXPECT_EQ(ActiveName(), "B");
}

TEST_F(SceneNativesTest, CreatingAListedNameAnswersThatSceneAndRunsNoScript)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("A"), &Text("a.logo")}));
    ASSERT_EQ(Result().type, TYPE_PROCESSID);
    EXPECT_EQ(Result().GetProcessID(), ProcessOf("A"));
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("A"), &Text("b.logo")}));
    ASSERT_EQ(Result().type, TYPE_PROCESSID);
    EXPECT_EQ(Result().GetProcessID(), ProcessOf("A"));
    const Trace output = Output();
    EXPECT_EQ(std::count(output.begin(), output.end(), "top A"), 1);
    EXPECT_EQ(std::count(output.begin(), output.end(), "top B"), 0);
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"A"}));
    // The scene is named by the native, not after its script.
    EXPECT_TRUE(CallRow("_CreateScene", {&Text("C"), &Text("a.logo")}));
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(SceneNativesTest, AMissingScriptLeavesNoSceneListedNorActive)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    const std::string before = Fingerprint(false);
    EXPECT_FALSE(CallRow("_CreateScene", {&Text("A"), &Text("missing.logo")}));
    EXPECT_EQ(Output().back(), "Script doesn't exist");
    // The loader named the file it looked for, in full (the game folder is
    // the current one).
    const std::string path = (std::filesystem::current_path() / "EXTDatasScript" / "missing.logo").string();
    const Trace output = Output();
    EXPECT_NE(std::find_if(output.begin(), output.end(),
                           [&](const std::string& entry) { return entry.rfind("Script file missing: " + path, 0) == 0; }),
              output.end())
        << RawOutput();
    EXPECT_EQ(ActiveName(), "-");
    FlushDeletedObjects();
    EXPECT_EQ(TEST_SCENE::destroyed, 1);
    EXPECT_EQ(Fingerprint(false), before);
    // With a listed active scene, the failed one never replaces it.
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("A"), &Text("a.logo")}));
    EXPECT_FALSE(CallRow("_CreateSceneCinematic", {&Text("Z"), &Text("missing.logo")}));
    FlushDeletedObjects();
    EXPECT_EQ(ActiveName(), "A");
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"A"}));
    ASSERT_TRUE(StartRenderer());
    Passes(2);
    EXPECT_EQ(ActiveName(), "A");
}

TEST_F(SceneNativesTest, AKindNobodyMakesFailsWithAMessage)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    // Back to the class registrations, both kinds' create functions taken
    // away for the test as in a program without scenes.
    SetSceneMaker(SCENE_KIND::kPlayable, nullptr);
    SetSceneMaker(SCENE_KIND::kCinematic, nullptr);
    struct NO_CREATE {
        explicit NO_CREATE(const char* name) : record(const_cast<CLASS_REGISTRATION*>(FindClassRegistration(name)))
        {
            if (record) {
                create = record->create;
                record->create = nullptr;
            }
        }
        ~NO_CREATE()
        {
            if (record)
                record->create = create;
        }
        CLASS_REGISTRATION* record;
        NATIVE_OBJECT* (*create)() = nullptr;
    } noPlayable("SCENE"), noCinematic("SCENE_CINEMATIC");
    EXPECT_FALSE(CallRow("_CreateScene", {&Text("A"), &Text("a.logo")}));
    EXPECT_EQ(Output().back(), "_CreateScene : playable scenes are not part of this program");
    EXPECT_FALSE(CallRow("_CreateSceneCinematic", {&Text("A"), &Text("a.logo")}));
    EXPECT_EQ(Output().back(), "_CreateSceneCinematic : cinematic scenes are not part of this program");
    EXPECT_TRUE(SceneNames().empty());
}

TEST_F(SceneNativesTest, CinematicScenesComeFromTheirOwnKind)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(CallRow("_CreateSceneCinematic", {&Text("C"), &Text("b.logo")}));
    EXPECT_EQ(COUNTING_SCENE::cinematics, 1);
    EXPECT_EQ(Result().GetProcessID(), ProcessOf("C"));
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("D"), &Text("b.logo")}));
    EXPECT_EQ(COUNTING_SCENE::cinematics, 1);
}

TEST_F(SceneNativesTest, SetActiveSceneTwiceInAFrameTheSecondWinsAnUnlistedNameChangesNothing)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(StartRenderer());
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(CallRow("_CreateScene", {&Text(name), &Text("b.logo")}));
    EXPECT_EQ(ActiveName(), "A");
    EXPECT_TRUE(CallRow("_SetActiveScene", {&Text("B")}));
    EXPECT_TRUE(CallRow("_SetActiveScene", {&Text("C")}));
    EXPECT_TRUE(CallRow("_SetActiveScene", {&Text("nothing")}));
    Pass();
    EXPECT_EQ(ActiveName(), "C");
    EXPECT_TRUE(CallRow("_SetActiveScene", {&Text("nothing")}));
    Pass();
    EXPECT_EQ(ActiveName(), "C");
}

TEST_F(SceneNativesTest, ResetSceneClearsRestartsAndRunsTheScriptAgain)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("a.logo"), &Text("a.logo")}));
    PROCESS_ID* first = Result().GetProcessID();
    Pass();
    ASSERT_TRUE(CallRow("_ResetScene", {&Text("a.logo")}));
    EXPECT_EQ(COUNTING_SCENE::clears, 1);
    ASSERT_EQ(Result().type, TYPE_PROCESSID);
    EXPECT_EQ(Result().GetProcessID(), ProcessOf("a.logo"));
    EXPECT_EQ(Result().GetProcessID(), first);  // the scene keeps its process
    Pass();
    // The top level ran again; one on-frame function runs, the old
    // script's went with the restart.
    EXPECT_EQ(OutputAfter("main done"), (Trace{"top A", "update a.logo lines 0", "frame A", "top A",
                                               "update a.logo lines 0", "frame A"}));
    // An unlisted name succeeds and answers nothing.
    Result().Clear();
    Result().SetInteger(7);
    EXPECT_TRUE(CallRow("_ResetScene", {&Text("nothing")}));
    EXPECT_EQ(Result().type, TYPE_NONE);
    EXPECT_EQ(COUNTING_SCENE::clears, 1);
}

TEST_F(SceneNativesTest, ResetSceneFailsWhenItsScriptIsGone)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("a.logo"), &Text("a.logo")}));
    std::filesystem::remove(Root().File("EXTDatasScript/a.logo"));
    EXPECT_FALSE(CallRow("_ResetScene", {&Text("a.logo")}));
    EXPECT_EQ(Output().back(), "Script doesn't exist");
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"a.logo"}));
}

TEST_F(SceneNativesTest, ScenesAreFoundByExactName)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("Level1"), &Text("b.logo")}));
    struct CASE {
        const char* name;
        bool exists;
    };
    for (const CASE& c : {CASE{"Level1", true}, CASE{"level1", false}, CASE{"Level", false}, CASE{"Level1 ", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CallRow("_IsSceneExist", {&Text(c.name)}));
        ASSERT_EQ(Result().type, TYPE_BOOLEAN);
        EXPECT_EQ(Result().GetBoolean() != 0, c.exists);
        EXPECT_EQ(CallRow("_GetSceneProcessID", {&Text(c.name)}), c.exists);
        if (c.exists) {
            ASSERT_EQ(Result().type, TYPE_PROCESSID);
            EXPECT_EQ(Result().GetProcessID(), ProcessOf("Level1"));
        } else {
            const std::string framed = "DEBUG \\*Scene doesn't exist\n*\\";
            EXPECT_EQ(RawOutput().substr(RawOutput().size() - framed.size()), framed);
        }
    }
}

TEST_F(SceneNativesTest, RemoveSceneDeletesAListedSceneAndAcceptsAnyName)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(StartRenderer());
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("A"), &Text("b.logo")}));
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("B"), &Text("b.logo")}));
    EXPECT_TRUE(CallRow("_RemoveScene", {&Text("B")}));
    EXPECT_EQ(TEST_SCENE::destroyed, 1);
    EXPECT_TRUE(CallRow("_RemoveScene", {&Text("nothing")}));
    // The active scene is detached at once and deleted at the frame's end.
    EXPECT_TRUE(CallRow("_RemoveScene", {&Text("A")}));
    EXPECT_EQ(ActiveName(), "-");
    EXPECT_EQ(TEST_SCENE::destroyed, 1);
    Pass();
    EXPECT_EQ(TEST_SCENE::destroyed, 2);
    EXPECT_TRUE(SceneNames().empty());
}

TEST_F(SceneNativesTest, ResetDeletesEverySceneAndTheEngineScriptGoesOn)
{
    ASSERT_TRUE(RunMain("to frame [ _Print \"engine frame\" ]\n_SetOnFrame @frame\n_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("A"), &Text("a.logo")}));
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("B"), &Text("b.logo")}));
    ASSERT_TRUE(CallRow("_Reset"));
    EXPECT_TRUE(SceneNames().empty());
    EXPECT_EQ(ActiveName(), "-");
    EXPECT_EQ(TEST_SCENE::destroyed, 2);
    Pass();
    EXPECT_EQ(Output().back(), "engine frame");
    // A scene made afterwards is the first again: active at once.
    ASSERT_TRUE(CallRow("_CreateScene", {&Text("C"), &Text("b.logo")}));
    EXPECT_EQ(ActiveName(), "C");
}

TEST_F(SceneNativesTest, ScriptsReachTheSceneNativesByName)
{
    ASSERT_TRUE(RunMain("set p _CreateScene \"A\" \"b.logo\"\n"
                        "_Print p\n"
                        "_Print _GetSceneProcessID \"A\"\n"
                        "_Print _IsSceneExist \"A\"\n"
                        "_RemoveScene \"A\"\n"
                        "_Print _IsSceneExist \"A\"\n"
                        "_Print \"main done\"\n"))
        << RawOutput();
    const Trace output = OutputAfter("top B");
    ASSERT_EQ(output.size(), 5u) << RawOutput();
    // The process the creation answered is the one the scene has.
    EXPECT_FALSE(output[0].empty());
    EXPECT_EQ(output[0], output[1]);
    // A, the active scene, goes at the end of the frame.
    EXPECT_EQ(Trace(output.begin() + 2, output.end()), (Trace{"true", "false", "main done"}));
    ASSERT_NE(Engine().pendingRemoval, nullptr);
    EXPECT_TRUE(Engine().pendingRemoval->GetName().EqualsText("A"));
}
