// A playable scene as it is built: its engine scene by the game engine's
// scene kind (and the unknown kind's fall-back), camera 0, the interface
// scene, the debug lines, its world; the member limits and look-ups; the
// clearing and the "_RemoveAll" reset; the class record.
#include <cmath>

#include "runtime/physics/physic_zant.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program.h"
#include "tests/runtime/scene/scene_fixture.h"

namespace {

// The camera's local rotation written out: about x by the quarter turn the
// scene gives camera 0 (rows i, j, k of a rotation about x by a: (1 0 0),
// (0 cos a sin a), (0 -sin a cos a)).
void ExpectQuarterTurnAboutX(const qzsMatrix3x4& m)
{
    // This is π/2 rounded to seven decimals, about 7e-8 too large, so its cosine is about -7e-8
    // and not 0. That is why the comparison below allows 1e-6.
    const double a = 1.5707964;
    // With this angle row 1 comes to about (0 0 1) and row 2 to about (0 -1 0). The fourth row is
    // the translation, so the camera must also sit at the origin.
    const double expected[4][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}, {0, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-6) << "row " << r << " column " << c;
}

} // namespace

// Tests scenes made with plain new and not listed in the engine, so the fixture itself has to
// queue their deletion.
class SceneConstructionTest : public SceneTest {
protected:
    // Call it at most once per test: a second call would overwrite the pointer, and the first
    // scene would not be queued for deletion at the end.
    SCENE& Unlisted()
    {
        m_unlisted = new SCENE();
        return *m_unlisted;
    }
    // The scene is queued and flushed before the base teardown, so that its destructor runs while
    // the engine the base fixture set up still stands.
    void TearDown() override
    {
        // Null in the tests that make their scenes another way, through new, the class record or
        // MakeScene.
        if (m_unlisted)
            m_unlisted->DeleteLater();
        FlushDeletedObjects();
        SceneTest::TearDown();
    }

private:
    SCENE* m_unlisted = nullptr;
};

TEST_F(SceneConstructionTest, ANewSceneHasOneCameraAnInterfaceSceneDebugLinesAndAWorld)
{
    SCENE& scene = Unlisted();
    EXPECT_STREQ(scene.GetClassName(), "Scene");
    EXPECT_TRUE(scene.IsPlayable());
    EXPECT_FALSE(scene.IsFrozen());
    EXPECT_EQ(scene.GetName().GetLength(), 0u);

    qzcScene* engineScene = scene.GetEngineScene();
    ASSERT_NE(engineScene, nullptr);
    // The ids are compared for equality, so a scene of a derived engine class would fail here.
    EXPECT_EQ(engineScene->Class()->id, uint32_t(qzCLASS_Scene));
    const qzsColor32& ambient = engineScene->GetAmbient();
    EXPECT_EQ(ambient.r, 1.0f);
    EXPECT_EQ(ambient.g, 1.0f);
    EXPECT_EQ(ambient.b, 1.0f);
    EXPECT_EQ(ambient.a, 1.0f);
    const qzsColor8 background = engineScene->GetBackgroundColor();
    EXPECT_EQ(background.r, 0);
    EXPECT_EQ(background.g, 0);
    EXPECT_EQ(background.b, 0);
    EXPECT_EQ(background.a, 255);

    ASSERT_EQ(scene.GetCameraCount(), 1);
    qzcCamera* camera = scene.GetCamera(0);
    ASSERT_NE(camera, nullptr);
    // An index on either side of the range, here 1 and -1 with one camera, gives null.
    EXPECT_EQ(scene.GetCamera(1), nullptr);
    EXPECT_EQ(scene.GetCamera(-1), nullptr);
    ASSERT_EQ(engineScene->GetCameraCount(), 1);
    EXPECT_EQ(engineScene->GetCamera(0), camera);
    EXPECT_EQ(camera->GetClipFar(), 100000.0f);
    // No Update has been called on the camera, so both matrices must hold the turn as soon as the
    // scene is constructed.
    ExpectQuarterTurnAboutX(camera->GetXformTM());
    ExpectQuarterTurnAboutX(camera->GetObjectTM());

    qzcScene* interfaces = scene.GetInterfaceScene();
    ASSERT_NE(interfaces, nullptr);
    // The whole flag word is compared, so one bit more or less fails the test.
    EXPECT_EQ(interfaces->GetFlags().word(), 0xE0u);
    EXPECT_EQ(interfaces->GetAmbient().r, 1.0f);
    ASSERT_EQ(interfaces->GetCameraCount(), 1);
    // The interface scene has a camera of its own; sharing camera 0 would tie the menus to the
    // view of play.
    EXPECT_NE(interfaces->GetCamera(0), camera);
    ASSERT_EQ(engineScene->GetSceneCount(), 1);
    EXPECT_EQ(engineScene->GetScene(0), interfaces);

    qzcLines* lines = scene.GetDebugLines();
    ASSERT_NE(lines, nullptr);
    // The cast brings both sides to the same base class, so the comparison is between node
    // pointers.
    EXPECT_EQ(lines->GetParent(), static_cast<qzcNode*>(engineScene));

    ASSERT_NE(scene.GetPhysic(), nullptr);
    EXPECT_NE(dynamic_cast<PHYSIC_ZANT*>(scene.GetPhysic()), nullptr);
    EXPECT_NE(scene.creationStamp, 0);
    // A start event that nothing has set holds id -1 and no object.
    for (const SCENE::START_EVENT* event : {&scene.padStart, &scene.mouseStart, &scene.restore}) {
        EXPECT_EQ(event->id, -1);
        EXPECT_EQ(event->object, nullptr);
    }
}

TEST_F(SceneConstructionTest, TheSceneKindChoosesTheEngineScene)
{
    // The kind has to be set before the scene is made, because the constructor picks the engine
    // scene from it.
    Engine().sceneFormat.Assign(STRING("Torvalo"));
    SCENE& scene = Unlisted();
    qzcScene* engineScene = scene.GetEngineScene();
    ASSERT_NE(engineScene, nullptr);
    EXPECT_EQ(engineScene->Class()->id, uint32_t(qzCLASS_TorvaloScene));
    // The map first, then the debug lines.
    ASSERT_EQ(engineScene->GetChildCount(), 2);
    // The index tells the order of attachment: child 0 is the map, child 1 the debug lines.
    EXPECT_EQ(engineScene->GetChild(0)->Class()->id, uint32_t(qzCLASS_TorvaloMap));
    EXPECT_EQ(engineScene->GetChild(1), static_cast<qzcBaseNode*>(scene.GetDebugLines()));
}

TEST_F(SceneConstructionTest, AnUnknownSceneKindFallsBackToDefaultWithAMessage)
{
    // "torvalo" differs from the known kind only in case and "Defaults" from the default only by a
    // last letter, so a match must be exact and must respect case.
    for (const char* kind : {"torvalo", "Defaults", ""}) {
        Engine().sceneFormat.Assign(STRING(kind));
        // Made directly because the loop needs three scenes and Unlisted keeps track of one.
        auto* scene = new SCENE();
        ASSERT_NE(scene->GetEngineScene(), nullptr) << kind;
        EXPECT_EQ(scene->GetEngineScene()->Class()->id, uint32_t(qzCLASS_Scene)) << kind;
        EXPECT_EQ(scene->GetCamera(0), scene->GetEngineScene()->GetCamera(0));
        // This only queues the scene; the flush after the loop deletes them, so the message is
        // still the last line of output when it is read below.
        scene->DeleteLater();
        const std::vector<std::string> output = Output();
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // printed.
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(output.back(), std::string("Scene format doesn't exist : ") + kind + ", Default used") << kind;
    }
    FlushDeletedObjects();
}

TEST_F(SceneConstructionTest, ExtraCamerasGoAndCameraZeroStays)
{
    SCENE& scene = Unlisted();
    qzcCamera* first = scene.GetCamera(0);
    qzcNode* holder = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    // The test holds its own count on the node, so that its children can still be counted after
    // the cameras go; the Release at the end gives it back.
    holder->AddRef();
    for (int i = 0; i < 3; ++i) {
        auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
        // The parent lies outside the engine scene, so taking a camera off the two camera lists is
        // not enough: it must be unlinked as well.
        camera->Link(holder);
        scene.AddCamera(camera);
    }
    // Camera 0 and the three added make 4 in both lists.
    ASSERT_EQ(scene.GetCameraCount(), 4);
    ASSERT_EQ(scene.GetEngineScene()->GetCameraCount(), 4);
    scene.RemoveExtraCameras();
    ASSERT_EQ(scene.GetCameraCount(), 1);
    EXPECT_EQ(scene.GetCamera(0), first);
    ASSERT_EQ(scene.GetEngineScene()->GetCameraCount(), 1);
    EXPECT_EQ(scene.GetEngineScene()->GetCamera(0), first);
    EXPECT_EQ(holder->GetChildCount(), 0);  // unlinked from their parent, and released
    holder->Release();
}

TEST_F(SceneConstructionTest, AddingACameraTwiceListsItTwiceInTheSceneOnceInTheEngineScene)
{
    SCENE& scene = Unlisted();
    // The counted pointer keeps the camera alive when the scene lets go of it.
    qztPtr<qzcCamera> camera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    scene.AddCamera(camera.get());
    scene.AddCamera(camera.get());
    // The scene lists camera 0 and the new one twice, 3 in all, while the engine scene lists each
    // camera once, 2 in all.
    EXPECT_EQ(scene.GetCameraCount(), 3);
    EXPECT_EQ(scene.GetEngineScene()->GetCameraCount(), 2);
    scene.RemoveCamera(camera.get());
    // One removal takes a single entry from the scene's list, 3 to 2, but takes the camera out of
    // the engine scene, 2 to 1. The entry left over no longer has a counterpart there.
    EXPECT_EQ(scene.GetCameraCount(), 2);
    EXPECT_EQ(scene.GetEngineScene()->GetCameraCount(), 1);
}

TEST_F(SceneConstructionTest, TheSceneHoldsAtMost256Characters)
{
    SCENE& scene = Unlisted();
    std::vector<TRACE_CHARACTER*> made;
    for (int i = 0; i < 256; ++i) {
        made.push_back(new TRACE_CHARACTER("c" + std::to_string(i)));
        ASSERT_TRUE(scene.AddPlayer(made.back())) << i;
    }
    auto* extra = new TRACE_CHARACTER("extra");
    // The 257th character is refused and the list stays at 256.
    EXPECT_FALSE(scene.AddPlayer(extra));
    EXPECT_EQ(scene.characters.size(), 256u);
    // A refused character is not in the scene's list, so the caller still has to dispose of it.
    extra->DeleteLater();
    FlushDeletedObjects();
}

TEST_F(SceneConstructionTest, MembersAreFoundByTheirProcess)
{
    WriteScript("member.logo", "set x 1\n");
    SCENE& scene = Unlisted();
    auto* first = new TRACE_CHARACTER("a");
    auto* second = new TRACE_CHARACTER("b");
    auto* object = new TRACE_OBJECT("o");
    // The look-ups go by process, so each member runs a script first to have one of its own.
    ASSERT_TRUE(first->RunScript("member.logo"));
    ASSERT_TRUE(second->RunScript("member.logo"));
    ASSERT_TRUE(object->RunScript("member.logo"));
    scene.AddPlayer(first);
    scene.AddPlayer(second);
    scene.objects.push_back(object);
    EXPECT_EQ(scene.FindPlayer(second->GetProcess()), second);
    EXPECT_EQ(scene.FindPlayer(first->GetProcess()), first);
    // Each look-up searches its own kind: an object's process is not found among the characters,
    // nor a character's among the objects.
    EXPECT_EQ(scene.FindPlayer(object->GetProcess()), nullptr);
    EXPECT_EQ(scene.FindObject(object->GetProcess()), object);
    EXPECT_TRUE(scene.IsPlayerExist(first->GetProcess()));
    EXPECT_FALSE(scene.IsObjectExist(first->GetProcess()));
    // A null process matches no character.
    EXPECT_FALSE(scene.IsPlayerExist(nullptr));
}

TEST_F(SceneConstructionTest, ClearingUnfreezesQueuesEveryMemberAndEmptiesTheEngineScene)
{
    SCENE& scene = Unlisted();
    scene.AddPlayer(new TRACE_CHARACTER("a"));
    scene.objects.push_back(new TRACE_OBJECT("o"));
    scene.soundEffects.push_back(new TRACE_MEMBER("sfx", "s"));
    scene.interfaces.push_back(new TRACE_MEMBER("interface", "i"));
    scene.dialogs.push_back(new TRACE_MEMBER("dialog", "d"));
    scene.SetLevel(new TRACE_LEVEL("L"));
    scene.videos.push_back(new TRACE_VIDEO("v"));
    scene.AddCamera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    scene.AttachNode(node);
    scene.SetFrozen(true);

    // Output from before the clearing is skipped, so that the comparison below covers only what
    // follows.
    const size_t before = Output().size();
    scene.Clear();
    EXPECT_FALSE(scene.IsFrozen());
    EXPECT_TRUE(scene.characters.empty());
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_TRUE(scene.soundEffects.empty());
    EXPECT_TRUE(scene.interfaces.empty());
    EXPECT_TRUE(scene.dialogs.empty());
    EXPECT_EQ(scene.GetLevel(), nullptr);
    EXPECT_TRUE(scene.videos.empty());
    // The added camera goes and camera 0 stays.
    EXPECT_EQ(scene.GetCameraCount(), 1);
    // Only the scene's debug lines stay under the engine scene.
    ASSERT_EQ(scene.GetEngineScene()->GetChildCount(), 1);
    EXPECT_EQ(scene.GetEngineScene()->GetChild(0), static_cast<qzcBaseNode*>(scene.GetDebugLines()));
    FlushDeletedObjects();
    const std::vector<std::string> all = Output();
    const std::vector<std::string> expected = {
        // Queued (each ends first), in the clearing's order; videos go at once.
        "end character a", "end object o", "end sfx s", "end interface i", "end dialog d", "end level L",
        "deleted video v",
        "deleted character a", "deleted object o", "deleted sfx s",
        "deleted interface i", "deleted dialog d", "deleted level L",
    };
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), expected) << RawOutput();
}

TEST_F(SceneConstructionTest, RemoveAllKeepsTheFreezeTheSoundEffectsAndTheNodes)
{
    SCENE& scene = Unlisted();
    scene.AddPlayer(new TRACE_CHARACTER("a"));
    scene.objects.push_back(new TRACE_OBJECT("o"));
    auto* sfx = new TRACE_MEMBER("sfx", "s");
    scene.soundEffects.push_back(sfx);
    scene.interfaces.push_back(new TRACE_MEMBER("interface", "i"));
    scene.dialogs.push_back(new TRACE_MEMBER("dialog", "d"));
    scene.SetLevel(new TRACE_LEVEL("L"));
    scene.videos.push_back(new TRACE_VIDEO("v"));
    scene.AddCamera(static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera)));
    scene.AttachNode(static_cast<qzcNode*>(qzCreate(qzCLASS_Node)));
    scene.SetFrozen(true);

    const size_t before = Output().size();
    scene.RemoveAll();
    EXPECT_TRUE(scene.IsFrozen());
    // The same object must still be listed, not merely one of its kind.
    ASSERT_EQ(scene.soundEffects.size(), 1u);
    EXPECT_EQ(scene.soundEffects[0], sfx);
    // The debug lines and the attached node; after Clear only the lines are left.
    EXPECT_EQ(scene.GetEngineScene()->GetChildCount(), 2);
    EXPECT_EQ(scene.GetCameraCount(), 1);
    EXPECT_EQ(scene.GetLevel(), nullptr);
    FlushDeletedObjects();
    const std::vector<std::string> all = Output();
    // Dialogues go before interfaces here, the reverse of Clear, and no line names the sound
    // effect because it is kept.
    const std::vector<std::string> expected = {
        "end character a", "end object o", "end dialog d", "end interface i", "end level L",
        "deleted video v",
        "deleted character a", "deleted object o", "deleted dialog d", "deleted interface i", "deleted level L",
    };
    EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()), expected) << RawOutput();
}

TEST_F(SceneConstructionTest, ANewLevelQueuesTheOldOne)
{
    SCENE& scene = Unlisted();
    auto* first = new TRACE_LEVEL("one");
    auto* second = new TRACE_LEVEL("two");
    scene.SetLevel(first);
    scene.SetLevel(second);
    EXPECT_EQ(scene.GetLevel(), second);
    FlushDeletedObjects();
    // Had the second level been deleted too, its line would come last; so this also shows that it
    // is still alive.
    EXPECT_EQ(Output().back(), "deleted level one");
    // Setting null queues the current level and puts none in its place.
    scene.SetLevel(nullptr);
    FlushDeletedObjects();
    EXPECT_EQ(Output().back(), "deleted level two");
}

TEST_F(SceneConstructionTest, TheRegistrationMakesScenes)
{
    // The record is looked up by "SCENE", while the object it makes gives its class name as
    // "Scene".
    const CLASS_REGISTRATION* record = FindClassRegistration("SCENE");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->create, nullptr);
    NATIVE_OBJECT* made = record->create();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "Scene");
    EXPECT_EQ(made->GetClassRegistration(), record);
    // The cast holds because this record's create makes a SCENE.
    static_cast<SCENE*>(made)->DeleteLater();
    FlushDeletedObjects();
}

TEST_F(SceneConstructionTest, AScenesScriptReachesTheGameEnginesNatives)
{
    WriteScript("reach.logo", "_Print [\"constant \" _IsConstantTime]\n");
    SCENE* scene = MakeScene("S", "reach.logo");
    ASSERT_NE(scene, nullptr) << RawOutput();
    EXPECT_EQ(Output().back(), "constant true") << RawOutput();
    ASSERT_NE(scene->GetScript(), nullptr);
    bool bound = false;
    // A descriptor may have no name, and building a std::string from null is undefined, so the
    // name is tested first. If no descriptor is called "Scene", bound stays false and the test
    // fails.
    for (NATIVE_FUNCTION* descriptor : scene->GetScript()->natives)
        if (descriptor->name && std::string(descriptor->name) == "Scene")
            bound = descriptor->self == scene;
    EXPECT_TRUE(bound);
}
