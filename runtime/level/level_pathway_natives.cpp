// The "Level" natives of the level's waypoint networks: made and removed by
// name, grown over the scene's physics world and simplified, edited point
// by point (waypoints picked on the screen through the scene's camera 0),
// kept in files under the data root's "/EXTDataLevel/", and precalculated
// into the next-hop table that locks them.
//
// What always holds: see level_path_natives.h. A missing network prints
// "Pathway doesn't exist !!!\n" and fails the row; every row that changes
// waypoints or edges refuses a locked network with PATHWAY::kLockedMessage
// (saving, loading, removing, counting and unlocking do not); file names
// pass the data-name rule before any file is touched. Every row but the
// count declares a boolean result: whether it did its work.
#include "runtime/services/names/native_file_names.h"
#include "runtime/level/level_item_rows.h"
#include "runtime/level/level_native_support.h"
#include "runtime/level/level_path_natives.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/physic.h"
#include "runtime/level/level_scene.h"
#include "runtime/script/natives/core_natives_support.h"

using namespace core_natives;

namespace {

using namespace level_natives;

constexpr const char* kNoPathway = "Pathway doesn't exist !!!\n";
// The radius of the sphere a screen pick sweeps through the world.
constexpr float kPickRadius = 1.0f;

// The network named by the first argument, or null: a wrong type without a
// message, a missing network with the message.
PATHWAY* PathwayArgument(const SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    return name ? FoundOrSay(LevelOf(self)->FindPathway(*name), kNoPathway) : nullptr;
}

// As PathwayArgument, and null after the lock message for a locked network.
PATHWAY* EditablePathway(const SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    PATHWAY* net = PathwayArgument(arguments, self);
    return net && !net->RefuseWhileLocked() ? net : nullptr;
}

// The scene's physics world, or null (after "Scene doesn't exist\n" for a
// level without a scene).
PHYSIC* WorldOf(LEVEL* level)
{
    LEVEL_SCENE* scene = SceneOf(level);
    return scene ? scene->GetPhysic() : nullptr;
}

// The waypoint under the window position (x, y in 0..1): the pick segment
// of the scene's camera 0, cut where a sphere swept along it first meets
// the physics world, against the waypoints' spheres; -1 when none.
int32_t PickOnScreen(const LEVEL& level, const PATHWAY& net, float x, float y)
{
    qzsPoint3f start, end;
    if (!level.PickSegment(x, y, start, end))
        return -1;
    qzsPoint3f delta = end - start;
    float distance = 0.0f;
    const float length = delta.norm();
    if (level.SweepPick(start, delta, kPickRadius, distance) && length > 0.0f)
        delta = delta * (distance / length);
    return net.PickWaypoint(start, delta);
}

// The rows of a network and a window position: the action with the
// picked waypoint (-1 when none).
template <class ACTION>
bool PickRow(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, ACTION action)
{
    float x = 0.0f, y = 0.0f;
    if (!TextArgument(arguments[0]) || !GetFloat(arguments[1], x) || !GetFloat(arguments[2], y))
        return false;
    PATHWAY* net = EditablePathway(arguments, self);
    if (!net)
        return false;
    action(*net, PickOnScreen(*LevelOf(self), *net, x, y));
    return true;
}

// The rows of a network and a point given as a list.
template <void (PATHWAY::*EDIT)(PHYSIC*, const qzsPoint3f&)>
bool EditWithPoint(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    qzsPoint3f p;
    if (!TextArgument(arguments[0]) || !ListPoint(arguments[1], 0, p))
        return false;
    PATHWAY* net = EditablePathway(arguments, self);
    if (!net)
        return false;
    LEVEL* level = LevelOf(self);
    (net->*EDIT)(level->GetScene() ? level->GetScene()->GetPhysic() : nullptr, p);
    return true;
}

// The file rows: the network and the checked file name, or false.
bool FileArguments(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, const char* native, PATHWAY*& net, std::string& file)
{
    if (!TextArgument(arguments[0]) ||
        DataNameArgument(arguments[1], native, 0, PATHWAY::kMaxFileName, file) != NAME_ARGUMENT::kGood)
        return false;
    net = PathwayArgument(arguments, self);
    return net != nullptr;
}

// `_CreatePathway`: a new network unless one has the name.
bool MakePathway(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    float step = 0.0f, radius = 0.0f, unused = 0.0f;
    if (!name || !GetFloat(arguments[1], step) || !GetFloat(arguments[2], radius) || !GetFloat(arguments[3], unused))
        return false;
    LEVEL* level = LevelOf(self);
    PHYSIC* world = level->GetScene() ? level->GetScene()->GetPhysic() : nullptr;
    const qzsPoint3f origin(0.0f, 0.0f, world ? world->GetStaticTop() : 0.0f);
    return CreateUnlessTaken(level, level->pathways, level->FindPathway(*name), *name, true,
                             " warning : Pathway already exist !!!\n", [&] {
                                 return PATHWAY::Create(origin, qzsPoint3f(0.0f, 0.0f, -981.0f), step, radius, unused);
                             });
}

// `_AutomaticPathway`: the network grown anew from the seed.
bool GrowPathway(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    qzsPoint3f seed;
    if (!TextArgument(arguments[0]) || !ListPoint(arguments[1], 0, seed))
        return false;
    PATHWAY* net = EditablePathway(arguments, self);
    PHYSIC* world = net ? WorldOf(LevelOf(self)) : nullptr;
    if (!world)
        return false;
    net->Clear();
    net->AddWaypoint(seed);
    net->Generate(world);
    return true;
}

// `_SimplifyPathway`.
bool SimplifyNamedPathway(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    PATHWAY* net = EditablePathway(arguments, self);
    PHYSIC* world = net ? WorldOf(LevelOf(self)) : nullptr;
    if (!world)
        return false;
    net->Simplify(world);
    return true;
}

// The boolean result the rows declare: whether the row did its work.
bool Answer(VM_THREAD* thread, bool done)
{
    SetResultBoolean(thread, done);
    return done;
}

} // namespace

namespace level_natives {

bool CreatePathway(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, MakePathway(arguments, self));
}

bool RemovePathway(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, WithItem(PathwayArgument(arguments, self),
                                   [self](PATHWAY& net) { UnlistItem(LevelOf(self)->pathways, &net); }));
}

bool GetPathwayNbPoints(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return WithItem(PathwayArgument(arguments, self),
                    [thread](PATHWAY& net) { SetResultInteger(thread, net.waypoints.size()); });
}

bool AutomaticPathway(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, GrowPathway(arguments, self));
}

bool SimplifyPathway(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, SimplifyNamedPathway(arguments, self));
}

bool AddPathwayPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, EditWithPoint<&PATHWAY::AppendWaypoint>(arguments, self));
}

bool MovePathwayPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, EditWithPoint<&PATHWAY::MoveSelectedWaypoint>(arguments, self));
}

bool RemovePathwayPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread,
                  WithItem(EditablePathway(arguments, self), [](PATHWAY& net) { net.DeleteSelectedWaypoint(); }));
}

bool SelectPathwayPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, PickRow(arguments, self, [](PATHWAY& net, int32_t picked) { net.selection = picked; }));
}

// The selection stays: the link runs from it to the picked waypoint.
bool LinkPathwayPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, PickRow(arguments, self, [](PATHWAY& net, int32_t picked) { net.LinkSelected(picked); }));
}

bool UnlinkPathwayPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, PickRow(arguments, self, [](PATHWAY& net, int32_t picked) { net.UnlinkSelected(picked); }));
}

bool SavePathway(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PATHWAY* net = nullptr;
    std::string file;
    return Answer(thread,
                  FileArguments(arguments, self, "_SavePathway", net, file) && net->SaveFile(file, "_SavePathway"));
}

bool LoadPathway(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PATHWAY* net = nullptr;
    std::string file;
    return Answer(thread,
                  FileArguments(arguments, self, "_LoadPathway", net, file) && net->LoadFile(file, "_LoadPathway"));
}

bool PrecalcPaths(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, WithItem(EditablePathway(arguments, self), [](PATHWAY& net) { net.PrecalcRoutes(); }));
}

bool UnlockPathway(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return Answer(thread, WithItem(PathwayArgument(arguments, self), [](PATHWAY& net) { net.DiscardRoutes(); }));
}

} // namespace level_natives
