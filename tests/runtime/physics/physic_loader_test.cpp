// The world a scene gets by back-end name: "Zant" exactly is the built-in
// back end and never reaches the loader; other names are back-end
// libraries, here three built with the tests. The world keeps what it is
// handed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/library.h"
#include "runtime/physics/physic_loader.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/physics/physic_zant.h"

namespace {

// The loader calls, counted, passed on to the platform's loader.
std::vector<std::string> g_loads;
int g_unloads = 0;

const PHYSIC_LIBRARY_LOADER kCountingLoader = {
    [](const char* name) {
        g_loads.push_back(name);
        return platform::LoadLibrary(name);
    },
    [](platform::Library* library, const char* name) { return platform::FindExport(library, name); },
    [](platform::Library* library) {
        ++g_unloads;
        platform::UnloadLibrary(library);
    },
};

class PhysicLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_loads.clear();
        g_unloads = 0;
        SetPhysicLibraryLoader(&kCountingLoader);
    }
    void TearDown() override { SetPhysicLibraryLoader(nullptr); }

    // A counter exported by a test library, read through a load of our own.
    static int Counter(const char* library, const char* name)
    {
        platform::Library* held = platform::LoadLibrary(library);
        if (!held)
            return -1;
        const int value = *static_cast<int*>(platform::FindExport(held, name));
        platform::UnloadLibrary(held);
        return value;
    }
};

} // namespace

TEST_F(PhysicLoaderTest, TheBuiltInNameNeverReachesTheLoader)
{
    PHYSIC* world = LoadPhysic("Zant");
    ASSERT_NE(world, nullptr);
    EXPECT_NE(dynamic_cast<PHYSIC_ZANT*>(world), nullptr);
    EXPECT_TRUE(g_loads.empty());
    EXPECT_FALSE(IsPhysicLibraryLoaded());
    UnloadPhysic(world);
    UnloadPhysic(nullptr);
    EXPECT_EQ(LoadPhysic(nullptr), nullptr);
    EXPECT_TRUE(g_loads.empty());
    EXPECT_EQ(g_unloads, 0);
}

TEST_F(PhysicLoaderTest, OtherNamesAreLibraryFileNames)
{
    for (const char* name : {"zant", "ZANT", "Zant2", "Zan", "", "Missing.dll"})
        EXPECT_EQ(LoadPhysic(name), nullptr) << name;
    EXPECT_EQ(g_loads, (std::vector<std::string>{"zant", "ZANT", "Zant2", "Zan", "", "Missing.dll"}));
    EXPECT_EQ(g_unloads, 0);
    EXPECT_FALSE(IsPhysicLibraryLoaded());
}

TEST_F(PhysicLoaderTest, ACompleteLibraryGivesAWorldWithTheServices)
{
    PHYSIC* world = LoadPhysic("PhysicComplete.dll");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetStaticTop(), 4321.0f);
    EXPECT_TRUE(IsPhysicLibraryLoaded());
    EXPECT_EQ(Counter("PhysicComplete.dll", "g_callbacks"), 1);
    // A second library back end is refused while one is held.
    EXPECT_EQ(LoadPhysic("PhysicComplete.dll"), nullptr);
    // A built-in world is deleted, not handed to the library.
    UnloadPhysic(LoadPhysic("Zant"));
    EXPECT_TRUE(IsPhysicLibraryLoaded());
    EXPECT_EQ(Counter("PhysicComplete.dll", "g_released"), 0);
    // Held once more by the test, the library's counters outlive the release.
    platform::Library* held = platform::LoadLibrary("PhysicComplete.dll");
    ASSERT_NE(held, nullptr);
    UnloadPhysic(world);
    EXPECT_FALSE(IsPhysicLibraryLoaded());
    EXPECT_EQ(g_unloads, 1);
    EXPECT_EQ(*static_cast<int*>(platform::FindExport(held, "g_released")), 1);
    EXPECT_EQ(*static_cast<int*>(platform::FindExport(held, "g_made")), 1);
    platform::UnloadLibrary(held);
}

TEST_F(PhysicLoaderTest, ALibraryWithoutReleasePhysicIsUnloadedAndGivesNoWorld)
{
    EXPECT_EQ(LoadPhysic("PhysicNoRelease.dll"), nullptr);
    EXPECT_EQ(g_loads.size(), 1u);
    EXPECT_EQ(g_unloads, 1);
    EXPECT_FALSE(IsPhysicLibraryLoaded());
    EXPECT_EQ(Counter("PhysicNoRelease.dll", "g_made"), 0);
}

TEST_F(PhysicLoaderTest, ALibraryWithoutAWorldIsKeptUntilUnloadPhysic)
{
    EXPECT_EQ(LoadPhysic("PhysicNullWorld.dll"), nullptr);
    EXPECT_TRUE(IsPhysicLibraryLoaded());
    EXPECT_EQ(g_unloads, 0);
    EXPECT_EQ(Counter("PhysicNullWorld.dll", "g_made"), 1);
    UnloadPhysic(nullptr);
    EXPECT_FALSE(IsPhysicLibraryLoaded());
    EXPECT_EQ(g_unloads, 1);
}

TEST(PhysicRecorderTest, TheWorldKeepsItsZonesTerrainsBodiesAndStepsInOrder)
{
    PHYSIC_RECORDER world;
    auto* zone = reinterpret_cast<PHYSIC_ZONE*>(0x10);
    auto* terrain = reinterpret_cast<TERRAIN*>(0x20);
    world.AddZone(zone);
    world.AddZone(zone);  // no duplicates
    world.AddTerrain(terrain);
    EXPECT_EQ(world.GetZones().size(), 1u);
    EXPECT_EQ(world.GetTerrains().size(), 1u);
    world.RemoveZone(zone);
    EXPECT_TRUE(world.GetZones().empty());
    world.RemoveTerrain(terrain);
    EXPECT_TRUE(world.GetTerrains().empty());

    world.Step(0.25f);
    world.Step(0.5f);
    EXPECT_EQ(world.GetStepCount(), 2u);
    EXPECT_EQ(world.GetLastStep(), 0.5f);

    // A sweep that meets nothing lets the centre travel the whole way.
    const float sphere[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const qzsPoint3f move(3.0f, 4.0f, 0.0f);
    float distance = 0.0f;
    EXPECT_FALSE(world.SweepSphere(sphere, &move, &distance, true));
    EXPECT_FLOAT_EQ(distance, 5.0f);

    world.SetStaticMesh(nullptr, nullptr, false);
    EXPECT_EQ(world.GetStaticMeshSets(), 1u);
    EXPECT_TRUE(world.GetStaticMeshes().empty());
}
