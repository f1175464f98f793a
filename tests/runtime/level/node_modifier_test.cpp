// The node modifier's rows on the level's registry: selection and its
// messages, transforms, shadows, node lists, templates, long names; and
// user matrices: one object per node, writing through to the node,
// surviving collections that move every object, cleared from the node
// when a free modifier and its matrices are collected, released by the
// level's reset.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/level/node_modifier_fixture.h"

namespace {

// Gives each test a fresh level loaded from a file, so the nodes the rows act on are the loaded
// copies. Tests look them up with FindMesh or FindScene and don't keep pointers from the setup.
class NodeModifierRowsTest : public NodeModifierTest {
protected:
    void SetUp() override
    {
        NodeModifierTest::SetUp();
        // room (lamp, table (cup)), a camera, a light, and the object "box".
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* room = AddNode(file, "room");
        AddNode(room, "lamp");
        // The table is a drawable object while room, lamp and cup are plain nodes. The shadow,
        // type list and material tests depend on this difference.
        qzcNode* table = AddObject(room, "table");
        AddNode(table, "cup");
        qzcNode* camera = static_cast<qzcNode*>(qzCreate(qzCLASS_Camera));
        camera->SetName("eye");
        camera->Link(file);
        qzcNode* light = static_cast<qzcNode*>(qzCreate(qzCLASS_LightOmni));
        light->SetName("sun");
        light->Link(file);
        qzsMatrix3x4 at;
        at.setIdentity();
        // The position (1, 2, 3) is what `_GetPosition` must answer later, with three different
        // numbers so that swapped axes would show.
        at.setPosition(qzsPoint3f(1, 2, 3));
        qztPtr<qzcMeshStream> mesh(NewSphereMesh(1.0f, 4, 6));
        AddMeshObject(file, "box", mesh, at);
        SaveLevelFile("a.qz", file);
        LEVEL_ARGS args;
        args.Text(0, "a.qz");
        ASSERT_TRUE(CallLevel(level, "_SetMesh", args.values)) << RawOutput();
        // Brings the matrices of the loaded nodes up to date before a test reads them.
        scene->GetEngineScene()->Update(1);
    }
    // Overwrites argument 0 with the node's name, so a test must set argument 0 for its next row
    // after this call, not before it.
    bool Select(const char* name)
    {
        Text(0, name);
        return Row(Modifier(), "_SelectNode");
    }
    // Reads the selection straight from the modifier instead of through `_GetSelectedName`, which
    // fails when nothing is selected.
    std::string SelectedName() const
    {
        return Modifier()->Selected() ? Modifier()->Selected()->GetName() : "<none>";
    }
};

TEST_F(NodeModifierRowsTest, SelectionMovesOnlyThroughItsRowsAndSaysWhatIsMissing)
{
    std::vector<std::string> out;
    EXPECT_FALSE(Row(Modifier(), "_GetPosition", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node null in the NodeModifier"}));
    EXPECT_FALSE(Row(Modifier(), "_SelectParent", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"No node selected"}));

    ASSERT_TRUE(Select("table"));
    Text(0, "nowhere");
    EXPECT_FALSE(Row(Modifier(), "_SelectNode", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"node : ", "nowhere", "doesn't exist"}));
    // A failed selection leaves the earlier one in place, unlike a failed `_SelectChild` further
    // down, which drops it.
    EXPECT_EQ(SelectedName(), "table");

    ASSERT_TRUE(Row(Modifier(), "_SelectParent"));
    EXPECT_EQ(SelectedName(), "room");
    Text(0, "cup");
    // The selection is room here and cup hangs under table, so the search goes deeper than direct
    // children.
    ASSERT_TRUE(Row(Modifier(), "_SelectChild"));
    EXPECT_EQ(SelectedName(), "cup");
    ASSERT_TRUE(Row(Modifier(), "_GetSelectedName"));
    EXPECT_EQ(std::string(MainVMThread->result.GetString()->ToUtf8().get()), "cup");

    // A missing child succeeds and leaves nothing selected.
    Text(0, "saucer");
    EXPECT_TRUE(Row(Modifier(), "_SelectChild", &out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(SelectedName(), "<none>");
    EXPECT_FALSE(Row(Modifier(), "_GetPosition", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node null in the NodeModifier"}));
    // The result still holds "cup" from the row above. Without clearing it, the check for
    // TYPE_NONE could not show that `_GetNodeName` answered nothing.
    MainVMThread->result.Clear();
    EXPECT_TRUE(Row(Modifier(), "_GetNodeName"));
    EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NONE));
    // With nothing selected the two name rows differ: `_GetNodeName` succeeds without a result,
    // `_GetSelectedName` fails with a message.
    EXPECT_FALSE(Row(Modifier(), "_GetSelectedName", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node null in the NodeModifier"}));

    // The level's row selects a registered node in its modifier.
    LEVEL_ARGS args;
    args.Text(0, "lamp");
    ASSERT_TRUE(CallLevel(level, "_SetNodeToModifier", args.values));
    EXPECT_EQ(SelectedName(), "lamp");
    LEVEL_ARGS missing;
    missing.Text(0, "attic");
    // Marks the end of the output so far, so that the comparison sees just the lines this call
    // adds.
    const size_t before = Output().size();
    EXPECT_FALSE(CallLevel(level, "_SetNodeToModifier", missing.values));
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"Node doesn't exist!!!!"}));
    LEVEL_ARGS none;
    ASSERT_TRUE(CallLevel(level, "_GetNodeModifier", none.values));
    // Compares identity, not content: scripts get the level's own modifier, so a selection made
    // through it is the one the level's rows see.
    EXPECT_EQ(MainVMThread->result.GetObject(), Modifier());
}

TEST_F(NodeModifierRowsTest, TransformsReadAndWriteTheSelectedNode)
{
    ASSERT_TRUE(Select("box"));
    ASSERT_TRUE(Row(Modifier(), "_GetPosition"));
    auto* position = static_cast<POINT_3*>(MainVMThread->result.GetObject());
    EXPECT_EQ(position->Get(), qzsPoint3f(1, 2, 3));

    // Three separate number arguments, not one Point3, as the row's types ask.
    Number(0, 4), Number(1, 5), Number(2, 6);
    ASSERT_TRUE(Row(Modifier(), "_SetPosition"));
    qzcNode* box = level->FindMesh("box");
    EXPECT_EQ(box->GetXformTM().getPosition(), qzsPoint3f(4, 5, 6));

    qzsMatrix3x4 turned;
    turned.setIdentity();
    // A quarter turn about z. With row vectors, row 0 is the image of the x axis, (cos, sin, 0) =
    // (0, 1, 0), which is why m[0][1] is expected to be 1 below.
    turned.setRotationZ(1.5707964f);
    turned.setPosition(qzsPoint3f(7, 8, 9));
    Matrix(0, turned);
    ASSERT_TRUE(Row(Modifier(), "_SetXformMatrix"));
    // Lets go of the matrix passed in, so the values read back are those the node took.
    ClearArguments();
    ASSERT_TRUE(Row(Modifier(), "_GetXformMatrix"));
    EXPECT_EQ(static_cast<MATRIX_3X4*>(MainVMThread->result.GetObject())->Get().getPosition(), qzsPoint3f(7, 8, 9));
    // The object matrix follows once the node is updated (the row did).
    ASSERT_TRUE(Row(Modifier(), "_GetGlobalMatrix"));
    const qzsMatrix3x4 global = static_cast<MATRIX_3X4*>(MainVMThread->result.GetObject())->Get();
    EXPECT_EQ(global.getPosition(), qzsPoint3f(7, 8, 9));
    EXPECT_NEAR(global.m[0][1], 1.0f, 1e-6f);  // x turned onto y

    ASSERT_TRUE(Row(Modifier(), "_GetPivotMatrix"));
    qzsMatrix3x4 identity;
    identity.setIdentity();
    // The test has set no pivot on box, and the row still answers a matrix object, with a zero
    // position, instead of failing.
    EXPECT_EQ(static_cast<MATRIX_3X4*>(MainVMThread->result.GetObject())->Get().getPosition(), qzsPoint3f(0, 0, 0));

    ASSERT_TRUE(Select("room"));
    std::vector<std::string> out;
    Number(0, 1), Number(1, 100);
    // The selected node is room, not a camera. The numbers are valid, so the refusal comes from
    // the kind of node.
    EXPECT_FALSE(Row(Modifier(), "_SetZNearFar", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node isn't a camera"}));
    ASSERT_TRUE(Select("eye"));
    Number(0, 2), Number(1, 500);
    ASSERT_TRUE(Row(Modifier(), "_SetZNearFar"));
    // The cast is good because "eye" was created with the camera class in SetUp.
    auto* camera = static_cast<qzcCamera*>(level->FindMesh("eye"));
    EXPECT_EQ(camera->GetClipNear(), 2.0f);
    EXPECT_EQ(camera->GetClipFar(), 500.0f);
}

TEST_F(NodeModifierRowsTest, ShadowsAreSetOnTheSubtreeAndClearedOnTheObjectAlone)
{
    qzcNode* table = level->FindMesh("table");
    qzcNode* cup = level->FindMesh("cup");
    ASSERT_TRUE(Select("table"));
    // The second argument, propagation, is false, and cup under table still gets the flag: setting
    // reaches the subtree whatever that argument says.
    Boolean(0, true), Boolean(1, false);
    ASSERT_TRUE(Row(Modifier(), "_SetReceiveShadow"));
    EXPECT_TRUE(table->GetFlags().isEnable(qzNODE_RECEIVE_SHADOWS));
    EXPECT_TRUE(cup->GetFlags().isEnable(qzNODE_RECEIVE_SHADOWS));
    // Now the first argument is false and propagation is true. The flag goes from table and stays
    // on cup, so propagation doesn't carry the clearing down either.
    Boolean(0, false), Boolean(1, true);
    ASSERT_TRUE(Row(Modifier(), "_SetReceiveShadow"));
    EXPECT_FALSE(table->GetFlags().isEnable(qzNODE_RECEIVE_SHADOWS));
    EXPECT_TRUE(cup->GetFlags().isEnable(qzNODE_RECEIVE_SHADOWS));
    // Clearing touches drawable objects only.
    ASSERT_TRUE(Select("cup"));
    Boolean(0, false), Boolean(1, true);
    ASSERT_TRUE(Row(Modifier(), "_SetReceiveShadow"));
    EXPECT_TRUE(cup->GetFlags().isEnable(qzNODE_RECEIVE_SHADOWS));
    Boolean(0, true), Boolean(1, true);
    ASSERT_TRUE(Row(Modifier(), "_SetCastShadow"));
    EXPECT_TRUE(cup->GetFlags().isEnable(qzNODE_CAST_SHADOWS));
    // The cast flag was set with cup selected, so it must not climb to the parent table.
    EXPECT_FALSE(table->GetFlags().isEnable(qzNODE_CAST_SHADOWS));
    // A number where the row expects a boolean. Argument 1 is still a boolean from the call
    // before, so the type of argument 0 alone decides the refusal.
    Number(0, 1);
    EXPECT_FALSE(Row(Modifier(), "_SetCastShadow"));  // a wrong type, no message
}

TEST_F(NodeModifierRowsTest, NodeListsAnswerNamesInOrder)
{
    // One type name with the expected success of the row and the names it lists.
    struct CASE {
        const char* type;
        bool answers;
        std::vector<std::string> names;
    };
    const CASE cases[] = {
        {"Object", true, {"table", "box"}},
        {"Camera", true, {"eye"}},
        {"Light", true, {"sun"}},
        {"Mesh", false, {}},
    };
    for (const CASE& c : cases) {
        Text(0, c.type);
        // Empties the result, so that the refused type "Mesh" is seen to answer nothing and not
        // the list left by the case before.
        MainVMThread->result.Clear();
        EXPECT_EQ(Row(Modifier(), "_GetAllNodesWithType"), c.answers) << c.type;
        EXPECT_EQ(ResultItems(), c.names) << c.type;
    }
    ASSERT_TRUE(Select("room"));
    ASSERT_TRUE(Row(Modifier(), "_GetChildren"));
    // Direct children only: cup, which lies under table, is not in the list.
    EXPECT_EQ(ResultItems(), (std::vector<std::string>{"lamp", "table"}));

    // A dummy between the node and its parent.
    ASSERT_TRUE(Select("table"));
    Text(0, "stand");
    ASSERT_TRUE(Row(Modifier(), "_InsertDummy"));
    qzcNode* table = level->FindMesh("table");
    ASSERT_NE(table->GetParent(), nullptr);
    EXPECT_STREQ(table->GetParent()->GetName(), "stand");
    // Before the row the chain was room, table; after it the chain is room, stand, table. The new
    // node takes the old place under room and the selected node moves down one level.
    EXPECT_STREQ(table->GetParent()->GetParent()->GetName(), "room");

    // Removing answers the selection's name, and forgets the node.
    Text(0, "lamp");
    ASSERT_TRUE(Row(Modifier(), "_RemoveNode"));
    // The answer is the selected node's name, "table", and not "lamp", the node removed by the
    // argument. The selection itself is untouched.
    EXPECT_EQ(std::string(MainVMThread->result.GetString()->ToUtf8().get()), "table");
    EXPECT_EQ(level->FindMesh("lamp"), nullptr);
    std::vector<std::string> out;
    // Argument 0 is still "lamp", so this is a second removal of a node that is already gone.
    EXPECT_FALSE(Row(Modifier(), "_RemoveNode", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node doesn't exist"}));
}

TEST_F(NodeModifierRowsTest, NamesLongerThanTheEngineKeepsAreRefused)
{
    // 300 characters, far beyond what the rows accept for a node name.
    const std::string longName(300, 'n');
    ASSERT_TRUE(Select("room"));
    Text(0, longName.c_str());
    std::vector<std::string> out;
    EXPECT_FALSE(Row(Modifier(), "_InsertDummy", &out));
    // The message quotes the first 64 characters of the name, not the whole 300.
    EXPECT_EQ(out, (std::vector<std::string>{"Node name too long : ", std::string(64, 'n'), ""}));
    // Room still hangs directly under the engine scene, so the refusal came before a dummy was put
    // in between.
    EXPECT_EQ(level->FindMesh("room")->GetParent(), scene->GetEngineScene());
    // Uses the same long name, still held as argument 0: creating an object refuses it too.
    EXPECT_FALSE(Row(Modifier(), "_CreateObject"));
    // A child name that long names no node: the selection is dropped.
    EXPECT_TRUE(Row(Modifier(), "_SelectChild"));
    EXPECT_EQ(SelectedName(), "<none>");
    const std::string fileName(300, 'f');
    Text(0, fileName.c_str());
    Text(1, "t");
    EXPECT_FALSE(Row(Modifier(), "_LoadAScene", &out));
    // File names have their own limit of 259 characters. Here 300 is over it, and this message
    // carries the full name.
    EXPECT_EQ(out.front(), "_LoadAScene : name refused (longer than 259 characters) : " + fileName);
    EXPECT_TRUE(Modifier()->LoadedScenes().empty());
}

TEST_F(NodeModifierRowsTest, TemplatesLoadOnceByNameAndInstancesNeedALoadedOne)
{
    const std::string folder = std::string(GetDataRoot()) + "/EXTDataMeshes";
    std::filesystem::create_directories(folder);
    {
        qztPtr<qzcScene> file(NewEngineScene());
        AddNode(AddNode(file, "chair"), "leg");
        ASSERT_EQ(qzSave((folder + "/chair.qz").c_str(), file, 3), qzOK);
    }
    std::vector<std::string> out;
    Text(0, "chair.qz"), Text(1, "seat");
    ASSERT_TRUE(Row(Modifier(), "_LoadAScene", &out)) << RawOutput();
    // Repeats the call with the same arguments. The name "seat" is taken by the first load, so no
    // second template is made.
    EXPECT_FALSE(Row(Modifier(), "_LoadAScene", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Scene with same name already exist!!!"}));
    Text(0, "missing.qz"), Text(1, "other");
    EXPECT_FALSE(Row(Modifier(), "_LoadAScene", &out));
    // Looks at the last line alone, since other output may stand before it when the file can't be
    // read.
    EXPECT_EQ(out.back(), "QZS : CAN'T LOAD !!!");

    Text(0, "bench"), Text(1, "b1");
    EXPECT_FALSE(Row(Modifier(), "_NewInstance", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Scene doesn't exist"}));
    // The template exists now, but "room" is a node of the loaded level: an instance's name must
    // be free in the registry as well.
    Text(0, "seat"), Text(1, "room");
    EXPECT_FALSE(Row(Modifier(), "_NewInstance", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Node with same name already exist!!!"}));
    Text(0, "seat"), Text(1, "seat1");
    ASSERT_TRUE(Row(Modifier(), "_NewInstance"));
    qzcNode* instance = level->FindMesh("seat1");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetParent(), nullptr);  // placed by the script later
    ASSERT_EQ(instance->GetChildCount(), 1);
    // The instance is a new node named "seat1" with the template's content below it: seat1, chair,
    // leg.
    EXPECT_STREQ(instance->GetChild(0)->GetName(), "chair");
    EXPECT_NE(instance->Find("leg"), nullptr);
    ASSERT_EQ(Modifier()->Instances().size(), 1u);

    // The level's reset lets every template and instance go.
    qztPtr<qzcScene> source(Modifier()->LoadedScenes()[0].scene);
    // Counted after `source` took its own reference. That reference keeps the scene alive through
    // the reset, so its count can still be read afterwards.
    const int32_t held = source->GetCount();
    level->Reset();
    EXPECT_TRUE(Modifier()->LoadedScenes().empty());
    EXPECT_TRUE(Modifier()->Instances().empty());
    EXPECT_EQ(source->GetCount(), held - 2);  // the record and the pair
    EXPECT_EQ(level->registry.size(), 0);
}

// ---- user matrices

TEST_F(NodeModifierRowsTest, AUserMatrixIsOneObjectPerNodeAndMovesIt)
{
    ASSERT_TRUE(Select("box"));
    qzcNode* box = level->FindMesh("box");
    // The precondition: the loaded box has no user matrix, so the one found below was made by the
    // row.
    ASSERT_EQ(box->GetUserTM(), nullptr);
    ASSERT_TRUE(Row(Modifier(), "_GetUserMatrix"));
    NATIVE_OBJECT* first = MainVMThread->result.GetObject();
    ASSERT_NE(box->GetUserTM(), nullptr);
    ASSERT_TRUE(Row(Modifier(), "_GetUserMatrix"));
    // A second request gives the same object, so two script variables for one node share one
    // matrix. The raw pointer in `first` is good just as long as no collection moves the object.
    EXPECT_EQ(MainVMThread->result.GetObject(), first);
    auto* matrix = static_cast<MATRIX_3X4*>(first);
    qzsMatrix3x4 moved;
    moved.setIdentity();
    moved.setPosition(qzsPoint3f(10, 20, 30));
    matrix->Set(moved);
    // The value was set on the script's object and is read on the node, which shows that both use
    // the same storage.
    EXPECT_EQ(box->GetUserTM()->getPosition(), qzsPoint3f(10, 20, 30));

    Quaternion(0, 0, 0, 0.70710677f, 0.70710677f);  // 90 degrees about z
    ASSERT_TRUE(Row(Modifier(), "_SetQuaternion"));
    // For z = w = 0.7071, the entry is 2 x z x w = 2 x 0.5 = 1, the x axis turned onto y.
    EXPECT_NEAR(box->GetUserTM()->m[0][1], 1.0f, 1e-6f);
    // Setting a quaternion replaces the rotation and leaves the position set before it.
    EXPECT_EQ(box->GetUserTM()->getPosition(), qzsPoint3f(10, 20, 30));

    ASSERT_TRUE(Row(Modifier(), "_RemoveUserMatrix"));
    EXPECT_EQ(box->GetUserTM(), nullptr);
    EXPECT_EQ(Modifier()->GetUserMatrixCount(), 0u);
    // The object lives on with its values, no longer moving the node.
    EXPECT_EQ(matrix->Get().getPosition(), qzsPoint3f(10, 20, 30));
    // The quaternion is still argument 0, and the same call succeeded earlier. Without a user
    // matrix there is nothing to turn, and the row doesn't make one.
    EXPECT_FALSE(Row(Modifier(), "_SetQuaternion"));
}

// A node whose user matrix someone else owns gets a borrowing object,
// which holds the node.
TEST_F(NodeModifierRowsTest, ANodeWithAForeignUserMatrixLendsIt)
{
    // Static, so that it outlives the object borrowing it and the node pointing at it.
    static qzsMatrix3x4 foreign;
    foreign.setIdentity();
    qzcNode* lamp = level->FindMesh("lamp");
    lamp->SetUserTM(&foreign);
    ASSERT_TRUE(Select("lamp"));
    // Taken before the row, so that the one extra reference held by the borrowing object can be
    // told from those the level already has.
    const int32_t count = lamp->GetCount();
    ASSERT_TRUE(Row(Modifier(), "_GetUserMatrix"));
    auto* matrix = static_cast<MATRIX_3X4*>(MainVMThread->result.GetObject());
    EXPECT_TRUE(matrix->IsBorrowing());
    EXPECT_EQ(lamp->GetCount(), count + 1);
    matrix->Set(qzsMatrix3x4(foreign).getTransverse());
    // Written behind the object's back: the next line must read 3, 3, 3, which shows that the
    // object holds no copy of its own.
    foreign.setPosition(qzsPoint3f(3, 3, 3));
    EXPECT_EQ(matrix->Get().getPosition(), qzsPoint3f(3, 3, 3));
    // The foreign matrix is taken off by the test that put it there, before the level and its
    // nodes are reset.
    lamp->SetUserTM(nullptr);
    level->Reset();
    // The result is the last root this test gave the borrowing object. With it cleared, the
    // collection below can reclaim the object and let it release the node.
    MainVMThread->result.Clear();
    GetMemoryManager()->Collect();
}

// The fault: a node kept a raw pointer into a collectable object. With a
// collection (moving every object) on every allocation, the user matrix a
// level script made keeps its values, and so does the node's.
TEST_F(NodeModifierRowsTest, UserMatricesSurviveCollectionsThatMoveEveryObject)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    // From here an allocation made by the script moves the objects, so a stale address would show
    // up as a wrong value.
    manager->SetStress(true);
    // A restarted script starts from a reset level: it loads the file.
    WriteScript("U.logo",
                "_SetMesh \"a.qz\"\n"
                "set m _GetNodeModifier\n"
                "m._SelectNode \"box\"\n"
                "set u m._GetUserMatrix\n"
                "set p new Point3\n"
                "p._SetXYZ 4 5 6\n"
                "u._SetPosition p\n"
                "set u nil\n"
                "set a new Point3\nset b new Point3\nset c new Matrix3x4\nset d new Matrix3x4\n"
                "set v m._GetUserMatrix\n"
                "set q v._GetPosition\n"
                "set f new NodeModifier\n"
                "f._CreateObject \"free\"\n"
                "f._SelectNode \"free\"\n"
                "set w f._GetUserMatrix\n"
                "_Print f._GetSelectedName\n"
                "_Print q._GetZ\n");
    // The script sets the position to 4, 5, 6 and drops `u`, then allocates four objects to force
    // more moves. It asks for the matrix again as `v` and prints the z of its position, which must
    // still be 6.
    SCRIPT* program = level->Restart(STRING("U.logo"));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Run(MainVMThread)) << RawOutput();
    // One more full collection after the run, so the checks below also cover objects moved once
    // the script has ended.
    manager->Collect();
    manager->SetStress(false);
    const std::vector<std::string> out = Output();
    // Guards the index size() - 2 used on the next line.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "free") << RawOutput();
    EXPECT_EQ(out.back(), "6.000000") << RawOutput();
    // Looked up after the run, because the restart reset the level and the script loaded the file
    // anew.
    qzcNode* box = level->FindMesh("box");
    ASSERT_NE(box->GetUserTM(), nullptr);
    EXPECT_EQ(box->GetUserTM()->getPosition(), qzsPoint3f(4, 5, 6));
    // The node's matrix lies outside the collected memory. That is what lets the engine keep a
    // plain pointer while the script object moves.
    EXPECT_FALSE(manager->Holds(box->GetUserTM()));
    // One entry, for box: the matrix of the node "free" belongs to the script's own modifier `f`,
    // not to the level's.
    ASSERT_EQ(Modifier()->GetUserMatrixCount(), 1u);
    EXPECT_EQ(Modifier()->GetUserMatrix(0)->UserAddress(), box->GetUserTM());
}

// A free modifier's matrices go with it: the node's user matrix is
// cleared, not left pointing at freed memory.
TEST_F(NodeModifierRowsTest, ACollectedMatrixTakesItselfOffItsNode)
{
    // A counted reference of the test's own, so the node can still be examined after the modifier
    // is gone.
    qztPtr<qzcNode> box(level->FindMesh("box"));
    {
        FIRST_REFERENCE_DATA held;
        held.value.SetObject(NODE_MODIFIER::Create());
        // A raw pointer for the calls before the first collection. It is not used after that one,
        // which may move the modifier.
        auto* free = static_cast<NODE_MODIFIER*>(held.value.GetObject());
        free->AddScene(box);
        free->Select(box);
        ASSERT_TRUE(Row(free, "_GetUserMatrix"));
        ASSERT_NE(box->GetUserTM(), nullptr);
        // Without this the result would keep the matrix alive by itself, and the collections would
        // say nothing about the modifier holding it.
        MainVMThread->result.Clear();
        GetMemoryManager()->Collect();  // still held
        ASSERT_NE(box->GetUserTM(), nullptr);
        // Writes through the node's pointer after the objects have moved, so the storage must
        // still be there.
        box->GetUserTM()->setPosition(qzsPoint3f(1, 1, 1));
    }
    // The root `held` ended with the block, so the modifier and its matrix are both unreachable
    // and go in this collection.
    GetMemoryManager()->Collect();
    EXPECT_EQ(box->GetUserTM(), nullptr);
}

// The level's reset drops its modifier's user matrices and takes them off
// their nodes.
TEST_F(NodeModifierRowsTest, TheLevelsResetReleasesItsUserMatrices)
{
    ASSERT_TRUE(Select("box"));
    ASSERT_TRUE(Row(Modifier(), "_GetUserMatrix"));
    // Roots the matrix object as a script variable would, so that it outlives the modifier's entry
    // for it.
    FIRST_REFERENCE_DATA kept;
    kept.value.SetObject(MainVMThread->result.GetObject());
    // Keeps the node alive past the reset, which empties the level's registry; otherwise its user
    // matrix could not be checked.
    qztPtr<qzcNode> box(level->FindMesh("box"));
    ASSERT_NE(box->GetUserTM(), nullptr);
    level->Reset();
    EXPECT_EQ(Modifier()->GetUserMatrixCount(), 0u);
    EXPECT_EQ(box->GetUserTM(), nullptr);
    EXPECT_EQ(Modifier()->Selected(), nullptr);
    // The script's object keeps its values.
    auto* matrix = static_cast<MATRIX_3X4*>(kept.value.GetObject());
    // The test never set a position, so zero is the starting value. It is not box's own local
    // position, (1, 2, 3): a new user matrix doesn't copy that.
    EXPECT_EQ(matrix->Get().getPosition(), qzsPoint3f(0, 0, 0));
    MainVMThread->result.Clear();
}

// The save stream's user-matrix records give each named node its entry
// back.
TEST_F(NodeModifierRowsTest, UserMatrixRecordsRestoreTheNodesMatrices)
{
    ASSERT_TRUE(Select("box"));
    ASSERT_TRUE(Row(Modifier(), "_GetUserMatrix"));
    qzcNode* box = level->FindMesh("box");
    // Written on the node and not through the object, so the saved record must come from the
    // storage they share.
    box->GetUserTM()->setPosition(qzsPoint3f(2, 4, 8));
    IO_MEM written;
    // The registry is passed for saving and again for loading, since the records refer to nodes by
    // name.
    ASSERT_TRUE(Modifier()->SaveUserMatrices(written, level->registry));
    // Takes the matrix off the node while the modifier keeps its entry. The load then has
    // something to restore, and a load that did nothing would fail the check below.
    box->SetUserTM(nullptr);
    IO_MEM_EXTERNAL read(static_cast<const void*>(written.GetData()), written.GetSize(), false);
    ASSERT_TRUE(Modifier()->LoadUserMatrices(read, level->registry));
    ASSERT_NE(box->GetUserTM(), nullptr);
    EXPECT_EQ(box->GetUserTM()->getPosition(), qzsPoint3f(2, 4, 8));
    MainVMThread->result.Clear();
}

} // namespace

namespace {

// ---- materials, textures and the save stream

TEST_F(NodeModifierRowsTest, MaterialRowsSetTheFirstMaterialOfTheSelectedObject)
{
    Text(0, "panel");
    ASSERT_TRUE(Row(Modifier(), "_CreateObject"));
    auto* panel = static_cast<qzcObject*>(Modifier()->FindScene("panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetMesh(), nullptr);
    // A created object starts with no mesh but with one material, which gives the material rows
    // below something to act on.
    ASSERT_EQ(panel->GetMaterials().size(), 1);
    qzcMaterial* material = panel->GetMaterials()[0];
    EXPECT_EQ(material->Class()->id, 50u);
    // Flags 1 and 2 are checked as off here because the self-illumination and opacity rows turn
    // them on further down.
    for (uint32_t flag : {1u, 2u, 32u, 128u})
        EXPECT_FALSE(material->IsFlagEnable(flag)) << flag;
    EXPECT_FLOAT_EQ(material->GetOpacity(), 0.1f);

    ASSERT_TRUE(Select("panel"));
    // Colours travel as quaternions, with x, y, z as r, g, b. Arguments 0, 1 and 2 are ambient,
    // diffuse and specular: the diffuse green below is 0.6, the y of argument 1.
    Quaternion(0, 0.1f, 0.2f, 0.3f, 0.4f);
    Quaternion(1, 0.5f, 0.6f, 0.7f, 0.8f);
    Quaternion(2, 0.9f, 1.0f, 0.0f, 0.25f);
    ASSERT_TRUE(Row(Modifier(), "_SetMaterialColors"));
    EXPECT_EQ(material->GetAmbient().r, 0.1f);
    EXPECT_EQ(material->GetDiffuse().g, 0.6f);
    EXPECT_EQ(material->GetSpecular().b, 0.0f);  // alpha is the material's own
    // Replaces just the third colour, so a single argument of the wrong type is enough for the row
    // to refuse.
    Number(2, 1);
    EXPECT_FALSE(Row(Modifier(), "_SetMaterialColors"));  // not a Quaternion

    // The boolean goes to flag 2 and the number is the opacity, up from the 0.1 a new material
    // has.
    Boolean(0, true), Number(1, 0.5f);
    ASSERT_TRUE(Row(Modifier(), "_SetMaterialOpacity"));
    EXPECT_TRUE(material->IsFlagEnable(2));
    EXPECT_FLOAT_EQ(material->GetOpacity(), 0.5f);
    Boolean(0, true);
    ASSERT_TRUE(Row(Modifier(), "_SetMaterialSelfIllum"));
    EXPECT_TRUE(material->IsFlagEnable(1));
    // The three rows get different values, 5, 6 and 2, so a row that wrote to another's setting
    // would show.
    struct CASE {
        const char* row;
        int32_t value;
    };
    for (const CASE& c : {CASE{"_SetMaterialSrcBlendingMode", 5}, CASE{"_SetMaterialDstBlendingMode", 6},
                          CASE{"_SetMaterialBlendingOperator", 2}}) {
        Number(0, float(c.value));
        ASSERT_TRUE(Row(Modifier(), c.row)) << c.row;
    }
    EXPECT_EQ(int32_t(material->GetSourceBlendMode()), 5);
    EXPECT_EQ(int32_t(material->GetTargetBlendMode()), 6);
    EXPECT_EQ(int32_t(material->GetBlendingOperator()), 2);

    // A node that is not a drawable object refuses.
    ASSERT_TRUE(Select("room"));
    Boolean(0, true);
    // The argument is a valid boolean, so it is the selected node, room, that makes the row fail.
    EXPECT_FALSE(Row(Modifier(), "_SetMaterialSelfIllum"));
}

TEST_F(NodeModifierRowsTest, TexturesAreListedOnceInTheOrderFirstMet)
{
    auto* box = static_cast<qzcObject*>(level->FindMesh("box"));
    // Three separate texture objects, two with the same name. The sharing set up after the loop
    // replaces the second "wood", so the list has one "wood" object met twice and then "stone".
    const char* const names[] = {"wood", "wood", "stone"};
    for (const char* name : names) {
        qztPtr<qzcMaterial> material(static_cast<qzcMaterial*>(qzCreate(50)));
        qztPtr<qzcBaseTexture> texture(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
        texture->SetName(name);
        material->SetTexture(texture, 0);
        // The indices used after the loop count on box having no materials before it: 0 and 1 are
        // the two "wood" materials.
        box->GetMaterials().add(material);
    }
    // One texture object shared by two materials is one entry.
    box->GetMaterials()[1]->SetTexture(box->GetMaterials()[0]->GetTexture(0), 0);
    ASSERT_TRUE(Select("box"));
    ASSERT_TRUE(Row(Modifier(), "_GetTextures"));
    EXPECT_EQ(ResultItems(), (std::vector<std::string>{"wood", "stone"}));
    ASSERT_TRUE(Select("room"));
    // Unlike the material rows, this one succeeds on a node that is not a drawable object and
    // answers an empty list.
    ASSERT_TRUE(Row(Modifier(), "_GetTextures"));
    EXPECT_TRUE(ResultItems().empty());
}

TEST_F(NodeModifierRowsTest, ASavedModifierComesBackWithItsMatricesTemplatesAndInstances)
{
    const std::string folder = std::string(GetDataRoot()) + "/EXTDataMeshes";
    std::filesystem::create_directories(folder);
    {
        qztPtr<qzcScene> file(NewEngineScene());
        AddNode(file, "chair");
        ASSERT_EQ(qzSave((folder + "/chair.qz").c_str(), file, 3), qzOK);
    }
    FIRST_REFERENCE_DATA held;
    held.value.SetObject(NODE_MODIFIER::Create());
    // Fetches the pointer from the root at each use, since a collection during a row may have
    // moved the modifier.
    auto modifier = [&held] { return static_cast<NODE_MODIFIER*>(held.value.GetObject()); };
    Text(0, "chair.qz"), Text(1, "seat");
    ASSERT_TRUE(Row(modifier(), "_LoadAScene"));
    Text(0, "seat"), Text(1, "seat1");
    ASSERT_TRUE(Row(modifier(), "_NewInstance"));
    Text(0, "seat1");
    ASSERT_TRUE(Row(modifier(), "_SelectNode"));
    ASSERT_TRUE(Row(modifier(), "_GetUserMatrix"));
    // Changes the matrix in place, so the saved values differ from those a fresh user matrix has.
    static_cast<MATRIX_3X4*>(MainVMThread->result.GetObject())->Matrix().setPosition(qzsPoint3f(1, 2, 3));
    MainVMThread->result.Clear();

    IO_MEM written;
    FIRST_REFERENCE_LIST saved;
    ASSERT_TRUE(SaveObject(modifier(), &written, &saved));
    IO_MEM_EXTERNAL read(static_cast<const void*>(written.GetData()), written.GetSize(), false);
    FIRST_REFERENCE_DATA loaded;
    // The loaded object goes straight into a root, as nothing else refers to it yet.
    loaded.value.SetObject(LoadObject(&read, MainVMThread));
    // The loaded modifier is a second object beside the one saved. The checks after this read from
    // it, so they show what the stream carried.
    auto* copy = static_cast<NODE_MODIFIER*>(loaded.value.GetObject());
    ASSERT_NE(copy, nullptr) << RawOutput();
    ASSERT_EQ(copy->GetClassRegistration(), NODE_MODIFIER::Registration());
    ASSERT_EQ(copy->GetUserMatrixCount(), 1u);
    EXPECT_EQ(copy->GetUserMatrix(0)->Get().getPosition(), qzsPoint3f(1, 2, 3));
    ASSERT_EQ(copy->LoadedScenes().size(), 1u);
    // The template keeps the file name it was loaded by, relative to the meshes folder, next to
    // the scene's own name.
    EXPECT_EQ(copy->LoadedScenes()[0].file, "chair.qz");
    EXPECT_STREQ(copy->LoadedScenes()[0].scene->GetName(), "seat");
    ASSERT_EQ(copy->Instances().size(), 1u);
    EXPECT_STREQ(copy->Instances()[0].node->GetName(), "seat1");
    // The instance must also be findable by name again, not just stand in the list of instances.
    EXPECT_NE(copy->FindScene("seat1"), nullptr);
    ClearArguments();
}

} // namespace

namespace {

// A template file name read from a save must name a file inside the
// meshes folder.
TEST_F(NodeModifierRowsTest, ASavedTemplateNameOutsideTheDataFolderFailsTheLoad)
{
    // Three ways out of the folder: up at once, an absolute path, and down one level then up two,
    // which ends one above the start.
    for (const char* name : {"../chair.qz", "/etc/chair.qz", "a/../../chair.qz"}) {
        IO_MEM written;
        written.WriteULong(kTagData);
        written.WriteULong(0);
        written.WriteULong(MakeTag('D', 'A', 'T', '1'));
        // One template record follows: its file name, then the name it is loaded under. The stream
        // is written by hand because a modifier refuses such a name and so could not save one.
        written.WriteULong(1);
        written.WriteString(name);
        written.WriteString("seat");
        written.WriteULong(0);
        written.WriteULong(kTagEnd);
        FIRST_REFERENCE_DATA held;
        held.value.SetObject(NODE_MODIFIER::Create());
        IO_MEM_EXTERNAL read(static_cast<const void*>(written.GetData()), written.GetSize(), false);
        const size_t before = Output().size();
        // A failed load answers null instead of the object, which is how the refusal reaches the
        // caller.
        EXPECT_EQ(held.value.GetObject()->Load(read, MainVMThread), nullptr) << name;
        const std::vector<std::string> out = OutputSince(before);
        ASSERT_EQ(out.size(), 1u) << name;
        // The text begins with `_LoadAScene`, the same prefix as that row's refusal of a name that
        // is too long.
        EXPECT_EQ(out[0], std::string("_LoadAScene : name refused (outside the data folder) : ") + name);
        // Nothing of the refused record may stay behind in the modifier.
        EXPECT_TRUE(static_cast<NODE_MODIFIER*>(held.value.GetObject())->LoadedScenes().empty());
    }
}

} // namespace
