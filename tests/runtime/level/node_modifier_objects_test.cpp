// The node modifier's rows that take the objects of the game-object
// classes: `_LinkParticleEmitter` links an emitter's engine emitter under
// the selected node, `_SetDynamicMesh` puts a dynamic mesh on the selected
// drawable object; each refuses an object of another class; also from a
// level script.
#include <gtest/gtest.h>

#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/level/objects/particle_emitter.h"
#include "tests/runtime/level/level_natives_call.h"
#include "tests/runtime/level/node_modifier_fixture.h"

namespace {

class NodeModifierObjectsTest : public NodeModifierTest {
protected:
    void SetUp() override
    {
        NodeModifierTest::SetUp();
        // room (table), the drawable object "panel" made by the row.
        qztPtr<qzcScene> file(NewEngineScene());
        qzcNode* room = AddNode(file, "room");
        AddObject(room, "table");
        SaveLevelFile("a.qz", file);
        LEVEL_ARGS args;
        args.Text(0, "a.qz");
        ASSERT_TRUE(CallLevel(level, "_SetMesh", args.values)) << RawOutput();
        Text(0, "panel");
        ASSERT_TRUE(Row(Modifier(), "_CreateObject"));
    }
    // Selects the node, then makes the held object argument 0 again.
    bool Select(const char* name)
    {
        Text(0, name);
        const bool selected = Row(Modifier(), "_SelectNode");
        Object(0, held.value.GetObject());
        return selected;
    }
    template <class CLASS>
    CLASS* Held() const
    {
        return static_cast<CLASS*>(held.value.GetObject());
    }
    // The emitter or mesh the rows are given (a root: collections move it).
    FIRST_REFERENCE_DATA held;
    qzcNode* Node(const char* name) { return Modifier()->FindScene(name); }
};

TEST_F(NodeModifierObjectsTest, EmittersAreLinkedUnderTheSelectedNode)
{
    held.value.SetObject(PARTICLE_EMITTER::Create());
    Object(0, held.value.GetObject());
    // Nothing selected: the message, false.
    const size_t before = OutputSince(0).size();
    EXPECT_FALSE(Row(Modifier(), "_LinkParticleEmitter"));
    EXPECT_EQ(OutputSince(before), std::vector<std::string>{"No node selected"});

    ASSERT_TRUE(Select("room"));
    ASSERT_TRUE(Row(Modifier(), "_LinkParticleEmitter"));
    EXPECT_EQ(Held<PARTICLE_EMITTER>()->Emitter()->GetParent(), Node("room"));
    // Linked again elsewhere, it leaves its first parent.
    ASSERT_TRUE(Select("panel"));
    ASSERT_TRUE(Row(Modifier(), "_LinkParticleEmitter"));
    EXPECT_EQ(Held<PARTICLE_EMITTER>()->Emitter()->GetParent(), Node("panel"));
    EXPECT_EQ(Node("room")->GetChildCount(), 1);

    // An object of another class is refused, the selection's children as
    // they were.
    Point(0, 1, 2, 3);
    EXPECT_FALSE(Row(Modifier(), "_LinkParticleEmitter"));
    Object(0, DYNAMIC_MESH::Create());
    EXPECT_FALSE(Row(Modifier(), "_LinkParticleEmitter"));
    EXPECT_EQ(Node("panel")->GetChildCount(), 1);
}

TEST_F(NodeModifierObjectsTest, DynamicMeshesGoOnTheSelectedDrawableObject)
{
    held.value.SetObject(DYNAMIC_MESH::Create());
    ASSERT_TRUE(Select("panel"));
    auto* panel = static_cast<qzcObject*>(Node("panel"));
    EXPECT_EQ(panel->GetMesh(), nullptr);
    ASSERT_TRUE(Row(Modifier(), "_SetDynamicMesh"));
    qzcMeshDynamic* mesh = Held<DYNAMIC_MESH>()->Mesh();
    EXPECT_EQ(panel->GetMesh(), mesh);
    // Two objects may draw one mesh.
    ASSERT_TRUE(Select("table"));
    ASSERT_TRUE(Row(Modifier(), "_SetDynamicMesh"));
    EXPECT_EQ(static_cast<qzcObject*>(Node("table"))->GetMesh(), mesh);

    // A node that is not a drawable object, or another class: refused.
    ASSERT_TRUE(Select("room"));
    EXPECT_FALSE(Row(Modifier(), "_SetDynamicMesh"));
    ASSERT_TRUE(Select("panel"));
    Object(0, PARTICLE_EMITTER::Create());
    EXPECT_FALSE(Row(Modifier(), "_SetDynamicMesh"));
    Point(0, 1, 2, 3);
    EXPECT_FALSE(Row(Modifier(), "_SetDynamicMesh"));
    EXPECT_EQ(panel->GetMesh(), mesh);
}

// A level script makes an emitter by class name and links it.
TEST_F(NodeModifierObjectsTest, LevelScriptsMakeAndLinkEmitters)
{
    LEVEL* scripted = MakeLevel("set em new ParticleEmitter\n"
                                "em._SetDensity 7\n"
                                "set nm _GetNodeModifier\n"
                                "nm._CreateObject \"spark\"\n"
                                "nm._SelectNode \"spark\"\n"
                                "nm._LinkParticleEmitter em\n"
                                "_Print em._GetDensity\n");
    ASSERT_NE(scripted, nullptr) << RawOutput();
    qzcNode* spark = scripted->nodeModifier->FindScene("spark");
    ASSERT_NE(spark, nullptr) << RawOutput();
    ASSERT_EQ(spark->GetChildCount(), 1);
    EXPECT_EQ(spark->GetChild(0)->Class()->id, 82u);
    EXPECT_NE(RawOutput().find("7"), std::string::npos);
}

} // namespace
