// The game engine singleton: construction with its defaults, the scene
// list (unique names, removal of the active scene at the end of the frame,
// immediate removal of the others), pads kept across collections, the
// class registration, release and rebuild.
#include <filesystem>

#include "runtime/services/editor/editor_link.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/values/hashmap.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

// Drives the one engine instance directly, with test scenes in place of playable ones, and checks
// who holds a scene at each moment. The helper creates scenes already entered in the engine's
// list; the tests then read that list, the active scene, the pending removal and the number of
// destroyed scenes. That number is static, so the exact counts expected here rely on it standing
// at zero when a test begins. Tests that run a whole frame with Pass first run a main script and
// start the renderer.
class GameEngineSingletonTest : public GameEngineTest {
protected:
    TEST_SCENE* Scene(const char* name) { return TEST_SCENE::Create(Engine(), name, nullptr); }
};

TEST_F(GameEngineSingletonTest, ANewEngineHasTheDefaultSettings)
{
    GAME_ENGINE& e = Engine();
    EXPECT_EQ(&e, GetGameEngine());
    EXPECT_EQ(&e, e.GetInstance());
    EXPECT_STREQ(e.GetClassName(), "GameEngine");
    EXPECT_EQ(e.quitRequested, 0);
    EXPECT_EQ(e.constantTime, 1);
    EXPECT_EQ(e.renderOn, 1);
    EXPECT_EQ(e.simulateOn, 1);
    EXPECT_EQ(e.softwareVertexFlag, 0);
    EXPECT_EQ(e.rendererKind, 0);
    EXPECT_EQ(e.windowIconId, 0u);
    EXPECT_EQ(e.windowTitle[0], 0);
    EXPECT_TRUE(e.sceneFormat.EqualsText("Default"));
    ASSERT_NE(e.settings, nullptr);
    EXPECT_STREQ(e.settings->GetClassName(), "Dictionnary");
    ASSERT_NE(e.frameTimer, nullptr);
    ASSERT_NE(e.loadTimer, nullptr);
    EXPECT_NE(e.frameTimer, e.loadTimer);
    EXPECT_EQ(e.activeScene, nullptr);
    EXPECT_TRUE(e.scenes.empty());
    // The data root, the editor link's project path and the working directory of the test process
    // must all name the same place.
    EXPECT_STREQ(GetDataRoot(), EDITOR_LINK::Get()->GetProjectPath());
    EXPECT_EQ(std::string(GetDataRoot()), std::filesystem::current_path().string());
}

TEST_F(GameEngineSingletonTest, TheClassRegistrationYieldsTheSingletonAndNeverDeletesIt)
{
    const CLASS_REGISTRATION* record = FindClassRegistration("GAME_ENGINE");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->create, nullptr);
    // The registration's create function hands out the existing engine instead of making one, so
    // creating by class name cannot lead to a second engine.
    EXPECT_EQ(record->create(), &Engine());
    Engine().DeleteLater();  // what a load of a forged save would do
    // DeleteLater only queues an object and the flush does the deleting. Without the flush,
    // finding the engine alive would prove nothing.
    FlushDeletedObjects();
    EXPECT_EQ(GetExistingGameEngine(), &Engine());
    EXPECT_TRUE(DeletionQueue().empty());
}

TEST_F(GameEngineSingletonTest, SceneNamesAreUniqueAndFoundExactly)
{
    TEST_SCENE* a = Scene("Town");
    ASSERT_NE(a, nullptr);
    // The twin is made with new and named by hand, so that AddScene itself meets the duplicate
    // name.
    auto* twin = new TEST_SCENE();
    twin->m_name.Assign(STRING("Town"));
    EXPECT_FALSE(Engine().AddScene(twin));
    EXPECT_EQ(Engine().scenes.size(), 1u);
    // A refused scene never enters the list, so it stays with the caller, who has to delete it.
    twin->DeleteLater();
    EXPECT_EQ(Engine().FindScene(STRING("Town")), a);
    // Lookup neither folds case nor trims: "town" and "Town " are other names than "Town".
    EXPECT_EQ(Engine().FindScene(STRING("town")), nullptr);
    EXPECT_EQ(Engine().FindScene(STRING("Town ")), nullptr);
    Engine().RemoveScene(STRING("Nowhere"));  // nothing to remove
    EXPECT_EQ(Engine().scenes.size(), 1u);
}

TEST_F(GameEngineSingletonTest, AnInactiveSceneGoesAtOnceAndTheActiveOneAtTheFrameEnd)
{
    TEST_SCENE* a = Scene("A");
    TEST_SCENE* b = Scene("B");
    Engine().activeScene = a;
    Engine().RemoveScene(STRING("B"));
    // B is not active, so its removal destroys it within the call and the count goes from 0 to 1.
    EXPECT_EQ(TEST_SCENE::destroyed, 1);
    Engine().SetPendingSwitch(nullptr);
    Engine().RemoveScene(STRING("A"));
    EXPECT_EQ(Engine().activeScene, nullptr);
    // The active scene leaves the list and the active slot at once, but the object lives on as the
    // pending removal, which is why the count stays at 1.
    EXPECT_EQ(Engine().pendingRemoval, a);
    EXPECT_EQ(TEST_SCENE::destroyed, 1);
    EXPECT_TRUE(Engine().scenes.empty());
    (void)b;
    // Clearing before the frame's end still deletes the pending one.
    Engine().ClearScenes();
    EXPECT_EQ(TEST_SCENE::destroyed, 2);
    EXPECT_EQ(Engine().pendingRemoval, nullptr);
}

TEST_F(GameEngineSingletonTest, TwoActiveScenesRemovedInOneFrameAreBothDeleted)
{
    ASSERT_TRUE(RunMain(""));
    ASSERT_TRUE(StartRenderer());
    TEST_SCENE* a = Scene("A");
    TEST_SCENE* b = Scene("B");
    Engine().activeScene = a;
    Engine().RemoveScene(STRING("A"));
    Engine().activeScene = b;  // as a new first scene becomes active at once
    // There is one pending slot and A already occupies it. Removing B takes the slot over, so A
    // has to be passed on for deletion at that moment or it would leak.
    Engine().RemoveScene(STRING("B"));
    EXPECT_EQ(Engine().pendingRemoval, b);  // only the second is pending
    Pass();
    EXPECT_EQ(TEST_SCENE::destroyed, 2);  // and the first is not lost
    EXPECT_EQ(Engine().pendingRemoval, nullptr);
}

TEST_F(GameEngineSingletonTest, ASceneOnItsWayOutNeverBecomesActive)
{
    ASSERT_TRUE(RunMain(""));
    ASSERT_TRUE(StartRenderer());
    TEST_SCENE* a = Scene("A");
    TEST_SCENE* b = Scene("B");
    Engine().activeScene = a;
    Engine().SetPendingSwitch(b);
    // B is already chosen as the next active scene when it is removed. If the pending switch kept
    // its pointer, the coming frame would activate a scene that is being deleted.
    Engine().RemoveScene(STRING("B"));
    Pass();
    EXPECT_EQ(Engine().activeScene, a);
}

TEST_F(GameEngineSingletonTest, ClearingDeletesEveryScene)
{
    Scene("A");
    Scene("B");
    Engine().activeScene = Engine().scenes.front();
    Engine().ClearScenes();
    // Unlike RemoveScene, clearing does not spare the active scene until the frame ends: both are
    // gone when the call returns.
    EXPECT_EQ(TEST_SCENE::destroyed, 2);
    EXPECT_EQ(Engine().activeScene, nullptr);
    EXPECT_TRUE(Engine().scenes.empty());
}

TEST_F(GameEngineSingletonTest, PadsAreWalkedInOrderAndSurviveCollections)
{
    // Without game controllers the engine has the keyboard pad alone.
    ASSERT_EQ(Engine().pads.size(), 1u);
    EXPECT_STREQ(Engine().GetPad(0)->GetClassName(), "PadControl");
    EXPECT_EQ(Engine().NextPad(Engine().GetPad(0)), nullptr);
    EXPECT_EQ(Engine().GetPad(1), nullptr);
    Engine().pads.clear();
    // NextPad with null asks for the first pad, so an empty list answers null as well.
    EXPECT_EQ(Engine().NextPad(nullptr), nullptr);
    EXPECT_EQ(Engine().GetPad(0), nullptr);
    // Two arena objects stand in for a controller's pad and the keyboard's.
    Engine().pads.push_back(CreateHashMap());
    Engine().pads.push_back(CreateHashMap());
    // A collection under stress changes addresses, so the objects are remembered by their ids.
    const uint64_t first = Engine().pads[0]->GetId();
    const uint64_t last = Engine().pads[1]->GetId();
    MEMORY_MANAGER* manager = GetMemoryManager();
    manager->SetStress(true);  // every live object moves
    {
        SCRIPT_LOCKED locked;
        // In this test only the engine's pad list refers to the two maps. They survive only if the
        // engine reports its pads to the collector.
        manager->Collect();
    }
    manager->SetStress(false);
    ASSERT_EQ(Engine().pads.size(), 2u);
    EXPECT_EQ(Engine().pads[0]->GetId(), first);
    EXPECT_EQ(Engine().pads[1]->GetId(), last);
    // Looking the id up gives the object's present address; equality shows that the pad entry was
    // updated when the object moved.
    EXPECT_EQ(manager->FindObject(first), Engine().pads[0]);
    EXPECT_EQ(Engine().NextPad(nullptr), Engine().pads[0]);
    EXPECT_EQ(Engine().NextPad(Engine().pads[0]), Engine().pads[1]);
    EXPECT_EQ(Engine().NextPad(Engine().pads[1]), nullptr);  // the keyboard pad is the last
    EXPECT_EQ(Engine().GetPad(2), nullptr);
    EXPECT_EQ(Engine().NextMouse(nullptr), nullptr);
    EXPECT_EQ(Engine().GetMouse(0), nullptr);
}

TEST_F(GameEngineSingletonTest, EndingTheEngineEndsEveryScene)
{
    WriteScript("scene.logo", "to bye [ _Print [\"bye \" \"scene\"] ]\n_SetOnEnd @bye\n");
    ASSERT_TRUE(RunMain("to bye [ _Print \"bye engine\" ]\n_SetOnEnd @bye\n_Print \"main done\"\n"));
    TEST_SCENE::Create(Engine(), "S", "scene.logo");
    Engine().End();
    // The engine's own end handler runs before those of its scenes, and the scene's list of two
    // texts prints as one line.
    EXPECT_EQ(OutputAfter("main done"), (std::vector<std::string>{"bye engine", "bye scene"}));
}

TEST_F(GameEngineSingletonTest, ARebuiltEngineStartsAfresh)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    Scene("A");
    // Both values differ from the defaults, 0 for the kind and 1 for rendering, so a setting
    // carried over to the rebuilt engine would show.
    Engine().rendererKind = 2;
    Engine().renderOn = 0;
    const uint32_t firstLog = EDITOR_LINK::Get()->GetLogNumber();
    ReleaseGameEngine();
    EXPECT_EQ(GetExistingGameEngine(), nullptr);
    EXPECT_EQ(EDITOR_LINK::GetExisting(), nullptr);
    // Runs the deletions that the release queued before a new engine is built.
    FlushDeletedObjects();
    GAME_ENGINE* rebuilt = GetGameEngine();
    rebuilt->Reset();
    EXPECT_EQ(EDITOR_LINK::Get()->GetLogNumber(), firstLog + 1);  // a new link, the next log file
    EXPECT_TRUE(rebuilt->scenes.empty());
    EXPECT_EQ(rebuilt->rendererKind, 0);
    EXPECT_EQ(rebuilt->renderOn, 1);
    EXPECT_EQ(rebuilt->GetProcess(), nullptr);  // the first script is not run again
    // Scene A went with the old engine, and the rebuild destroyed nothing more.
    EXPECT_EQ(TEST_SCENE::destroyed, 1);
}
