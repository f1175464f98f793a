// The "InteractiveObject" table: its 43 rows in their places with their
// names, required counts, declared argument and result types and help
// texts, against the list below written out from the object natives'
// descriptions.
#include <gtest/gtest.h>

#include <string>

#include "runtime/level/objects/object_natives.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

// Checks the native table by walking it in step with two hand-written arrays, one of row shapes
// and one of help texts, all by the same index. A row that is inserted, dropped or swapped
// therefore fails at each position whose name changes. Types are written as one-letter codes, and
// TypeOf turns them into the table's constants just before they are compared.
struct EXPECTED_ROW {
    const char* name;
    // In the rows below this equals the number of letters in types that are not '-', as 3 for
    // "NBB-". The test compares the two separately and does not tie them together.
    uint32_t required;
    // Four characters, because the test reads indices 0 to 3. "PN--" stands for a process id, a
    // number and two unused places.
    const char* types;  // S N B L F P, - for none
    char result;
};

// Order matters: the index here is the index in ObjectNatives and in kHelp, so a new native needs
// an entry at the same place in both arrays.
const EXPECTED_ROW kRows[] = {
    {"_LoadMesh", 1, "S---", '-'},
    {"_LoadMeshSetRoot", 2, "SS--", '-'},
    {"_AttachToScene", 0, "----", '-'},
    {"_DetachFromScene", 0, "----", '-'},
    {"_SetVisible", 1, "B---", '-'},
    {"_SetExtends", 3, "NNN-", '-'},
    {"_Left", 0, "----", 'N'},
    {"_Right", 0, "----", 'N'},
    {"_Up", 0, "----", 'N'},
    {"_Down", 0, "----", 'N'},
    {"_Attack1", 0, "----", 'N'},
    {"_Attack2", 0, "----", 'N'},
    {"_Jump", 0, "----", 'N'},
    {"_Block", 0, "----", 'N'},
    {"_LeftStrafe", 0, "----", 'N'},
    {"_RightStrafe", 0, "----", 'N'},
    {"_GetPlayerControlValue", 2, "PN--", 'N'},
    {"_SetOnIntersectFunction", 1, "F---", '-'},
    {"_SetPosition", 3, "NNN-", '-'},
    {"_GetPosition", 0, "----", 'L'},
    {"_LoadBitmap", 1, "S---", '-'},
    {"_CropBitmap", 4, "NNNN", '-'},
    {"_RotateMesh", 3, "NNN-", '-'},
    {"_GetMeshRotation", 0, "----", 'L'},
    {"_SetMeshRotation", 3, "NNN-", '-'},
    {"_Timer", 0, "----", 'N'},
    {"_SelectMaterial", 1, "S---", '-'},
    {"_SetMaterialAmbient", 4, "NNNN", '-'},
    {"_SetMaterialDiffuse", 4, "NNNN", '-'},
    {"_SetMaterialSpecular", 4, "NNNN", '-'},
    {"_GetTextures", 1, "S---", 'L'},
    {"_GetMaterials", 1, "S---", 'L'},
    {"_IsNodeExist", 1, "S---", 'B'},
    {"_GetNodePosition", 1, "S---", 'L'},
    {"_LinkObjectToNode", 2, "PS--", '-'},
    {"_ReplaceTexture", 2, "SS--", '-'},
    {"_SetCurrentBitmap", 1, "N---", '-'},
    {"_GetAnimation", 1, "S---", 'N'},
    {"_PlayAnimation", 3, "NBB-", '-'},
    {"_GetAnimationFrame", 1, "N---", 'N'},
    {"_InAnimationFrame", 3, "NNN-", 'B'},
    {"_GetNodeTrackCount", 1, "S---", 'N'},
    {"_GetNodeTrack", 2, "SN--", 'S'},
};

// The help texts: the category of each row in order; row 38 has its usage.
const char* const kHelp[] = {
    "Geometry.", "Geometry.", "Scene.", "Scene.", "Geometry.", "Geometry.", "Pad.", "Pad.", "Pad.", "Pad.", "Pad.",
    "Pad.", "Pad.", "Pad.", "Pad.", "Pad.", "Pad.", "Intersection.", "Geometry.", "Geometry.", "Bitmap.", "Bitmap.",
    "Geometry.", "Geometry.", "Geometry.", "Time.", "Material.", "Material.", "Material.", "Material.", "Textures.",
    "Material.", "Geometry.", "Geometry.", "Geometry.", "Textures.", "Bitmap.", "Animation.",
    "Animation. Play an animation...usage : _PlayAnimation animid reverse loop", "Animation.", "Animation.",
    "NodeTrack.", "NodeTrack.",
};

// Any code without a case, not just '-', becomes TYPE_NONE.
uint32_t TypeOf(char code)
{
    switch (code) {
    case 'S': return TYPE_STRING;
    case 'N': return TYPE_NUMERIC;
    case 'B': return TYPE_BOOLEAN;
    case 'L': return TYPE_LIST;
    case 'F': return TYPE_FUNCTION;
    case 'P': return TYPE_PROCESSID;
    default: return TYPE_NONE;
    }
}

TEST(ObjectTable, RowsStandInTheirPlacesWithTheirShapes)
{
    // Both arrays take their size from their initialisers, so a forgotten entry stops the build
    // here instead of letting the loop read past the end.
    static_assert(sizeof kRows / sizeof kRows[0] == 43, "43 rows");
    static_assert(sizeof kHelp / sizeof kHelp[0] == 43, "43 help texts");
    for (size_t i = 0; i < 43; ++i) {
        const NATIVE_ROW& row = ObjectNatives[i];
        const EXPECTED_ROW& expected = kRows[i];
        // Fatal, unlike the checks after it: a null name is the end mark, so a table that ends
        // early must not be read further.
        ASSERT_NE(row.name, nullptr) << i;
        EXPECT_STREQ(row.name, expected.name) << i;
        EXPECT_EQ(row.required, expected.required) << expected.name;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(row.types[k], TypeOf(expected.types[k])) << expected.name << " argument " << k;
        EXPECT_EQ(row.result, TypeOf(expected.result)) << expected.name;
        EXPECT_STREQ(row.help, kHelp[i]) << expected.name;
        // An empty string is required; EXPECT_STREQ tells a null pointer from "" and would fail on
        // it.
        EXPECT_STREQ(row.extra, "") << expected.name;
        EXPECT_NE(row.function, nullptr) << expected.name;
    }
    // The end mark directly follows the last row, so a 44th native fails here even if the first 43
    // still match.
    EXPECT_EQ(ObjectNatives[43].name, nullptr);
}

} // namespace
