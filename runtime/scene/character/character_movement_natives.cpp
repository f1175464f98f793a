// The movement rows of the "Character" table: turning, the root-motion
// velocity the animations add to, the body's velocity, floor flag,
// position, heading, pitch and roll, and its scale.
//
// What always holds: the rows that act on the body through the physics
// interface fail for a character without one (before they change
// anything); the rows that go through the character's own operations
// follow those (a character without a body keeps its angles and answers
// the origin). Angles are degrees; the body turns in radians with
// qzRADIANS_PER_DEGREE. A scale is never given a zero or non-finite
// component, so the transform's rows can always be divided by it. Main
// thread.
#include <cmath>

#include "runtime/physics/physic.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace character_natives {

namespace {

PHYSIC_OBJECT* BodyOf(NATIVE_OBJECT* self) { return CharacterOf(self)->GetBody(); }

bool ThreeFloats(const SCRIPT_VALUE* arguments, float out[3])
{
    return FloatArgument(arguments[0], out[0]) && FloatArgument(arguments[1], out[1]) &&
           FloatArgument(arguments[2], out[2]);
}

// Rows 31 and 32: the heading moves by frame time x speed x sign, and the
// body turns about z by the same angle in radians (its rotation is not
// rebuilt from the heading).
bool Turn(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, float sign)
{
    float speed;
    PHYSIC_OBJECT* body = BodyOf(self);
    if (!FloatArgument(arguments[0], speed) || !body)
        return false;
    PLAYER* character = CharacterOf(self);
    const float degrees = character->GetFrameTime() * speed * sign;
    character->orientation += degrees;
    body->Turn(degrees * qzRADIANS_PER_DEGREE);
    return true;
}

// The vector's component of the body's velocity (`newSpeed` false) or of
// the velocity its last step achieved.
template <int AXIS, bool NEW_SPEED>
bool AnswerSpeed(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PHYSIC_OBJECT* body = BodyOf(self);
    if (!body)
        return false;
    core_natives::SetResultFloat(thread, NEW_SPEED ? body->newSpeed[AXIS] : body->GetSpeed()[AXIS]);
    return true;
}

// The root motion gathered from the animations, scaled by the character's
// time ratio: the velocity (ANGLES false) or the angles.
template <int AXIS, bool ANGLES>
bool AnswerAnimationMotion(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    const float value = ANGLES ? character->animationAngles[AXIS] : character->animationVelocity[AXIS];
    core_natives::SetResultFloat(thread, value * character->GetTimeRatio());
    return true;
}

// A vector handed to the body (velocity added, added turned, or set).
template <void (PHYSIC_OBJECT::*APPLY)(float, float, float)>
bool ApplyToBody(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    float v[3];
    PHYSIC_OBJECT* body = BodyOf(self);
    if (!ThreeFloats(arguments, v) || !body)
        return false;
    (body->*APPLY)(v[0], v[1], v[2]);
    return true;
}

// An angle in degrees handed to the character's own operation.
template <void (PLAYER::*SET)(float)>
bool SetAngle(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self)
{
    float degrees;
    if (!FloatArgument(arguments[0], degrees))
        return false;
    (CharacterOf(self)->*SET)(degrees);
    return true;
}

bool IsUsableScale(float value) { return std::isfinite(value) && value != 0.0f; }

} // namespace

bool TurnLeft(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self) { return Turn(arguments, self, 1.0f); }

bool TurnRight(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self) { return Turn(arguments, self, -1.0f); }

bool AddAnimForce(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float v[3];
    if (!ThreeFloats(arguments, v))
        return false;
    float* velocity = CharacterOf(self)->animationVelocity;
    for (int i = 0; i < 3; ++i)
        velocity[i] += v[i];
    return true;
}

bool AddForce(SCRIPT_VALUE* a, VM_THREAD*, NATIVE_OBJECT* s) { return ApplyToBody<&PHYSIC_OBJECT::AddForce>(a, s); }
bool AddForceRelative(SCRIPT_VALUE* a, VM_THREAD*, NATIVE_OBJECT* s)
{
    return ApplyToBody<&PHYSIC_OBJECT::AddForceRelative>(a, s);
}
bool SetSpeed(SCRIPT_VALUE* a, VM_THREAD*, NATIVE_OBJECT* s) { return ApplyToBody<&PHYSIC_OBJECT::SetSpeed>(a, s); }
bool SetOrientation(SCRIPT_VALUE* a, VM_THREAD*, NATIVE_OBJECT* s) { return SetAngle<&PLAYER::SetOrientation>(a, s); }
bool SetPitch(SCRIPT_VALUE* a, VM_THREAD*, NATIVE_OBJECT* s) { return SetAngle<&PLAYER::SetPitch>(a, s); }
bool SetRoll(SCRIPT_VALUE* a, VM_THREAD*, NATIVE_OBJECT* s) { return SetAngle<&PLAYER::SetRoll>(a, s); }

bool IsOnFloor(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PHYSIC_OBJECT* body = BodyOf(self);
    if (!body)
        return false;
    core_natives::SetResultBoolean(thread, body->onFloor != 0);
    return true;
}

bool SetOnFloor(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PHYSIC_OBJECT* body = BodyOf(self);
    if (arguments[0].type != TYPE_BOOLEAN || !body)
        return false;
    body->onFloor = arguments[0].GetBoolean() ? 1 : 0;
    return true;
}

bool GetSpeedX(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerSpeed<0, false>(a, t, s); }
bool GetSpeedY(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerSpeed<1, false>(a, t, s); }
bool GetSpeedZ(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerSpeed<2, false>(a, t, s); }
bool GetNewSpeedX(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerSpeed<0, true>(a, t, s); }
bool GetNewSpeedY(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerSpeed<1, true>(a, t, s); }
bool GetNewSpeedZ(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerSpeed<2, true>(a, t, s); }
bool GetAnimSpeedX(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerAnimationMotion<0, false>(a, t, s); }
bool GetAnimSpeedY(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerAnimationMotion<1, false>(a, t, s); }
bool GetAnimSpeedZ(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerAnimationMotion<2, false>(a, t, s); }
bool GetAnimAlpha(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerAnimationMotion<0, true>(a, t, s); }
bool GetAnimBeta(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerAnimationMotion<1, true>(a, t, s); }
bool GetAnimGamma(SCRIPT_VALUE* a, VM_THREAD* t, NATIVE_OBJECT* s) { return AnswerAnimationMotion<2, true>(a, t, s); }

bool GetPosition(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    qzsPoint3f position;
    CharacterOf(self)->GetPosition(position);
    LIST& list = core_natives::NewResultList(thread);
    for (float value : {position.x, position.y, position.z})
        list.At(list.AddSlot()).SetFloat(value);
    return true;
}

bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float p[3];
    if (!ThreeFloats(arguments, p))
        return false;
    CharacterOf(self)->SetPosition(qzsPoint3f(p[0], p[1], p[2]));
    return true;
}

bool GetOrientation(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultFloat(thread, CharacterOf(self)->GetBodyHeading());
    return true;
}

bool SetAuxiliaryOrientation(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    return FloatArgument(arguments[0], CharacterOf(self)->auxiliaryOrientation);
}

// The transform's rows i, j, k lose the old scale (divided by x, y, z) and
// take the new one; the translation stays. A zero or non-finite component
// fails the call: it would leave rows no later call could divide back.
bool Scale(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float scale[3];
    PHYSIC_OBJECT* body = BodyOf(self);
    if (!ThreeFloats(arguments, scale) || !body)
        return false;
    if (!IsUsableScale(scale[0]) || !IsUsableScale(scale[1]) || !IsUsableScale(scale[2]))
        return false;
    qzsMatrix3x4* transform = body->GetTransform();
    const float* old = body->GetScale();
    // An old component of 0 (set elsewhere) has nothing to divide back.
    float previous[3] = {1.0f, 1.0f, 1.0f};
    if (old)
        for (int i = 0; i < 3; ++i)
            previous[i] = IsUsableScale(old[i]) ? old[i] : 1.0f;
    body->SetScale(scale[0], scale[1], scale[2]);
    if (!transform)
        return true;
    for (int r = 0; r < 3; ++r) {
        const qzsPoint3f row = transform->getRow(r);
        const float d = previous[r], m = scale[r];
        transform->setRow(r, qzsPoint3f(row.x / d * m, row.y / d * m, row.z / d * m));
    }
    return true;
}

} // namespace character_natives
