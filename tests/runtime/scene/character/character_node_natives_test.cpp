// The skin, node, constraint and shadow rows of the "Character" table on a
// character with the test skin ("_root_perso", "_head_perso", "arm" with its
// "hand"; an object "visor" under the head is added for the shadow rows): a
// table of calls with their answers, messages and effects on the nodes;
// local rotations against matrices built with GLM; node names refused
// before a skin; the constraints set and released; the rows that need a
// body failing for a character without a scene; an interactive object's
// nodes copied onto the skin and its node linked under a skin node.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "runtime/level/node_modifier.h"
#include "runtime/level/objects/object.h"
#include "runtime/script/program/program.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;

// `Call`, `Node` and `character` are public because the effects in the case table are lambdas
// written inside a derived test class: through a `CharacterNodeNativesTest&` they could not reach
// protected members. A row leaves what it found in `MainVMThread->result`, so a test has to read
// that before the next call can overwrite it.
class CharacterNodeNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        character = MakeSkinned();
        ASSERT_NE(character, nullptr) << RawOutput();
        // "arm" is no object, as the table's refusal for it shows, so the shadow rows need a node
        // made with qzCLASS_Object. Linking it under the head and handing it to the node modifier
        // are separate steps.
        auto* visor = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
        visor->SetName("visor");
        visor->Link(character->FindNode("_head_perso"));
        character->nodeModifier->AddScene(visor);
    }

public:
    bool Call(const char* row, SCENE_ARGS& args) { return CallCharacter(character, row, args.values); }
    qzcNode* Node(const char* name) { return character->FindNode(name); }

    PLAYER* character = nullptr;
};

const char* ParentName(qzcNode* node) { return node->GetParent() ? node->GetParent()->GetName() : ""; }

TEST_F(CharacterNodeNativesTest, CallsAnswerPrintAndChangeAsTheRowsSay)
{
    // The cases share one character and run from top to bottom, so some lean on earlier ones:
    // "hand" goes under "_head_perso" before it is unlinked, "arm" is hidden before _IsNodeVisible
    // reads false, and "visor" gets its cast flag before the casters are listed. A row can answer
    // true and still have found nothing: _IsNodeExist for "Hand" answers true and puts false in
    // the result, as names are matched with their case.
    const CALL_CASE<CharacterNodeNativesTest> cases[] = {
        {"_IsNodeExist", [](SCENE_ARGS& a) { a.Text(0, "hand"); }, true, {},
         [](CharacterNodeNativesTest&) { EXPECT_TRUE(MainVMThread->result.GetBoolean()); }},
        {"_IsNodeExist", [](SCENE_ARGS& a) { a.Text(0, "Hand"); }, true, {},
         [](CharacterNodeNativesTest&) { EXPECT_FALSE(MainVMThread->result.GetBoolean()); }},
        {"_Link", [](SCENE_ARGS& a) { a.Text(0, "arm").Text(1, "arm"); }, false,
         {"Can't link a node with himself!!!!"}, nullptr},
        {"_Link", [](SCENE_ARGS& a) { a.Text(0, "nope").Text(1, "arm"); }, false, {"Node one doesn't exist!!!"},
         nullptr},
        {"_Link", [](SCENE_ARGS& a) { a.Text(0, "hand").Text(1, "nope"); }, false, {"Node two doesn't exist!!!"},
         nullptr},
        {"_Link", [](SCENE_ARGS& a) { a.Text(0, "hand").Text(1, "_head_perso"); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_STREQ(ParentName(t.Node("hand")), "_head_perso"); }},
        {"_Unlink", [](SCENE_ARGS& a) { a.Text(0, "hand"); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_EQ(t.Node("hand")->GetParent(), nullptr); }},
        {"_Unlink", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, false, {"Node one doesn't exist!!!"}, nullptr},
        {"_SetNodeVisible", [](SCENE_ARGS& a) { a.Text(0, "arm").Boolean(1, false); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_FALSE(t.Node("arm")->IsFlagEnable(1)); }},
        {"_IsNodeVisible", [](SCENE_ARGS& a) { a.Text(0, "arm"); }, true, {},
         [](CharacterNodeNativesTest&) { EXPECT_FALSE(MainVMThread->result.GetBoolean()); }},
        {"_IsNodeVisible", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, false, {"Node doesn't exist"}, nullptr},
        {"_SetNodeVisible", [](SCENE_ARGS& a) { a.Text(0, "nope").Boolean(1, true); }, false,
         {"Node one doesn't exist!!!"}, nullptr},
        {"_SetNodePosition", [](SCENE_ARGS& a) { a.Text(0, "arm").Number(1, 1.0f).Number(2, 2.0f).Number(3, 3.0f); },
         true, {},
         [](CharacterNodeNativesTest& t) {
             const qzsPoint3f o = t.Node("arm")->GetXformTM().o();
             EXPECT_EQ(o.x, 1.0f);
             EXPECT_EQ(o.y, 2.0f);
             EXPECT_EQ(o.z, 3.0f);
         }},
        {"_SetNodePosition", [](SCENE_ARGS& a) { a.Text(0, "nope").Number(1, 1.0f).Number(2, 2.0f).Number(3, 3.0f); },
         false, {"Node doesn't exist"}, nullptr},
        {"_SetNodeRotation", [](SCENE_ARGS& a) { a.Text(0, "arm").Number(1, 1.0f).Number(2, 2.0f); }, false, {},
         nullptr},
        {"_SetNodeReceiveShadows", [](SCENE_ARGS& a) { a.Text(0, "arm").Boolean(1, true); }, false,
         {"No node with name:armisn't an object!!!"}, nullptr},
        {"_SetNodeReceiveShadows", [](SCENE_ARGS& a) { a.Text(0, "nope").Boolean(1, true); }, false,
         {"No node with name:nope"}, nullptr},
        {"_SetNodeCastShadow", [](SCENE_ARGS& a) { a.Text(0, "nope").Boolean(1, true); }, false,
         {"No node with name :nope"}, nullptr},
        {"_SetNodeReceiveShadows", [](SCENE_ARGS& a) { a.Text(0, "visor").Boolean(1, true); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_TRUE(t.Node("visor")->IsFlagEnable(8)); }},
        {"_SetNodeCastShadow", [](SCENE_ARGS& a) { a.Text(0, "visor").Boolean(1, true); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_TRUE(t.Node("visor")->IsFlagEnable(4)); }},
        {"_GetAllCastShadowsNodes", [](SCENE_ARGS&) {}, true, {},
         [](CharacterNodeNativesTest&) {
             // ASSERT_EQ returns from this lambda alone and keeps At(0) from being read on an
             // empty list; the remaining cases still run. The one entry is the visor, whose flag 4
             // the case just above set.
             LIST* list = MainVMThread->result.GetList();
             ASSERT_EQ(list->Count(), 1u);
             EXPECT_TRUE(list->At(0).GetString()->EqualsText("visor"));
         }},
        // A skin holding a drawable object: the whole tree takes the flag.
        {"_SetCastShadow", [](SCENE_ARGS& a) { a.Boolean(0, false); }, true, {},
         [](CharacterNodeNativesTest& t) {
             // One call has to reach every depth, from the root to the visor linked under the
             // head. "hand" is not in the list: the _Unlink case has already taken it out of the
             // tree.
             for (const char* name : {"_root_perso", "_head_perso", "arm", "visor"})
                 EXPECT_FALSE(t.Node(name)->IsFlagEnable(4)) << name;
         }},
        {"_SetReceiveShadows", [](SCENE_ARGS& a) { a.Boolean(0, false); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_FALSE(t.Node("visor")->IsFlagEnable(8)); }},
        {"_GetNodeTrackCount", [](SCENE_ARGS& a) { a.Text(0, "arm"); }, true, {},
         [](CharacterNodeNativesTest&) { EXPECT_EQ(MainVMThread->result.AsInteger(), 0); }},
        {"_GetNodeTrackCount", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, false, {"Node doesn't exist!!!nope"},
         nullptr},
        {"_GetNodeTrack", [](SCENE_ARGS& a) { a.Text(0, "arm").Integer(1, 0); }, false,
         {"Node track doesn't exist!!!"}, nullptr},
        {"_GetNodes", [](SCENE_ARGS& a) { a.Text(0, "_"); }, true, {},
         [](CharacterNodeNativesTest&) {
             // "_" selects the two names that begin with it and passes over "arm", "hand" and
             // "visor". The order counts too: the root comes before the head.
             LIST* list = MainVMThread->result.GetList();
             ASSERT_EQ(list->Count(), 2u);
             EXPECT_TRUE(list->At(0).GetString()->EqualsText("_root_perso"));
             EXPECT_TRUE(list->At(1).GetString()->EqualsText("_head_perso"));
         }},
        {"_SetNodeToModifier", [](SCENE_ARGS& a) { a.Text(0, "arm"); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_EQ(t.character->nodeModifier->Selected(), t.Node("arm")); }},
        {"_SetNodeToModifier", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, false, {"Node doesn't exist!!!!"},
         nullptr},
        {"_GetNodeModifier", [](SCENE_ARGS&) {}, true, {},
         [](CharacterNodeNativesTest& t) {
             EXPECT_EQ(MainVMThread->result.GetObject(), t.character->nodeModifier);
         }},
        {"_SetAllNodesVisible", [](SCENE_ARGS& a) { a.Boolean(0, true); }, true, {},
         [](CharacterNodeNativesTest& t) { EXPECT_TRUE(t.Node("arm")->IsFlagEnable(1)); }},
        {"_GetConstraintPositionNode", [](SCENE_ARGS&) {}, true, {},
         [](CharacterNodeNativesTest&) { EXPECT_EQ(MainVMThread->result.type, TYPE_NONE); }},
    };
    // RunCallCases deduces SUBJECT twice, from the table and from the subject. `*this` has the
    // type of the class that TEST_F generates, so without the cast the two deductions would
    // disagree and the call would not compile. A case with an empty message list also checks that
    // its row printed nothing.
    RunCallCases(
        cases, static_cast<CharacterNodeNativesTest&>(*this),
        [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
        [this] { return Output().size(); }, [this](size_t before) { return OutputSince(before); });
}

// The local rotation RotX(x) x RotY(y) x RotZ(z) of a row-vector matrix is
// the column-vector GLM rotation Rz x Ry x Rx; its columns are the node's
// axes. The translation stays.
TEST_F(CharacterNodeNativesTest, NodeRotationsTurnAboutXThenYThenZ)
{
    // The first triple turns about one axis and would pass in any order of multiplication; the
    // second mixes three angles and tells the orders apart; the third adds a negative angle and
    // one above 180. For {90, 0, 0} the y axis must become (0, 0, 1) and the z axis (0, -1, 0).
    const float cases[][3] = {{90.0f, 0.0f, 0.0f}, {30.0f, 45.0f, 60.0f}, {-120.0f, 10.0f, 200.0f}};
    // Held by value and taken before the loop, since the calls below change the matrix it comes
    // from. Each pass is compared with this first translation.
    const qzsPoint3f kept = Node("arm")->GetXformTM().o();
    for (const auto& angles : cases) {
        SCENE_ARGS args;
        args.Text(0, "arm").Number(1, angles[0]).Number(2, angles[1]).Number(3, angles[2]);
        ASSERT_TRUE(Call("_SetNodeRotation", args));
        const double k = 3.14159265358979 / 180.0;
        // glm::rotate takes radians, hence the factor k, and with column vectors the rightmost
        // factor acts first. For {30, 45, 60} the x axis stays put about X, goes to (0.7071, 0,
        // -0.7071) about Y and then to (0.3536, 0.6124, -0.7071) about Z, which is r[0].
        const glm::dmat4 r = glm::rotate(glm::dmat4(1.0), angles[2] * k, glm::dvec3(0, 0, 1)) *
                             glm::rotate(glm::dmat4(1.0), angles[1] * k, glm::dvec3(0, 1, 0)) *
                             glm::rotate(glm::dmat4(1.0), angles[0] * k, glm::dvec3(1, 0, 0));
        // GLM's first index picks a column and the node matrix's first index a row. Both are an
        // axis, so the same [axis][c] addresses the same number and nothing is transposed.
        const qzsMatrix3x4& local = Node("arm")->GetXformTM();
        for (int axis = 0; axis < 3; ++axis)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(local.m[axis][c], r[axis][c], 1e-5) << axis << " " << c;
        EXPECT_EQ(local.o().x, kept.x);
        EXPECT_EQ(local.o().z, kept.z);
    }
}

// Setting, refusing and releasing run on one character, and the order matters: the refusals must
// find a constraint in place to show that they leave it alone, and the releases clear what the
// first part set.
TEST_F(CharacterNodeNativesTest, ConstraintsAreSetAndReleased)
{
    POINT_3* point = POINT_3::New(qzsPoint3f(1.0f, 2.0f, 3.0f));
    SCENE_ARGS set;
    set.Text(0, "hand");
    set.values[1].SetObject(point);
    ASSERT_TRUE(Call("_SetConstraintPosition", set));
    EXPECT_EQ(character->positionConstraintNode.get(), Node("hand"));
    EXPECT_EQ(character->positionConstraintPoint[2], 3.0f);
    SCENE_ARGS none;
    // This row answers true with or without a constraint. The result tells the two apart: the
    // node's name here, TYPE_NONE in the last case of the table above.
    ASSERT_TRUE(Call("_GetConstraintPositionNode", none));
    EXPECT_TRUE(MainVMThread->result.GetString()->EqualsText("hand"));

    SCENE_ARGS rotation;
    rotation.Text(0, "arm").Integer(2, 2);
    rotation.values[1].SetObject(point);
    ASSERT_TRUE(Call("_SetConstraintRotation", rotation));
    EXPECT_EQ(character->rotationConstraintNode.get(), Node("arm"));
    EXPECT_EQ(character->rotationConstraintAngles[1], 2.0f);
    EXPECT_EQ(character->rotationConstraintMode, 2);

    // Another object than a "Point3" is refused; a missing node is named.
    SCENE_ARGS wrong;
    wrong.Text(0, "hand");
    // The node name is valid and the value is an object, so only the object's class is left as a
    // ground for refusal.
    wrong.values[1].SetObject(character->nodeModifier);
    EXPECT_FALSE(Call("_SetConstraintPosition", wrong));
    SCENE_ARGS missing;
    missing.Text(0, "nope");
    missing.values[1].SetObject(point);
    const size_t before = Output().size();
    EXPECT_FALSE(Call("_SetConstraintPosition", missing));
    EXPECT_EQ(OutputSince(before), Lines{"Node doesn't exist!!!!"});
    EXPECT_EQ(character->positionConstraintNode.get(), Node("hand"));

    // Nil releases, whether one was set or not.
    for (int pass = 0; pass < 2; ++pass) {
        // Arguments that were never filled in stand for nil. The first pass releases constraints
        // that are set; the second finds none and must still answer true.
        SCENE_ARGS nil;
        ASSERT_TRUE(Call("_SetConstraintPosition", nil));
        ASSERT_TRUE(Call("_SetConstraintRotation", nil));
    }
    EXPECT_EQ(character->positionConstraintNode.get(), nullptr);
    EXPECT_EQ(character->rotationConstraintNode.get(), nullptr);
}

// A character's script releases both constraints with nil, as many times
// as it likes: the first frame sets them, the next two release them.
TEST_F(CharacterNodeNativesTest, AScriptsNilReleasesTheConstraints)
{
    // The script's last line registers `frame`, so loading it sets no constraint, and each Update
    // below runs the body once. `frames` starts at 0 and is raised before the comparison, so the
    // first Update sees 1 and takes the first list, the later ones the second.
    PLAYER* scripted = MakeSkinned("set frames 0\n"
                                   "to frame [\n"
                                   "  set frames frames + 1\n"
                                   "  if frames = 1 [\n"
                                   "    _SetConstraintPosition \"hand\" ( using Point3 [1 2 3] )\n"
                                   "    _SetConstraintRotation \"arm\" ( using Point3 [4 5 6] ) 2\n"
                                   "    _Print [\"set \" _GetConstraintPositionNode]\n"
                                   "  ] [\n"
                                   "    _SetConstraintPosition nil nil\n"
                                   "    _SetConstraintRotation nil nil 0\n"
                                   "    _Print [\"released \" frames]\n"
                                   "  ]\n"
                                   "]\n"
                                   "_SetOnFrame @frame\n");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    const size_t before = Output().size();
    Update(*scripted, 1.0f / 30.0f);
    // `scripted` has a skin of its own, so its nodes are looked up on it; Node() would search
    // `character` and return another "hand".
    EXPECT_EQ(scripted->positionConstraintNode.get(), scripted->FindNode("hand"));
    EXPECT_EQ(scripted->rotationConstraintNode.get(), scripted->FindNode("arm"));
    for (int frame = 2; frame <= 3; ++frame) {
        Update(*scripted, 1.0f / 30.0f);
        EXPECT_EQ(scripted->positionConstraintNode.get(), nullptr) << frame;
        EXPECT_EQ(scripted->rotationConstraintNode.get(), nullptr) << frame;
    }
    EXPECT_EQ(OutputSince(before), (Lines{"set hand", "released 2", "released 3"})) << RawOutput();
}

TEST_F(CharacterNodeNativesTest, ThePastilleIsMadeOnceAndLinkedUnderTheRoot)
{
    SCENE_ARGS on;
    on.Boolean(0, true);
    ASSERT_TRUE(Call("_SetPastilleActive", on));
    // Kept to compare identity: after _SetPastilleProperties the character must still hold this
    // very pastille, changed in place and not replaced.
    qzcPastille* pastille = character->pastille.get();
    ASSERT_NE(pastille, nullptr);
    EXPECT_EQ(pastille->GetParent(), character->rootNode.get());
    SCENE_ARGS properties;
    properties.Number(0, 80.0f).Number(1, 12.0f).Text(2, "shadow.dds");
    ASSERT_TRUE(Call("_SetPastilleProperties", properties));
    EXPECT_EQ(character->pastille.get(), pastille);
    EXPECT_EQ(pastille->GetRadius(), 80.0f);
    EXPECT_EQ(pastille->GetLength(), 12.0f);
    ASSERT_NE(pastille->GetTexture(), nullptr);
    EXPECT_STREQ(pastille->GetTexture()->GetName(), "shadow.dds");
    SCENE_ARGS off;
    off.Boolean(0, false);
    ASSERT_TRUE(Call("_SetPastilleActive", off));
    // Switching off takes the pastille out of the tree and no more. It is still read through the
    // plain pointer here, so it has to outlive the call.
    EXPECT_EQ(pastille->GetParent(), nullptr);
}

TEST_F(CharacterNodeNativesTest, NodeRowsFindNothingBeforeASkinAndBodyRowsNeedAScene)
{
    // Without a skin the names it would bring are unknown to the character. Asking for them is no
    // error, so the row answers true and the false is found in the result.
    PLAYER* bare = MakeCharacter();
    ASSERT_NE(bare, nullptr);
    for (const char* name : {"_root_perso", "_head_perso", "arm"}) {
        SCENE_ARGS args;
        args.Text(0, name);
        ASSERT_TRUE(CallCharacter(bare, "_IsNodeExist", args.values));
        EXPECT_FALSE(MainVMThread->result.GetBoolean()) << name;
    }
    // With a null scene the character gets no body, which the next line confirms before the rows
    // that need one are tried.
    auto* alone = new PLAYER(nullptr, true);
    EXPECT_EQ(alone->GetBody(), nullptr);
    for (const char* row : {"_SetUserMatrixActive", "_LinkToScene", "_GetNodePositionAndOppSpeed"}) {
        SCENE_ARGS args;
        args.Boolean(0, true);
        EXPECT_FALSE(CallCharacter(alone, row, args.values)) << row;
    }
    alone->DeleteLater();
}

TEST_F(CharacterNodeNativesTest, APendingSkinNameComesFirstOnce)
{
    SaveSkin("other.qzs", NewNodeScene(kSkinNodes));
    PLAYER* pending = MakeCharacter();
    ASSERT_NE(pending, nullptr);
    // The name waits here and the next _SetMesh uses it in place of its own argument: "x.qzs" is
    // passed, yet "other.qzs" is loaded. It is emptied on use, so the second call goes back to its
    // argument and loads "skin.qzs".
    pending->skinName = STRING("other.qzs");
    SCENE_ARGS first;
    first.Text(0, "x.qzs");
    ASSERT_TRUE(CallCharacter(pending, "_SetMesh", first.values)) << RawOutput();
    EXPECT_STREQ(pending->skinScene->GetName(), "other.qzs");
    EXPECT_EQ(pending->skinName.GetLength(), 0u);
    SCENE_ARGS second;
    second.Text(0, "skin.qzs");
    ASSERT_TRUE(CallCharacter(pending, "_SetMesh", second.values));
    EXPECT_STREQ(pending->skinScene->GetName(), "skin.qzs");
    SCENE_ARGS outside;
    // The file name is the one just loaded, but ".." climbs out of the data folder, and that alone
    // gets the path refused.
    outside.Text(0, "../skin.qzs");
    const size_t before = Output().size();
    EXPECT_FALSE(CallCharacter(pending, "_SetMesh", outside.values));
    EXPECT_EQ(OutputSince(before), Lines{"Skin refused (outside the data folder) : ../skin.qzs"});
}

} // namespace

namespace {

// An interactive object of the scene whose node holds "hand" (a name the
// skin has) with a drawable "sword" under it.
class CharacterObjectRowsTest : public CharacterNodeNativesTest {
protected:
    // The order counts: the script must be on disk before Restart names it, and the program is
    // made and run before nodes are hung on the object's node. The script is empty, so it adds
    // nothing itself.
    void SetUp() override
    {
        CharacterNodeNativesTest::SetUp();
        WriteScript("O.logo", "\n");
        object = new OBJECT(scene);
        scene->objects.push_back(object);
        SCRIPT* program = object->Restart(STRING("O.logo"));
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->Run(MainVMThread));
        // The tree becomes the object's node, then "hand", then "sword". Both nodes are also added
        // to object->nodes, which is filled apart from the links, so a further node needs both
        // steps.
        auto* grip = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        grip->SetName("hand");
        grip->Link(object->node.get());
        auto* sword = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
        sword->SetName("sword");
        sword->Link(grip);
        object->nodes.add(grip);
        object->nodes.add(sword);
    }

    // The children of the skin's hand named "sword": how many, the first.
    int Swords() { return int(SkinSwords().size()); }
    qzcNode* SkinSword()
    {
        const std::vector<qzcNode*> swords = SkinSwords();
        return swords.empty() ? nullptr : swords.front();
    }
    // The tree is walked afresh on each call, so the count follows what the rows have just done,
    // and only direct children of the hand are counted. A child's name is tested for null first,
    // since building a std::string from a null pointer is undefined.
    std::vector<qzcNode*> SkinSwords()
    {
        std::vector<qzcNode*> swords;
        qzcNode* hand = Node("hand");
        for (int32_t i = 0; i < hand->GetChildCount(); ++i)
            if (hand->GetChild(i)->GetName() && std::string(hand->GetChild(i)->GetName()) == "sword")
                swords.push_back(hand->GetChild(i));
        return swords;
    }
    // The first name is looked up among the object's nodes and the second on the skin, which is
    // why "hand" can be given for both and mean two nodes.
    bool Copy(const char* row, PROCESS_ID* process, const char* objectNode, const char* characterNode)
    {
        SCENE_ARGS args;
        args.Process(0, process).Text(1, objectNode).Text(2, characterNode);
        return Call(row, args);
    }

    OBJECT* object = nullptr;
};

TEST_F(CharacterObjectRowsTest, CopiesOfAnObjectJoinTheSkinWithOrWithoutUnlinking)
{
    PROCESS_ID* process = object->GetProcess();
    ASSERT_TRUE(Copy("_CopyLinkObject", process, "hand", "hand")) << RawOutput();
    EXPECT_EQ(Swords(), 1);
    // Held in a smart pointer because a later call takes this sword out of the tree and its parent
    // is read after that. While it is alive its address stays in use, so the new sword cannot land
    // on it and upset the inequality below.
    qztPtr<qzcNode> first(SkinSword());
    ASSERT_NE(first.get(), nullptr);
    EXPECT_NE(first.get(), object->FindNode("sword"));
    // Without unlinking, the sword already there stays, and the copy's
    // sword, a name the skin now has, is not linked.
    ASSERT_TRUE(Copy("_CopyLinkObjectNoUnlink", process, "hand", "hand"));
    EXPECT_EQ(Swords(), 1);
    EXPECT_EQ(SkinSword(), first.get());
    // With unlinking, the objects under the node go first: a new sword.
    ASSERT_TRUE(Copy("_CopyLinkObject", process, "hand", "hand"));
    EXPECT_EQ(Swords(), 1);
    EXPECT_NE(SkinSword(), first.get());
    EXPECT_EQ(first->GetParent(), nullptr);
    // The object's own nodes stay where they were.
    EXPECT_EQ(object->FindNode("sword")->GetParent(), object->FindNode("hand"));

    struct CASE {
        PROCESS_ID* process;
        const char* objectNode;
        const char* characterNode;
        Lines messages;
    };
    // Each case spoils one argument and leaves the others valid. The scene's own process stands
    // for no object, which gives the first message. A missing node is reported in three lines: the
    // text, the name and an empty line.
    const CASE cases[] = {
        {scene->GetProcess(), "hand", "hand", {"Object doesn't exist"}},
        {process, "nope", "hand", {"Node one doesn't exist : ", "nope", ""}},
        {process, "hand", "nope", {"Node two doesn't exist : ", "nope", ""}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.messages.front());
        const size_t before = Output().size();
        EXPECT_FALSE(Copy("_CopyLinkObjectNoUnlink", c.process, c.objectNode, c.characterNode));
        EXPECT_EQ(OutputSince(before), c.messages);
        EXPECT_EQ(Swords(), 1);
    }
}

TEST_F(CharacterObjectRowsTest, AnObjectIsLinkedUnderANodeOfTheSkin)
{
    SCENE_ARGS missing;
    missing.Process(0, object->GetProcess()).Text(1, "nope");
    size_t before = Output().size();
    EXPECT_FALSE(Call("_LinkObjectToNode", missing));
    EXPECT_EQ(OutputSince(before), Lines{"Node doesn't exist!!!"});
    SCENE_ARGS stranger;
    stranger.Process(0, scene->GetProcess()).Text(1, "arm");
    before = Output().size();
    EXPECT_FALSE(Call("_LinkObjectToNode", stranger));
    EXPECT_EQ(OutputSince(before), Lines{"Object doesn't exist!!!"});
    SCENE_ARGS link;
    link.Process(0, object->GetProcess()).Text(1, "arm");
    ASSERT_TRUE(Call("_LinkObjectToNode", link));
    // Unlike the copy rows, this one links the object's own node: its parent is now the skin's
    // arm.
    EXPECT_EQ(object->node->GetParent(), Node("arm"));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
}

} // namespace
