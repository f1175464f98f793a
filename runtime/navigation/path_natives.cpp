// The path's and the placement point's own native rows (see
// path_natives.h).
#include "runtime/navigation/path_natives.h"

#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr const char* kNoSuchIndex = "Index of placement point ouf of range";
constexpr const char* kNoSuchPoint = "Path point doesn't exist !!!\n";

// The cast is unchecked, so a row of this table may only be called with a PATH as self.
PATH* Path(NATIVE_OBJECT* self) { return static_cast<PATH*>(self); }
PLACEMENT_POINT* Point(NATIVE_OBJECT* self) { return static_cast<PLACEMENT_POINT*>(self); }

// The index argument when it names one of the path's points.
bool PointIndex(const SCRIPT_VALUE& value, const PATH& path, int32_t& index)
{
    // The index is written even when the test fails, so callers use it only after true. With 3
    // points 0 to 2 pass while -1 and 3 fail; an empty path refuses every index.
    index = value.AsInteger();
    return index >= 0 && index < path.points.size();
}

} // namespace

namespace path_natives {

// Answers the point object itself, which the script can then change through the placement point
// rows; GetPoint answers only the position.
bool GetPlacementPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    int32_t index;
    if (!PointIndex(arguments[0], *Path(self), index)) {
        DebugPrint(kNoSuchIndex);
        return false;
    }
    thread->result.Clear();
    thread->result.SetObject(Path(self)->points[index]);
    return true;
}

bool AddPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f at;
    if (!ThreeNumbers(arguments, at))
        return false;
    // The new point's allocation may move the path.
    PATH* path = Path(self);
    // The root holds the address of the local, so `path` is still right after Create. `self` is
    // not updated and must not be used past this line.
    LOCAL_ROOT root(thread, &path);
    PLACEMENT_POINT* point = PLACEMENT_POINT::Create(at);
    if (!point)
        return false;  // the arena is full
    // The point goes in behind the selected one and becomes the selection: with index 1 of 3
    // selected it gets index 2 and the old 2 becomes 3. The row also answers true when the path
    // drops the point because it lies on the selected corner.
    path->AddPoint(point);
    return true;
}

bool DeletePoint(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Without a valid selection nothing is deleted and the row still answers true. Otherwise the
    // selection steps back by one, staying at 0 when the first point goes.
    Path(self)->DeleteSelectedPoint();
    return true;
}

bool MovePoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f to;
    if (!ThreeNumbers(arguments, to))
        return false;
    // Acts on the selected point only, and leaves the path as it is when none is selected.
    Path(self)->MoveSelectedPoint(to);
    return true;
}

bool SelectPoint(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    // An index outside the path is clamped, not refused: on 3 points 7 selects 2 and -4 selects 0.
    Path(self)->SelectPoint(arguments[0].AsInteger());
    return true;
}

bool GetPointCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultInteger(thread, Path(self)->points.size());
    return true;
}

bool GetPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    int32_t index;
    if (!PointIndex(arguments[0], *Path(self), index)) {
        DebugPrint(kNoSuchPoint);
        return false;
    }
    return AnswerPoint(thread, Path(self)->points[index]->position);
}

bool GetPointAtTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    // GetPositionAt would clamp a time of 1.5 to the path's end, so the range is tested here
    // first. The test is a negated one because a NaN fails both comparisons and is refused too.
    const float t = arguments[0].AsFloat();
    qzsPoint3f at;
    // A path without points has no point at any time either.
    if (!(t >= 0.0f && t <= 1.0f) || !Path(self)->GetPositionAt(t, at)) {
        DebugPrint(kNoSuchPoint);
        return false;
    }
    return AnswerPoint(thread, at);
}

bool Translate(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f v;
    if (!ThreeNumbers(arguments, v))
        return false;
    // The numbers are an offset added to every corner, not a destination as in MovePoint.
    Path(self)->TranslatePoints(v);
    return true;
}

} // namespace path_natives

namespace placement_point_natives {

bool SetUserData(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return StoreUserValue(Point(self)->userData, arguments[0]);
}

bool GetUserData(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerUserValue(thread, Point(self)->userData);
}

bool SetOrientation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    Point(self)->SetAngle(arguments[0].AsFloat());
    return true;
}

bool GetOrientation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.SetFloat(Point(self)->heading);
    return true;
}

bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f to;
    if (!ThreeNumbers(arguments, to))
        return false;
    Point(self)->SetPosition(to);
    return true;
}

bool GetPosition(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return AnswerPoint(thread, Point(self)->position);
}

} // namespace placement_point_natives
