// The "InteractiveObject" rows' checks and effects: the mesh file with its
// root under the object's node and its named nodes (the first of each name
// kept), names refused by the path rule or the name limits, placement,
// visibility and rotation, the colour rows (alpha first), bitmaps, the
// intersect function's parameter rule and the node rows' messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/scene/animation/control_prs.h"
#include "runtime/services/input/control_interfaces.h"
#include "runtime/game/engine/engine_input.h"
#include "tests/runtime/level/objects/dynamic_class_names.h"
#include "tests/runtime/level/objects/object_fixture.h"
#include "tests/runtime/scene/pressing_characters.h"

namespace {

// Calls the object's script rows by name and checks the answer, the output entries and the
// object's fields. SetUp writes three mesh files and makes an object without a mesh; tests that
// need nodes load one first. Text() and Numbers() pack the arguments for Row(), and a row's value
// is read from MainVMThread->result before another row runs. Tests of whole scripts make a further
// object with MakeObject() and judge it by what its script prints while it is being made.
class ObjectNativesTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // "crate.qz": _root_object with "lid" and an object "body" under it;
        // "bare.qz": a node "lid" and no root; "other.qz": _root_object with
        // its own "lid" and a "hinge".
        qztPtr<qzcScene> crate(NewEngineScene());
        qzcNode* root = AddNode(crate, "_root_object");
        qzcNode* lid = AddNode(root, "lid");
        // NodeRowsFindNodesOfTheTreeAndSayWhenNone counts on this offset: it is added to the
        // object's position there.
        lid->SetXformTM(Translation(1.0f, 2.0f, 3.0f));
        AddObject(root, "body");
        SaveObjectFile("crate.qz", crate);
        qztPtr<qzcScene> bare(NewEngineScene());
        AddNode(bare, "lid");
        SaveObjectFile("bare.qz", bare);
        qztPtr<qzcScene> other(NewEngineScene());
        qzcNode* otherRoot = AddNode(other, "_root_object");
        AddNode(otherRoot, "lid");
        AddNode(otherRoot, "hinge");
        SaveObjectFile("other.qz", other);
        // The printed line is also a marker: OutputAfter("object up") returns what was printed
        // after it.
        object = MakeObject("_Print \"object up\"\n");
        // A fatal failure in SetUp skips the test body, so the tests use the object without
        // checking it again.
        ASSERT_NE(object, nullptr) << RawOutput();
    }
    static qzsMatrix3x4 Translation(float x, float y, float z)
    {
        qzsMatrix3x4 m;
        m.setIdentity();
        m.setPosition(qzsPoint3f{x, y, z});
        return m;
    }
    // For rows whose only argument is a text, in slot 0.
    bool Text(const char* row, const char* text, std::vector<std::string>* out = nullptr)
    {
        LEVEL_ARGS args;
        args.Text(0, text);
        return Row(object, row, args, out);
    }
    // The numbers fill slots 0, 1, 2 and so on, so their order in the braces is the order of the
    // row's parameters.
    bool Numbers(const char* row, std::initializer_list<float> numbers, std::vector<std::string>* out = nullptr)
    {
        LEVEL_ARGS args;
        int i = 0;
        for (float n : numbers)
            args.Number(i++, n);
        return Row(object, row, args, out);
    }
    // Keeps the order of the list, so a comparison with it checks the order of the nodes as well
    // as their names.
    std::vector<std::string> NodeNames() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < object->nodes.size(); ++i)
            names.push_back(object->nodes[i]->GetName());
        return names;
    }

    OBJECT* object = nullptr;
};

TEST_F(ObjectNativesTest, AMeshHangsItsRootUnderTheNodeAndListsItsNodes)
{
    std::vector<std::string> out;
    ASSERT_TRUE(Text("_LoadMesh", "crate.qz", &out));
    // out.front() is evaluated only if the check fails, that is, when there is an entry to show.
    EXPECT_TRUE(out.empty()) << out.front();
    ASSERT_EQ(object->node->GetChildCount(), 1);
    EXPECT_STREQ(object->node->GetChild(0)->GetName(), "_root_object");
    EXPECT_STREQ(object->mesh->GetName(), "crate.qz");
    // The list starts with the root itself, and the mesh object "body" is in it beside the plain
    // nodes.
    EXPECT_EQ(NodeNames(), (std::vector<std::string>{"_root_object", "lid", "body"}));
    // The node holds the address of the object's own matrix and not of a copy, so the matrix has
    // to stay valid for as long as the node uses it.
    EXPECT_EQ(object->node->GetUserTM(), &object->matrix);
    // Not attached: the node stays out of the scene.
    EXPECT_EQ(object->node->GetParent(), nullptr);
}

TEST_F(ObjectNativesTest, ASecondMeshKeepsTheFirstNodeOfEachName)
{
    ASSERT_TRUE(Text("_LoadMesh", "crate.qz"));
    // Kept to compare by address later: both files have a "lid", so the name wouldn't tell the two
    // nodes apart.
    qzcNode* firstLid = object->FindNode("lid");
    std::vector<std::string> out;
    ASSERT_TRUE(Text("_LoadMesh", "other.qz", &out));
    // Each repeated name gives three entries: the warning, the name and an empty text.
    // "_root_object" and "lid" repeat, which makes six; "hinge" is new and gives none.
    EXPECT_EQ(out, (std::vector<std::string>{"OBJECT Warning : Node ", "_root_object", "", "OBJECT Warning : Node ",
                                             "lid", ""}));
    // Three nodes from each file leave four names: the first three keep their places and "hinge"
    // is added at the end.
    EXPECT_EQ(NodeNames(), (std::vector<std::string>{"_root_object", "lid", "body", "hinge"}));
    EXPECT_EQ(object->FindNode("lid"), firstLid);
    // Only the second mesh's root hangs under the node now.
    ASSERT_EQ(object->node->GetChildCount(), 1);
    // The second tree is whole, with a child under its root, even though FindNode("lid") still
    // answers the node of the first mesh.
    EXPECT_EQ(object->node->GetChild(0)->GetChild(0)->GetParent(), object->node->GetChild(0));
}

TEST_F(ObjectNativesTest, AMeshWithoutItsRootFailsAndIsStillHeld)
{
    struct CASE {
        const char* row;
        const char* root;
    };
    // Two ways to miss the root: _LoadMesh looks for "_root_object", which bare.qz lacks, and
    // _LoadMeshSetRoot looks for the name it is given.
    for (const CASE& c : {CASE{"_LoadMesh", nullptr}, CASE{"_LoadMeshSetRoot", "absent"}}) {
        LEVEL_ARGS args;
        args.Text(0, "bare.qz");
        if (c.root)
            args.Text(1, c.root);
        std::vector<std::string> out;
        EXPECT_FALSE(Row(object, c.row, args, &out)) << c.row;
        // The message names _root_object even when the script asked for a different root.
        EXPECT_EQ(out, (std::vector<std::string>{"\n!!!!!! there's no _root_object in this scene !!!!!!!!"})) << c.row;
        // The file is held although the row failed, so a mesh that isn't null doesn't prove that a
        // root hangs under the node.
        ASSERT_NE(object->mesh.get(), nullptr) << c.row;
        EXPECT_STREQ(object->mesh->GetName(), "bare.qz");
        EXPECT_EQ(object->node->GetChildCount(), 0);
    }
    LEVEL_ARGS root;
    root.Text(0, "crate.qz").Text(1, "lid");
    ASSERT_TRUE(Row(object, "_LoadMeshSetRoot", root));
    // A node from below "_root_object" can serve as the root: the lid itself becomes the child.
    EXPECT_STREQ(object->node->GetChild(0)->GetName(), "lid");
}

TEST_F(ObjectNativesTest, AMissingFileFailsWithItsMessage)
{
    std::vector<std::string> out;
    EXPECT_FALSE(Text("_LoadMesh", "none.qz", &out));
    // Asserted because back() needs at least one entry. Only the last entry is compared, so others
    // may come before it.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "\n!!!!!! OBJECT : no scene !!!!!!!!");
    EXPECT_EQ(object->mesh.get(), nullptr);
}

TEST_F(ObjectNativesTest, NamesOutsideTheDataFolderOrTooLongAreRefused)
{
    // One byte over each limit; meshes and bitmaps share one, animations have their own.
    const std::string tooLong(OBJECT::kMaxNameBytes + 1, 'a');
    const std::string longAnimation(OBJECT::kMaxAnimationNameBytes + 1, 'a');
    struct CASE {
        const char* row;
        std::string name;
    };
    // Two reasons for refusal are mixed here: a path that leaves the data folder (a parent step
    // with either slash, one in the middle of a path, or an absolute path) and a name that is too
    // long.
    const CASE cases[] = {
        {"_LoadMesh", "../crate.qz"}, {"_LoadMesh", "/etc/passwd"}, {"_LoadMesh", tooLong},
        {"_LoadBitmap", "..\\x.tga"}, {"_LoadBitmap", tooLong},     {"_GetAnimation", "a/../../b"},
        {"_GetAnimation", longAnimation},
    };
    for (const CASE& c : cases) {
        std::vector<std::string> out;
        EXPECT_FALSE(Text(c.row, c.name.c_str(), &out)) << c.row << " " << c.name;
        ASSERT_FALSE(out.empty()) << c.row << " " << c.name;
        // rfind() with position 0 can match only at the start, so this asks whether the first
        // entry begins with the row's own name.
        EXPECT_EQ(out.front().rfind(std::string(c.row) + " : name refused", 0), 0u) << out.front();
    }
    // A refused name leaves nothing behind, unlike a bitmap whose file is merely missing, which is
    // still listed.
    EXPECT_EQ(object->mesh.get(), nullptr);
    EXPECT_EQ(object->bitmaps.size(), 0);
    EXPECT_EQ(object->animations.size(), 0);
    // The longest allowed name is only looked for.
    std::vector<std::string> out;
    EXPECT_FALSE(Text("_LoadMesh", std::string(OBJECT::kMaxNameBytes, 'a').c_str(), &out));
    EXPECT_EQ(out.back(), "\n!!!!!! OBJECT : no scene !!!!!!!!");
}

TEST_F(ObjectNativesTest, PositionRotationAndExtentsSetTheMatrixAndTheBox)
{
    ASSERT_TRUE(Numbers("_SetPosition", {1.0f, 2.0f, 3.0f}));
    ASSERT_TRUE(Numbers("_SetExtends", {4.0f, 5.0f, 6.0f}));
    ASSERT_TRUE(Numbers("_SetMeshRotation", {90.0f, 0.0f, 0.0f}));
    // _RotateMesh adds to the angles that _SetMeshRotation set, in degrees: (90, 0, 0) and (0, 0,
    // 90) make (90, 0, 90).
    ASSERT_TRUE(Numbers("_RotateMesh", {0.0f, 0.0f, 90.0f}));
    EXPECT_EQ(object->box.centre, (qzsPoint3f{1.0f, 2.0f, 3.0f}));
    // The extents are half sizes: on x, a centre of 1 and a half size of 4 give a box from -3 to
    // 5.
    EXPECT_EQ(object->box.half, (qzsPoint3f{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(object->matrix.getPosition(), (qzsPoint3f{1.0f, 2.0f, 3.0f}));
    ASSERT_TRUE(Row(object, "_GetPosition"));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    ASSERT_TRUE(Row(object, "_GetMeshRotation"));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{90.0f, 0.0f, 90.0f}));
    // The block is RotX(x) · RotY(y) · RotZ(z) of the engine's elementary
    // rotations, in radians.
    const float a = 90.0f * 0.0174532924f;
    // Two angles differ from zero on purpose of the check: with only one, a product in the wrong
    // order would give the same matrix.
    const qzsMatrix3x3 expected = qzsMatrix3x3::rotationX(a) * qzsMatrix3x3::rotationY(0.0f) *
                                  qzsMatrix3x3::rotationZ(a);
    // Compares the 3 x 3 rotation block only; the position was checked above and must have
    // survived the rotation rows.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(object->matrix.m[r][c], expected.m[r][c]) << r << c;
}

TEST_F(ObjectNativesTest, AttachingAndVisibilityMoveTheNode)
{
    ASSERT_TRUE(Row(object, "_AttachToScene"));
    // Being attached means that the object's node hangs directly under the engine scene; the
    // attached field has to agree with that.
    EXPECT_EQ(object->node->GetParent(), scene->GetEngineScene());
    EXPECT_EQ(object->attached, 1);
    LEVEL_ARGS hide;
    hide.Boolean(0, false);
    ASSERT_TRUE(Row(object, "_SetVisible", hide));
    EXPECT_EQ(object->visible, 0);
    // The state is kept twice, in the object's field and on the engine's node, and the row must
    // change both.
    EXPECT_EQ(object->node->IsVisible(), 0);
    ASSERT_TRUE(Row(object, "_DetachFromScene"));
    EXPECT_EQ(object->node->GetParent(), nullptr);
    EXPECT_EQ(object->attached, 0);
    // A mesh loaded while attached brings the node back.
    ASSERT_TRUE(Row(object, "_AttachToScene"));
    ASSERT_TRUE(Text("_LoadMesh", "crate.qz"));
    EXPECT_EQ(object->node->GetParent(), scene->GetEngineScene());
    // The hidden state outlasts the detaching, the new attaching and the mesh load; none of them
    // shows the object again.
    EXPECT_EQ(object->node->IsVisible(), 0);
}

TEST_F(ObjectNativesTest, ColourRowsTakeAlphaFirstAndSpeakWithoutASelection)
{
    struct CASE {
        const char* row;
        const char* noMaterial;
    };
    const CASE rows[] = {
        {"_SetMaterialAmbient", "WARNING : Error : no material selected!!!"},
        {"_SetMaterialDiffuse", "WARNING : no material selected!!!"},
        {"_SetMaterialSpecular", "WARNING : Error : no material selected!!!"},
    };
    for (const CASE& c : rows) {
        std::vector<std::string> out;
        // Without a selected material the row still returns true and only warns, so a calling
        // script would go on to its next line.
        EXPECT_TRUE(Numbers(c.row, {1.0f, 0.5f, 0.25f, 0.0f}, &out)) << c.row;
        EXPECT_EQ(out, (std::vector<std::string>{c.noMaterial})) << c.row;
    }
    ASSERT_TRUE(Text("_LoadMesh", "crate.qz"));
    // The cast holds because SetUp made "body" with AddObject(); it would be wrong for "lid",
    // which is a plain node.
    auto* body = static_cast<qzcObject*>(object->FindNode("body"));
    qztPtr<qzcMaterial> paint(static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST3)));
    paint->SetName("paint");
    // The material joins the tree after the load, so _SelectMaterial can find it only by looking
    // through the nodes when it is called.
    body->GetMaterials().add(paint.get());
    std::vector<std::string> out;
    // An unknown material is a warning and not a failure: the row returns true, and the message
    // comes as three entries with the name in the middle.
    ASSERT_TRUE(Text("_SelectMaterial", "varnish", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"warning : material  ", "varnish", " doesn't exit"}));
    ASSERT_TRUE(Text("_SelectMaterial", "paint"));
    EXPECT_EQ(object->selectedMaterial.get(), paint.get());
    using Getter = const qzsColor32& (qzcMaterial::*)() const;
    // In the same order as the rows above, so index i pairs each setter row with the getter of the
    // same colour.
    const Getter getters[] = {&qzcMaterial::GetAmbient, &qzcMaterial::GetDiffuse, &qzcMaterial::GetSpecular};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Numbers(rows[i].row, {1.0f, 0.5f, 0.25f, 0.0f})) << rows[i].row;
        // The arguments are alpha, red, green, blue: 1, 0.5, 0.25, 0 must arrive as a = 1, r =
        // 0.5, g = 0.25, b = 0. Four different values make a swapped pair show up.
        const qzsColor32& colour = (paint.get()->*getters[i])();
        // The material keeps its own fourth component of the specular.
        if (i != 2) {
            EXPECT_FLOAT_EQ(colour.a, 1.0f) << rows[i].row;
        }
        EXPECT_FLOAT_EQ(colour.r, 0.5f) << rows[i].row;
        EXPECT_FLOAT_EQ(colour.g, 0.25f) << rows[i].row;
        EXPECT_FLOAT_EQ(colour.b, 0.0f) << rows[i].row;
    }
    // The argument is a filter on the names, and part of a name is enough: "pa" lists "paint".
    ASSERT_TRUE(Text("_GetMaterials", "pa"));
    EXPECT_EQ(ResultTexts(), (std::vector<std::string>{"paint"}));
}

TEST_F(ObjectNativesTest, BitmapsAreListedAndChosenByIndex)
{
    std::vector<std::string> out;
    // With no bitmap listed, even index 0 is out of range.
    EXPECT_FALSE(Numbers("_SetCurrentBitmap", {0.0f}, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"bitmap doesn't exist..."}));
    // A missing file still lists its texture.
    ASSERT_TRUE(Text("_LoadBitmap", "face.tga"));
    ASSERT_TRUE(Text("_LoadBitmap", "back.tga"));
    ASSERT_EQ(object->bitmaps.size(), 2);
    EXPECT_STREQ(object->bitmaps[0]->GetName(), "face.tga");
    EXPECT_TRUE(Numbers("_SetCurrentBitmap", {1.0f}));
    EXPECT_EQ(object->currentBitmap, 1);
    // Two bitmaps make 0 and 1 the valid indices, so -1 and 2 lie just outside. Neither refusal
    // may change the current index, which stays 1.
    EXPECT_FALSE(Numbers("_SetCurrentBitmap", {-1.0f}));
    EXPECT_FALSE(Numbers("_SetCurrentBitmap", {2.0f}));
    EXPECT_EQ(object->currentBitmap, 1);
    ASSERT_TRUE(Numbers("_CropBitmap", {0.25f, 0.5f, 0.75f, 1.0f}));
    // The four numbers are kept in argument order; the plain array is copied into a vector so that
    // it can be compared as a whole.
    EXPECT_EQ(std::vector<float>(object->crop, object->crop + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(ObjectNativesTest, NodeRowsFindNodesOfTheTreeAndSayWhenNone)
{
    ASSERT_TRUE(Text("_LoadMesh", "crate.qz"));
    ASSERT_TRUE(Numbers("_SetPosition", {10.0f, 0.0f, 0.0f}));
    ASSERT_TRUE(Text("_IsNodeExist", "lid"));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    // Names are matched with their case. A node that isn't there is an ordinary answer here: the
    // row succeeds and returns false, while the rows below fail for it.
    ASSERT_TRUE(Text("_IsNodeExist", "LID"));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    // The lid's world position: its own offset moved by the object's.
    ASSERT_TRUE(Text("_GetNodePosition", "lid"));
    // On x this is 1 + 10 = 11. The object was never attached, so the row doesn't depend on the
    // node being in the engine scene.
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{11.0f, 2.0f, 3.0f}));
    std::vector<std::string> out;
    EXPECT_FALSE(Text("_GetNodePosition", "door", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node doesn't exist!!!"}));
    EXPECT_FALSE(Text("_GetNodeTrackCount", "door", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node doesn't exist!!!"}));
    // The lid exists but no animation has been played, so it has no controllers and the count is
    // 0, not a failure.
    ASSERT_TRUE(Text("_GetNodeTrackCount", "lid"));
    EXPECT_EQ(MainVMThread->result.AsInteger(), 0);
    LEVEL_ARGS track;
    track.Text(0, "lid").Number(1, 0.0f);
    // With no tracks, index 0 is already past the end, and the message differs from the one for a
    // missing node.
    EXPECT_FALSE(Row(object, "_GetNodeTrack", track, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node track doesn't exist!!!"}));
}

// An object's script counts and names the animation controllers the
// animation it plays put on a node (not the node's note tracks): "swing.qz"
// gives "lid" a position/rotation/scale controller and a visibility one,
// and the root none.
TEST_F(ObjectNativesTest, NodeTracksAreTheNodesAnimationControllers)
{
    qztPtr<qzcScene> swing(NewAnimationScene(0.0f, 20.0f, 30.0f));
    // The same name as the lid in crate.qz: the name is what ties the animation's controllers to
    // the mesh's node.
    qzcNode* lid = AddNode(swing, "lid");
    qzcClock* clock = swing->GetClock(0);
    // The order of adding sets the track numbers: position/rotation/scale becomes track 0 and
    // visibility track 1.
    for (uint32_t kind : {qzcPosRotScl::StaticClass()->id, qzcControlNodeVisibility::StaticClass()->id}) {
        auto* control = static_cast<qzcControl*>(qzCreate(kind));
        control->SetClock(clock);
        lid->AddControl(control);
    }
    SaveAnimationFile("swing.qz", swing);
    // Taken before MakeObject(), because the script runs while the object is made and its lines
    // are already there when the call returns.
    const size_t before = Output().size();
    OBJECT* swinging = MakeObject("_LoadMesh \"crate.qz\"\n"
                                  "set a _GetAnimation \"swing.qz\"\n"
                                  "_PlayAnimation a false true\n"
                                  "_Print [\"lid \" _GetNodeTrackCount \"lid\"]\n"
                                  "_Print [\"first \" _GetNodeTrack \"lid\" 0]\n"
                                  "_Print [\"second \" _GetNodeTrack \"lid\" 1]\n"
                                  "_Print [\"root \" _GetNodeTrackCount \"_root_object\"]\n",
                                  "Swing.logo");
    ASSERT_NE(swinging, nullptr) << RawOutput();
    // _GetNodeTrack answers the controller's class name without the engine's prefix: qzcPosRotScl
    // is printed as "PosRotScl".
    EXPECT_EQ(OutputSince(before),
              (std::vector<std::string>{"lid 2", "first PosRotScl", "second ControlNodeVisibility", "root 0"}))
        << RawOutput();
}

TEST_F(ObjectNativesTest, AnObjectLinksUnderANodeOfAnother)
{
    ASSERT_TRUE(Text("_LoadMesh", "crate.qz"));
    // A script file of its own, since MakeObject() writes the source under the given name and
    // SetUp's object already uses the default one.
    OBJECT* other = MakeObject("_Print \"other up\"\n", "P.logo");
    ASSERT_NE(other, nullptr);
    LEVEL_ARGS link;
    // A row takes another object as a process id and not as a pointer, so the id is put into the
    // slot directly.
    link.values[0].SetProcessID(other->GetProcess());
    link.Text(1, "lid");
    // The object the row is called on supplies the node; the object in the argument is the one
    // that moves under it.
    ASSERT_TRUE(Row(object, "_LinkObjectToNode", link));
    EXPECT_EQ(other->node->GetParent(), object->FindNode("lid"));
    std::vector<std::string> out;
    LEVEL_ARGS missingNode;
    missingNode.values[0].SetProcessID(other->GetProcess());
    missingNode.Text(1, "door");
    EXPECT_FALSE(Row(object, "_LinkObjectToNode", missingNode, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node doesn't exist!!!"}));
    LEVEL_ARGS notAnObject;
    // The scene has a process too but isn't an interactive object. The node name is a good one
    // here, so the failure can come only from the first argument.
    notAnObject.values[0].SetProcessID(scene->GetProcess());
    notAnObject.Text(1, "lid");
    EXPECT_FALSE(Row(object, "_LinkObjectToNode", notAnObject, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Object doesn't exist!!!"}));
}

// A link the engine refuses (an object under a node of its own tree would
// become its own ancestor) fails the row: the script's next line never
// runs and the node stays where it was. Two objects each try it.
TEST_F(ObjectNativesTest, ALinkUnderTheObjectsOwnTreeFails)
{
    for (const char* file : {"Q.logo", "R.logo"}) {
        SCOPED_TRACE(file);
        const size_t before = Output().size();
        // "processid" is the script's own process, so the same object is both the one that
        // supplies the node and the one to be moved.
        OBJECT* looped = MakeObject("_LoadMesh \"crate.qz\"\n"
                                    "_Print \"loaded\"\n"
                                    "_LinkObjectToNode processid \"lid\"\n"
                                    "_Print \"linked\"\n",
                                    file);
        // The object exists even though its script stopped with an error: that doesn't make
        // _CreateObject fail.
        ASSERT_NE(looped, nullptr) << RawOutput();
        const std::vector<std::string> out = OutputSince(before);
        // "loaded" shows that the script got past the mesh, so the absence of "linked" can be put
        // down to the link row.
        EXPECT_NE(std::find(out.begin(), out.end(), "loaded"), out.end()) << RawOutput();
        EXPECT_EQ(std::find(out.begin(), out.end(), "linked"), out.end()) << RawOutput();
        ASSERT_NE(looped->FindNode("lid"), nullptr);
        EXPECT_NE(looped->node->GetParent(), looped->FindNode("lid"));
    }
}

// An object's script reads a button of a character's pad: Attack2 held
// full on the first character's script-driven pad reads 1.0 (255 / 255);
// the second character's control is private, and a process that is no
// character's has no pad: both read the integer 0.
TEST_F(ObjectNativesTest, GetPlayerControlValueReadsACharactersPressedButton)
{
    // The order matters: the reader's script below takes the open character as _GetPlayerAt 0 and
    // the private one as _GetPlayerAt 1.
    for (const char* file : {"Open.logo", "Private.logo"}) {
        WriteScript(file, PressingPadScript(PAD_ATTACK2, std::string(file) == "Private.logo"));
        PLAYER* character = StartCharacter(scene, file);
        ASSERT_NE(character, nullptr) << RawOutput();
        ASSERT_NE(character->pad, nullptr) << file;
    }
    // The reader's script reads the pads just once, while it is being made, so the poll and the
    // frame that bring in the press must come before it.
    PollInputDevices();
    Pass();
    const size_t before = Output().size();
    OBJECT* reader = MakeObject("_Print [\"open \" _GetPlayerControlValue ( _GetPlayerAt 0 ) _Attack2]\n"
                                "_Print [\"private \" _GetPlayerControlValue ( _GetPlayerAt 1 ) _Attack2]\n"
                                "_Print [\"nobody \" _GetPlayerControlValue processid _Attack2]\n"
                                "_Print [\"unpressed \" _GetPlayerControlValue ( _GetPlayerAt 0 ) _Up]\n",
                                "Reader.logo");
    ASSERT_NE(reader, nullptr) << RawOutput();
    // The number format tells the cases apart: a pad that may be read answers a float, printed
    // with six decimals even when the button is up, while the private and the missing pad give a
    // bare 0.
    EXPECT_EQ(OutputSince(before),
              (std::vector<std::string>{"open 1.000000", "private 0", "nobody 0", "unpressed 0.000000"}))
        << RawOutput();
}

TEST_F(ObjectNativesTest, TheIntersectFunctionTakesOneParameter)
{
    // The failed call ends the top level: the line after it never prints.
    OBJECT* refused = MakeObject("to two p q [ _Print p ]\n"
                                 "_SetOnIntersectFunction @two\n"
                                 "_Print \"after two\"\n",
                                 "F.logo");
    ASSERT_NE(refused, nullptr) << RawOutput();
    // front() is the first entry after SetUp's own line, so the message must come before anything
    // else the refused script might print.
    EXPECT_EQ(OutputAfter("object up").front(), "Function doesn't have enough parameters") << RawOutput();
    // The refusal leaves the field empty; the function with two parameters isn't kept.
    EXPECT_EQ(refused->intersectFunction.type, TYPE_NONE);
    OBJECT* taken = MakeObject("to one p [ _Print p ]\n"
                               "_SetOnIntersectFunction @one\n"
                               "_Print \"after one\"\n",
                               "G.logo");
    ASSERT_NE(taken, nullptr) << RawOutput();
    // The script's last line ran, so the row accepted the function and didn't end the top level.
    EXPECT_EQ(OutputAfter("object up").back(), "after one") << RawOutput();
    EXPECT_EQ(taken->intersectFunction.type, TYPE_FUNCTION);
    EXPECT_EQ(DeclaredParameterCount(taken->intersectFunction), 1);
}

TEST_F(ObjectNativesTest, TexturesAreListedAndExchangedInTheTree)
{
    ASSERT_TRUE(Text("_LoadMesh", "crate.qz"));
    auto* body = static_cast<qzcObject*>(object->FindNode("body"));
    qztPtr<qzcMaterial> paint(static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST3)));
    paint->SetName("paint");
    qztPtr<qzcBaseTexture> old(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    old->SetName("oldWood");
    paint->SetTexture(old.get(), 0);
    body->GetMaterials().add(paint.get());
    ASSERT_TRUE(Text("_GetTextures", "old"));
    EXPECT_EQ(ResultTexts(), (std::vector<std::string>{"oldWood"}));
    LEVEL_ARGS swap;
    swap.Text(0, "oldWood").Text(1, "newWood");
    // The test writes no file for "newWood", yet the row succeeds and the material ends up with a
    // texture of that name.
    ASSERT_TRUE(Row(object, "_ReplaceTexture", swap));
    ASSERT_NE(paint->GetTexture(0), nullptr);
    EXPECT_STREQ(paint->GetTexture(0)->GetName(), "newWood");
    // The texture is the renderer's managed one of that name.
    EXPECT_EQ(paint->GetTexture(0), qzGetGfxHandle()->FindTexture("newWood"));
}

TEST_F(ObjectNativesTest, TheTimerIsTheObjectsFrameTime)
{
    SetGlobalFrameTime(0.25f);
    // The object's own ratio scales the global frame time: 0.25 * 2 = 0.5.
    object->SetTimeRatio(2.0f);
    ASSERT_TRUE(Row(object, "_Timer"));
    EXPECT_FLOAT_EQ(MainVMThread->result.AsFloat(), 0.5f);
}

TEST_F(ObjectNativesTest, AnObjectsScriptReachesItsSceneThenItsOwnTable)
{
    NATIVE_FUNCTION_ARRAY sceneList;
    scene->RegisterNatives(sceneList);
    NATIVE_FUNCTION_ARRAY objectList;
    object->RegisterNatives(objectList);
    // Both lists close with the dynamic classes; before them, the scene's
    // own part, then the object's table.
    ASSERT_EQ(objectList.size(), sceneList.size() + 1);
    // With n scene tables before the dynamic classes, the object's own table sits at index n of
    // its list and the dynamic classes start at n + 1. The size asserted above keeps these indices
    // in range.
    const size_t sceneOwn = sceneList.size() - kDynamicClassCount;
    for (size_t i = 0; i < sceneOwn; ++i)
        EXPECT_STREQ(objectList[i]->name, sceneList[i]->name) << i;
    for (size_t i = 0; i < kDynamicClassCount; ++i) {
        EXPECT_STREQ(sceneList[sceneOwn + i]->name, kDynamicClassNames[i]) << i;
        // Compared by address: both lists hold the very same entries for the dynamic classes,
        // whereas the tables before them are compared by name.
        EXPECT_EQ(objectList[sceneOwn + 1 + i], sceneList[sceneOwn + i]) << i;
    }
    // The scripted-object table first, bound to the object itself.
    EXPECT_EQ(objectList[0]->self, object);
    const NATIVE_FUNCTION* own = objectList[sceneOwn];
    EXPECT_STREQ(own->name, "InteractiveObject");
    // This is the same array that Row() searches, so the rows called throughout these tests are
    // the ones a script reaches.
    EXPECT_EQ(own->table, ObjectNatives);
    EXPECT_EQ(own->self, object);
}

TEST_F(ObjectNativesTest, PadRowsAnswerTheButtonNumbers)
{
    const char* const rows[] = {"_Left",   "_Right", "_Up",    "_Down",       "_Attack1",
                                "_Attack2", "_Jump",  "_Block", "_LeftStrafe", "_RightStrafe"};
    // The names stand in the order of their numbers, so the array index is the expected answer:
    // _Left is 0 and _Attack2 is 5.
    for (int32_t button = 0; button < 10; ++button) {
        ASSERT_TRUE(Row(object, rows[button])) << rows[button];
        EXPECT_EQ(MainVMThread->result.AsInteger(), button) << rows[button];
    }
}

} // namespace
