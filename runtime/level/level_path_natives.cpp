// The "Level" natives of the level's paths: made by name, edited through
// their selected point, sampled by index or by the fraction of their
// length, moved whole, and handed to scripts as objects.
//
// What always holds: see level_path_natives.h. A missing path prints
// "Path doesn't exist !!!\n" and fails the row (`_GetPathObject` fails
// without a message).
#include "runtime/level/level_path_natives.h"

#include "runtime/level/level_item_rows.h"
#include "runtime/level/level_native_support.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

using namespace core_natives;

namespace {

using namespace level_natives;

constexpr const char* kNoPath = "Path doesn't exist !!!\n";
constexpr const char* kNoPathPoint = "Path point doesn't exist !!!\n";

PATH* FindPathOrSay(NATIVE_OBJECT* self, const STRING& name) { return FoundOrSay(LevelOf(self)->FindPath(name), kNoPath); }

// The path of the name argument: null for a wrong type (no message) or a
// missing path (the message).
PATH* PathArgument(const SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    return name ? FindPathOrSay(self, *name) : nullptr;
}

bool ReadNumber(const SCRIPT_VALUE& value, float& out) { return GetFloat(value, out); }
bool ReadNumber(const SCRIPT_VALUE& value, int32_t& out) { return GetInteger(value, out); }

// The rows of a path and a number (a time, or an index as an integer).
template <class NUMBER>
PATH* PathAndNumber(const SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, NUMBER& number)
{
    if (!TextArgument(arguments[0]) || !ReadNumber(arguments[1], number))
        return nullptr;
    return PathArgument(arguments, self);
}

// The rows of a name and a point: the path's edit with the point.
template <void (PATH::*EDIT)(const qzsPoint3f&)>
bool EditWithPoint(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    qzsPoint3f p;
    if (!name || !ThreeNumbers(arguments + 1, p))
        return false;
    PATH* path = FindPathOrSay(self, *name);
    if (!path)
        return false;
    (path->*EDIT)(p);
    return true;
}

} // namespace

namespace level_natives {

bool CreatePath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    if (!name)
        return false;
    LEVEL* level = LevelOf(self);
    return CreateUnlessTaken(level, level->paths, level->FindPath(*name), *name, true,
                             " warning : way already exist !!!\n", [] { return static_cast<PATH*>(PATH::Create()); });
}

bool AddPointPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    qzsPoint3f p;
    if (!name || !ThreeNumbers(arguments + 1, p))
        return false;
    if (!FindPathOrSay(self, *name))
        return false;
    // The new point may collect and move the path: it is found again.
    PLACEMENT_POINT* point = PLACEMENT_POINT::Create(p);
    if (!point)
        return false;
    LevelOf(self)->FindPath(*name)->AddPoint(point);
    return true;
}

bool DeletePointPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return WithItem(PathArgument(arguments, self), [](PATH& path) { path.DeleteSelectedPoint(); });
}

bool MovePointPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return EditWithPoint<&PATH::MoveSelectedPoint>(arguments, self);
}

bool TranslatePath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return EditWithPoint<&PATH::TranslatePoints>(arguments, self);
}

bool SelectPointPath(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t index = 0;
    PATH* path = PathAndNumber(arguments, self, index);
    return WithItem(path, [index](PATH& found) { found.SelectPoint(index); });
}

bool GetPathPointCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return WithItem(PathArgument(arguments, self),
                    [thread](PATH& path) { SetResultInteger(thread, path.points.size()); });
}

bool GetPathPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index = 0;
    PATH* path = PathAndNumber(arguments, self, index);
    if (!path)
        return false;
    if (index < 0 || index >= path->points.size()) {
        DebugPrint(kNoPathPoint);
        return false;
    }
    return AnswerPoint(thread, path->points[index]->position);
}

bool GetPathPointAtTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float t = 0.0f;
    PATH* path = PathAndNumber(arguments, self, t);
    if (!path)
        return false;
    if (!(t >= 0.0f && t <= 1.0f)) {
        DebugPrint(kNoPathPoint);
        return false;
    }
    // A path without points answers the origin.
    qzsPoint3f at(0.0f, 0.0f, 0.0f);
    path->GetPositionAt(t, at);
    return AnswerPoint(thread, at);
}

bool AttachPathToZone(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    const STRING* pathName = TextArgument(arguments[0]);
    const STRING* zoneName = TextArgument(arguments[1]);
    if (!pathName || !zoneName || !FindPathOrSay(self, *pathName))
        return false;
    return FoundOrSay(LevelOf(self)->FindZone(*zoneName), "Zone doesn't exist !!!\n") != nullptr;
}

bool GetPathObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* name = TextArgument(arguments[0]);
    PATH* path = name ? LevelOf(self)->FindPath(*name) : nullptr;
    if (!path)
        return false;
    thread->result.Clear();
    thread->result.SetObject(path);
    return true;
}

} // namespace level_natives
