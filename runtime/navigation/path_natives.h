// The path's and the placement point's own rows of their native tables
// ("Path" rows 4 to 12, "PlacementPoint" rows 4 to 9; the tables, headed
// by the four hierarchy rows, are the level's:
// runtime/level/level_item_tables.cpp).
//
// What always holds: a row whose argument has the wrong type answers false
// without a message and changes nothing; the path's index rows print
// "Index of placement point ouf of range" or "Path point doesn't exist
// !!!\n" for an index or time outside the path and fail. Main thread only,
// with the script lock held.
#pragma once

#include "runtime/script/objects/native_row.h"

namespace path_natives {

bool GetPlacementPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DeletePoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool MovePoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SelectPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPointCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPointAtTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Translate(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace path_natives

namespace placement_point_natives {

bool SetUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace placement_point_natives
