// The natives of the "Character" table that this program has, by theme:
// the animation rows (character_animation_natives.cpp), the skin and node
// rows (character_node_natives.cpp), the constraint and shadow rows
// (character_shadow_natives.cpp), the pad rows (character_pad_natives.cpp)
// and the movement rows (character_movement_natives.cpp). The table itself, with the rows that wait
// (character_shadow_natives.cpp), the material, vertex and morph rows
// (character_look_natives.cpp). The table itself, with the rows that wait
// for other parts of the program, is character_table.cpp.
//
// What always holds: every native is bound to its character (the
// descriptor's object), checks its argument types before it changes
// anything (a wrong type fails without a message), answers false on
// failure after its message, if any, through the debug output; an object
// argument is recognised by its class registration; a character without a
// scene has no body, and the rows that need the body or the scene fail for
// it. Main thread only.
#pragma once

#include <string>

#include "runtime/scene/character/player.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/native_row.h"

namespace character_natives {

// The character a native is bound to.
inline PLAYER* CharacterOf(NATIVE_OBJECT* self) { return static_cast<PLAYER*>(self); }

// A number argument as a float; false for any other type.
bool FloatArgument(const SCRIPT_VALUE& value, float& out);
// A text argument in the system's 8-bit characters (node and file names);
// false for any other type.
bool NameArgument(const SCRIPT_VALUE& value, std::string& out);
// The object argument when it is of the class of that registration, else
// null.
NATIVE_OBJECT* ObjectArgument(const SCRIPT_VALUE& value, CLASS_REGISTRATION* registration);
using core_natives::SetResultFloat;

// Animation rows.
bool ResetAnimations(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The rows declared in this header share one signature: the script's arguments as an array, the
// thread that takes a result, and the character the native is bound to. The returned bool tells
// whether the call worked and is not the script's answer. A row with a yes or no answer, such as
// IsOnFloor, writes it to the thread and still returns true when the answer is no. No argument
// count is passed, so the caller must supply as many values as the row reads.
bool AddAnimationBlending(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveAllAnimations(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CheckAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimationBlendFactor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPlayedAnimations(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimationSpeedActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimationFunctionActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimationFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CurrentAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AssignMultiAnim(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool BlendingPrevious(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsBlendingPrevious(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsEndAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimationTotalTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool NodeList(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddPartialAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetNodeListBlending(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool InAnimationFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimControl(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TakeAnimForce(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool StaticAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetDefaultClockTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetExternalAnimationID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsExternalAnimationPlayed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimationOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAnimationPointLoop(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetBlendingPrevious(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimationTotalFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateUserAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetRotKey(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool UpdateAnimation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimationName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Skin and node rows.
bool SetMesh(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Link(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Unlink(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkToScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool UnlinkFromScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool UnlinkObjects(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PrintNodeList(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodeOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetNodeVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsNodeVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodePositionAndOppSpeed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodePositionOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetNodeRotation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetNodePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CopyLinkObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CopyLinkObjectNoUnlink(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsNodeExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LinkObjectToNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAllVisibleNodes(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAllNodesVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodeTrackCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodeTrack(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodes(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodeModifier(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetNodeToModifier(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNodeRelativePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Constraint and shadow rows.
bool SetReceiveShadows(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCastShadow(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPastilleActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPastilleProperties(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetNodeReceiveShadows(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetNodeCastShadow(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAllCastShadowsNodes(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetConstraintPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetConstraintRotation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetConstraintPositionNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetUserMatrixActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Pad rows (character_pad_natives.cpp).
bool GetPadControl(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PadValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ClickValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ClearControlBuffer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetRumble(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPadOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPadCameraOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPadLength(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LockClicked(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetVirtualPad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ControlIsPrivate(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SavePad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Camera preset rows (character_camera_preset_natives.cpp): every row that
// takes an id answers "Camera doesn't exist" and false when no preset has
// it.
bool AddCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LockCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCameraParameters(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool UnlockCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCameraCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCameraAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCameraTrans(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCameraTrans(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCameraOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AttachCameraToNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DetachCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCameraPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTimeline(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool UpdateCamera(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The single-number fields of a preset, each with a setter row (id,
// value) storing the number unconverted and a getter row (id) answering it
// as a float.
enum class PresetField { OffsetX, OffsetZ, FieldOfView, Distance, Yaw, Pitch, Roll };
// Shared body of the setter rows. The field arrives as an ordinary value, so one function serves
// the whole enum. It is given no thread because a setter writes no result for the script.
bool SetPresetField(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, PresetField field);
// Shared body of the getter rows. Unlike the setter it needs the thread, since the field's value
// goes back to the script as a result and the returned bool only reports success.
bool GetPresetField(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self, PresetField field);
// Makes a function with the native signature out of one enum value, so its address can stand in a
// table row. SetCameraField<PresetField::Yaw>, for example, calls SetPresetField with Yaw. The
// field is fixed at compile time and the script has no say in it; a new field needs its own
// instantiation as well as a new enumerator.
template <PresetField FIELD>
bool SetCameraField(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // A false from the shared body must be passed on unchanged, because it is how the script call
    // learns that it failed.
    return SetPresetField(arguments, self, FIELD);
}
// The getter twin of SetCameraField. Both must be instantiated with the same enumerator for a
// setter row and a getter row to act on the same field. The definition stays in the header so that
// any source file naming an instantiation can create it.
template <PresetField FIELD>
bool GetCameraField(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The thread is handed on here because the shared body writes the answer through it.
    return GetPresetField(arguments, thread, self, FIELD);
}

// Scene camera rows (character_scene_camera_natives.cpp): camera nodes of
// the skin in the scene's cameras and render targets.
bool RemoveCameraActive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCameraInfo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddCameraRendering(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveCameraRendering(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCameraRenderTarget(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Movement rows (character_movement_natives.cpp).
bool TurnLeft(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Uses the same path as TurnLeft with the sign reversed. With a frame time of 0.02 and a speed of
// 90 the step is 0.02 x 90 x -1 = -1.8 degrees: the heading field drops by 1.8 and the body turns
// by about -0.0314 radians. A negative speed therefore turns the other way. The heading is not
// wrapped into a range here. The body is checked before the heading changes, so the two cannot
// part when a character has none.
bool TurnRight(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Adds to the character's own animation velocity and not to the body, so it works for a character
// without one. All three numbers are read before the first addition; a wrong type in the third
// leaves x and y untouched. Calls accumulate: adding 1 and then 2 on an axis raises it by 3. The
// GetAnimSpeed rows scale by the time ratio, so what was added as 2 contributes 1 to their answer
// at a ratio of 0.5.
bool AddAnimForce(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Hands the three numbers to the body as they are, with no frame time or time ratio applied on the
// way. A script that calls it every frame therefore has to scale the values itself if it wants a
// rate. Nothing reaches the body unless all three arguments are numbers.
bool AddForce(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Takes the same checks and the same path as AddForce and differs only in the body operation
// chosen as the template argument, which turns the vector before adding it.
bool AddForceRelative(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Replaces the body's velocity where AddForce adds to it. All three components are required, so to
// change one axis a script has to read the other two with the GetSpeed rows and pass them back.
bool SetSpeed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// A character without a body makes the call fail; it does not answer false. A script must not read
// that failure as the character being in the air. Any nonzero flag in the body counts as being on
// the floor.
bool IsOnFloor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Accepts a boolean only: the number 1 is refused, although the body stores the flag as 1 or 0.
// The type is tested before the value is read, and a refused call leaves the flag as it was.
bool SetOnFloor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The three GetSpeed rows share one template and differ only in the axis index, 0 for x, 1 for y
// and 2 for z. They answer the body's velocity without the time ratio, so their numbers are not
// directly comparable with those of the GetAnimSpeed rows unless the ratio is 1.
bool GetSpeedX(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetSpeedY(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetSpeedZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Reads the body's newSpeed, the velocity its last step achieved, where GetSpeedX asks the body
// for its velocity. The two come from different places in the body, and a script should not take
// one for the other.
bool GetNewSpeedX(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNewSpeedY(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetNewSpeedZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Multiplies the gathered root motion by the character's time ratio at the moment of the call: a
// stored 3 at a ratio of 0.5 answers 1.5. The stored value stays unscaled, so repeated reads do
// not compound the ratio. No body is needed, unlike for GetSpeedX.
bool GetAnimSpeedX(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimSpeedY(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimSpeedZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Alpha, beta and gamma are components 0, 1 and 2 of the angles gathered from the animations. They
// take the same time ratio as the velocity, so a stored 10 at a ratio of 0.5 answers 5.
bool GetAnimAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimBeta(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAnimGamma(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Goes through the character's own operation with an absolute angle in degrees, where TurnLeft and
// TurnRight add a step to the heading field and turn the body by that step. It succeeds for any
// number, even when the character has no body.
bool SetOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Answers a new list of exactly three floats in the order x, y, z. Without a body the call still
// succeeds and the list holds the origin, so a script cannot tell that case from a character
// standing at 0, 0, 0.
bool GetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Takes three separate numbers, not the list that GetPosition answers, so a script has to unpack
// that list first. The character is moved only after all three have been read, so a wrong type
// cannot leave it half moved.
bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Answers the heading the character derives through GetBodyHeading, not the orientation field that
// the turn rows add to. Code that needs the accumulated field must not take this answer for it.
bool GetOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Pitch and roll follow the same route as SetOrientation: one number in degrees, passed to the
// character's operation without conversion or clamping in the native itself. Any radians
// conversion belongs behind that operation.
bool SetPitch(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetRoll(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The field itself is the output of the argument reader, which writes only after its type check; a
// value that is not a number therefore fails the call and keeps the old angle. Nothing is passed
// to the body, so the call alone does not turn it.
bool SetAuxiliaryOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Sets an absolute scale, so calls do not compound. Going from scale 2 to 3 on x, a first row of
// (2, 0, 0) becomes 2 / 2 x 3 = 3, not 6. The old scale is copied before the body takes the new
// one, because the division needs the earlier values. One unusable component refuses all three. A
// missing old scale counts as 1, and a body without a transform still stores the new scale and
// succeeds.
bool Scale(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Physics, cylinder and identity rows (character_body_natives.cpp).
bool GetHeight(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylRadius(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylHeightRatioMin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylHeightRatioMax(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylFOV(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylOtherAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylOtherFOV(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylHeightToTestMin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylHeightToTestMax(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SendEventOnCylCollide(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylDistance(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool NoCylSecondaryEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCylSecondaryEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsPresent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool NPC(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetDistToFloor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TestCylCollide(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPhysic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPhysic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetFloorMaterial(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetShape(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetFootRadius(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetClientDefinePos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPhysicObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Query rows: headings, angles, distances, lines of sight, sphere casts
// and debug lines (character_query_natives.cpp).
bool GetRelativePoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsAngleIn(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetDiffAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SphereCast(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CalcOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetDistance(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetDistanceFrom(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPointOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DotProduct(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DrawLines(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// The pure rules behind rows 91 and 94, for their tests: whether the angle
// lies strictly inside the arc, and this frame's turn (false for a
// maximum step not above 0 or a value that is not finite).
bool AngleInArc(float angle, float centre, float width);
// Takes the frame time as a parameter and touches no character, so a test can feed it any step
// directly. The turn comes back through the last parameter, and the returned bool must be checked
// before that value is used.
bool TurnStep(float from, float to, float maximumStep, float minimumStep, float frameTime, float& out);
// Spawning at the level's spawn points (character_spawn_natives.cpp).
bool Spawn(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Path-following rows: the character's path and its internal path
// (character_path_natives.cpp).
bool GetPathLength(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathPointOrientation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathPoint(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathPointCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathPointAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPathPointAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathPointOrientationWidth(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathPointScal(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathDist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPathDistWidth(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsPathLocked(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetInternalPathPoints(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetInternalPathPoints(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Material, vertex and morph rows.
bool ReplaceTexture(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTextures(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SelectMaterial(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
using ColorSetter = void (qzcMaterial::*)(const qzsColor32&);
// The selected material's colour through the setter, from (a, r, g, b).
bool SetColor(SCRIPT_VALUE* arguments, NATIVE_OBJECT* self, ColorSetter set);
// The setter is a template argument, so each qzcMaterial colour setter yields its own function
// with the native signature, ready for a table row. Only setters that take a const qzsColor32
// reference fit; one with another signature will not compile.
template <ColorSetter SET>
bool SetMaterialColor(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    // The thread is not forwarded, so a colour row gives the script success or failure and no
    // result value.
    return SetColor(arguments, self, SET);
}
bool TransformVertices(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMorphIndices(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddMorphForm(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetMorphWeight(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RecalcMorph(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddMorphFormFromNode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace character_natives
