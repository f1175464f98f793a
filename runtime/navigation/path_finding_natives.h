// The "PathFinding" native rows (the table itself, 31 rows in their fixed
// order, is the level's: runtime/level/level_item_tables.cpp). Each
// row works on the level's path finder it is bound to.
//
// What always holds: a wrong argument type answers false without a message
// and changes nothing; a zone name the level does not know prints the name
// and " : Zone doesn't exist\n"; a point argument that is not three
// numbers prints "!!!!!!!!! Bad qzsPoint3f !!!!!!!!!!!" where the row says
// so. Main thread only, with the script lock held.
#pragma once

#include "runtime/script/objects/native_row.h"

namespace path_finding_natives {

bool AddZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddChildToZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveChildToZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAllZones(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Precalc(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CalcPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Clear(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ClearResult(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool FindNearestPathZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CalcPathNearestZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CalcPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CalcPlayerPathNearestZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CloseZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool OpenZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CloseDoors(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool OpenDoors(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CloseChildZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool OpenChildZone(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetDelta(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// `_SetPathFinderStageMaxLength` and `_SetPathFinderMinDistDoor` alike.
bool SetStageMaxLength(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetProjToStatic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetProjToGroundZero(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetGroundZero(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOptimisationDoor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOptimisationChilds(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetResolveCollision(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Doors without a target zone are left out of the state and never matched.
bool GetDoorState(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetDoorState(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace path_finding_natives
