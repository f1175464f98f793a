// The path-following rows of the "Character" table: where the point at a
// fraction of the character's path lies from the body centre (heading,
// distance, distance with a side and an up offset, the segment product),
// the path's length and the fraction nearest the body, and the points of
// the character's internal path, which scripts fill and edit.
//
// What always holds: see character_natives.h. The character's path is the
// level's path named by `pathId` when that name is not empty (none when
// the level has no such path, or the scene no level), else the internal
// path; the internal-path rows (point count, point at, set point at, set
// and get the internal points) always use the internal path. "Without a
// path" answers come before the body is needed; the rows that measure from
// the body centre fail for a character without a body. The internal path
// may move whenever a placement point is allocated: it is read again from
// the character after every allocation. Main thread.
#include <cmath>
#include <vector>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/item_arguments.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/scene/character/heading.h"
#include "runtime/scene/scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

using character_natives::CharacterOf;
using character_natives::FloatArgument;
using character_natives::SetResultFloat;

constexpr const char* kNoPath = "Path doesn't exist !!!\n";
constexpr const char* kNoPoint = "Path point doesn't exist !!!\n";
// The debug line of `_GetPathDistWidth`: red, green, blue, alpha.
const qzsColor32 kWidthLineColour(1.0f, 1.0f, 0.0f, 0.0f);

// The path the character follows: the level's path named by `pathId`, or
// the internal path when the name is empty.
PATH* FollowedPath(const PLAYER& character)
{
    if (character.pathId.GetLength() == 0)
        return character.path;
    SCENE* scene = character.GetScene();
    return scene ? scene->FindPath(character.pathId) : nullptr;
}

qzsPoint3f Centre(const PLAYER& character)
{
    qzsPoint3f centre;
    return character.GetCentre(centre);
}

// The answer "nothing to measure": the integer 0 or the float 0.0, as
// each row gives it.
bool AnswerIntegerZero(VM_THREAD* thread)
{
    core_natives::SetResultInteger(thread, 0);
    return true;
}

bool AnswerFloatZero(VM_THREAD* thread)
{
    SetResultFloat(thread, 0.0f);
    return true;
}

// The offsets of the width rows, in the order PATH::GetOffsetPositionAt
// takes them: the second argument, then the third.
bool OffsetArguments(const SCRIPT_VALUE* arguments, float offsets[2])
{
    return FloatArgument(arguments[1], offsets[0]) && FloatArgument(arguments[2], offsets[1]);
}

// The internal path, or null after "Path doesn't exist !!!\n".
PATH* InternalPath(const PLAYER& character)
{
    if (!character.path)
        DebugPrint(kNoPath);
    return character.path;
}

// The index argument when it names a point of the internal path; the
// messages of the two failures otherwise.
PATH* InternalPathAtIndex(const PLAYER& character, const SCRIPT_VALUE& value, int32_t& index)
{
    PATH* path = InternalPath(character);
    if (!path)
        return nullptr;
    index = value.AsInteger();
    if (index < 0 || index >= path->points.size()) {
        DebugPrint(kNoPoint);
        return nullptr;
    }
    return path;
}

// The distance from p to the centre moved to p's height, but by at most
// half the body's height.
float DistanceWithinBody(const qzsPoint3f& p, qzsPoint3f c, PHYSIC_OBJECT& body)
{
    const float h = body.GetHeight();
    if (std::fabs(p.z - c.z) * 2.0f < h)
        c.z = p.z;
    else
        c.z += p.z > c.z ? h / 2.0f : -h / 2.0f;
    return (p - c).norm();
}

// The rows that measure from the body centre to the point at the fraction
// argument (moved by the two offset arguments when OFFSET): false for a
// wrong argument, or for a character without a body once there is a
// point; `none` answers without a path or point; otherwise `measure`
// (character, point, centre) answers.
template <bool OFFSET, class MEASURE>
bool MeasureToSample(const SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self,
                     bool (*none)(VM_THREAD*), MEASURE measure)
{
    float t = 0.0f, offsets[2] = {0.0f, 0.0f};
    if (!FloatArgument(arguments[0], t) || (OFFSET && !OffsetArguments(arguments, offsets)))
        return false;
    PLAYER* character = CharacterOf(self);
    const PATH* path = FollowedPath(*character);
    qzsPoint3f point;
    const bool sampled =
        path && (OFFSET ? path->GetOffsetPositionAt(point, t, offsets) : path->GetPositionAt(t, point));
    if (!sampled)
        return none(thread);
    if (!character->GetBody())
        return false;
    return measure(*character, point, Centre(*character));
}

} // namespace

namespace character_natives {

bool GetPathLength(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PATH* path = FollowedPath(*CharacterOf(self));
    SetResultFloat(thread, path ? path->length : 0.0f);
    return true;
}

bool GetPathID(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::NewResultText(thread) = CharacterOf(self)->pathId;
    return true;
}

bool GetPathPointOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return MeasureToSample<false>(arguments, thread, self, AnswerFloatZero,
                                  [thread](PLAYER&, const qzsPoint3f& point, const qzsPoint3f& centre) {
                                      SetResultFloat(thread, HeadingDegrees(centre, point));
                                      return true;
                                  });
}

bool GetPathPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float t = 0.0f;
    if (!FloatArgument(arguments[0], t))
        return false;
    const PATH* path = FollowedPath(*CharacterOf(self));
    qzsPoint3f point;
    if (!path || !path->GetPositionAt(t, point)) {
        thread->result.Reset(TYPE_NIL);
        return true;
    }
    return AnswerPoint(thread, point);
}

bool GetPathPointCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PATH* path = InternalPath(*CharacterOf(self));
    if (!path)
        return false;
    core_natives::SetResultInteger(thread, path->points.size());
    return true;
}

bool GetPathPointAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    int32_t index = 0;
    const PATH* path = InternalPathAtIndex(*CharacterOf(self), arguments[0], index);
    return path && AnswerPoint(thread, path->points[index]->position);
}

bool SetPathPointAt(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    qzsPoint3f to;
    if (!arguments[0].IsNumber() || arguments[1].type != TYPE_LIST || !ListPoint(arguments[1], 0, to))
        return false;
    int32_t index = 0;
    PATH* path = InternalPathAtIndex(*CharacterOf(self), arguments[0], index);
    if (!path)
        return false;
    path->SelectPoint(index);
    path->MoveSelectedPoint(to);
    return true;
}

bool GetPathPointOrientationWidth(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return MeasureToSample<true>(arguments, thread, self, AnswerFloatZero,
                                 [thread](PLAYER&, const qzsPoint3f& point, const qzsPoint3f& centre) {
                                     if (point == centre)
                                         return AnswerIntegerZero(thread);
                                     SetResultFloat(thread, HeadingDegrees(centre, point));
                                     return true;
                                 });
}

bool GetPathPointScal(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float t = 0.0f;
    if (!FloatArgument(arguments[0], t))
        return false;
    PLAYER* character = CharacterOf(self);
    const PATH* path = FollowedPath(*character);
    int32_t i = 0;
    if (!path || !path->GetSegmentAt(t, i))
        return AnswerFloatZero(thread);
    if (!character->GetBody())
        return false;
    const int32_t n = path->points.size();
    const qzsPoint3f& a = path->points[i]->position;
    const qzsPoint3f& b = path->points[(i + 1) % n]->position;
    const qzsPoint3f c = Centre(*character);
    SetResultFloat(thread, (a.x - b.x) * (a.x - c.x) + (a.y - b.y) * (a.y - c.y));
    return true;
}

bool GetPathTime(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    const PATH* path = FollowedPath(*character);
    if (!path)
        return AnswerIntegerZero(thread);
    if (!character->GetBody())
        return false;
    SetResultFloat(thread, path->GetNearestParam(Centre(*character)));
    return true;
}

bool GetPathDist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return MeasureToSample<false>(arguments, thread, self, AnswerIntegerZero,
                                  [thread](PLAYER&, const qzsPoint3f& point, const qzsPoint3f& centre) {
                                      SetResultFloat(thread, std::hypot(point.x - centre.x, point.y - centre.y));
                                      return true;
                                  });
}

bool GetPathDistWidth(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return MeasureToSample<true>(arguments, thread, self, AnswerIntegerZero,
                                 [thread](PLAYER& character, const qzsPoint3f& p, const qzsPoint3f& centre) {
                                     SetResultFloat(thread, DistanceWithinBody(p, centre, *character.GetBody()));
                                     if (IsDebugKeyDown()) {
                                         qzsPoint3f line[2] = {p, qzsPoint3f()};
                                         character.GetPosition(line[1]);
                                         DebugDrawLines(line, 1, kWidthLineColour);
                                     }
                                     return true;
                                 });
}

bool IsPathLocked(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, CharacterOf(self)->isPathLocked != 0);
    return true;
}

bool SetInternalPathPoints(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST)
        return false;
    PLAYER* character = CharacterOf(self);
    if (!character->path)
        return false;
    character->path->ClearPoints();
    const uint32_t count = arguments[0].GetList()->Count();
    for (uint32_t i = 0; i < count; i += 3) {
        qzsPoint3f at;
        if (!ListPoint(arguments[0], int32_t(i), at))
            return false;  // an incomplete triple, or an item that is no number
        PLACEMENT_POINT* point = PLACEMENT_POINT::Create(at);
        // The allocation may have moved the path: read it again.
        if (!point || !character->path)
            return false;
        character->path->AddPoint(point);
    }
    return true;
}

bool GetInternalPathPoints(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PATH* path = CharacterOf(self)->path;
    std::vector<qzsPoint3f> corners;
    for (int32_t i = 0; path && i < path->points.size(); ++i)
        corners.push_back(path->points[i]->position);
    LIST& list = core_natives::NewResultList(thread);
    for (const qzsPoint3f& corner : corners)
        for (int axis = 0; axis < 3; ++axis) {
            SCRIPT_VALUE item;
            item.SetFloat(corner[axis]);
            list.AddLast(item);
        }
    return true;
}

} // namespace character_natives
