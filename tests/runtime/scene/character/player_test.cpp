// The character itself: its defaults, the registration that re-creates it
// in the active scene, the order its natives are registered in, its body
// (position, shape by name, roll and pitch, the pad a scene hands over),
// its nodes by name and their queries, its release and its profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/base/files/io_mem.h"
#include "runtime/services/input/pad.h"
#include "runtime/physics/physic.h"
#include "runtime/physics/physic_object_wrapper.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/level/objects/dynamic_class_names.h"
#include "tests/runtime/scene/character/character_fixture.h"

// Each test builds its own character in the fixture's scene, bare through MakeCharacter or with
// named nodes through MakeSkinned, drives it through its public calls and reads its fields
// directly. The class adds nothing to CharacterTest, so the scene, the captured script output and
// the animation helpers all come from there. Where a message matters, a test notes the output
// length before the call and searches only what was added after it. Pointers are asserted before
// they are followed, so a failed creation ends that test instead of crashing the run.
class PlayerTest : public CharacterTest {};

TEST_F(PlayerTest, ANewCharacterStartsFromItsDefaults)
{
    PLAYER* player = MakeCharacter();
    ASSERT_NE(player, nullptr) << RawOutput();
    EXPECT_STREQ(player->GetClassName(), "Player");
    EXPECT_TRUE(player->IsA("Player"));
    EXPECT_STREQ(player->GetClassRegistration()->name, "PLAYER");
    ASSERT_NE(player->body, nullptr);
    EXPECT_EQ(player->body->user, player);
    ASSERT_NE(player->physicObject, nullptr);
    EXPECT_EQ(player->physicObject->GetBody(), player->body);
    EXPECT_TRUE(InWorld(*scene, player->body));
    EXPECT_NE(player->pad, nullptr);
    EXPECT_NE(player->path, nullptr);
    EXPECT_NE(player->sounds, nullptr);
    EXPECT_NE(player->nodeModifier, nullptr);
    EXPECT_EQ(player->CountActiveSlots(), 0u);
    const COLLISION_CYLINDER& c = player->cylinder;
    // Every field has a value, those scripts set before use start at 0.
    const float expected[] = {175.0f, 0.0f, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, 0.7853982f, 0.0f, 0.7853982f, 0.0f};
    // Paired with expected by position, eleven entries each. The loop takes its bound from
    // expected, so a new field has to go into both arrays at the same place, or got is read past
    // its end.
    const float got[] = {c.height, c.testHeightMin, c.testHeightMax, c.radius, c.heightRatioMin, c.heightRatioMax,
                         c.angle, c.fov, c.otherAngle, c.otherFov, c.distance};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(c.hasSecondaryEvent, 0);
    EXPECT_EQ(c.secondaryEvent, 0u);
    EXPECT_EQ(player->testCylinderCollide, 1);
    EXPECT_EQ(player->takeAnimationForce, 1);
    EXPECT_EQ(player->externalAnimationIndex, -1);
    EXPECT_EQ(player->lockedCameraId, -1);
    // Not the cylinder's 0.7853982: the two differ by about 7e-7, roughly twelve float steps here,
    // and EXPECT_FLOAT_EQ accepts only four, so the constants can't be swapped.
    EXPECT_FLOAT_EQ(player->camera.fov, 0.7853975f);
    EXPECT_EQ(player->camera.activePreset, -1);
    // The follow camera is the character's own member, not a copy, so the pointer is good only as
    // long as the character lives.
    EXPECT_EQ(player->GetFollowCamera(), &player->camera);
    EXPECT_TRUE(player->IsPhysicActive());
    EXPECT_TRUE(player->IsPresent());
}

TEST_F(PlayerTest, TheRegistrationMakesACharacterOfTheActiveScene)
{
    const CLASS_REGISTRATION* registration = FindClassRegistration("PLAYER");
    ASSERT_NE(registration, nullptr);
    ASSERT_NE(registration->create, nullptr);
    // create takes no scene, so the result has to be compared with the fixture's scene to show
    // where the character went.
    NATIVE_OBJECT* made = registration->create();
    auto* player = dynamic_cast<PLAYER*>(made);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetScene(), scene);
    EXPECT_TRUE(player->IsPresent());
    EXPECT_TRUE(InWorld(*scene, player->body));
    // The body has to leave the world at once, not when the deletion is carried out. The check
    // therefore stands before FlushDeletedObjects, after which player must not be read.
    player->DeleteLater();
    EXPECT_FALSE(InWorld(*scene, player->body));
    FlushDeletedObjects();
}

TEST_F(PlayerTest, NativesComeInTheirOrder)
{
    PLAYER* player = MakeCharacter();
    ASSERT_NE(player, nullptr);
    NATIVE_FUNCTION_ARRAY natives;
    player->RegisterNatives(natives);
    std::vector<std::string> names;
    // A null or unnamed descriptor still adds an empty string, so an index in names is also the
    // index in natives.
    for (NATIVE_FUNCTION* descriptor : natives)
        names.push_back(descriptor && descriptor->name ? descriptor->name : "");
    // The last descriptor of each name (the scene registers some classes
    // too).
    const auto at = [&](const char* name) {
        // Searching backwards finds the last match, and the distance to rend is its forward index
        // plus one. In {A, B, A}, A is found at distance 3, giving index 2. A missing name gives
        // names.size(), one past the last valid index.
        const auto found = std::find(names.rbegin(), names.rend(), name);
        return found == names.rend() ? std::ptrdiff_t(names.size()) : std::ptrdiff_t(names.rend() - found) - 1;
    };
    // The scripted part, the scene's, then the sound holder, the node
    // modifier and the physics handle; the dynamic classes close the list.
    ASSERT_LT(at("Scene"), std::ptrdiff_t(names.size()));
    EXPECT_GT(at("Scene"), 0);
    // A missing name can't slip through this chain: its index would be names.size(), which is less
    // than no other index, and PhysicObject is pinned to an exact place below.
    EXPECT_LT(at("Scene"), at("SoundNativeObject"));
    EXPECT_LT(at("SoundNativeObject"), at("NodeModifier"));
    EXPECT_LT(at("NodeModifier"), at("PhysicObject"));
    // With 40 names and 5 dynamic classes this is index 34, leaving 35 to 39 for the dynamic ones.
    EXPECT_EQ(at("PhysicObject"), std::ptrdiff_t(names.size() - kDynamicClassCount) - 1);
    for (size_t i = 0; i < kDynamicClassCount; ++i)
        EXPECT_EQ(names[names.size() - kDynamicClassCount + i], kDynamicClassNames[i]) << i;
    ReleaseScriptableDescriptorsOf(natives);
}

TEST_F(PlayerTest, ShapesAreChosenByName)
{
    PLAYER* player = MakeCharacter();
    ASSERT_NE(player, nullptr);
    struct CASE {
        const char* name;
        bool answer;
        bool kept;  // the built-in body makes only sphere trees
    };
    // The answer and the kept type are separate results: BOX, SPHERE and VEHICLE are accepted, yet
    // leave shapeType without a string.
    const CASE cases[] = {{"BOX", true, false}, {"SPHERE", true, false}, {"VEHICLE", true, false},
                          {"SPHERE_TREE", true, true}, {"CUBE", false, false}};
    for (const CASE& c : cases) {
        // CUBE runs right after SPHERE_TREE, the one case that keeps its type. Without clearing,
        // that string could still be there and be taken for CUBE's.
        player->shapeType.Clear();
        SCRIPT_VALUE type, description;
        SetText(type, c.name);
        description.Reset(TYPE_LIST);
        const size_t before = Output().size();
        EXPECT_EQ(player->SetShapeByName(type, description), c.answer) << c.name;
        EXPECT_EQ(player->shapeType.type == TYPE_STRING, c.kept) << c.name;
        const std::vector<std::string> out = OutputSince(before);
        // Checks both directions: the message has to appear for a refused name and stay away for
        // an accepted one. The whole entry is compared, not a part of it.
        EXPECT_EQ(std::find(out.begin(), out.end(), "This shape doesn't exist!!!") != out.end(), !c.answer)
            << c.name << RawOutput();
    }
    SCRIPT_VALUE number, list;
    // The name has to be a string; an integer is refused even with a valid list beside it.
    number.InitInteger(2);
    list.Reset(TYPE_LIST);
    EXPECT_FALSE(player->SetShapeByName(number, list));
}

TEST_F(PlayerTest, RollAndPitchRescaleTheBodyColumns)
{
    PLAYER* player = MakeCharacter();
    ASSERT_NE(player, nullptr);
    player->body->SetScale(2.0f, 3.0f, 0.5f);
    // Set after the scale so that the columns start at length 1. Each of the two calls below then
    // multiplies them by the scale: x goes 1, 2, 4, y goes 1, 3, 9 and z goes 1, 0.5, 0.25.
    player->body->GetTransform()->setIdentity();
    player->body->GetTransform()->setPosition(qzsPoint3f(1.0f, 2.0f, 3.0f));
    player->SetRoll(10.0f);
    player->SetPitch(20.0f);
    const qzsMatrix3x4& m = *player->body->GetTransform();
    // Twice: scale squared on the diagonal.
    EXPECT_FLOAT_EQ(m(0, 0), 4.0f);
    EXPECT_FLOAT_EQ(m(1, 1), 9.0f);
    EXPECT_FLOAT_EQ(m(2, 2), 0.25f);
    // The position stays out of the rescaling; multiplied like its column, y would be 18.
    EXPECT_FLOAT_EQ(m.getPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(player->roll, 10.0f);
    EXPECT_FLOAT_EQ(player->pitch, 20.0f);
}

TEST_F(PlayerTest, APadIsHandedOnlyToAPresentCharacter)
{
    PLAYER* present = MakeCharacter();
    ASSERT_NE(present, nullptr);
    auto* absent = new PLAYER(scene, false);
    ASSERT_TRUE(scene->AddPlayer(absent));
    PAD* other = PAD::Create();
    ASSERT_NE(other, nullptr);
    // Remembered before the call, since the check is that the pad stays the same, whatever it was.
    PAD* own = absent->pad;
    absent->SetPadIfShared(other);
    EXPECT_EQ(absent->pad, own);
    present->SetPadIfShared(other);
    EXPECT_EQ(present->pad, other);
    // Null doesn't take the pad away; the one handed over before stays.
    present->SetPadIfShared(nullptr);
    EXPECT_EQ(present->pad, other);
}

TEST_F(PlayerTest, NodesAreFoundLinkedAndAskedByName)
{
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr) << RawOutput();
    struct LINK {
        const char* one;
        const char* two;
        bool answer;
        const char* message;
    };
    const LINK links[] = {
        {"arm", "arm", false, "Can't link a node with himself!!!!"},
        {"leg", "arm", false, "Node one doesn't exist!!!"},
        {"hand", "leg", false, "Node two doesn't exist!!!"},
        {"hand", "_head_perso", true, nullptr},
    };
    for (const LINK& c : links) {
        const size_t before = Output().size();
        EXPECT_EQ(player->LinkNodes(c.one, c.two), c.answer) << c.one;
        const std::vector<std::string> out = OutputSince(before);
        // The successful link has no message to look for, so its output isn't checked.
        if (c.message) {
            EXPECT_TRUE(std::find(out.begin(), out.end(), c.message) != out.end()) << c.one << RawOutput();
        }
    }
    // The first name becomes the child, the second its parent.
    EXPECT_EQ(player->FindNode("hand")->GetParent(), player->FindNode("_head_perso"));
    EXPECT_TRUE(player->SetNodeFlag("arm", true));
    EXPECT_TRUE(player->FindNode("arm")->GetFlags().isEnable(1));
    EXPECT_TRUE(player->SetNodeFlag("arm", false));
    EXPECT_FALSE(player->FindNode("arm")->GetFlags().isEnable(1));
    EXPECT_FALSE(player->UnlinkNode("leg"));

    // "arm" stands at (20, 0, 120) under the root at the origin.
    player->rootNode->Update(1);
    SCRIPT_VALUE out;
    // The same value takes each answer in turn, so its type changes from list to float and back
    // between the queries.
    ASSERT_TRUE(player->GetNodePosition("arm", out));
    ASSERT_EQ(out.type, TYPE_LIST);
    const float expected[3] = {20.0f, 0.0f, 120.0f};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(out.GetList()->GetFloatAt(i), expected[i], 1e-4) << i;
    // Its y axis is the world's: heading acos(1) = 0; beta acos(0) = 90.
    ASSERT_TRUE(player->GetNodePositionOrientation("arm", out));
    // The angles follow the three position numbers: heading at index 3, beta at 4, both in
    // degrees.
    EXPECT_NEAR(out.GetList()->GetFloatAt(3), 0.0f, 1e-3);
    EXPECT_NEAR(out.GetList()->GetFloatAt(4), 90.0f, 1e-3);
    ASSERT_TRUE(player->GetNodeHeading("arm", out));
    EXPECT_NEAR(out.GetFloat(), 0.0f, 1e-3);
    ASSERT_TRUE(player->GetNodePositionAndOppositeSpeed("arm", out));
    EXPECT_EQ(out.GetList()->Count(), 6u);
    EXPECT_FALSE(player->GetNodePosition("leg", out));
    out.Clear();
}

TEST_F(PlayerTest, ReleasingTakesTheBodyOutAndDropsTheAnimationState)
{
    TEST_ANIMATION walk;
    walk.nodes = SkinNodeNames();
    SaveAnimation("walk.qzs", NewAnimation(walk));
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr);
    int32_t index = -1;
    // The clip, the slot, the static slots and the orientation are set up so that the checks after
    // ReleaseAll have something to see dropped; on a fresh character many would hold anyway.
    ASSERT_TRUE(player->LoadAnimation("walk.qzs", index, false));
    ASSERT_TRUE(player->AddBlendSlot(index, 1.0f, -1, true));
    player->MakeSlotsStatic();
    player->SetOrientation(45.0f);
    player->ReleaseAll();
    EXPECT_FALSE(InWorld(*scene, player->body));
    EXPECT_EQ(player->blender.get(), nullptr);
    EXPECT_TRUE(player->nodeBlends.empty());
    EXPECT_TRUE(player->animations.empty());
    EXPECT_EQ(player->animationFrameFunctions.Count(), 0u);
    EXPECT_EQ(player->CountActiveSlots(), 0u);
    EXPECT_EQ(player->currentSlotStart, 0);
    EXPECT_EQ(player->staticSlotCount, 0);
    EXPECT_EQ(player->pad, nullptr);
    EXPECT_FLOAT_EQ(player->orientation, 0.0f);
    // A released character may still get an update, now with no blender and no pad. Nothing is
    // compared; the call only has to return.
    Update(*player, 1.0f / 30.0f);
}

TEST_F(PlayerTest, TheProfileReportsTheAnimationLine)
{
    PLAYER* player = MakeSkinned();
    ASSERT_NE(player, nullptr);
    Update(*player, 1.0f / 30.0f);
    EXPECT_EQ(player->animationProfiler.calls, 1);
    IO_MEM io;
    player->DumpProfile(&io);
    // Built with an explicit size, so the buffer needs no terminating zero.
    const std::string text(reinterpret_cast<const char*>(io.GetData()), io.GetSize());
    EXPECT_NE(text.find("Animation : "), std::string::npos) << text;
    // Comes after the dump, as it sets the call count back to zero.
    player->ResetProfile();
    EXPECT_EQ(player->animationProfiler.calls, 0);
}
