// The level items as script classes: the class records through which saves
// re-create placement points, paths and timelines, and the one class
// descriptor of each of "Zone", "Path", "PlacementPoint" and "Timeline"
// (unbound, with its table and factory) that item registrations and the
// level append. The "PathFinding" table is bound to a level's path finder
// by the level itself.
//
// What always holds: the descriptors are made on first use and deleted by
// ReleaseLevelItemClasses (the stop of the script system), which also
// empties the displayable registry; main thread only.
#pragma once

#include "runtime/script/objects/native_row.h"

struct CLASS_REGISTRATION;

extern CLASS_REGISTRATION PathRegistration;
extern CLASS_REGISTRATION PathFindingRegistration;
extern CLASS_REGISTRATION PlacementPointRegistration;
extern CLASS_REGISTRATION TimelineRegistration;
extern CLASS_REGISTRATION ZoneRegistration;

NATIVE_FUNCTION& ZoneDescriptor();
NATIVE_FUNCTION& PathDescriptor();
NATIVE_FUNCTION& PlacementPointDescriptor();
NATIVE_FUNCTION& TimelineDescriptor();
// Unbound: a path finder's own registration (a level binds its finder).
NATIVE_FUNCTION& PathFindingDescriptor();

// The item tables and the path finder's.
extern const NATIVE_ROW ZoneNatives[];
extern const NATIVE_ROW PathNatives[];
extern const NATIVE_ROW PlacementPointNatives[];
extern const NATIVE_ROW TimelineNatives[];
extern const NATIVE_ROW PathFindingNatives[];

// Appends the four class descriptors: "Zone", "Path", "PlacementPoint",
// "Timeline".
void AppendLevelItemDescriptors(NATIVE_FUNCTION_ARRAY& natives);
void ReleaseLevelItemClasses();
