// The level's mesh files and named nodes through its natives: the registry
// with its "Node doublon" rule, the first file's "static" object handed to
// the scene's physics world, "_AddMesh" grafting new branches onto the
// nodes of the same names, "_RemoveMesh", and the node rows (link, parent,
// heading, matrices, visibility, removal) with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/level/node_modifier.h"
#include "runtime/physics/physic_recorder.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"

class LevelMeshesTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        level = MakeLevel("_Print \"level up\"\n");
        ASSERT_NE(level, nullptr) << RawOutput();
    }
    // Calls the row; its output entries go to `out`.
    bool Row(const char* name, LEVEL_ARGS& args, std::vector<std::string>* out = nullptr)
    {
        const size_t before = Output().size();
        const bool answer = CallLevel(level, name, args.values);
        if (out)
            *out = OutputSince(before);
        return answer;
    }
    bool Row(const char* name, const char* text, std::vector<std::string>* out = nullptr)
    {
        LEVEL_ARGS args;
        args.Text(0, text);
        return Row(name, args, out);
    }
    // "a.qz": room (with lamp and table under it), a static object with a
    // mesh, and a second top node named room holding "chair".
    void SaveFirstFile()
    {
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* room = AddNode(file, "room");
        AddNode(room, "lamp");
        AddNode(room, "table");
        qzcObject* ground = AddObject(file, "static");
        ground->SetMesh(static_cast<qzcBaseMesh*>(qzCreate(qzCLASS_Mesh)));
        qzcNode* again = AddNode(file, "room");
        AddNode(again, "chair");
        SaveLevelFile("a.qz", file);
    }
    std::vector<std::string> Registry() const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < level->registry.size(); ++i)
            names.push_back(level->registry[i]->GetName());
        return names;
    }

    LEVEL* level = nullptr;
};

TEST_F(LevelMeshesTest, SetMeshRegistersTheFirstNodeOfEachNameAndHandsTheStaticObjectToTheWorld)
{
    SaveFirstFile();
    auto& physic = static_cast<PHYSIC_RECORDER&>(*scene->GetPhysic());
    std::vector<std::string> out;
    ASSERT_TRUE(Row("_SetMesh", "a.qz", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Warning : Node doublon : ", "room", ""}));
    EXPECT_EQ(Registry(), (std::vector<std::string>{"room", "lamp", "table", "static", "chair"}));
    // Every top node is a mesh node under the engine scene, the doublon too.
    ASSERT_EQ(level->meshes.size(), 3);
    for (int32_t i = 0; i < level->meshes.size(); ++i)
        EXPECT_EQ(level->meshes[i]->GetParent(), scene->GetEngineScene()) << i;
    // They close the engine scene's children in the file's order.
    const qzcScene* engineScene = scene->GetEngineScene();
    ASSERT_GE(engineScene->GetChildCount(), 3);
    const int32_t first = engineScene->GetChildCount() - 3;
    const char* const fileOrder[3] = {"room", "static", "room"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(engineScene->GetChild(first + i), level->meshes[i]) << i;
        EXPECT_STREQ(engineScene->GetChild(first + i)->GetName(), fileOrder[i]) << i;
    }
    EXPECT_EQ(engineScene->GetChild(first)->GetChild(0)->GetName(), std::string("lamp"));
    ASSERT_EQ(level->staticNodes.size(), 1);
    EXPECT_STREQ(level->staticNodes[0]->GetName(), "static");
    ASSERT_EQ(physic.GetStaticMeshes().size(), 1u);
    EXPECT_EQ(physic.GetStaticMeshes()[0].mesh.get(),
              static_cast<qzcObject*>(level->FirstStatic())->GetMesh());

    LEVEL_ARGS none;
    ASSERT_TRUE(Row("_ListMesh", none));
    EXPECT_EQ(ResultTexts(), (std::vector<std::string>{"a.qz"}));
    ASSERT_TRUE(Row("_ListNode", none));
    EXPECT_EQ(ResultTexts(), Registry());
    ASSERT_TRUE(Row("_IsMeshExist", "a.qz"));
    EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_BOOLEAN));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
}

// The row fails, so the script's run error names the call's line right
// after the line that names the file.
TEST_F(LevelMeshesTest, AMissingFileFailsSetMeshAndLeavesAnEmptyLevel)
{
    SaveFirstFile();
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    std::vector<std::string> out;
    EXPECT_FALSE(Row("_SetMesh", "none.qz", &out));
    ASSERT_GE(out.size(), 3u);  // after the loader's own error
    EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()),
              (std::vector<std::string>{"SET MESH : CAN'T LOAD !!! ", "none.qz", ""}));
    EXPECT_TRUE(Registry().empty());
    EXPECT_EQ(level->meshes.size(), 0);
    EXPECT_EQ(scene->GetEngineScene()->GetChildCount() > 0 ? scene->GetEngineScene()->Find("room") : nullptr,
              nullptr);
}

TEST_F(LevelMeshesTest, AddMeshGraftsNewBranchesOntoTheNodesOfTheSameNames)
{
    SaveFirstFile();
    {
        // room again (its children: lamp, known, and shelf, new, holding
        // book), a new top node door, twice; the second door's child knob
        // joins the first door.
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* room = AddNode(file, "room");
        AddNode(room, "lamp");
        qzcNode* shelf = AddNode(room, "shelf");
        AddNode(shelf, "book");
        AddNode(file, "door");
        qzcNode* door2 = AddNode(file, "door");
        AddNode(door2, "knob");
        AddNode(file, "window");
        SaveLevelFile("b.qz", file);
    }
    EXPECT_FALSE(Row("_AddMesh", "b.qz"));  // no _SetMesh yet
    EXPECT_TRUE(level->records.empty());
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    std::vector<std::string> out;
    ASSERT_TRUE(Row("_AddMesh", "b.qz", &out));
    EXPECT_TRUE(out.empty()) << out.size();
    EXPECT_EQ(Registry(), (std::vector<std::string>{"room", "lamp", "table", "static", "chair", "shelf", "book",
                                                    "door", "knob", "window"}));
    qzcNode* room = level->FindMesh("room");
    qztPtr<qzcNode> shelf(level->FindMesh("shelf"));  // held past its removal
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->GetParent(), room);
    EXPECT_EQ(level->FindMesh("book")->GetParent(), shelf.get());
    EXPECT_EQ(level->FindMesh("knob")->GetParent(), level->FindMesh("door"));
    // New mesh nodes: door and window, under the engine scene.
    ASSERT_EQ(level->meshes.size(), 5);
    EXPECT_STREQ(level->meshes[3]->GetName(), "door");
    EXPECT_STREQ(level->meshes[4]->GetName(), "window");
    EXPECT_EQ(level->meshes[4]->GetParent(), scene->GetEngineScene());

    ASSERT_TRUE(Row("_AddMesh", "b.qz", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Warning : la scene est d\xc3\xa9j\xc3\xa0 charg\xc3\xa9""e"}));
    EXPECT_EQ(level->records.size(), 2u);

    // Removing the added file forgets its nodes; the world keeps the first
    // file's static mesh.
    auto& physic = static_cast<PHYSIC_RECORDER&>(*scene->GetPhysic());
    ASSERT_TRUE(Row("_RemoveMesh", "b.qz"));
    EXPECT_EQ(Registry(), (std::vector<std::string>{"room", "lamp", "table", "static", "chair"}));
    EXPECT_EQ(shelf->GetParent(), nullptr);
    EXPECT_EQ(physic.GetStaticMeshes().size(), 1u);
    EXPECT_FALSE(Row("_RemoveMesh", "b.qz", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Mesh : ", "b.qz", " doesn't exist"}));
}

// A file of thousands of nodes: names from a pool in which names differ by
// case alone ("n7" and "N7") or by bytes above 127, many doublons at every
// depth and a "static" node now and then. The expected registry is worked
// out from the tree the test builds: its nodes in depth-first order, each
// "static" node, and the first node of every other name compared byte for
// byte.
// A second file's load takes every top node of the first from under the
// engine scene and leaves the scene's own nodes where they were, in their
// order, the second file's top nodes after them in the file's order.
TEST_F(LevelMeshesTest, ANewMeshFileReplacesEveryTopNodeOfTheLastOne)
{
    for (const auto& [file, prefix, count] :
         {std::make_tuple("many.qz", "m", 2000), std::make_tuple("few.qz", "f", 3)}) {
        qztPtr<qzcScene> saved(NewEngineScene());
        for (int i = 0; i < count; ++i)
            AddNode(saved, (prefix + std::to_string(i)).c_str());
        SaveLevelFile(file, saved);
    }
    qzcScene* engineScene = scene->GetEngineScene();
    auto children = [&] {
        std::vector<std::string> names;
        for (int32_t i = 0; i < engineScene->GetChildCount(); ++i) {
            const char* name = engineScene->GetChild(i)->GetName();
            names.push_back(name ? name : "");
        }
        return names;
    };
    const std::vector<std::string> own = children();
    AddNode(engineScene, "before");
    ASSERT_TRUE(Row("_SetMesh", "many.qz"));
    ASSERT_EQ(level->meshes.size(), 2000);
    std::vector<qzcNode*> first;
    for (int32_t i = 0; i < level->meshes.size(); ++i)
        first.push_back(level->meshes[i]);
    qztPtr<qzcNode> held(first.front());  // kept alive to look at after the next load
    qztPtr<qzcNode> heldLast(first.back());
    AddNode(engineScene, "after");
    ASSERT_TRUE(Row("_SetMesh", "few.qz"));
    std::vector<std::string> expected = own;
    for (const char* name : {"before", "after", "f0", "f1", "f2"})
        expected.push_back(name);
    EXPECT_EQ(children(), expected);
    EXPECT_EQ(held->GetParent(), nullptr);
    EXPECT_EQ(heldLast->GetParent(), nullptr);
    EXPECT_EQ(Registry(), (std::vector<std::string>{"f0", "f1", "f2"}));
}

TEST_F(LevelMeshesTest, AFileOfThousandsOfNodesRegistersTheFirstOfEachExactNameInWalkOrder)
{
    constexpr int kNodes = 3000;
    std::vector<std::string> names(kNodes);
    std::vector<std::vector<int>> children(kNodes + 1);  // kNodes: the file's root
    uint32_t seed = 12345;
    for (int i = 0; i < kNodes; ++i) {
        const int pick = int((uint64_t(i) * 7919u) % 450u);
        names[i] = pick < 200 ? "n" + std::to_string(pick)
                 : pick < 300 ? "N" + std::to_string(pick - 200)
                 : pick < 440 ? "caf\xe9" + std::to_string(pick - 300)
                              : "static";
        seed = seed * 1103515245u + 12345u;
        const int parent = i % 10 == 0 ? kNodes : int((seed >> 8) % uint32_t(i));
        children[parent].push_back(i);
    }
    {
        qztPtr<qzcScene> file(NewEngineScene());
        std::vector<qzcNode*> made(kNodes);
        // A parent's index is lower than its children's: it is made first.
        std::vector<int> parentIndex(kNodes, kNodes);
        for (int p = 0; p < kNodes; ++p)
            for (int c : children[p])
                parentIndex[c] = p;
        for (int i = 0; i < kNodes; ++i)
            made[i] = AddNode(parentIndex[i] == kNodes ? static_cast<qzcNode*>(file.get()) : made[parentIndex[i]],
                              names[i].c_str());
        SaveLevelFile("big.qz", file);
    }
    std::vector<std::string> expected;
    std::vector<int> firstChildCounts;
    int doublons = 0;
    std::set<std::string> seen;
    std::function<void(int)> visit = [&](int i) {
        if (names[i] == "static") {
            expected.push_back(names[i]);
        } else if (seen.insert(names[i]).second) {
            expected.push_back(names[i]);
            firstChildCounts.push_back(int(children[i].size()));
        } else {
            ++doublons;
        }
        for (int c : children[i])
            visit(c);
    };
    for (int top : children[kNodes])
        visit(top);

    std::vector<std::string> out;
    ASSERT_TRUE(Row("_SetMesh", "big.qz", &out));
    EXPECT_EQ(Registry(), expected);
    EXPECT_EQ(std::count(out.begin(), out.end(), "Warning : Node doublon : "), doublons);
    // The registered node of each name is the first one: its children are
    // the first one's.
    std::vector<int> childCounts;
    for (int32_t i = 0; i < level->registry.size(); ++i)
        if (std::string(level->registry[i]->GetName()) != "static")
            childCounts.push_back(level->registry[i]->GetChildCount());
    EXPECT_EQ(childCounts, firstChildCounts);
    EXPECT_EQ(level->meshes.size(), int32_t(children[kNodes].size()));

    // A second file grafts by exact name: "n7" and "n9" are registered,
    // "N150" is not (only N0 to N99 are), "caf\xe9" + "3" is, its UTF-8
    // spelling is not.
    {
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* n7 = AddNode(file, "n7");
        AddNode(n7, "fresh1");
        qzcNode* n9 = AddNode(n7, "n9");
        AddNode(n9, "fresh2");
        qzcNode* upper = AddNode(file, "N150");
        AddNode(upper, "fresh3");
        qzcNode* latin = AddNode(file, "caf\xe9" "3");
        AddNode(latin, "fresh4");
        qzcNode* utf8 = AddNode(file, "caf\xc3\xa9" "3");
        AddNode(utf8, "fresh5");
        SaveLevelFile("graft.qz", file);
    }
    ASSERT_TRUE(Row("_AddMesh", "graft.qz", &out));
    expected.insert(expected.end(), {"fresh1", "fresh2", "N150", "fresh3", "fresh4", "caf\xc3\xa9" "3", "fresh5"});
    EXPECT_EQ(Registry(), expected);
    EXPECT_EQ(level->FindMesh("fresh1")->GetParent(), level->FindMesh("n7"));
    EXPECT_EQ(level->FindMesh("fresh2")->GetParent(), level->FindMesh("n9"));
    EXPECT_EQ(level->FindMesh("fresh3")->GetParent(), level->FindMesh("N150"));
    EXPECT_EQ(level->FindMesh("fresh4")->GetParent(), level->FindMesh("caf\xe9" "3"));
    ASSERT_EQ(level->meshes.size(), int32_t(children[kNodes].size()) + 2);
    EXPECT_STREQ(level->meshes[level->meshes.size() - 2]->GetName(), "N150");
    EXPECT_STREQ(level->meshes[level->meshes.size() - 1]->GetName(), "caf\xc3\xa9" "3");
}

TEST_F(LevelMeshesTest, LinkUnlinkAndParentsRecordTheChangedNodes)
{
    SaveFirstFile();
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    std::vector<std::string> out;
    LEVEL_ARGS same;
    same.Text(0, "lamp").Text(1, "lamp");
    EXPECT_TRUE(Row("_Link", same, &out));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    EXPECT_EQ(out, (std::vector<std::string>{"Can't link a node with himself!!!!"}));
    LEVEL_ARGS missing;
    missing.Text(0, "ghost").Text(1, "lamp");
    EXPECT_TRUE(Row("_Link", missing, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"LEVEL LINK : Node one doesn't exist!!!"}));
    LEVEL_ARGS link;
    link.Text(0, "lamp").Text(1, "table");
    EXPECT_TRUE(Row("_Link", link));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    EXPECT_EQ(level->FindMesh("lamp")->GetParent(), level->FindMesh("table"));

    ASSERT_TRUE(Row("_GetNodeParent", "lamp"));
    EXPECT_EQ(ResultTexts(), (std::vector<std::string>{"<not a list>"}));
    ASSERT_EQ(MainVMThread->result.type, uint32_t(TYPE_STRING));
    EXPECT_STREQ(MainVMThread->result.GetString()->ToUtf8().get(), "table");
    ASSERT_TRUE(Row("_GetNodeParent", "room"));  // a top node: its parent is a scene root
    EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_BOOLEAN));
    ASSERT_TRUE(Row("_Unlink", "lamp"));
    ASSERT_TRUE(Row("_GetNodeParent", "lamp"));
    EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NIL));
    // A static node unlinks without being recorded.
    ASSERT_TRUE(Row("_Unlink", "static"));
    LEVEL_ARGS none;
    ASSERT_TRUE(Row("_GetChangedNodes", none));
    EXPECT_EQ(ResultTexts(), (std::vector<std::string>{"lamp"}));
    EXPECT_FALSE(Row("_Unlink", "ghost", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"LEVEL LINK : Node doesn't exist!!! ", "ghost", ""}));
}

TEST_F(LevelMeshesTest, HeadingPositionAndMatricesOfANode)
{
    SaveFirstFile();
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    qzcNode* lamp = level->FindMesh("lamp");
    struct CASE {
        double turn;  // about z, radians
        float heading;
    };
    // Facing +y answers 0, facing -x answers 90, facing +x answers 270.
    const double pi = 3.14159265358979;
    for (const CASE& c : {CASE{0.0, 0.0f}, CASE{pi / 2, 90.0f}, CASE{-pi / 2, 270.0f}}) {
        qzsMatrix3x4 m(1.0f);
        // Rotation about z by t maps (0,1,0) to (-sin t, cos t, 0).
        m.i() = qzsPoint3f(float(std::cos(c.turn)), float(std::sin(c.turn)), 0.0f);
        m.j() = qzsPoint3f(float(-std::sin(c.turn)), float(std::cos(c.turn)), 0.0f);
        m.k() = qzsPoint3f(0.0f, 0.0f, 1.0f);
        m.o() = qzsPoint3f(1.0f, 2.0f, 3.0f);
        lamp->SetXformTM(m);
        scene->GetEngineScene()->Update(1);
        ASSERT_TRUE(Row("_GetNodeOrientation", "lamp"));
        EXPECT_NEAR(MainVMThread->result.AsFloat(), c.heading, 1e-3) << c.turn;
    }
    ASSERT_TRUE(Row("_GetNodePosition", "lamp"));
    EXPECT_EQ(ResultNumbers(), (std::vector<float>{1.0f, 2.0f, 3.0f}));  // room sits at the origin
    std::vector<std::string> out;
    EXPECT_FALSE(Row("_GetNodePosition", "static", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Can't get static mesh position !!! "}));

    // The matrix comes column by column and goes back unchanged.
    ASSERT_TRUE(Row("_GetNodeMatrix", "lamp"));
    const std::vector<float> numbers = ResultNumbers();
    const qzsMatrix3x4 before = lamp->GetXformTM();
    ASSERT_EQ(numbers.size(), 12u);
    EXPECT_EQ(numbers[1], before.j().x);
    EXPECT_EQ(numbers[3], before.i().y);
    EXPECT_EQ(numbers[9], 1.0f);
    LEVEL_ARGS set;
    set.Text(0, "lamp");
    SCRIPT_VALUE copy;
    set.values[1].SetListCopy(MainVMThread->result.GetList());
    ASSERT_TRUE(Row("_SetNodeMatrix", set));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(lamp->GetXformTM().m[r][c], before.m[r][c]) << r << c;
}

// "_SetNodeMatrix" brings the moved node and the nodes below it up to
// date and marks them changed; the rest of the tree is left as it was, so
// the renderers have nothing else to take up again.
TEST_F(LevelMeshesTest, SetNodeMatrixUpdatesOnlyTheMovedNodesSubtree)
{
    qztPtr<qzcScene> file(NewEngineScene());
    qzcNode* room = AddNode(file, "room");
    AddNode(AddNode(room, "lamp"), "bulb");
    AddNode(room, "table");
    AddNode(file, "hall");
    SaveLevelFile("m.qz", file);
    ASSERT_TRUE(Row("_SetMesh", "m.qz")) << RawOutput();
    qzcNode* nodes[5];
    const char* names[5] = {"room", "lamp", "bulb", "table", "hall"};
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(nodes[i] = level->FindMesh(names[i]), nullptr) << names[i];
    qzsMatrix3x4 placed(1.0f);
    placed.setPosition(qzsPoint3f(10.0f, 0.0f, 0.0f));
    nodes[0]->SetXformTM(placed);
    placed.setPosition(qzsPoint3f(0.0f, 0.0f, 2.0f));
    nodes[2]->SetXformTM(placed);
    placed.setPosition(qzsPoint3f(7.0f, 8.0f, 9.0f));
    nodes[3]->SetXformTM(placed);
    scene->GetEngineScene()->Update(1);
    for (qzcNode* node : nodes)
        node->SetStates(qzFlags(0u));
    scene->GetEngineScene()->SetStates(qzFlags(0u));

    // The table's matrix given to the lamp.
    ASSERT_TRUE(Row("_GetNodeMatrix", "table"));
    LEVEL_ARGS set;
    set.Text(0, "lamp");
    set.values[1].SetListCopy(MainVMThread->result.GetList());
    ASSERT_TRUE(Row("_SetNodeMatrix", set));
    const float lamp[3] = {17.0f, 8.0f, 9.0f}, bulb[3] = {17.0f, 8.0f, 11.0f};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(nodes[1]->GetNodeTM().o()[axis], lamp[axis]) << axis;
        EXPECT_FLOAT_EQ(nodes[2]->GetNodeTM().o()[axis], bulb[axis]) << axis;
    }
    const bool changed[5] = {false, true, true, false, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nodes[i]->GetStates().isEnable(qzNODE_STATE_CHANGED) != 0, changed[i]) << names[i];
    EXPECT_EQ(scene->GetEngineScene()->GetStates().word(), 0u);
}

// An object's stream mesh answers its vertex count and its vertices placed
// by the node's world matrix; other nodes count none, and a mesh of raw
// vertex records has no positions to give.
TEST_F(LevelMeshesTest, NodeVerticesComeFromTheObjectsMeshInWorldSpace)
{
    qztPtr<qzcScene> file(NewEngineScene());
    qzcNode* room = AddNode(file, "room");
    auto* stream = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    stream->AllocVertices(3);
    stream->GetVertices()[0] = qzsPoint3f(1.0f, 2.0f, 3.0f);
    stream->GetVertices()[1] = qzsPoint3f(0.0f, 0.0f, 0.0f);
    stream->GetVertices()[2] = qzsPoint3f(-4.0f, 0.5f, 0.0f);
    qzcObject* box = AddObject(room, "box");
    box->SetMesh(stream);
    // A quarter turn about z, then a move: (x, y, z) goes to (10 - y, 20 + x, 30 + z).
    qzsMatrix3x4 m(1.0f);
    m.i() = qzsPoint3f(0.0f, 1.0f, 0.0f);
    m.j() = qzsPoint3f(-1.0f, 0.0f, 0.0f);
    m.k() = qzsPoint3f(0.0f, 0.0f, 1.0f);
    m.o() = qzsPoint3f(10.0f, 20.0f, 30.0f);
    box->SetXformTM(m);
    AddObject(room, "raw")->SetMesh(static_cast<qzcBaseMesh*>(qzCreate(qzCLASS_Mesh)));
    SaveLevelFile("v.qz", file);
    ASSERT_TRUE(Row("_SetMesh", "v.qz")) << RawOutput();
    scene->GetEngineScene()->Update(1);

    struct COUNT {
        const char* node;
        int32_t count;
    };
    for (const COUNT& c : {COUNT{"box", 3}, COUNT{"raw", 0}, COUNT{"room", 0}}) {
        ASSERT_TRUE(Row("_GetNodeVertexCount", c.node)) << c.node;
        EXPECT_EQ(MainVMThread->result.AsInteger(), c.count) << c.node;
    }
    std::vector<std::string> out;
    EXPECT_FALSE(Row("_GetNodeVertexCount", "nowhere", &out));
    EXPECT_EQ(MainVMThread->result.type, TYPE_NONE);
    EXPECT_EQ(out, (std::vector<std::string>{"Errr : Node doesn't exist", "nowhere"}));

    struct VERTEX {
        const char* node;
        float index;
        bool answer;
        std::vector<float> position;  // empty: no result
        const char* message;          // null: none
    };
    const VERTEX cases[] = {
        {"box", 0, true, {8.0f, 21.0f, 33.0f}, nullptr},
        {"box", 2, true, {9.5f, 16.0f, 30.0f}, nullptr},
        {"box", 3, false, {}, "Errr : vertex index doesn't exist"},
        {"box", -1, false, {}, "Errr : vertex index doesn't exist"},
        {"raw", 0, false, {}, "Errr : vertex index doesn't exist"},
        {"room", 0, true, {}, "Errr : vertex index doesn't exist"},
        {"nowhere", 0, false, {}, "Errr : Node doesn't exist"},
    };
    for (const VERTEX& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " " + std::to_string(c.index));
        LEVEL_ARGS args;
        args.Text(0, c.node).Number(1, c.index);
        MainVMThread->result.Clear();
        MainVMThread->result.SetInteger(7);
        EXPECT_EQ(Row("_GetNodeVertex", args, &out), c.answer);
        if (c.position.empty()) {
            EXPECT_EQ(MainVMThread->result.type, TYPE_NONE);
        } else {
            EXPECT_EQ(ResultNumbers(), c.position);
        }
        if (c.message) {
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out[0], c.message);
        } else {
            EXPECT_TRUE(out.empty()) << out[0];
        }
    }
}

TEST_F(LevelMeshesTest, VisibilityShadowsAndRemoval)
{
    SaveFirstFile();
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    LEVEL_ARGS hide;
    hide.Text(0, "room").Boolean(1, false);
    ASSERT_TRUE(Row("_SetHierarchicalNodeVisible", hide));
    EXPECT_FALSE(level->FindMesh("room")->IsVisible());
    EXPECT_FALSE(level->FindMesh("table")->IsVisible());
    ASSERT_TRUE(Row("_IsNodeVisible", "lamp"));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    LEVEL_ARGS none;
    ASSERT_TRUE(Row("_GetChangedNodes", none));
    EXPECT_EQ(ResultTexts(), (std::vector<std::string>{"room", "lamp", "table"}));

    std::vector<std::string> out;
    LEVEL_ARGS cast;
    cast.Text(0, "lamp").Boolean(1, true);
    EXPECT_TRUE(Row("_SetNodeCastShadow", cast, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"WARNING : :", "lamp", "isn't an object!!!"}));
    EXPECT_FALSE(level->FindMesh("lamp")->IsFlagEnable(qzNODE_CAST_SHADOWS));
    cast.Text(0, "static");
    EXPECT_TRUE(Row("_SetNodeCastShadow", cast));
    EXPECT_TRUE(level->FirstStatic()->IsFlagEnable(qzNODE_CAST_SHADOWS));

    EXPECT_FALSE(Row("_RemoveNode", "static", &out));
    EXPECT_EQ(out, (std::vector<std::string>{"Can't remove a node !!!"}));
    EXPECT_FALSE(Row("_RemoveNode", "ghost", &out));
    EXPECT_TRUE(out.empty());
    qztPtr<qzcNode> table(level->FindMesh("table"));
    ASSERT_TRUE(Row("_RemoveNode", "table"));
    EXPECT_EQ(level->FindMesh("table"), nullptr);
    EXPECT_EQ(table->GetParent(), nullptr);
    EXPECT_EQ(level->changedNodes.find(table), -1);
}

// A file's nodes removed, or the whole mesh replaced, are no longer the
// node modifier's selection.
TEST_F(LevelMeshesTest, RemovedNodesStopBeingTheModifiersSelection)
{
    SaveFirstFile();
    {
        qztPtr<qzcScene> file(NewEngineScene());
        AddNode(file, "desk");
        SaveLevelFile("b.qz", file);
    }
    ASSERT_NE(level->nodeModifier, nullptr);
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    ASSERT_TRUE(Row("_AddMesh", "b.qz"));
    level->nodeModifier->Select(level->FindMesh("desk"));
    ASSERT_TRUE(Row("_RemoveMesh", "b.qz"));
    EXPECT_EQ(level->nodeModifier->Selected(), nullptr);
    EXPECT_EQ(level->FindMesh("desk"), nullptr);

    level->nodeModifier->Select(level->FindMesh("lamp"));
    ASSERT_NE(level->nodeModifier->Selected(), nullptr);
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    EXPECT_EQ(level->nodeModifier->Selected(), nullptr);
}

// "_AddMesh" keeps a file's name as 8-bit text, "_SetMesh" as UTF-8: a
// name beyond ASCII is found and removed either way.
TEST_F(LevelMeshesTest, MeshNamesBeyondAsciiAreFoundAndRemovedAsAdded)
{
    SaveFirstFile();
    {
        qztPtr<qzcScene> file(NewEngineScene());
        AddNode(file, "desk");
        SaveLevelFile("caf\xe9.qz", file);  // the system path is 8-bit text
    }
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    ASSERT_TRUE(Row("_AddMesh", "caf\xc3\xa9.qz")) << RawOutput();
    ASSERT_EQ(level->records.size(), 2u);
    EXPECT_STREQ(level->records[1]->scene->GetName(), "caf\xe9.qz");
    ASSERT_TRUE(Row("_IsMeshExist", "caf\xc3\xa9.qz"));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    ASSERT_TRUE(Row("_RemoveMesh", "caf\xc3\xa9.qz"));
    EXPECT_EQ(level->records.size(), 1u);
    EXPECT_EQ(level->FindMesh("desk"), nullptr);
    ASSERT_TRUE(Row("_IsMeshExist", "caf\xc3\xa9.qz"));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
}

// Tile-map files in a tile-map scene: "_SetMesh" adds the file's blocks to
// the scene's own list, "_SetLocalMesh" links the file's map under the
// scene first and adds its blocks too.
TEST_F(LevelMeshesTest, TileMapFilesGiveTheSceneTheirBlocksAndTheirMap)
{
    Engine().sceneFormat.Assign(STRING("Torvalo"));
    SCENE* tiled = MakeScene("T", nullptr);
    ASSERT_NE(tiled, nullptr);
    auto* engineScene = static_cast<qzcTorvaloScene*>(tiled->GetEngineScene());
    ASSERT_EQ(engineScene->Class()->id, uint32_t(qzCLASS_TorvaloScene));
    ASSERT_EQ(engineScene->GetBlockCount(), 0);
    {
        qztPtr<qzcTorvaloScene> file(static_cast<qzcTorvaloScene*>(qzCreate(qzCLASS_TorvaloScene)));
        for (int i = 0; i < 2; ++i)
            file->AddBlock(static_cast<qzcTorvaloBlock*>(qzCreate(qzCLASS_TorvaloBlock)));
        auto* map = static_cast<qzcNode*>(qzCreate(qzCLASS_TorvaloMap));
        map->SetName("tiles");
        map->Link(file);
        SaveLevelFile("tiles.qz", file);
    }
    auto* tiledLevel = new LEVEL(tiled);
    tiled->SetLevel(tiledLevel);
    LEVEL_ARGS args;
    args.Text(0, "tiles.qz");
    ASSERT_TRUE(CallLevel(tiledLevel, "_SetMesh", args.values)) << RawOutput();
    ASSERT_EQ(tiledLevel->records.size(), 1u);
    EXPECT_EQ(engineScene->GetBlockCount(), 2);
    auto* file = static_cast<qzcTorvaloScene*>(tiledLevel->records[0]->scene.get());
    ASSERT_EQ(file->GetBlockCount(), 2);
    EXPECT_EQ(engineScene->GetBlock(0), file->GetBlock(0));
    EXPECT_EQ(engineScene->GetBlock(1), file->GetBlock(1));

    // A local path names the file itself, relative to the data folder.
    LEVEL_ARGS relative;
    relative.Text(0, "EXTDataLevel/tiles.qz");
    ASSERT_TRUE(CallLevel(tiledLevel, "_SetLocalMesh", relative.values)) << RawOutput();
    ASSERT_EQ(tiledLevel->records.size(), 1u);
    auto* localFile = static_cast<qzcTorvaloScene*>(tiledLevel->records[0]->scene.get());
    // The file's map moved under the scene (after the scene's own map).
    EXPECT_EQ(localFile->GetMap(), nullptr);
    qzcBaseNode* moved = nullptr;
    for (int32_t i = 0; i < engineScene->GetChildCount(); ++i)
        if (const char* name = engineScene->GetChild(i)->GetName(); name && std::string(name) == "tiles")
            moved = engineScene->GetChild(i);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->Class()->id, uint32_t(qzCLASS_TorvaloMap));
    EXPECT_EQ(engineScene->GetBlockCount(), 4);
    EXPECT_EQ(engineScene->GetBlock(2), localFile->GetBlock(0));
}

// "_ReinitAnimatedTextures": every animated texture of a file's registered
// objects (any of the first 8 slots) runs on the first clock of that
// file's scene; other textures and unregistered objects are left alone.
TEST_F(LevelMeshesTest, AnimatedTexturesRunOnTheirFilesFirstClock)
{
    SaveFirstFile();
    ASSERT_TRUE(Row("_SetMesh", "a.qz"));
    auto* ground = static_cast<qzcObject*>(level->FindMesh("static"));
    ASSERT_NE(ground, nullptr);
    qztPtr<qzcMaterial> material(static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST3)));
    qztPtr<qzcTextureAnimated> animated(static_cast<qzcTextureAnimated*>(qzCreate(qzCLASS_TextureAnimated)));
    qztPtr<qzcBaseTexture> still(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    qztPtr<qzcClock> own(static_cast<qzcClock*>(qzCreate(qzCLASS_Clock)));
    animated->SetClock(own);
    material->SetTexture(still, 0);
    material->SetTexture(animated, 2);
    ground->GetMaterials().add(material);
    qzcScene* file = level->records[0]->scene.get();
    qztPtr<qzcClock> first(static_cast<qzcClock*>(qzCreate(qzCLASS_Clock)));
    qztPtr<qzcClock> second(static_cast<qzcClock*>(qzCreate(qzCLASS_Clock)));
    file->AddClock(first);
    file->AddClock(second);
    ASSERT_TRUE(Row("_ReinitAnimatedTextures", ""));
    EXPECT_EQ(animated->GetClock(), first.get());
    EXPECT_EQ(material->GetTexture(0), still.get());
}
