// The "Level" natives of the level's paths, camera timelines and waypoint
// networks, and of the path a character follows (level_table.cpp rows
// 68-75, 79-86, 90, 113, 115, 117-120, 122, 126-140, 187).
//
// What always holds: the conventions of level_natives.h; a name finds its
// item by exact comparison (paths, timelines, pathways) and a missing one
// fails the row with the row's message; creation rows never fail on a name
// already taken, they print and succeed. An item a row makes is listed by
// the level before anything else that may collect, and is read back from
// the level's list after every such step. Natives run on the calling VM
// thread.
#pragma once

#include "runtime/script/objects/native_row.h"

namespace level_natives {

#define LEVEL_NATIVE(Name) bool Name(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
// Paths (level_path_natives.cpp).
LEVEL_NATIVE(CreatePath);
LEVEL_NATIVE(AddPointPath);
LEVEL_NATIVE(DeletePointPath);
LEVEL_NATIVE(MovePointPath);
LEVEL_NATIVE(SelectPointPath);
LEVEL_NATIVE(GetPathPointCount);
LEVEL_NATIVE(GetPathPoint);
LEVEL_NATIVE(GetPathPointAtTime);
LEVEL_NATIVE(AttachPathToZone);
LEVEL_NATIVE(TranslatePath);
LEVEL_NATIVE(GetPathObject);
// A character's path (level_player_path_natives.cpp).
LEVEL_NATIVE(LockPlayerPath);
LEVEL_NATIVE(SetPlayerPath);
// Camera timelines (level_timeline_natives.cpp).
LEVEL_NATIVE(CreateTimeline);
LEVEL_NATIVE(DeleteTimeline);
LEVEL_NATIVE(SetTimelinePoints);
LEVEL_NATIVE(SetTimelinePath);
LEVEL_NATIVE(SetTimelinePathTarget);
LEVEL_NATIVE(SetTimelineTimes);
LEVEL_NATIVE(SetTimelineTimesTarget);
LEVEL_NATIVE(SetTimelineAnimation);
LEVEL_NATIVE(RemoveTimelineAnimation);
LEVEL_NATIVE(SetTimelinePlayerIsTarget);
LEVEL_NATIVE(SetTimelineFOV);
LEVEL_NATIVE(SetTimelineLinear);
// Waypoint networks (level_pathway_natives.cpp).
LEVEL_NATIVE(AutomaticPathway);
LEVEL_NATIVE(SimplifyPathway);
LEVEL_NATIVE(AddPathwayPoint);
LEVEL_NATIVE(RemovePathwayPoint);
LEVEL_NATIVE(SelectPathwayPoint);
LEVEL_NATIVE(MovePathwayPoint);
LEVEL_NATIVE(LinkPathwayPoint);
LEVEL_NATIVE(UnlinkPathwayPoint);
LEVEL_NATIVE(SavePathway);
LEVEL_NATIVE(LoadPathway);
LEVEL_NATIVE(CreatePathway);
LEVEL_NATIVE(RemovePathway);
LEVEL_NATIVE(GetPathwayNbPoints);
LEVEL_NATIVE(PrecalcPaths);
LEVEL_NATIVE(UnlockPathway);
#undef LEVEL_NATIVE

} // namespace level_natives
