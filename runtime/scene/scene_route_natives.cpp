// The "Scene" natives of a character's route (see scene_natives.h): its path
// filled with a route through the level's waypoint networks, the path's
// name and lock, and the path object itself.
//
// What always holds: a route search reads the target before it looks for
// the character, leaves a locked path untouched, tries the level's networks
// in their list order and copies into the character's path only a route
// whose first leg is strictly shorter than every earlier one, so a network
// that finds nothing leaves the previous points. The search's own path is
// a collector root while the search runs and is left to the collector
// afterwards; networks and the character's path are read again after each
// search, which may move them. Main thread.
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/navigation/pathway.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

using scene_natives::PlayerArgument;
using scene_natives::SceneOf;

constexpr const char* kNoPlayerForRoute = "Player doesn't exist!!!`\n";
constexpr const char* kNoPlayerForName = "Player doesn't exist !!!\n";

// The distance from a route's start to its next point: 0 for a route of
// one point (a target at the start), none for an empty one (the points'
// arena was full).
bool FirstLeg(const PATH& route, float& length)
{
    if (route.points.size() == 0)
        return false;
    length = route.points.size() < 2 ? 0.0f : (route.points[1]->position - route.points[0]->position).norm();
    return true;
}

// Rows 75 and 76: the character's path gets the route whose first leg is
// shortest among the level's networks that find one.
bool FindPlayerRoute(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, bool cast)
{
    float target[3];
    if (!ListToPoint3(arguments[1], target, 0))
        return false;
    PLAYER* character = PlayerArgument(SceneOf(self), arguments[0], kNoPlayerForRoute);
    if (!character)
        return false;
    core_natives::SetResultBoolean(thread, false);
    if (character->isPathLocked)
        return true;
    SCENE* scene = SceneOf(self);
    auto* level = dynamic_cast<LEVEL*>(scene->GetLevel());
    if (!level)
        return true;
    qzsPoint3f start;
    character->GetCentre(start);
    const qzsPoint3f end(target[0], target[1], target[2]);
    float best = 100000000.0f;
    auto* route = static_cast<PATH*>(PATH::Create());
    if (!route)
        return true;  // the arena is full: no route
    LOCAL_ROOT root(thread, &route);
    for (size_t i = 0; i < level->pathways.size(); ++i) {
        PATHWAY* pathway = level->pathways[i];
        const bool found = cast ? pathway->FindRoute(route, scene->GetPhysic(), start, end, true)
                                : pathway->FindRouteNoCast(route, scene->GetPhysic(), start, end);
        float leg = 0.0f;
        if (!found || !FirstLeg(*route, leg) || !(leg < best) || !character->path)
            continue;
        character->path->CopyPoints(*route);
        best = leg;
        core_natives::SetResultBoolean(thread, true);
    }
    return true;
}

} // namespace

namespace scene_natives {

bool FindPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FindPlayerRoute(arguments, thread, self, true);
}

bool FindPlayerPathNoCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FindPlayerRoute(arguments, thread, self, false);
}

bool SetPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = PlayerArgument(SceneOf(self), arguments[0], kNoPlayerForName);
    if (!character)
        return false;
    if (const STRING* name = core_natives::TextArgument(arguments[1]))
        character->pathId.Assign(*name);
    else if (arguments[1].IsNumber() && arguments[1].AsFloat() == -1.0f)
        character->pathId.Clear();
    else
        return false;
    return true;
}

bool LockPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[1].type != TYPE_BOOLEAN)
        return false;
    PLAYER* character = PlayerArgument(SceneOf(self), arguments[0], kNoPlayerForName);
    if (!character)
        return false;
    character->isPathLocked = arguments[1].GetBoolean() ? 1 : 0;
    return true;
}

bool GetPlayerPath(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = PlayerArgument(SceneOf(self), arguments[0], nullptr);
    if (!character || !character->path)
        return false;
    thread->result.Clear();
    thread->result.SetObject(character->path);
    return true;
}

} // namespace scene_natives
