// The zone's own native rows (see zone_natives.h).
#include "runtime/navigation/zone_natives.h"

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/navigation/navigation_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace zone_natives {

namespace {

// The cast is unchecked, so self must already be a ZONE; the arguments of each row are tested,
// self is not.
ZONE* ZoneOf(NATIVE_OBJECT* self) { return static_cast<ZONE*>(self); }

// Any value but a boolean answers false and leaves the flag as it was; a boolean is stored as
// exactly 0 or 1.
bool SetFlag(const SCRIPT_VALUE& value, uint8_t& flag)
{
    if (value.type != TYPE_BOOLEAN)
        return false;
    flag = value.GetBoolean() ? 1 : 0;
    return true;
}

bool AnswerFlag(VM_THREAD* thread, uint8_t flag)
{
    core_natives::SetResultBoolean(thread, flag != 0);
    return true;
}

// [x y z]; a point the zone cannot give (no points) is the origin.
bool AnswerPoint(VM_THREAD* thread, bool known, const qzsPoint3f& point)
{
    return ::AnswerPoint(thread, known ? point : qzsPoint3f(0.0f, 0.0f, 0.0f));
}

// An event function must take exactly one parameter.
bool EventFunction(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_FUNCTION)
        return false;
    if (!core_natives::TakesOneParameter(value)) {
        DebugPrint("Function must receive 1 parameter !!!!\n");
        return false;
    }
    return true;
}

// The check comes before the slot is cleared, so a refused value leaves the earlier function in
// place.
bool SetEvent(const SCRIPT_VALUE& value, SCRIPT_VALUE& slot)
{
    if (!EventFunction(value))
        return false;
    slot.Clear();
    slot.AssignCopy(value);
    return true;
}

// Null for a value that is not an object, for an empty object and for an object of another class.
// The pointer is borrowed from the argument, so use it only while the argument lives.
const POINT_3* Point3Argument(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_OBJECT || !value.GetObject())
        return nullptr;
    return dynamic_cast<const POINT_3*>(value.GetObject());
}

} // namespace

bool Collide(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    ZONE* zone = ZoneOf(self);
    // The world is the owning scene's: a zone without one collides nowhere.
    PHYSIC* world = zone->scene ? zone->scene->GetPhysic() : nullptr;
    // Without a world even switching off answers false, and the collide flag keeps its value.
    if (!world)
        return false;
    if (arguments[0].GetBoolean()) {
        zone->JoinWorld(world);
        zone->collide = 1;
    } else {
        zone->LeaveWorld();
        world->RemoveZone(zone);
        zone->collide = 0;
    }
    return true;
}

bool IsCollide(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self) { return AnswerFlag(thread, ZoneOf(self)->collide); }

bool ZoneAllFaces(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN || arguments[1].type != TYPE_BOOLEAN)
        return false;
    // A changed flip marks the cached faces dirty, since their winding depends on it; a change of
    // the first flag alone leaves the cache valid.
    ZoneOf(self)->SetCollideAllFaces(arguments[0].GetBoolean() != 0, arguments[1].GetBoolean() != 0);
    return true;
}

bool Translate(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f v;
    if (!ThreeNumbers(arguments, v))
        return false;
    // The numbers are an offset added to every point, not a new position. The polygon is then
    // flattened and its planes rebuilt.
    ZoneOf(self)->TranslatePoints(v);
    return true;
}

bool SetDepth(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    // A depth below the zone's minimum is raised to it, not refused, so any number answers true.
    ZoneOf(self)->SetDepth(arguments[0].AsFloat());
    return true;
}

bool SetUserData(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return StoreUserValue(ZoneOf(self)->userData, arguments[0]);
}

bool GetUserData(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerUserValue(thread, ZoneOf(self)->userData);
}

bool Rotate(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber() || !arguments[1].IsNumber())
        return false;
    ZONE* zone = ZoneOf(self);
    qzsPoint3f centre;
    // The pivot is the mean of the polygon's points, not the middle of the volume. A zone with no
    // points has no pivot and nothing to turn, which still counts as success.
    if (zone->GetCentre(centre))
        zone->RotatePoints(centre, arguments[0].AsFloat(), arguments[1].AsFloat());
    return true;
}

bool GetCenter(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f centre;
    const bool known = ZoneOf(self)->GetCentre(centre);
    return AnswerPoint(thread, known, centre);
}

// The polygon's centre moved half the depth along the normal: centre (2, 0, 2), normal (0, 1, 0)
// and depth 6 give (2, 3, 2).
bool GetBarycenter(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f centre;
    const bool known = ZoneOf(self)->GetVolumeCentre(centre);
    return AnswerPoint(thread, known, centre);
}

bool Active(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    ZONE* zone = ZoneOf(self);
    if (!SetFlag(arguments[0], zone->active))
        return false;
    // The display's colour depends on the active flag, and the fill skips a zone that is not
    // marked. Events need no mark: the next update of an inactive zone empties its lists without
    // exit calls, so whoever is still inside enters anew once it is active again.
    zone->displayDirty = 1;
    return true;
}

bool RemovePoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f p;
    if (!ThreeNumbers(arguments, p))
        return false;
    // Only a point with exactly equal coordinates is removed, and only the first such one; finding
    // none still answers true.
    ZoneOf(self)->RemovePoint(p);
    return true;
}

bool AddPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f p;
    if (!ThreeNumbers(arguments, p))
        return false;
    ZoneOf(self)->AddPoint(p);  // a refused point is dropped silently
    return true;
}

bool SetOnEntered(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!EventFunction(arguments[0]))
        return false;
    LIST& list = ZoneOf(self)->onEnteredList;
    // Replaces every entry function set so far. The check above must come first, or a refused
    // value would empty the list.
    list.Clear();
    list.AddLast(arguments[0]);
    return true;
}

bool AddOnEntered(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!EventFunction(arguments[0]))
        return false;
    // Entry functions run in the order they were added. The count is read again after each call,
    // so one added during an entry call also runs for that same entrant.
    ZoneOf(self)->onEnteredList.AddLast(arguments[0]);
    return true;
}

bool SetOnFrame(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Called on each update for every process inside, already in the update in which it enters,
    // after the entry functions.
    return SetEvent(arguments[0], ZoneOf(self)->onFrame);
}

bool SetOnExit(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetEvent(arguments[0], ZoneOf(self)->onExit);
}

bool SetForEachEntityIn(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetEvent(arguments[0], ZoneOf(self)->forEachEntityIn);
}

bool RemoveAllPoints(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Fewer than three points bound no volume, so the planes go too and containment tests answer
    // false until three points are added again.
    ZoneOf(self)->ClearPoints();
    return true;
}

bool IsActive(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self) { return AnswerFlag(thread, ZoneOf(self)->active); }

bool Material(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetFlag(arguments[0], ZoneOf(self)->material);
}

bool IsMaterial(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerFlag(thread, ZoneOf(self)->material);
}

// Takes the sphere's centre, its radius and its whole movement, in that order, and answers the
// list [hit enter exit]. The times are fractions of the movement.
bool SphereCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const POINT_3* origin = Point3Argument(arguments[0]);
    const POINT_3* delta = Point3Argument(arguments[2]);
    if (!origin || !delta || !arguments[1].IsNumber())
        return false;
    const float radius = arguments[1].AsFloat();
    if (radius <= 0.0f)
        DebugPrint("Radius <= 0\n");
    // A miss leaves both times at 0.
    float enter = 0.0f, exit = 0.0f;
    // A sphere that starts inside gives 0 for both times; one that starts outside and ends inside
    // gives its entry time twice.
    const bool hit = ZoneOf(self)->SweepSphere(qzsSphere(origin->Get(), radius), delta->Get(), enter, exit);
    LIST& out = core_natives::NewResultList(thread);
    core_natives::AppendBoolean(out, hit);
    SCRIPT_VALUE item;
    // The sweep may write both times and still miss, when its last test, halfway between them,
    // finds the sphere outside. So they are taken only on a hit.
    item.SetFloat(hit ? enter : 0.0f);
    out.AddLast(item);
    item.Clear();
    item.SetFloat(hit ? exit : 0.0f);
    out.AddLast(item);
    return true;
}

} // namespace zone_natives
