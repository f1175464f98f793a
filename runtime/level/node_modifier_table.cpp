// The "NodeModifier" native table: 38 rows, shared by every modifier (no
// bound object).
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; the extra text of a row with an
// object result names its class (the compiler types the result with it);
// row 18 declares a STRING result it never gives.
#include "runtime/level/node_modifier.h"
#include "runtime/level/node_modifier_natives.h"
#include "runtime/script/objects/native_type_names.h"

using namespace native_types;
using namespace node_modifier_natives;

namespace {

// Binds the script-visible names of the node modifier's calls to the functions that carry them
// out. Each row gives the name, the argument count, the argument types, the result type, the
// function, a help text and an extra text. The functions have one shared signature, so what a call
// takes and gives is told only by its row, and a change to a native's arguments has to be made in
// both places. The texts used by several rows are named first. This one serves rows 8 to 15.
constexpr const char* kNode = "Node.  ";
// Shared by rows 5 and 6, whose two BOO arguments it describes in order: p1 is the switch itself,
// p2 asks for the hierarchy to follow.
constexpr const char* kShadow = "Geometry. p1 : true/false, p2 : Propagate to hierarchy if true ";

} // namespace

// The type list has four places, so a row can declare at most four arguments; places past the
// count hold NON. Row 1, for example, has count 3 and {NUM, NUM, NUM, NON}, while row 32 has count
// 4 and fills every place. Keep the count and the types in step when editing a row. A new row goes
// after row 37 and before NATIVE_ROW_END, which closes the table. The extra text is a class name
// only where the result is OBJ, as in row 28 ("Vector"); row 23 has no result and uses it to name
// its arguments.
const NATIVE_ROW NodeModifierNatives[] = {
    {"_GetPosition", 0, {NON, NON, NON, NON}, OBJ, GetPosition, "Geometry.", "Point3"},  // 0
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, SetPosition, "Geometry.", ""},  // 1
    {"_GetUserMatrix", 0, {NON, NON, NON, NON}, OBJ, GetUserMatrix, "Geometry.", "Matrix3x4"},  // 2
    {"_GetGlobalMatrix", 0, {NON, NON, NON, NON}, OBJ, GetGlobalMatrix, "Matrix3x4.  ", "Matrix3x4"},  // 3
    {"_RemoveUserMatrix", 0, {NON, NON, NON, NON}, NON, RemoveUserMatrix, "Geometry.", ""},  // 4
    {"_SetCastShadow", 2, {BOO, BOO, NON, NON}, NON, SetCastShadow, kShadow, ""},  // 5
    {"_SetReceiveShadow", 2, {BOO, BOO, NON, NON}, NON, SetReceiveShadow, kShadow, ""},  // 6
    {"_GetXformMatrix", 0, {NON, NON, NON, NON}, OBJ, GetXformMatrix, "Matrix3x4.  ", "Matrix3x4"},  // 7
    {"_Update", 0, {NON, NON, NON, NON}, NON, Update, kNode, ""},  // 8
    {"_GetChildren", 0, {NON, NON, NON, NON}, LST, GetChildren, kNode, ""},  // 9
    {"_GetTextures", 0, {NON, NON, NON, NON}, LST, GetTextures, kNode, ""},  // 10
    {"_InsertDummy", 1, {STR, NON, NON, NON}, NON, InsertDummy, kNode, ""},  // 11
    {"_SelectParent", 0, {NON, NON, NON, NON}, NON, SelectParent, kNode, ""},  // 12
    {"_SelectChild", 1, {STR, NON, NON, NON}, NON, SelectChild, kNode, ""},  // 13
    {"_GetPivotMatrix", 0, {NON, NON, NON, NON}, OBJ, GetPivotMatrix, kNode, "Matrix3x4"},  // 14
    {"_SetPivotMatrix", 1, {OBJ, NON, NON, NON}, NON, SetPivotMatrix, kNode, ""},  // 15
    {"_RemovePivotMatrix", 0, {NON, NON, NON, NON}, NON, RemovePivotMatrix, "Geometry.", ""},  // 16
    {"_GetNodeName", 0, {NON, NON, NON, NON}, STR, GetNodeName, "Geometry.", ""},  // 17
    {"_SetZNearFar", 2, {NUM, NUM, NON, NON}, STR, SetZNearFar, "Geometry.", ""},  // 18
    {"_LinkParticleEmitter", 1, {OBJ, NON, NON, NON}, NON, LinkParticleEmitter, "NodeModifier.", ""},  // 19
    {"_SetQuaternion", 1, {OBJ, NON, NON, NON}, NON, SetQuaternion, "Quaternion.", ""},  // 20
    {"_SetXformMatrix", 1, {OBJ, NON, NON, NON}, NON, SetXformMatrix, "Matrix.", ""},  // 21
    {"_SelectNode", 1, {STR, NON, NON, NON}, NON, SelectNode, "Node.", ""},  // 22
    {"_LoadAScene", 2, {STR, STR, NON, NON}, NON, LoadAScene, "QZS.", "file, name"},  // 23
    {"_NewInstance", 2, {STR, STR, NON, NON}, NON, NewInstance, "qzs.", ""},  // 24
    {"_GetAllNodesWithType", 1, {STR, NON, NON, NON}, OBJ, GetAllNodesWithType, "Node.", "Vector"},  // 25
    {"_GetSelectedName", 0, {NON, NON, NON, NON}, STR, GetSelectedName, "Node.", ""},  // 26
    {"_RemoveNode", 1, {STR, NON, NON, NON}, STR, RemoveNode, "Node.", ""},  // 27
    {"_RayCast", 2, {OBJ, OBJ, NON, NON}, OBJ, RayCast, "Node.", "Vector"},  // 28
    {"_CreateObject", 1, {STR, NON, NON, NON}, NON, CreateObject, "Node.", ""},  // 29
    {"_SetDynamicMesh", 1, {OBJ, NON, NON, NON}, NON, SetDynamicMesh, "Node.", ""},  // 30
    {"_SetMaterialColors", 3, {OBJ, OBJ, OBJ, NON}, NON, SetMaterialColors, "Node.", ""},  // 31
    {"_SetMaterialTexture", 4, {STR, NUM, NUM, NUM}, NON, SetMaterialTexture, "Node.", ""},  // 32
    {"_SetMaterialOpacity", 2, {BOO, NUM, NON, NON}, NON, SetMaterialOpacity, "Node.", ""},  // 33
    {"_SetMaterialSelfIllum", 1, {BOO, NON, NON, NON}, NON, SetMaterialSelfIllum, "Node.", ""},  // 34
    {"_SetMaterialSrcBlendingMode", 1, {NUM, NON, NON, NON}, NON, SetMaterialSrcBlendingMode, "Node.", ""},  // 35
    {"_SetMaterialDstBlendingMode", 1, {NUM, NON, NON, NON}, NON, SetMaterialDstBlendingMode, "Node.", ""},  // 36
    {"_SetMaterialBlendingOperator", 1, {NUM, NON, NON, NON}, NON, SetMaterialBlendingOperator, "Node.", ""},  // 37
    NATIVE_ROW_END,
};
