// The natives of "Plane" and its descriptor. A plane holds the points p
// with normal . p + d = 0.
#include "runtime/services/values/value_native_support.h"
#include "runtime/services/values/value_natives.h"
#include "runtime/script/values/list.h"

using namespace value_natives;

namespace {

NATIVE_FUNCTION* g_planeDescriptor = nullptr;

// The plane through three points: unit normal (b - a) x (c - a).
bool SetABC(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLANE* me = Self<PLANE>(self);
    POINT_3* a = Argument<POINT_3>(arguments[0]);
    POINT_3* b = Argument<POINT_3>(arguments[1]);
    POINT_3* c = Argument<POINT_3>(arguments[2]);
    if (!me || !a || !b || !c)
        return false;
    qzsPlane plane;
    plane.create(a->Get(), b->Get(), c->Get());
    me->Set(plane);
    return NoResult(thread);
}

// The plane through the point v with the normal n, kept as given.
bool SetVN(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLANE* me = Self<PLANE>(self);
    POINT_3* point = Argument<POINT_3>(arguments[0]);
    POINT_3* normal = Argument<POINT_3>(arguments[1]);
    if (!me || !point || !normal)
        return false;
    qzsPlane plane;
    plane.create(point->Get(), normal->Get());
    me->Set(plane);
    return NoResult(thread);
}

// LIST [true, the Point3 where the line through a and b meets the plane],
// or [false] for a line parallel to it.
bool IntersectLine(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLANE* me = Self<PLANE>(self);
    POINT_3* a = Argument<POINT_3>(arguments[0]);
    POINT_3* b = Argument<POINT_3>(arguments[1]);
    if (!me || !a || !b)
        return false;
    qzsPoint3f point;
    const bool meets = me->Get().intersectLine(a->Get(), b->Get(), point) != 0;
    thread->result.Clear();
    POINT_3* made = meets ? POINT_3::New(point) : nullptr;
    if (meets && !made)
        return false;
    // Nothing allocates in the arena from here on.
    thread->result.Reset(TYPE_LIST);
    SCRIPT_VALUE item;
    item.SetBoolean(meets ? 1 : 0);
    thread->result.GetList()->AddLast(item);
    if (made) {
        item.Clear();
        item.SetObject(made);
        thread->result.GetList()->AddLast(item);
    }
    return true;
}

const ITEM_TYPE kPlaneFields[] = {{NUM, ""}, {NUM, ""}, {NUM, ""}, {NUM, ""}, {N, ""}};

} // namespace

const NATIVE_ROW PlaneNatives[] = {
    {"_Set", 1, {OBJ, N, N, N}, N, SetTo<PLANE>, kHelp, ""},
    {"_SetXYZD", 4, {NUM, NUM, NUM, NUM}, N, SetAll<PLANE>, kHelp, ""},
    {"_SetX", 1, {NUM, N, N, N}, N, SetComponent<PLANE, 0>, kHelp, ""},
    {"_SetY", 1, {NUM, N, N, N}, N, SetComponent<PLANE, 1>, kHelp, ""},
    {"_SetZ", 1, {NUM, N, N, N}, N, SetComponent<PLANE, 2>, kHelp, ""},
    {"_SetD", 1, {NUM, N, N, N}, N, SetComponent<PLANE, 3>, kHelp, ""},
    {"_GetX", 0, {N, N, N, N}, NUM, GetComponent<PLANE, 0>, kHelp, ""},
    {"_GetY", 0, {N, N, N, N}, NUM, GetComponent<PLANE, 1>, kHelp, ""},
    {"_GetZ", 0, {N, N, N, N}, NUM, GetComponent<PLANE, 2>, kHelp, ""},
    {"_GetD", 0, {N, N, N, N}, NUM, GetComponent<PLANE, 3>, kHelp, ""},
    {"_SetABC", 3, {OBJ, OBJ, OBJ, N}, N, SetABC, "Math. The plane through three Point3", ""},
    {"_SetVN", 2, {OBJ, OBJ, N, N}, N, SetVN, "Math. The plane through a Point3 with a normal", ""},
    {"_IntersectLine", 2, {OBJ, OBJ, N, N}, LST, IntersectLine,
     "Math. Where the line through two Point3 meets the plane: [ true point ] or [ false ]", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION& PlaneDescriptor()
{
    return StaticDescriptor(g_planeDescriptor, PlaneNatives, kPlaneFields, PLANE::kClassName, PLANE::Create);
}

NATIVE_FUNCTION& PLANE::Descriptor() { return PlaneDescriptor(); }
