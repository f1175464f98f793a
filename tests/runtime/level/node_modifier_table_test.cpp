// The "NodeModifier" table: its 38 rows in order, compared with a list
// written out from the class's documented table (names, required counts,
// argument types, result, help, extra text: the class of an object result,
// which the compiler types the result with), then the terminating row.
#include <gtest/gtest.h>

#include "runtime/level/node_modifier.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;

// One expected row, kept apart from NATIVE_ROW so that the expectation is written by hand and a
// change to the real table can't change it too.
struct DOCUMENTED_ROW {
    const char* name;
    // In this list the count equals the number of leading types that are not NON: `_SetPosition`
    // has 3 and {NUM, NUM, NUM, NON}. A new row should keep the two in step.
    uint32_t required;
    uint32_t types[4];
    uint32_t result;
    const char* help;
    // Filled for the rows that answer OBJ, with the class name. `_LoadAScene` answers nothing and
    // still carries a text here, "file, name", which names no class.
    const char* extra;
};

// Shared by the two shadow rows. The trailing space belongs to the text, as do the double spaces
// after some "Node." helps, because the comparison is exact.
constexpr const char* kShadow = "Geometry. p1 : true/false, p2 : Propagate to hierarchy if true ";

// The order is part of the expectation: entry i is compared with row i, so a row inserted in the
// middle makes the rows after it fail as well.
const DOCUMENTED_ROW kNodeModifierRows[] = {
    {"_GetPosition", 0, {NON, NON, NON, NON}, OBJ, "Geometry.", "Point3"},
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, "Geometry.", ""},
    {"_GetUserMatrix", 0, {NON, NON, NON, NON}, OBJ, "Geometry.", "Matrix3x4"},
    {"_GetGlobalMatrix", 0, {NON, NON, NON, NON}, OBJ, "Matrix3x4.  ", "Matrix3x4"},
    {"_RemoveUserMatrix", 0, {NON, NON, NON, NON}, NON, "Geometry.", ""},
    {"_SetCastShadow", 2, {BOO, BOO, NON, NON}, NON, kShadow, ""},
    {"_SetReceiveShadow", 2, {BOO, BOO, NON, NON}, NON, kShadow, ""},
    {"_GetXformMatrix", 0, {NON, NON, NON, NON}, OBJ, "Matrix3x4.  ", "Matrix3x4"},
    {"_Update", 0, {NON, NON, NON, NON}, NON, "Node.  ", ""},
    {"_GetChildren", 0, {NON, NON, NON, NON}, LST, "Node.  ", ""},
    {"_GetTextures", 0, {NON, NON, NON, NON}, LST, "Node.  ", ""},
    {"_InsertDummy", 1, {STR, NON, NON, NON}, NON, "Node.  ", ""},
    {"_SelectParent", 0, {NON, NON, NON, NON}, NON, "Node.  ", ""},
    {"_SelectChild", 1, {STR, NON, NON, NON}, NON, "Node.  ", ""},
    {"_GetPivotMatrix", 0, {NON, NON, NON, NON}, OBJ, "Node.  ", "Matrix3x4"},
    {"_SetPivotMatrix", 1, {OBJ, NON, NON, NON}, NON, "Node.  ", ""},
    {"_RemovePivotMatrix", 0, {NON, NON, NON, NON}, NON, "Geometry.", ""},
    {"_GetNodeName", 0, {NON, NON, NON, NON}, STR, "Geometry.", ""},
    {"_SetZNearFar", 2, {NUM, NUM, NON, NON}, STR, "Geometry.", ""},
    {"_LinkParticleEmitter", 1, {OBJ, NON, NON, NON}, NON, "NodeModifier.", ""},
    {"_SetQuaternion", 1, {OBJ, NON, NON, NON}, NON, "Quaternion.", ""},
    {"_SetXformMatrix", 1, {OBJ, NON, NON, NON}, NON, "Matrix.", ""},
    {"_SelectNode", 1, {STR, NON, NON, NON}, NON, "Node.", ""},
    {"_LoadAScene", 2, {STR, STR, NON, NON}, NON, "QZS.", "file, name"},
    {"_NewInstance", 2, {STR, STR, NON, NON}, NON, "qzs.", ""},
    {"_GetAllNodesWithType", 1, {STR, NON, NON, NON}, OBJ, "Node.", "Vector"},
    {"_GetSelectedName", 0, {NON, NON, NON, NON}, STR, "Node.", ""},
    {"_RemoveNode", 1, {STR, NON, NON, NON}, STR, "Node.", ""},
    {"_RayCast", 2, {OBJ, OBJ, NON, NON}, OBJ, "Node.", "Vector"},
    {"_CreateObject", 1, {STR, NON, NON, NON}, NON, "Node.", ""},
    {"_SetDynamicMesh", 1, {OBJ, NON, NON, NON}, NON, "Node.", ""},
    {"_SetMaterialColors", 3, {OBJ, OBJ, OBJ, NON}, NON, "Node.", ""},
    {"_SetMaterialTexture", 4, {STR, NUM, NUM, NUM}, NON, "Node.", ""},
    {"_SetMaterialOpacity", 2, {BOO, NUM, NON, NON}, NON, "Node.", ""},
    {"_SetMaterialSelfIllum", 1, {BOO, NON, NON, NON}, NON, "Node.", ""},
    {"_SetMaterialSrcBlendingMode", 1, {NUM, NON, NON, NON}, NON, "Node.", ""},
    {"_SetMaterialDstBlendingMode", 1, {NUM, NON, NON, NON}, NON, "Node.", ""},
    {"_SetMaterialBlendingOperator", 1, {NUM, NON, NON, NON}, NON, "Node.", ""},
};

TEST(NodeModifierTable, RowsStandInTheirDocumentedOrder)
{
    const size_t count = sizeof kNodeModifierRows / sizeof kNodeModifierRows[0];
    // Stops the test when a row was added to or dropped from the list above, before the count
    // serves as an index into the real table.
    ASSERT_EQ(count, 38u);
    for (size_t i = 0; i < count; ++i) {
        const NATIVE_ROW& row = NodeModifierNatives[i];
        const DOCUMENTED_ROW& want = kNodeModifierRows[i];
        // An assertion, not an expectation: if the real table is shorter than 38 rows, the loop
        // stops at the terminating row instead of reading past the array.
        ASSERT_NE(row.name, nullptr) << i;
        EXPECT_STREQ(row.name, want.name) << i;
        EXPECT_EQ(row.required, want.required) << want.name;
        for (int a = 0; a < 4; ++a)
            EXPECT_EQ(row.types[a], want.types[a]) << want.name << " argument " << a;
        EXPECT_EQ(row.result, want.result) << want.name;
        EXPECT_STREQ(row.help, want.help) << want.name;
        // A null pointer and "" differ for this comparison, so a row without extra text must hold
        // an empty string.
        EXPECT_STREQ(row.extra, want.extra) << want.name;
        EXPECT_NE(row.function, nullptr) << want.name;
    }
    // Index 38 is the place just after the last documented row. A 39th row would have a name here
    // and fail.
    EXPECT_EQ(NodeModifierNatives[count].name, nullptr);
}

} // namespace
