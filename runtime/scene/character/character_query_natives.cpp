// The Character rows that answer geometric questions: a point turned by
// the body, whether an angle lies in an arc, this frame's turn towards an
// angle, headings from the body or the skin root, distances to points and
// to other characters, the line of sight to another character, a sphere
// cast through the scene's world, and debug lines.
//
// What always holds: see character_natives.h. Headings are degrees in
// [0, 360) of a direction: acos(y) of the unit vector, or 360 minus that
// when x > 0. A character not in the scene's world (no body, or its
// physics off) is at no distance and out of sight of any other.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/level/level_native_support.h"
#include "runtime/services/values/value_classes.h"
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

// The field of view of the line of sight turns degrees with this pi.
constexpr float kSightDegreesToRadians = 3.14159f / 180.0f;
// The distance answered when there is none to measure.
constexpr float kNoDistance = 1000000000.0f;
// The radius of the sphere swept along a line of sight.
constexpr float kSightRadius = 1.0f;
// `_DrawLines` reads at most this many points.
constexpr uint32_t kMaxLinePoints = 256;

// Three number arguments from the first on.
bool PointArguments(const SCRIPT_VALUE* arguments, qzsPoint3f& out)
{
    return FloatArgument(arguments[0], out.x) && FloatArgument(arguments[1], out.y) &&
           FloatArgument(arguments[2], out.z);
}

// The vector scaled to unit length; a zero vector stays zero.
qzsPoint3f Unit(const qzsPoint3f& v)
{
    const float length = v.norm();
    return length > 0.0f ? v * (1.0f / length) : v;
}

float Acos(float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * qzDEGREES_PER_RADIAN; }

// The heading of the vector normalised in three dimensions.
float Heading(const qzsPoint3f& v)
{
    const qzsPoint3f u = Unit(v);
    return HeadingOfUnit(u.x, u.y);
}

// The other character named by the process argument when both it and the
// calling character are in the scene's world, else null.
PLAYER* OtherInWorld(PLAYER* self, const SCRIPT_VALUE& process)
{
    SCENE* scene = self->GetScene();
    auto* other = scene ? dynamic_cast<PLAYER*>(scene->FindPlayer(process.GetProcessID())) : nullptr;
    return other && other->IsBodyInWorld() && self->IsBodyInWorld() ? other : nullptr;
}

// Whether the sphere swept from `from` to `to` meets nothing static (zones
// left out).
bool SweepIsClear(PHYSIC* world, const qzsPoint3f& from, const qzsPoint3f& to)
{
    const float sphere[4] = {from.x, from.y, from.z, kSightRadius};
    const qzsPoint3f move = to - from;
    float distance = 0.0f;
    return !world->SweepSphere(sphere, &move, &distance, false);
}

// The line of sight from the character to the other, within the field of
// view in degrees.
bool CanSee(PLAYER& own, PLAYER& other, float fieldOfView)
{
    qzsPoint3f p, q;
    own.GetPosition(p);
    other.GetPosition(q);
    const qzsPoint3f d = q - p;
    const qzsPoint3f f = Unit(own.GetBodyForward());
    if (f * d < std::cos(fieldOfView * kSightDegreesToRadians) * d.norm())
        return false;
    PHYSIC* world = own.GetScene()->GetPhysic();
    const qzsPoint3f a = q + qzsPoint3f(0.0f, 0.0f, other.GetBody()->GetHeight());
    const qzsPoint3f b = p + qzsPoint3f(0.0f, 0.0f, own.GetBody()->GetHeight());
    return world && SweepIsClear(world, a, b) && SweepIsClear(world, b, a);
}

// A point of `_DrawLines`: a "Point3" object or a list of three numbers.
bool LinePoint(const SCRIPT_VALUE& item, qzsPoint3f& out)
{
    if (const POINT_3* point = ValueObjectOf<POINT_3>(item)) {
        out = point->Get();
        return true;
    }
    float numbers[3];
    if (item.type != TYPE_LIST || !ListToPoint3(item, numbers, 0))
        return false;
    out = qzsPoint3f(numbers[0], numbers[1], numbers[2]);
    return true;
}

// An angle in [0, 360) by one remainder, however large it is.
float Wrapped(float degrees)
{
    double r = std::fmod(double(degrees), 360.0);
    if (r < 0.0)
        r += 360.0;
    return r >= 360.0 ? 0.0f : float(r);
}

} // namespace

namespace character_natives {

bool AngleInArc(float angle, float centre, float width)
{
    float d = angle - (centre - width / 2.0f);
    if (d < 0.0f)
        d += 360.0f;
    else if (d >= 360.0f)
        d -= 360.0f;
    return width > d;
}

bool TurnStep(float from, float to, float maximumStep, float minimumStep, float frameTime, float& out)
{
    for (float value : {from, to, maximumStep, minimumStep, frameTime})
        if (!std::isfinite(value))
            return false;
    if (maximumStep <= 0.0f)
        return false;
    float d = Wrapped(to) - Wrapped(from);
    if (d <= -180.0f)
        d += 360.0f;
    else if (d > 180.0f)
        d -= 360.0f;
    float s = (d / maximumStep) * frameTime;
    const float n = frameTime * minimumStep;
    if (d > 0.0f) {
        if (s < n)
            s = n;
        out = s > d ? d : s;
    } else if (d < 0.0f) {
        if (n < s)
            s = n;
        out = s < d ? d : s;
    } else {
        out = s;
    }
    return true;
}

bool GetRelativePoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f point;
    PLAYER* character = CharacterOf(self);
    if (!PointArguments(arguments, point) || !character->GetBody())
        return false;
    const qzsMatrix3x4 m = character->GetBodyMatrix();
    level_natives::SetResultPoint(thread, point * static_cast<const qzsMatrix3x3&>(m));
    return true;
}

bool IsAngleIn(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    float angle = 0.0f, centre = 0.0f, width = 0.0f;
    if (!FloatArgument(arguments[0], angle) || !FloatArgument(arguments[1], centre) ||
        !FloatArgument(arguments[2], width))
        return false;
    core_natives::SetResultBoolean(thread, AngleInArc(angle, centre, width));
    return true;
}

bool GetDiffAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float numbers[4];
    for (int i = 0; i < 4; ++i)
        if (!FloatArgument(arguments[i], numbers[i]))
            return false;
    if (numbers[2] <= 0.0f) {
        DebugPrint("!!! param 3 <= 0 !!!\n");
        return false;
    }
    float turn = 0.0f;
    if (!TurnStep(numbers[0], numbers[1], numbers[2], numbers[3], CharacterOf(self)->GetFrameTime(), turn)) {
        DebugPrint("_GetDiffAngle: an angle or step is not a finite number\n");
        return false;
    }
    SetResultFloat(thread, turn);
    return true;
}

bool SphereCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float origin[3], direction[3], radius = 0.0f;
    SCENE* scene = CharacterOf(self)->GetScene();
    PHYSIC* world = scene ? scene->GetPhysic() : nullptr;
    if (!ListToPoint3(arguments[0], origin, 0) || !ListToPoint3(arguments[1], direction, 0) ||
        !FloatArgument(arguments[2], radius) || !world)
        return false;
    const float sphere[4] = {origin[0], origin[1], origin[2], radius};
    const qzsPoint3f move(direction[0], direction[1], direction[2]);
    float distance = 0.0f;
    if (world->SweepSphere(sphere, &move, &distance, true))
        SetResultFloat(thread, distance);
    else
        thread->result.Reset(TYPE_NIL);
    return true;
}

bool CalcOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float from[3], to[3];
    qzsPoint3f f;
    if (!ListToPoint3(arguments[0], from, 0) || !ListToPoint3(arguments[1], to, 0) ||
        !CharacterOf(self)->GetRootForward(f))
        return false;
    const qzsPoint3f d = Unit(qzsPoint3f(to[0] - from[0], to[1] - from[1], 0.0f));
    const float angle = Acos(f.x * d.x + f.y * d.y);
    SetResultFloat(thread, d.x * f.y - f.x * d.y > 0.0f ? 360.0f - angle : angle);
    return true;
}

bool IsVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float fieldOfView = 0.0f;
    if (arguments[0].type != TYPE_PROCESSID || !FloatArgument(arguments[1], fieldOfView))
        return false;
    PLAYER* own = CharacterOf(self);
    PLAYER* other = OtherInWorld(own, arguments[0]);
    core_natives::SetResultBoolean(thread, other && CanSee(*own, *other, fieldOfView));
    return true;
}

bool GetDistance(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_PROCESSID)
        return false;
    PLAYER* own = CharacterOf(self);
    PLAYER* other = OtherInWorld(own, arguments[0]);
    qzsPoint3f p, q;
    SetResultFloat(thread, other ? (other->GetPosition(q) - own->GetPosition(p)).norm() : kNoDistance);
    return true;
}

bool GetDistanceFrom(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f point, position;
    PLAYER* character = CharacterOf(self);
    if (!PointArguments(arguments, point) || !character->GetBody())
        return false;
    SetResultFloat(thread, (character->GetPosition(position) - point).norm());
    return true;
}

bool GetPointOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f point, position;
    PLAYER* character = CharacterOf(self);
    if (!PointArguments(arguments, point) || !character->GetBody())
        return false;
    SetResultFloat(thread, Heading(character->GetPosition(position) - point));
    return true;
}

bool DotProduct(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f point, position, f;
    PLAYER* character = CharacterOf(self);
    if (!PointArguments(arguments, point) || !character->GetBody() || !character->GetRootForward(f))
        return false;
    SetResultFloat(thread, f * Unit(point - character->GetPosition(position)));
    return true;
}

bool DrawLines(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT*)
{
    const LIST* items = arguments[0].type == TYPE_LIST ? arguments[0].GetList() : nullptr;
    qzsQuat colour;
    if (!items || !ListToQuat(arguments[1], colour, 0))
        return false;
    std::vector<qzsPoint3f> points(std::min(items->Count(), kMaxLinePoints));
    for (uint32_t i = 0; i < points.size(); ++i)
        if (!LinePoint(items->At(i), points[i]))
            return false;
    DebugDrawLines(points.data(), int32_t(points.size() / 2), qzsColor32(colour.w, colour.x, colour.y, colour.z));
    return true;
}

} // namespace character_natives
