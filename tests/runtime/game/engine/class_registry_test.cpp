// The class registry after start-up: the 44 classes of the system in their
// fixed order, lookups by exact name, and which records make objects.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable_thread.h"
#include "runtime/script/program/script_class.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"

namespace {

// The registrations in their order, numbers 1 to 44.
const char* const kRegistryNames[] = {
    "HASHMAP",          "HASHMAP::ENTRY",   "SCRIPTABLE_OBJECT",  "SCRIPTABLE_THREAD",     "VECTOR",
    "EVENT_OBJECT",     "PAD",              "PARTICLE_EMITTER",   "PHYSIC_OBJECT_WRAPPER", "SFX",
    "SOUND_NATIVE_OBJECT", "DIALOG",        "GAME_ENGINE",        "LEVEL",                 "OBJECT",
    "PLAYER",           "SCENE",            "SCENE_CINEMATIC",    "PATH",                  "PATH_FINDING",
    "PATHWAY",          "PLACEMENT_POINT",  "TIMELINE",           "ZONE",                  "G_U_I",
    "PANEL",            "DYNAMIC_MESH",     "DYNAMIC_TEXTURE",    "MATRIX_3X4",            "NODE_MODIFIER",
    "PLANE",            "POINT_3",          "POINT_2",            "QUATERNION",            "TERRAIN",
    "TEXTURE_EDITABLE", "DELAY",            "FADER",              "MIX",                   "MIX_3D",
    "QREDUCER",         "REVERB",           "TRI_PASS_FILTER",    "VOWEL_RECOGNIZER",
};
// The array takes its size from its initialisers, while the tests loop to a literal 44. A name
// added or dropped here stops the build instead of letting a loop read past the end or skip an
// entry.
static_assert(sizeof kRegistryNames / sizeof kRegistryNames[0] == 44, "the system has 44 script classes");

// Each test gets a freshly started script system, because starting fills the registry and stopping
// empties it. Record pointers are therefore fetched inside each test and not kept between tests.
class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartScriptSystem(8192)); }
    // GoogleTest runs this even when the assertion in SetUp fails, in which case the test body is
    // skipped. The stop call is thus also reached after a start that returned false.
    void TearDown() override { StopScriptSystem(); }
};

TEST_F(ClassRegistryTest, HoldsTheFortyFourClassesInOrder)
{
    // A fatal check, so a wrong count ends the test before the records are compared one by one.
    ASSERT_EQ(GetClassRegistrationCount(), 44u);
    for (size_t i = 0; i < 44; ++i) {
        const CLASS_REGISTRATION* record = GetClassRegistrationAt(i);
        ASSERT_NE(record, nullptr) << i + 1;
        // Indices count from 0 but the messages count from 1, as the table does: a mismatch at
        // index 4 is reported as record 5, "VECTOR".
        EXPECT_STREQ(record->name, kRegistryNames[i]) << "record " << i + 1;
    }
    // Index 44 is the first one past the end, and the accessor must answer null there.
    EXPECT_EQ(GetClassRegistrationAt(44), nullptr);
}

TEST_F(ClassRegistryTest, EveryNameFindsItsOwnRecord)
{
    // Pointers are compared, not names, so two records sharing a name would fail: one lookup
    // cannot return both.
    for (size_t i = 0; i < 44; ++i)
        EXPECT_EQ(FindClassRegistration(kRegistryNames[i]), GetClassRegistrationAt(i)) << kRegistryNames[i];
    // This name begins with the whole of "HASHMAP", so a lookup that matched prefixes could stop
    // at record 0 instead of reaching index 1.
    EXPECT_EQ(FindClassRegistration("HASHMAP::ENTRY"), GetClassRegistrationAt(1));
}

TEST_F(ClassRegistryTest, UnknownNamesFindNothing)
{
    // Near misses of real names: the tail of "SCRIPTABLE_THREAD", wrong case, a cut at the colons,
    // the script-side spelling "Vector", the empty string and a trailing blank.
    const char* const unknown[] = {"THREAD", "hashmap", "HASHMAP::", "Vector", "", "VECTOR "};
    for (const char* name : unknown)
        EXPECT_EQ(FindClassRegistration(name), nullptr) << '"' << name << '"';
    EXPECT_EQ(FindClassRegistration(nullptr), nullptr);
}

TEST_F(ClassRegistryTest, TheClassesOfTheScriptSystemHaveTheirOwnRecords)
{
    // Comparing addresses shows that the registry hands out these very objects and not copies of
    // them.
    EXPECT_EQ(GetClassRegistrationAt(0), &HashMapRegistration);
    EXPECT_EQ(GetClassRegistrationAt(1), &HashMapEntryRegistration);
    EXPECT_EQ(GetClassRegistrationAt(2), &ScriptableObjectRegistration);
    EXPECT_EQ(GetClassRegistrationAt(3), &ScriptableThreadRegistration);
    EXPECT_EQ(GetClassRegistrationAt(4), &VectorRegistration);
    EXPECT_EQ(GetClassRegistrationAt(5), &EventObjectRegistration);
}

TEST_F(ClassRegistryTest, ObjectsRebuiltByTheirOwnLoadPathsAreNotMadeByName)
{
    for (const char* name : {"SCRIPTABLE_OBJECT", "EVENT_OBJECT"}) {
        const CLASS_REGISTRATION* record = FindClassRegistration(name);
        ASSERT_NE(record, nullptr) << name;
        ASSERT_NE(record->create, nullptr) << name;
        // The create function exists but answers null when called, so callers must check the
        // result as well as the pointer. The construct function is present all the same.
        EXPECT_EQ(record->create(), nullptr) << name;
        EXPECT_NE(record->construct, nullptr) << name;
    }
}

TEST_F(ClassRegistryTest, ArenaClassesAreMadeByName)
{
    // Pairs the name used for lookup with the name the made object reports; the two differ in
    // spelling, as in "PAD" and "PadControl".
    struct CASE {
        const char* registryName;
        const char* className;
    };
    const CASE cases[] = {
        {"HASHMAP", "Dictionnary"},
        {"HASHMAP::ENTRY", "DictionnaryEntry"},
        {"PAD", "PadControl"},
        {"PHYSIC_OBJECT_WRAPPER", "PhysicObject"},
        {"SCRIPTABLE_THREAD", "Thread"},
        {"VECTOR", "Vector"},
        {"MATRIX_3X4", "Matrix3x4"},
        {"PLANE", "Plane"},
        {"POINT_3", "Point3"},
        {"POINT_2", "Point2"},
        {"QUATERNION", "Quaternion"},
        {"NODE_MODIFIER", "NodeModifier"},
        {"PARTICLE_EMITTER", "ParticleEmitter"},
        {"DYNAMIC_MESH", "DynamicMesh"},
        {"DYNAMIC_TEXTURE", "DynamicTexture"},
        {"TERRAIN", "Terrain"},
        {"TEXTURE_EDITABLE", "TextureEditable"},
        {"PATH_FINDING", "PathFinding"},
    };
    for (const CASE& c : cases) {
        const CLASS_REGISTRATION* record = FindClassRegistration(c.registryName);
        ASSERT_NE(record, nullptr) << c.registryName;
        EXPECT_NE(record->construct, nullptr) << c.registryName;
        NATIVE_OBJECT* made = record->create();
        ASSERT_NE(made, nullptr) << c.registryName;
        EXPECT_STREQ(made->GetClassName(), c.className);
        // The object must lead back to the same record that made it, so record and object agree in
        // both directions.
        EXPECT_EQ(made->GetClassRegistration(), record);
    }
}

// Sorts indices 7 to 43 into groups by which of the two function pointers a record carries. The
// pointers are only tested for null here, not called. The first seven records are covered by the
// two tests before this one.
TEST_F(ClassRegistryTest, ClassesNotInTheProgramAreKnownButNotMade)
{
    // "PadControl" (6), "PhysicObject" (8), the sound classes "SFX" (9), "SOUND_NATIVE_OBJECT"
    // (10), "DIALOG" (11), the effects (36 to 43), the value classes (29, 31 to 34) and the
    // level items "PATH" (18), "PATH_FINDING" (19, which saves re-create),
    // "PATHWAY" (20), "PLACEMENT_POINT" (21), "TIMELINE" (22) and "ZONE" (23),
    // "PANEL" (25), the node modifier (30), the particle emitter (7), the
    // dynamic mesh and texture (26, 27) the terrain (34) and the editable
    // texture (35) are part of the program; the interface "G_U_I" (24) is
    // made by scenes and scripts, never by name.
    for (size_t i = 7; i < 44; ++i) {
        // Counting from 0, these are "MATRIX_3X4" to "QUATERNION", which ArenaClassesAreMadeByName
        // already makes and checks.
        if (i >= 28 && i <= 33)
            continue;
        if (i == 7 || i == 18 || i == 19 || i == 20 || i == 21 || i == 22 || i == 23 || i == 25 || i == 26 || i == 27 ||
            i == 34 || i == 35) {
            EXPECT_NE(GetClassRegistrationAt(i)->construct, nullptr) << GetClassRegistrationAt(i)->name;
            EXPECT_NE(GetClassRegistrationAt(i)->create, nullptr) << GetClassRegistrationAt(i)->name;
            continue;
        }
        // Only the create pointer is required of this group; nothing is asserted about construct.
        if (i == 8 || i == 9 || i == 10 || i == 11 || i == 24 || (i >= 36 && i <= 43)) {
            EXPECT_NE(GetClassRegistrationAt(i)->create, nullptr) << GetClassRegistrationAt(i)->name;
            continue;
        }
        // Indices 12 to 17 get this far, "GAME_ENGINE" to "SCENE_CINEMATIC". They carry a create
        // function but no construct function.
        const CLASS_REGISTRATION* record = GetClassRegistrationAt(i);
        EXPECT_EQ(record->construct, nullptr) << record->name;
        // The game engine (its record yields the singleton) and the
        // playable and cinematic scenes, the level, the interactive object
        // and the character are part of the program.
        const std::string name = record->name;
        if (name == "GAME_ENGINE" || name == "SCENE" || name == "SCENE_CINEMATIC" || name == "LEVEL" ||
            name == "OBJECT" || name == "PLAYER")
            EXPECT_NE(record->create, nullptr);
        else
            EXPECT_EQ(record->create, nullptr) << record->name;
    }
}

TEST_F(ClassRegistryTest, DescriptorsStandAsCollectorRoots)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    // Runs parallel to the names below, so both lists must keep the same order. Roots are looked
    // up by address, which requires each accessor to return the same object that was registered.
    NATIVE_FUNCTION* descriptors[] = {&HashMapDescriptor(), &HashMapEntryDescriptor(), &ScriptableObjectDescriptor(),
                                      &ScriptableThreadDescriptor(), &VectorDescriptor(), &EventDescriptor()};
    const char* const names[] = {"Dictionnary", "DictionnaryEntry", "ScriptableObject", "Thread", "Vector", "_Event_"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(manager->HasRoot(descriptors[i])) << names[i];
        EXPECT_STREQ(descriptors[i]->name, names[i]);
    }
}

// Uses no fixture, since the test does its own starting and stopping. The second round shows that
// a restart neither adds to old records, which would give 88, nor leaves the registry empty.
TEST(ClassRegistryRestart, AStopEmptiesItAndAStartFillsItOnce)
{
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(StartScriptSystem(8192));
        EXPECT_EQ(GetClassRegistrationCount(), 44u) << "round " << round;
        StopScriptSystem();
        EXPECT_EQ(GetClassRegistrationCount(), 0u);
        // Lookups must still be callable after a stop and answer null, even for a name that was
        // found while the system ran.
        EXPECT_EQ(FindClassRegistration("VECTOR"), nullptr);
        EXPECT_EQ(GetMemoryManager(), nullptr);
    }
}

} // namespace
