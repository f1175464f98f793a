// `_SetPhysic` with the process of a playable scene: the terrain joins and
// leaves the scene's physics world, refuses a process that is not a
// scene's, and is forgotten when the scene and its world go first.
#include <gtest/gtest.h>

#include "runtime/physics/physic_recorder.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/scene_fixture.h"

class TerrainSceneTest : public SceneTest {
protected:
    // `_SetPhysic` with the process and the flag, as the machine calls it.
    bool SetPhysic(TERRAIN& terrain, PROCESS_ID* process, bool on)
    {
        SCRIPT_VALUE arguments[2];
        arguments[0].SetProcessID(process);
        arguments[1].SetBoolean(on ? 1 : 0);
        uint32_t row = 0;
        EXPECT_TRUE(TerrainDescriptor().FindRowNamed("_SetPhysic", row));
        return TerrainDescriptor().GetRow(row)->function(arguments, MainVMThread, &terrain);
    }
};

TEST_F(TerrainSceneTest, ATerrainJoinsAndLeavesTheWorldOfAScene)
{
    SCENE* scene = MakeSceneWith("S", "set x 1\n");
    ASSERT_NE(scene, nullptr);
    PHYSIC_RECORDER& world = RecordPhysic(*scene);
    TERRAIN terrain;
    ASSERT_TRUE(SetPhysic(terrain, scene->GetProcess(), true));
    ASSERT_EQ(world.GetTerrains().size(), 1u);
    EXPECT_EQ(world.GetTerrains()[0], &terrain);
    ASSERT_TRUE(SetPhysic(terrain, scene->GetProcess(), true));  // once only
    EXPECT_EQ(world.GetTerrains().size(), 1u);
    ASSERT_TRUE(SetPhysic(terrain, scene->GetProcess(), false));
    EXPECT_TRUE(world.GetTerrains().empty());
    // A process that is no scene's, or none: false, nothing joined.
    EXPECT_FALSE(SetPhysic(terrain, nullptr, true));
    EXPECT_EQ(terrain.WorldCount(), 0);
    // Joined again, then the scene's world ends first: the terrain forgets
    // it and dies without touching it.
    ASSERT_TRUE(SetPhysic(terrain, scene->GetProcess(), true));
    EXPECT_EQ(terrain.WorldCount(), 1);
    UnloadPhysic(scene->physic);
    scene->physic = LoadPhysic("Zant");
    EXPECT_EQ(terrain.WorldCount(), 0);
}
