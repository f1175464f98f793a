// The Character rows that configure the physics body and the collision
// cylinder and answer who the character is: height, distance to floor,
// the physics switch, the shape, the foot radius, the floor material, the
// "PhysicObject" handle; the cylinder's fields and its event test; the
// present and NPC flags, the process and the name.
//
// What always holds: see character_natives.h. Cylinder angles are stored
// in radians (degrees x 3.1415927 / 180), fields of view as the cosine of
// that angle; a setter stores nothing when its argument is not a number.
#include <cmath>

#include "runtime/services/debug/debug_output.h"
#include "runtime/physics/physic.h"
#include "runtime/physics/physic_object_wrapper.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/scene/scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

using character_natives::CharacterOf;
using character_natives::FloatArgument;
using character_natives::SetResultFloat;


// The identity conversion lets fields kept in the script's own units share SetCylinderField with
// the angles.
float Unchanged(float value) { return value; }
float Radians(float degrees) { return degrees * qzRADIANS_PER_DEGREE; }
// Storing the cosine lets a test compare it directly with a dot product of unit vectors. The order
// turns round: 60 degrees gives 0.5 and 90 gives about 0, so a wider angle is a smaller number.
float CosineOfDegrees(float degrees) { return std::cos(degrees * qzRADIANS_PER_DEGREE); }

// A cylinder field set from the number argument through the conversion.
template <float COLLISION_CYLINDER::*FIELD, float (*CONVERT)(float)>
bool SetCylinderField(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float value = 0.0f;
    if (!FloatArgument(arguments[0], value))
        return false;
    // Field and conversion are template arguments, so each row is one instantiation with nothing
    // chosen at run time. The converted value is stored without a range check.
    CharacterOf(self)->cylinder.*FIELD = CONVERT(value);
    return true;
}

// A byte flag of the character set from the boolean argument.
template <uint8_t PLAYER::*FLAG>
bool SetFlag(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    // The type was tested above, so a number or an empty value is not taken as a flag; the byte
    // ends up exactly 1 or 0.
    CharacterOf(self)->*FLAG = arguments[0].GetBoolean() ? 1 : 0;
    return true;
}

} // namespace

namespace character_natives {

// The height belongs to the physics body. A character without one makes the call fail instead of
// answering 0, which a script could take for a real height.
bool GetHeight(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PHYSIC_OBJECT* body = CharacterOf(self)->GetBody();
    if (!body)
        return false;
    SetResultFloat(thread, body->GetHeight());
    return true;
}

bool SetCylRadius(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::radius, Unchanged>(arguments, thread, self);
}

// The lower and upper ratios are stored independently and not compared with each other, so a
// script may set them in either order.
bool SetCylHeightRatioMin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::heightRatioMin, Unchanged>(arguments, thread, self);
}

bool SetCylHeightRatioMax(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::heightRatioMax, Unchanged>(arguments, thread, self);
}

// The script gives degrees: 90 is stored as about 1.5708. Code that reads the field must not
// convert it again.
bool SetCylAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::angle, Radians>(arguments, thread, self);
}

// Takes degrees like SetCylAngle but stores a cosine: 120 is kept as about -0.5. The two fields
// can't be compared or copied into each other.
bool SetCylFOV(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::fov, CosineOfDegrees>(arguments, thread, self);
}

bool SetCylOtherAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::otherAngle, Radians>(arguments, thread, self);
}

bool SetCylOtherFOV(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::otherFov, CosineOfDegrees>(arguments, thread, self);
}

// Kept in the script's own units, as a height and not as one of the ratios set by
// SetCylHeightRatioMin.
bool SetCylHeightToTestMin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::testHeightMin, Unchanged>(arguments, thread, self);
}

bool SetCylHeightToTestMax(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::testHeightMax, Unchanged>(arguments, thread, self);
}

bool SetCylDistance(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetCylinderField<&COLLISION_CYLINDER::distance, Unchanged>(arguments, thread, self);
}

bool SendEventOnCylCollide(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PLAYER* character = CharacterOf(self);
    // The scene does the test and sends the events, so a character that is in no scene can't run
    // this row.
    if (!arguments[0].IsNumber() || !character->GetScene())
        return false;
    return character->GetScene()->SendCylinderCollisionEvents(character, uint32_t(arguments[0].AsInteger()),
                                                              arguments[1]);
}

bool NoCylSecondaryEvent(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Just the flag is lowered. The event number and its value stay stored, so the flag has to be
    // read before either of them.
    CharacterOf(self)->cylinder.hasSecondaryEvent = 0;
    return true;
}

bool SetCylSecondaryEvent(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (!arguments[0].IsNumber())
        return false;
    COLLISION_CYLINDER& cylinder = CharacterOf(self)->cylinder;
    // Taken after the argument check and held until the return, so the old value is cleared and
    // the new one copied under a single lock.
    SCRIPT_LOCKED locked;
    cylinder.hasSecondaryEvent = 1;
    cylinder.secondaryEvent = uint32_t(arguments[0].AsInteger());
    cylinder.collideEvent.Clear();
    // The cylinder keeps its own copy of the script's value, and the outcome of that copy is the
    // row's answer.
    return cylinder.collideEvent.AssignCopy(arguments[1]);
}

bool IsPresent(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, CharacterOf(self)->isPresent != 0);
    return true;
}

bool GetID(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The message goes out on each call, but the row still works and answers the character's
    // process.
    DebugPrint("!!!!!!!!!!!!! Obsolete !!!!!!!!!!!!!!!!");
    thread->result.Clear();
    thread->result.SetProcessID(CharacterOf(self)->GetProcess());
    return true;
}

bool NPC(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Takes no argument and can just raise the flag; calling it again changes nothing.
    CharacterOf(self)->isNpc = 1;
    return true;
}

bool GetDistToFloor(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Reads the distance the body already holds; nothing is measured here, so the answer is as
    // recent as the last write to that field.
    PHYSIC_OBJECT* body = CharacterOf(self)->GetBody();
    if (!body)
        return false;
    SetResultFloat(thread, body->distanceToFloor);
    return true;
}

bool TestCylCollide(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetFlag<&PLAYER::testCylinderCollide>(arguments, thread, self);
}

bool GetName(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::NewResultText(thread) = CharacterOf(self)->characterName;
    return true;
}

bool SetPhysic(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    // Unlike the plain flags, the switch goes through a method of the character, which can refuse;
    // its answer is passed on. Writing isPhysicActive directly would skip that method's work.
    return CharacterOf(self)->SetPhysicActive(arguments[0].GetBoolean());
}

bool GetPhysic(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, CharacterOf(self)->isPhysicActive != 0);
    return true;
}

bool GetFloorMaterial(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    // The script receives a copy, so the character keeps its own material value. The result is
    // cleared first, and a copy that fails makes the row fail.
    return thread->result.AssignCopy(CharacterOf(self)->floorMaterial);
}

bool SetShape(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // The lock covers the whole change of shape, in which the script values are passed on
    // unchecked for SetShapeByName to judge.
    SCRIPT_LOCKED locked;
    return CharacterOf(self)->SetShapeByName(arguments[0], arguments[1]);
}

bool SetFootRadius(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // The field itself is the output of the conversion, so reading and storing are one step and
    // the row answers what FloatArgument answers. No range is applied.
    return FloatArgument(arguments[0], CharacterOf(self)->footRadius);
}

bool SetClientDefinePos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return SetFlag<&PLAYER::isClientDefinedPosition>(arguments, thread, self);
}

bool GetPhysicObject(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The handle is the wrapper object the character already holds, not the body that GetBody
    // answers. None is made here: without one the row fails and the result stays as it was.
    PHYSIC_OBJECT_WRAPPER* handle = CharacterOf(self)->physicObject;
    if (!handle)
        return false;
    thread->result.Clear();
    thread->result.SetObject(handle);
    return true;
}

} // namespace character_natives
