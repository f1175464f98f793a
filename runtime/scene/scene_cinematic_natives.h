// The natives of the "SceneCinematic" table that are the cinematic's own
// (the table, with the rows it shares with the "Scene" and "GameEngine"
// tables, is scene_cinematic_table.cpp): the file set, the camera made
// active, play, pause, the frame set and read, the frame count and rate,
// the rows a cinematic has nothing for, and the row kept doing nothing.
//
// What always holds: every native is bound to its cinematic scene, checks
// its argument types before it changes anything and answers false on
// failure after its message, if any; the frame rows answer "Error : no
// cinematic selected!!!" and fail while no cinematic is in play. Main
// thread only.
#pragma once

#include "runtime/script/objects/native_row.h"

namespace cinematic_natives {

bool SetCinematic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCameraActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PlayCinematic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PauseCinematic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCinematicFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCinematicFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCinematicFrameCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCinematicFps(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// `_GetLevel`, `_GetPlayerAt`, `_GetObjectAt`, `_GetPlayersCount` and
// `_GetObjectsCount`: a cinematic has no level, characters or objects.
bool NotInCinematic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ForceCinematic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace cinematic_natives
