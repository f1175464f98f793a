// The level items' native tables and the path finder's: "Zone" (27 rows),
// "Path" (13), "PlacementPoint" (10) and "PathFinding" (31), every row in
// its place with its name, required count, declared types, result and help
// text, against the lists below, written out from the items' descriptions.
// Rows whose work is not yet part of the program fail with a message
// naming the native and what it needs.
#include <gtest/gtest.h>

#include <string>

#include "runtime/navigation/level_item_classes.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/scene_fixture.h"

namespace {

using namespace native_types;

// One reference row. The extra text and the function pointer have no field here, because
// ExpectTable holds the rows of a table to the same rule for both.
struct EXPECTED_ROW {
    const char* name;
    // May differ from the number of declared types. _Active needs 1 argument yet declares BOO and
    // NUM, so its second is optional; _CalcPlayerPath needs 5 with four type slots, so its fifth
    // has no declared type.
    uint32_t required;
    // Unused slots are written out as NON, since ExpectTable compares all four whatever the
    // required count says.
    uint32_t types[4];
    uint32_t result;
    // Compared character for character, so the space that ends "Zone. " but not "Zone." matters.
    const char* help;
};

// These rows head the Zone, Path and PlacementPoint lists. The last one has no comma, so a use
// writes it after the macro. A row added here lengthens three lists at once, and the counts 27, 13
// and 10 in the test must follow.
#define HIERARCHY_EXPECTED                                                                                    \
    {"_TranslateHierarchy", 1, {LST, NON, NON, NON}, NON, "Hierarchy.(pt)"},                                  \
        {"_RotateHierarchy", 2, {NUM, NUM, NON, NON}, NON, "Hierarchy.(yaw pitch)"},                          \
        {"_AddToHierarchy", 1, {OBJ, NON, NON, NON}, NON, "Hierarchy.(hierarchy object)"},                    \
        {"_RemoveFromHierarchy", 2, {OBJ, BOO, NON, NON}, NON, "Hierarchy. usage: child collapse"}

// The four shared rows and 23 of the zone's own make 27. Order is part of the check: a row is
// compared with the native at the same index, so two swapped rows both fail.
const EXPECTED_ROW kZone[] = {
    HIERARCHY_EXPECTED,
    {"_Collide", 1, {BOO, NON, NON, NON}, NON, "Zone. param : test collide if true. no return"},
    {"_IsCollide", 0, {NON, NON, NON, NON}, BOO, "Zone."},
    {"_ZoneAllFaces", 2, {BOO, BOO, NON, NON}, NON,
     "Zone. Set this zone with param1: all faces active or not, param2: flip normal"},
    {"_Translate", 3, {NUM, NUM, NUM, NON}, NON, "Zone. "},
    {"_SetDepth", 1, {NUM, NON, NON, NON}, NON, "Zone. Set the zone depth in cm"},
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON, "Zone. Set user data"},
    {"_GetUserData", 0, {NON, NON, NON, NON}, UNK, "Zone. return zone user data"},
    {"_Rotate", 2, {NUM, NUM, NON, NON}, NON, "Zone. Rotate a zone...usage : _RotateZone alpha beta"},
    {"_GetCenter", 0, {NON, NON, NON, NON}, LST, "Zone. Return list [x y z]"},
    {"_GetBarycenter", 0, {NON, NON, NON, NON}, LST, "Zone. Return list [x y z]"},
    {"_Active", 1, {BOO, NUM, NON, NON}, NON, "Zone. Set this zone active or not"},
    {"_RemovePoint", 3, {NUM, NUM, NUM, NON}, NON, "Zone. Remove a point from a zone"},
    {"_AddPoint", 3, {NUM, NUM, NUM, NON}, NON, "Zone. Add a point to a zone. usage : _AddZonePoint x y z"},
    {"_SetOnEntered", 1, {FUN, NON, NON, NON}, NON, "Zone. Set a function on a zone entry"},
    {"_AddOnEntered", 1, {FUN, NON, NON, NON}, NON, "Zone. Set a function on a zone entry"},
    {"_SetOnFrame", 1, {FUN, NON, NON, NON}, NON, "Zone. Set a function on frame"},
    {"_SetOnExit", 1, {FUN, NON, NON, NON}, NON, "Zone."},
    {"_SetForEachEntityIn", 1, {FUN, NON, NON, NON}, NON, "Zone."},
    {"_RemoveAllPoints", 0, {NON, NON, NON, NON}, NON, "Zone. Remove all points from a zone"},
    {"_IsActive", 0, {NON, NON, NON, NON}, BOO, "Zone."},
    {"_Material", 1, {BOO, NON, NON, NON}, NON, "Zone."},
    {"_IsMaterial", 0, {NON, NON, NON, NON}, BOO, "Zone."},
    {"_SphereCast", 3, {OBJ, NUM, OBJ, NON}, LST, "Zone."},
};

// Four shared rows and nine more. _AddPoint and _Translate have the same names and argument types
// as in the zone's list but other help texts, so rows cannot be copied between the two.
const EXPECTED_ROW kPath[] = {
    HIERARCHY_EXPECTED,
    {"_GetPlacementPoint", 1, {NUM, NON, NON, NON}, OBJ, "Path."},
    {"_AddPoint", 3, {NUM, NUM, NUM, NON}, NON, "Path."},
    {"_DeletePoint", 0, {NON, NON, NON, NON}, NON, "Path."},
    {"_MovePoint", 3, {NUM, NUM, NUM, NON}, NON, "Path."},
    {"_SelectPoint", 1, {NUM, NON, NON, NON}, NON, "Path."},
    {"_GetPointCount", 0, {NON, NON, NON, NON}, NUM, "Path."},
    {"_GetPoint", 1, {NUM, NON, NON, NON}, LST, "Path."},
    {"_GetPointAtTime", 1, {NUM, NON, NON, NON}, LST, "Path."},
    {"_Translate", 3, {NUM, NUM, NUM, NON}, NON, "Timeline. param1 : x param2 : y param3 : z. no return"},
};

// Four shared rows and six more. As in the zone's list, UNK is the argument of _SetUserData and
// the result of _GetUserData.
const EXPECTED_ROW kPlacementPoint[] = {
    HIERARCHY_EXPECTED,
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON, "PlacementPoint. Set PlacementPointser user data"},
    {"_GetUserData", 0, {NON, NON, NON, NON}, UNK, "PlacementPoint. return PlacementPoint user data"},
    {"_SetOrientation", 1, {NUM, NON, NON, NON}, NON, "PlacementPoint."},
    {"_GetOrientation", 0, {NON, NON, NON, NON}, NUM, "PlacementPoint."},
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, "PlacementPoint."},
    {"_GetPosition", 0, {NON, NON, NON, NON}, LST, "PlacementPoint."},
};

// No hierarchy rows here, so index 0 is the table's own. The help text is the same in all 31 rows,
// so a misplaced row shows by its name, count or types and not by its help.
const EXPECTED_ROW kPathFinding[] = {
    {"_AddZoneToPathFinder", 1, {STR, NON, NON, NON}, NON, "Pathfinder. "},
    {"_AddChildToZonePathFinder", 2, {STR, STR, NON, NON}, NON, "Pathfinder. "},
    {"_RemoveZoneFromPathFinder", 1, {STR, NON, NON, NON}, NON, "Pathfinder. "},
    {"_RemoveChildToZonePathFinder", 1, {STR, NON, NON, NON}, NON, "Pathfinder. "},
    {"_GetAllZonesPathFinder", 0, {NON, NON, NON, NON}, LST, "Pathfinder. "},
    {"_PrecalcPathFinder", 0, {NON, NON, NON, NON}, NON, "Pathfinder. "},
    {"_CalcPath", 3, {STR, LST, LST, NON}, BOO, "Pathfinder. "},
    {"_CalcPlayerPath", 5, {PID, LST, NUM, NUM}, BOO, "Pathfinder. "},
    {"_ClearPathFinder", 0, {NON, NON, NON, NON}, NON, "Pathfinder. "},
    {"_ClearPathFinderResult", 0, {NON, NON, NON, NON}, NON, "Pathfinder. "},
    {"_FindNearestPathZone", 1, {LST, NON, NON, NON}, STR, "Pathfinder. "},
    {"_GetPathZone", 1, {LST, NON, NON, NON}, STR, "Pathfinder. "},
    {"_CalcPathNearestZone", 3, {STR, LST, LST, NON}, BOO, "Pathfinder. "},
    {"_CalcPlayerPathNearestZone", 2, {PID, LST, NON, NON}, BOO, "Pathfinder. "},
    {"_ClosePathFinderZone", 1, {STR, NON, NON, NON}, NON, "Pathfinder. "},
    {"_OpenPathFinderZone", 1, {STR, NON, NON, NON}, NON, "Pathfinder. "},
    {"_ClosePathFinderDoors", 2, {STR, STR, NON, NON}, NON, "Pathfinder. "},
    {"_OpenPathFinderDoors", 2, {STR, STR, NON, NON}, NON, "Pathfinder. "},
    {"_ClosePathFinderChildZone", 2, {STR, STR, NON, NON}, NON, "Pathfinder. "},
    {"_OpenPathFinderChildZone", 2, {STR, STR, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderDelta", 1, {NUM, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderStageMaxLength", 1, {NUM, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderMinDistDoor", 1, {NUM, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderProjToStatic", 1, {BOO, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderProjToGroundZero", 1, {BOO, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderGroundZero", 1, {NUM, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderOptimisationDoor", 1, {BOO, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderOptimisationChilds", 1, {BOO, NON, NON, NON}, NON, "Pathfinder. "},
    {"_SetPathFinderResolveCollision", 1, {BOO, NON, NON, NON}, NON, "Pathfinder. "},
    {"_GetPathFinderDoorState", 0, {NON, NON, NON, NON}, LST, "Pathfinder. "},
    {"_SetPathFinderDoorState", 1, {LST, NON, NON, NON}, NON, "Pathfinder. "},
};

// N is deduced from the expected list, while rows is a bare pointer whose length can be told only
// from its terminator. The function returns void because ASSERT macros return from it: a failed
// one ends the check of this table, and the test goes on to the next.
template <size_t N>
void ExpectTable(const char* table, const NATIVE_ROW* rows, const EXPECTED_ROW (&expected)[N], size_t count)
{
    // This holds the expected list to the count given in the test, not the native table. A row
    // lost from both the list and the table is still noticed here.
    ASSERT_EQ(N, count) << table;
    for (size_t i = 0; i < N; ++i) {
        const NATIVE_ROW& row = rows[i];
        const EXPECTED_ROW& want = expected[i];
        // A null name marks a table's end. Returning here keeps a table shorter than N from being
        // read past its terminator.
        ASSERT_NE(row.name, nullptr) << table << " row " << i;
        EXPECT_STREQ(row.name, want.name) << table << " row " << i;
        EXPECT_EQ(row.required, want.required) << want.name;
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(row.types[a], want.types[a]) << want.name << " argument " << a;
        EXPECT_EQ(row.result, want.result) << want.name;
        EXPECT_STREQ(row.help, want.help) << want.name;
        EXPECT_STREQ(row.extra, "") << want.name;
        // The function is not called, so a row that only reports a failure when run passes too.
        EXPECT_NE(row.function, nullptr) << want.name;
    }
    // Reached after N names that were not null, so index N holds either the terminator or one row
    // too many. This catches a native added to the table without an entry in the list.
    EXPECT_EQ(rows[N].name, nullptr) << table;
}

} // namespace

// A new native takes three edits: the table, the list at the same index, and the count here.
TEST(LevelItemTablesTest, EveryRowStandsInItsPlaceWithItsDeclarations)
{
    ExpectTable("Zone", ZoneNatives, kZone, 27);
    ExpectTable("Path", PathNatives, kPath, 13);
    ExpectTable("PlacementPoint", PlacementPointNatives, kPlacementPoint, 10);
    ExpectTable("PathFinding", PathFindingNatives, kPathFinding, 31);
    // An empty table has its terminator at index 0. ExpectTable cannot check it, because it takes
    // an array of N rows and C++ has no arrays of length zero.
    EXPECT_EQ(TimelineNatives[0].name, nullptr);
}
