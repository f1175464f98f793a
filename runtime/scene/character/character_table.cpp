// The "Character" native table: 230 rows bound to each character by its
// registration, through which a character's scripts play and blend its
// animations, load its skin and work on its nodes, read its pad, move and
// turn its body, configure its collision cylinder, camera presets,
// materials, morph forms and path.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good (row 146 repeats row 139); the declared
// argument and result types are what the editor and the registry show,
// each native checks what it reads. A row whose natives are not part of
// the program yet fails its call with a message naming the native and what
// it needs.
#include "runtime/scene/character/character_table.h"

#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/character/character_natives.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/objects/scriptable.h"

namespace {

using namespace native_types;

} // namespace

// Each row gives the script name, the argument count, four argument type slots, the result type,
// the native, the help text and an object type name. Only the slots below the count describe
// arguments; the rest are filler, so row 4 with count 1 takes one STR and its BOO means nothing.
// No count may pass 4, the number of slots. The object type name is filled just where the result
// is OBJ, as "PadControl" in row 14. Several names may share a native: rows 42 and 119 both run
// SetSpeed, rows 92 and 172 both set the Yaw preset field, so changing one changes both.
// NATIVE_ROW_END must stay last.
const NATIVE_ROW CharacterNatives[] = {
    {"_ResetAnimations", 0, {NON, NON, NON, NON}, NON, character_natives::ResetAnimations, "Animation.", ""},  // 0
    {"_AddAnimationBlending", 3, {NUM, NUM, BOO, NON}, NON, character_natives::AddAnimationBlending, "Animation.", ""},  // 1
    {"_GetAnimation", 2, {STR, BOO, NON, NON}, NUM, character_natives::GetAnimation, "Animation.", ""},  // 2
    {"_RemoveAllAnimations", 0, {STR, BOO, NON, NON}, NON, character_natives::RemoveAllAnimations, "Animation.", ""},  // 3
    {"_CheckAnimation", 1, {STR, BOO, NON, NON}, LST, character_natives::CheckAnimation, "Animation.", ""},  // 4
    {"_SetAnimationBlendFactor", 2, {NUM, NUM, NON, NON}, NON, character_natives::SetAnimationBlendFactor, "Animation.", ""},  // 5
    {"_GetPlayedAnimations", 0, {NUM, NUM, BOO, NON}, LST, character_natives::GetPlayedAnimations, "Animation.", ""},  // 6
    {"_SetAnimationSpeedActive", 2, {NUM, BOO, BOO, NON}, NON, character_natives::SetAnimationSpeedActive, "Animation.", ""},  // 7
    {"_SetAnimationFunctionActive", 2, {NUM, BOO, BOO, NON}, NON, character_natives::SetAnimationFunctionActive, "Animation.", ""},  // 8
    {"_SetAnimationFunction", 2, {NUM, FUN, BOO, NON}, NON, character_natives::SetAnimationFunction, "Animation. p1 : animid p2 : func (with previous next time. Must return a list : [ vx vy vz va vb vc ]).", ""},  // 9
    {"_SetMesh", 1, {STR, NON, NON, NON}, NUM, character_natives::SetMesh, "Geometry.", ""},  // 10
    {"_GetHeight", 0, {STR, NON, NON, NON}, NUM, character_natives::GetHeight, "Geometry.", ""},  // 11
    {"_CurrentAnimation", 0, {NON, NON, NON, NON}, NON, character_natives::CurrentAnimation, "Animation.", ""},  // 12
    {"_AssignMultiAnim", 0, {NON, NON, NON, NON}, NON, character_natives::AssignMultiAnim, "Animation.", ""},  // 13
    {"_GetPadControl", 0, {NUM, NON, NON, NON}, OBJ, character_natives::GetPadControl, "Pad.", "PadControl"},  // 14
    {"_PadValue", 1, {NUM, NON, NON, NON}, NUM, character_natives::PadValue, "Pad.", ""},  // 15
    {"_ClickValue", 2, {NUM, NUM, NON, NON}, BOO, character_natives::ClickValue, "Pad.", ""},  // 16
    {"_BlendingPrevious", 1, {NUM, NON, NON, NON}, NON, character_natives::BlendingPrevious, "Animation.", ""},  // 17
    {"_IsBlendingPrevious", 0, {NON, NON, NON, NON}, BOO, character_natives::IsBlendingPrevious, "Animation.", ""},  // 18
    {"_SetAnimationFrame", 2, {NUM, NUM, NON, NON}, NON, character_natives::SetAnimationFrame, "Animation.", ""},  // 19
    {"_ClearControlBuffer", 0, {NON, NON, NON, NON}, NON, character_natives::ClearControlBuffer, "Pad.", ""},  // 20
    {"_Left", 0, {NON, NON, NON, NON}, NUM, pad_natives::Left, "Pad.", ""},  // 21
    {"_Right", 0, {NON, NON, NON, NON}, NUM, pad_natives::Right, "Pad.", ""},  // 22
    {"_Up", 0, {NON, NON, NON, NON}, NUM, pad_natives::Up, "Pad.", ""},  // 23
    {"_Down", 0, {NON, NON, NON, NON}, NUM, pad_natives::Down, "Pad.", ""},  // 24
    {"_Attack1", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack1, "Pad.", ""},  // 25
    {"_Attack2", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack2, "Pad.", ""},  // 26
    {"_Jump", 0, {NON, NON, NON, NON}, NUM, pad_natives::Jump, "Pad.", ""},  // 27
    {"_Block", 0, {NON, NON, NON, NON}, NUM, pad_natives::Block, "Pad.", ""},  // 28
    {"_LeftStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::LeftStrafe, "Pad.", ""},  // 29
    {"_RightStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::RightStrafe, "Pad.", ""},  // 30
    {"_TurnLeft", 1, {NUM, NON, NON, NON}, NON, character_natives::TurnLeft, "Pad.", ""},  // 31
    {"_TurnRight", 1, {NUM, NON, NON, NON}, NON, character_natives::TurnRight, "Pad.", ""},  // 32
    {"_IsEndAnimation", 1, {NUM, NON, NON, NON}, BOO, character_natives::IsEndAnimation, "Animation.", ""},  // 33
    {"_GetAnimationFrame", 1, {NUM, NON, NON, NON}, NUM, character_natives::GetAnimationFrame, "Animation.", ""},  // 34
    {"_GetAnimationTotalTime", 1, {NUM, NON, NON, NON}, NUM, character_natives::GetAnimationTotalTime, "Animation.", ""},  // 35
    {"_NodeList", 1, {LST, NON, NON, NON}, NUM, character_natives::NodeList, "Edit.", ""},  // 36
    {"_AddPartialAnimation", 4, {NUM, NUM, NUM, BOO}, NON, character_natives::AddPartialAnimation, "Animation.", ""},  // 37
    {"_SetNodeListBlending", 2, {NUM, NUM, NON, NON}, NON, character_natives::SetNodeListBlending, "Animation.", ""},  // 38
    {"_AddCamera", 3, {NUM, LST, NUM, NON}, NON, character_natives::AddCamera, "Camera.", ""},  // 39
    {"_AddAnimForce", 3, {NUM, NUM, NUM, NON}, NON, character_natives::AddAnimForce, "Physic.", ""},  // 40
    {"_AddForce", 3, {NUM, NUM, NUM, NON}, NON, character_natives::AddForce, "Physic.", ""},  // 41
    {"_SetSpeed", 3, {NUM, NUM, NUM, NON}, NON, character_natives::SetSpeed, "Physic.", ""},  // 42
    {"_IsOnFloor", 0, {NUM, NUM, NUM, NON}, BOO, character_natives::IsOnFloor, "Physic.", ""},  // 43
    {"_SetOnFloor", 1, {BOO, NUM, NUM, NON}, NON, character_natives::SetOnFloor, "Physic.", ""},  // 44
    {"_GetSpeedX", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetSpeedX, "Physic.", ""},  // 45
    {"_GetSpeedY", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetSpeedY, "Physic.", ""},  // 46
    {"_GetSpeedZ", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetSpeedZ, "Physic.", ""},  // 47
    {"_GetNewSpeedX", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetNewSpeedX, "Physic.", ""},  // 48
    {"_GetNewSpeedY", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetNewSpeedY, "Physic.", ""},  // 49
    {"_GetNewSpeedZ", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetNewSpeedZ, "Physic.", ""},  // 50
    {"_GetAnimSpeedX", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetAnimSpeedX, "Physic.", ""},  // 51
    {"_GetAnimSpeedY", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetAnimSpeedY, "Physic.", ""},  // 52
    {"_GetAnimSpeedZ", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetAnimSpeedZ, "Physic.", ""},  // 53
    {"_GetAnimAlpha", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetAnimAlpha, "Physic.", ""},  // 54
    {"_GetAnimBeta", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetAnimBeta, "Physic.", ""},  // 55
    {"_GetAnimGamma", 0, {BOO, NUM, NUM, NON}, NUM, character_natives::GetAnimGamma, "Physic.", ""},  // 56
    {"_SetCylRadius", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylRadius, "Cylinder.", ""},  // 57
    {"_SetCylHeightRatioMin", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylHeightRatioMin, "Cylinder.", ""},  // 58
    {"_SetCylHeightRatioMax", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylHeightRatioMax, "Cylinder.", ""},  // 59
    {"_SetCylAngle", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylAngle, "Cylinder.", ""},  // 60
    {"_SetCylFOV", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylFOV, "Cylinder.", ""},  // 61
    {"_SetCylOtherAngle", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylOtherAngle, "Cylinder.", ""},  // 62
    {"_SetCylOtherFOV", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylOtherFOV, "Cylinder.", ""},  // 63
    {"_SetCylHeightToTestMin", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylHeightToTestMin, "Cylinder.", ""},  // 64
    {"_SetCylHeightToTestMax", 1, {NUM, NON, NUM, NON}, NON, character_natives::SetCylHeightToTestMax, "Cylinder.", ""},  // 65
    {"_SendEventOnCylCollide", 2, {NUM, UNK, UNK, NON}, NON, character_natives::SendEventOnCylCollide, "Cylinder.", ""},  // 66
    {"_SetCylDistance", 1, {NUM, UNK, UNK, NON}, NON, character_natives::SetCylDistance, "Cylinder.", ""},  // 67
    {"_NoCylSecondaryEvent", 0, {NUM, UNK, UNK, NON}, NON, character_natives::NoCylSecondaryEvent, "Cylinder.", ""},  // 68
    {"_SetCylSecondaryEvent", 2, {NUM, UNK, UNK, NON}, NON, character_natives::SetCylSecondaryEvent, "Cylinder.", ""},  // 69
    {"_SetOrientation", 1, {NUM, UNK, UNK, NON}, NON, character_natives::SetOrientation, "Geometry.", ""},  // 70
    {"_GetPosition", 0, {NUM, NUM, NUM, NON}, LST, character_natives::GetPosition, "Geometry.", ""},  // 71
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, character_natives::SetPosition, "Geometry.", ""},  // 72
    {"_Link", 2, {STR, STR, NUM, NON}, NON, character_natives::Link, "Geometry. !!!OBSOLETE!!!", ""},  // 73
    {"_Unlink", 1, {STR, NUM, NUM, NON}, NON, character_natives::Unlink, "Geometry.", ""},  // 74
    {"_LinkToScene", 0, {STR, STR, NUM, NON}, NON, character_natives::LinkToScene, "Geometry.", ""},  // 75
    {"_UnlinkFromScene", 0, {STR, STR, NUM, NON}, NON, character_natives::UnlinkFromScene, "Geometry.", ""},  // 76
    {"_UnlinkObjects", 1, {STR, NUM, NUM, NON}, NON, character_natives::UnlinkObjects, "Geometry.", ""},  // 77
    {"_GetNodePosition", 1, {STR, NUM, NUM, NON}, LST, character_natives::GetNodePosition, "Geometry.", ""},  // 78
    {"_LockCamera", 1, {NUM, BOO, NUM, NON}, LST, character_natives::LockCamera, "Camera.", ""},  // 79
    {"_SetCameraParameters", 2, {NUM, LST, NUM, NON}, LST, character_natives::SetCameraParameters, "Camera.", ""},  // 80
    {"_UnlockCamera", 0, {LST, NUM, NUM, NON}, NON, character_natives::UnlockCamera, "Camera.", ""},  // 81
    {"_IsPresent", 0, {LST, NUM, NUM, NON}, BOO, character_natives::IsPresent, "Player.", ""},  // 82
    {"_GetID", 0, {LST, NUM, NUM, NON}, BOO, character_natives::GetID, "Player.", ""},  // 83
    {"_NPC", 0, {NUM, NUM, NUM, NON}, NON, character_natives::NPC, "Player.", ""},  // 84
    {"_SetRumble", 1, {NUM, NUM, NUM, NON}, NON, character_natives::SetRumble, "Pad.", ""},  // 85
    {"_RemoveCameraActive", 0, {STR, NUM, NUM, NUM}, NON, character_natives::RemoveCameraActive, "Camera.", ""},  // 86
    {"_GetOrientation", 0, {STR, NUM, NUM, NUM}, NUM, character_natives::GetOrientation, "Geometry.", ""},  // 87
    {"_GetRelativePoint", 3, {NUM, NUM, NUM, NUM}, LST, character_natives::GetRelativePoint, "Geometry.", ""},  // 88
    {"_GetPadOrientation", 0, {STR, NUM, NUM, NUM}, NUM, character_natives::GetPadOrientation, "Pad.", ""},  // 89
    {"_GetPadLength", 0, {STR, NUM, NUM, NUM}, NUM, character_natives::GetPadLength, "Pad.", ""},  // 90
    {"_IsAngleIn", 3, {NUM, NUM, NUM, NUM}, BOO, character_natives::IsAngleIn, "Math.", ""},  // 91
    {"_SetCameraOrientation", 2, {NUM, NUM, NUM, NON}, NON, character_natives::SetCameraField<character_natives::PresetField::Yaw>, "Camera.", ""},  // 92
    {"_Spawn", 2, {NUM, NUM, NUM, NON}, NON, character_natives::Spawn, "Player.", ""},  // 93
    {"_GetDiffAngle", 4, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetDiffAngle, "Math.", ""},  // 94
    {"_InAnimationFrame", 3, {NUM, NUM, NUM, NON}, BOO, character_natives::InAnimationFrame, "Animation.", ""},  // 95
    {"_PrintNodeList", 0, {NUM, NUM, NUM, NON}, NON, character_natives::PrintNodeList, "Edit.", ""},  // 96
    {"_SetPitch", 1, {NUM, NUM, NUM, NON}, NON, character_natives::SetPitch, "Geometry.", ""},  // 97
    {"_SetRoll", 1, {NUM, NUM, NUM, NON}, NON, character_natives::SetRoll, "Geometry.", ""},  // 98
    {"_GetDistToFloor", 0, {NUM, NUM, NUM, NON}, NUM, character_natives::GetDistToFloor, "Geometry.", ""},  // 99
    {"_SphereCast", 3, {LST, LST, NUM, NON}, NUM, character_natives::SphereCast, "Geometry.", ""},  // 100
    {"_GetNodeOrientation", 1, {STR, LST, LST, NON}, NUM, character_natives::GetNodeOrientation, "Geometry.", ""},  // 101
    {"_SetAuxiliaryOrientation", 1, {NUM, LST, LST, NON}, NON, character_natives::SetAuxiliaryOrientation, "Geometry.", ""},  // 102
    {"_AddForceRelative", 3, {NUM, NUM, NUM, NON}, NON, character_natives::AddForceRelative, "Physic.", ""},  // 103
    {"_CalcOrientation", 2, {LST, LST, NUM, NON}, NUM, character_natives::CalcOrientation, "Geometry.", ""},  // 104
    {"_GetCameraCount", 0, {LST, LST, NUM, NON}, NUM, character_natives::GetCameraCount, "Camera.", ""},  // 105
    {"_GetCameraAt", 1, {NUM, LST, NUM, NON}, NUM, character_natives::GetCameraAt, "Camera.", ""},  // 106
    {"_SetCameraVTrans", 2, {NUM, NUM, NUM, NON}, NON, character_natives::SetCameraField<character_natives::PresetField::OffsetZ>, "Camera.", ""},  // 107
    {"_GetCameraVTrans", 1, {NUM, NUM, NUM, NON}, NUM, character_natives::GetCameraField<character_natives::PresetField::OffsetZ>, "Camera.", ""},  // 108
    {"_SetCameraHTrans", 2, {NUM, NUM, NUM, NON}, NON, character_natives::SetCameraField<character_natives::PresetField::OffsetX>, "Camera.", ""},  // 109
    {"_GetCameraHTrans", 1, {NUM, NUM, NUM, NON}, NUM, character_natives::GetCameraField<character_natives::PresetField::OffsetX>, "Camera.", ""},  // 110
    {"_SetCameraTrans", 4, {NUM, NUM, NUM, NUM}, NON, character_natives::SetCameraTrans, "Camera.", ""},  // 111
    {"_GetCameraTrans", 1, {NUM, NUM, NUM, NON}, LST, character_natives::GetCameraTrans, "Camera.", ""},  // 112
    {"_SetAnimControl", 1, {NUM, NUM, NUM, NUM}, NON, character_natives::SetAnimControl, "Animation.", ""},  // 113
    {"_TakeAnimForce", 1, {BOO, NUM, NUM, NUM}, NON, character_natives::TakeAnimForce, "Physic.", ""},  // 114
    {"_LockClicked", 1, {LST, NUM, NUM, NUM}, NON, character_natives::LockClicked, "Pad.", ""},  // 115
    {"_TestCylCollide", 1, {BOO, NUM, NUM, NUM}, NON, character_natives::TestCylCollide, "Cylinder.", ""},  // 116
    {"_SetCameraFOV", 2, {NUM, NUM, NUM, NUM}, NON, character_natives::SetCameraField<character_natives::PresetField::FieldOfView>, "Camera.", ""},  // 117
    {"_GetCameraFOV", 1, {NUM, NUM, NUM, NON}, NUM, character_natives::GetCameraField<character_natives::PresetField::FieldOfView>, "Camera.", ""},  // 118
    {"_SetForce", 3, {NUM, NUM, NUM, NUM}, NON, character_natives::SetSpeed, "Physic.", ""},  // 119
    {"_SetNodeVisible", 2, {STR, BOO, NUM, NUM}, NON, character_natives::SetNodeVisible, "Geometry. param1 : node name - param2 : true to set visible. no return", ""},  // 120
    {"_IsNodeVisible", 1, {STR, BOO, NUM, NUM}, BOO, character_natives::IsNodeVisible, "Geometry.", ""},  // 121
    {"_GetNodePositionAndOppSpeed", 1, {STR, BOO, NUM, NUM}, LST, character_natives::GetNodePositionAndOppSpeed, "Geometry.", ""},  // 122
    {"_GetNodePositionOrientation", 1, {STR, BOO, NUM, NUM}, LST, character_natives::GetNodePositionOrientation, "Geometry.", ""},  // 123
    {"_SetNodeRotation", 4, {STR, NUM, NUM, NUM}, NON, character_natives::SetNodeRotation, "Geometry.", ""},  // 124
    {"_SetNodePosition", 4, {STR, NUM, NUM, NUM}, NON, character_natives::SetNodePosition, "Geometry.", ""},  // 125
    {"_ReplaceTexture", 2, {STR, STR, NUM, NUM}, NON, character_natives::ReplaceTexture, "Geometry.", ""},  // 126
    {"_GetName", 0, {STR, STR, NUM, NUM}, STR, character_natives::GetName, "Player.", ""},  // 127
    {"_GetCameraDist", 1, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetCameraField<character_natives::PresetField::Distance>, "Camera.", ""},  // 128
    {"_SetCameraDist", 2, {NUM, NUM, NUM, NUM}, NON, character_natives::SetCameraField<character_natives::PresetField::Distance>, "Camera.", ""},  // 129
    {"_CameraLeft", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraLeft, "Pad.", ""},  // 130
    {"_CameraRight", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraRight, "Pad.", ""},  // 131
    {"_CameraUp", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraUp, "Pad.", ""},  // 132
    {"_CameraDown", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraDown, "Pad.", ""},  // 133
    {"_GetPadCameraOrientation", 0, {STR, NUM, NUM, NUM}, NUM, character_natives::GetPadCameraOrientation, "Pad.", ""},  // 134
    {"_GetCameraOrientation", 0, {STR, NUM, NUM, NUM}, NUM, character_natives::GetCameraOrientation, "Pad.", ""},  // 135
    {"_AttachCameraToNode", 2, {NUM, STR, NUM, NUM}, NON, character_natives::AttachCameraToNode, "Camera.", ""},  // 136
    {"_DetachCamera", 1, {NUM, NUM, NUM, NUM}, NON, character_natives::DetachCamera, "Camera.", ""},  // 137
    {"_SetVirtualPad", 1, {LST, NUM, NUM, NUM}, NON, character_natives::SetVirtualPad, "Pad.", ""},  // 138
    {"_GetPathLength", 0, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathLength, "Path.", ""},  // 139
    {"_GetPathID", 0, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathID, "Path.", ""},  // 140
    {"_GetPathPointOrientation", 1, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathPointOrientation, "Path.", ""},  // 141
    {"_GetPathPoint", 1, {NUM, NUM, NUM, NUM}, LST, character_natives::GetPathPoint, "Path.", ""},  // 142
    {"_GetPathPointCount", 0, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathPointCount, "Path.", ""},  // 143
    {"_GetPathPointAt", 1, {NUM, NUM, NUM, NUM}, LST, character_natives::GetPathPointAt, "Path.", ""},  // 144
    {"_SetPathPointAt", 2, {NUM, LST, NUM, NUM}, NON, character_natives::SetPathPointAt, "Path.", ""},  // 145
    {"_GetPathLength", 0, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathLength, "Path.", ""},  // 146
    {"_GetPathPointOrientationWidth", 3, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathPointOrientationWidth, "Path.", ""},  // 147
    {"_GetPathPointScal", 1, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathPointScal, "Path.", ""},  // 148
    {"_GetPathTime", 0, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathTime, "Path.", ""},  // 149
    {"_GetPathDist", 1, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathDist, "Path.", ""},  // 150
    {"_GetPathDistWidth", 3, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPathDistWidth, "Path.", ""},  // 151
    {"_SetPhysic", 1, {BOO, NUM, NUM, NUM}, NON, character_natives::SetPhysic, "Physic.", ""},  // 152
    {"_GetPhysic", 0, {BOO, NUM, NUM, NUM}, BOO, character_natives::GetPhysic, "Physic.", ""},  // 153
    {"_IsVisible", 2, {PID, NUM, NUM, NUM}, BOO, character_natives::IsVisible, "Geometry.", ""},  // 154
    {"_GetDistance", 1, {PID, NUM, NUM, NUM}, NUM, character_natives::GetDistance, "Geometry.", ""},  // 155
    {"_ControlIsPrivate", 1, {BOO, NUM, NUM, NUM}, NON, character_natives::ControlIsPrivate, "Pad.", ""},  // 156
    {"_SavePad", 1, {BOO, NUM, NUM, NUM}, NON, character_natives::SavePad, "Pad.", ""},  // 157
    {"_GetDistanceFrom", 3, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetDistanceFrom, "Geometry.", ""},  // 158
    {"_GetPointOrientation", 3, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetPointOrientation, "Geometry.", ""},  // 159
    {"_DotProduct", 3, {NUM, NUM, NUM, NUM}, NUM, character_natives::DotProduct, "Math.", ""},  // 160
    {"_StaticAnimation", 0, {NUM, NUM, NUM, NUM}, NUM, character_natives::StaticAnimation, "Animation.", ""},  // 161
    {"_CopyLinkObject", 3, {PID, STR, STR, NUM}, NON, character_natives::CopyLinkObject, "Geometry.", ""},  // 162
    {"_CopyLinkObjectNoUnlink", 3, {PID, STR, STR, NUM}, NON, character_natives::CopyLinkObjectNoUnlink, "Geometry.", ""},  // 163
    {"_IsNodeExist", 1, {STR, STR, STR, NUM}, BOO, character_natives::IsNodeExist, "Geometry.", ""},  // 164
    {"_GetTextures", 1, {STR, NON, NON, NON}, LST, character_natives::GetTextures, "Material.", ""},  // 165
    {"_SelectMaterial", 1, {STR, NON, NON, NON}, NON, character_natives::SelectMaterial, "Material.", ""},  // 166
    {"_SetMaterialAmbient", 4, {NUM, NUM, NUM, NUM}, NON, character_natives::SetMaterialColor<&qzcMaterial::SetAmbient>, "Material.", ""},  // 167
    {"_SetMaterialDiffuse", 4, {NUM, NUM, NUM, NUM}, NON, character_natives::SetMaterialColor<&qzcMaterial::SetDiffuse>, "Material.", ""},  // 168
    {"_SetMaterialSpecular", 4, {NUM, NUM, NUM, NUM}, NON, character_natives::SetMaterialColor<&qzcMaterial::SetSpecular>, "Material.", ""},  // 169
    {"_SetCameraPitch", 2, {NUM, NUM, NUM, NUM}, NON, character_natives::SetCameraField<character_natives::PresetField::Pitch>, "Camera.", ""},  // 170
    {"_GetCameraPitch", 1, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetCameraField<character_natives::PresetField::Pitch>, "Camera.", ""},  // 171
    {"_SetCameraYaw", 2, {NUM, NUM, NUM, NUM}, NON, character_natives::SetCameraField<character_natives::PresetField::Yaw>, "Camera.", ""},  // 172
    {"_GetCameraYaw", 1, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetCameraField<character_natives::PresetField::Yaw>, "Camera.", ""},  // 173
    {"_SetCameraRoll", 2, {NUM, NUM, NUM, NUM}, NON, character_natives::SetCameraField<character_natives::PresetField::Roll>, "Camera.", ""},  // 174
    {"_GetCameraRoll", 1, {NUM, NUM, NUM, NUM}, NUM, character_natives::GetCameraField<character_natives::PresetField::Roll>, "Camera.", ""},  // 175
    {"_GetCameraPos", 1, {NUM, NUM, NUM, NUM}, LST, character_natives::GetCameraPos, "Camera.", ""},  // 176
    {"_TransformVertices", 3, {STR, LST, FUN, NUM}, NON, character_natives::TransformVertices, "Geometry.", ""},  // 177
    {"_Scale", 3, {NUM, NUM, NUM, NUM}, NON, character_natives::Scale, "Geometry.", ""},  // 178
    {"_IsPathLocked", 0, {NUM, NUM, NUM, NUM}, BOO, character_natives::IsPathLocked, "Path.", ""},  // 179
    {"_LinkObjectToNode", 2, {PID, STR, NUM, NUM}, BOO, character_natives::LinkObjectToNode, "Object.", ""},  // 180
    {"_GetFloorMaterial", 0, {PID, STR, NUM, NUM}, UNK, character_natives::GetFloorMaterial, "Material.", ""},  // 181
    {"_SetShape", 2, {STR, LST, NUM, NUM}, NON, character_natives::SetShape, "Physic.", ""},  // 182
    {"_SetFootRadius", 1, {NUM, LST, NUM, NUM}, NON, character_natives::SetFootRadius, "Physic.", ""},  // 183
    {"_SetDefaultClockTime", 1, {NUM, LST, NUM, NUM}, NON, character_natives::SetDefaultClockTime, "Animation.", ""},  // 184
    {"_DrawLines", 2, {LST, LST, NUM, NUM}, NON, character_natives::DrawLines, "Debug.", ""},  // 185
    {"_SetReceiveShadows", 1, {BOO, LST, NUM, NUM}, NON, character_natives::SetReceiveShadows, "Shadows.", ""},  // 186
    {"_SetCastShadow", 1, {BOO, LST, NUM, NUM}, NON, character_natives::SetCastShadow, "Shadows.", ""},  // 187
    {"_SetClientDefinePos", 1, {BOO, BOO, BOO, BOO}, UNK, character_natives::SetClientDefinePos, "Network.", ""},  // 188
    {"_GetPhysicObject", 0, {BOO, BOO, BOO, BOO}, OBJ, character_natives::GetPhysicObject, "Physic.", "PhysicObject"},  // 189
    {"_GetExternalAnimationID", 0, {BOO, BOO, BOO, BOO}, NUM, character_natives::GetExternalAnimationID, "Animation.", ""},  // 190
    {"_IsExternalAnimationPlayed", 0, {BOO, BOO, BOO, BOO}, BOO, character_natives::IsExternalAnimationPlayed, "Animation.", ""},  // 191
    {"_SetInternalPathPoints", 1, {LST, BOO, BOO, BOO}, NON, character_natives::SetInternalPathPoints, "InternalPath.", ""},  // 192
    {"_GetInternalPathPoints", 0, {BOO, BOO, BOO, BOO}, LST, character_natives::GetInternalPathPoints, "InternalPath.", ""},  // 193
    {"_GetTimeline", 0, {BOO, BOO, BOO, BOO}, STR, character_natives::GetTimeline, "Timeline.", ""},  // 194
    {"_SetPastilleActive", 1, {BOO, BOO, BOO, BOO}, NON, character_natives::SetPastilleActive, "Shadows.", ""},  // 195
    {"_SetPastilleProperties", 3, {NUM, NUM, STR, BOO}, NON, character_natives::SetPastilleProperties, "Shadows. radius, length, texture", ""},  // 196
    {"_SetAnimationOnFrameFunction", 2, {NUM, FUN, STR, BOO}, NON, character_natives::SetAnimationOnFrameFunction, "Animation. anim_id, func", ""},  // 197
    {"_GetCameraInfo", 1, {STR, NUM, LST, NUM}, LST, character_natives::GetCameraInfo, "Camera.", ""},  // 198
    {"_SetAnimationPointLoop", 2, {NUM, NUM, NON, NON}, NON, character_natives::SetAnimationPointLoop, "Animation.", ""},  // 199
    {"_SetNodeReceiveShadows", 2, {STR, BOO, NUM, NUM}, NON, character_natives::SetNodeReceiveShadows, "Shadows.", ""},  // 200
    {"_SetNodeCastShadow", 2, {STR, BOO, NUM, NUM}, NON, character_natives::SetNodeCastShadow, "Shadows.", ""},  // 201
    {"_GetAllVisibleNodes", 0, {STR, BOO, NUM, NUM}, LST, character_natives::GetAllVisibleNodes, "Geometry.", ""},  // 202
    {"_SetAllNodesVisible", 1, {BOO, BOO, NUM, NUM}, NON, character_natives::SetAllNodesVisible, "Geometry.", ""},  // 203
    {"_GetAllCastShadowsNodes", 0, {STR, BOO, NUM, NUM}, LST, character_natives::GetAllCastShadowsNodes, "Shadows.", ""},  // 204
    {"_GetNodeTrackCount", 1, {STR, NUM, NUM, NON}, NUM, character_natives::GetNodeTrackCount, "NodeTrack.", ""},  // 205
    {"_GetNodeTrack", 2, {STR, NUM, NUM, NON}, STR, character_natives::GetNodeTrack, "NodeTrack.", ""},  // 206
    {"_GetNodes", 1, {STR, NUM, NUM, NON}, LST, character_natives::GetNodes, "Node.", ""},  // 207
    {"_SetMorphIndices", 2, {STR, LST, NON, NON}, NON, character_natives::SetMorphIndices, "Animation.", ""},  // 208
    {"_AddMorphForm", 3, {STR, LST, NUM, NON}, NUM, character_natives::AddMorphForm, "Animation.", ""},  // 209
    {"_SetMorphWeight", 3, {STR, NUM, NUM, NON}, NON, character_natives::SetMorphWeight, "Animation.", ""},  // 210
    {"_RecalcMorph", 1, {STR, NON, NON, NON}, NON, character_natives::RecalcMorph, "Animation.", ""},  // 211
    {"_GetNodeModifier", 0, {NON, NON, NON, NON}, OBJ, character_natives::GetNodeModifier, "Node.", "NodeModifier"},  // 212
    {"_SetNodeToModifier", 1, {STR, NON, NON, NON}, NON, character_natives::SetNodeToModifier, "Node.", ""},  // 213
    {"_AddMorphFormFromNode", 3, {STR, STR, NUM, NON}, NUM, character_natives::AddMorphFormFromNode, "Animation.", ""},  // 214
    {"_GetNodeRelativePosition", 1, {STR, NON, NON, NON}, OBJ, character_natives::GetNodeRelativePosition, "Geometry. Relative pos from the _root_perso", "Point2"},  // 215
    {"_SetConstraintPosition", 2, {UNK, OBJ, NUM, NUM}, NON, character_natives::SetConstraintPosition, "Geometry. constraint to a node with a pos", ""},  // 216
    {"_SetConstraintRotation", 3, {UNK, OBJ, NUM, NUM}, NON, character_natives::SetConstraintRotation, "Geometry. constraint to a node(p1) with a angle(p2) -> select the axes(p3 : [ boolean boolean boolean ])", ""},  // 217
    {"_GetConstraintPositionNode", 0, {NON, OBJ, NUM, NUM}, UNK, character_natives::GetConstraintPositionNode, "Geometry.", ""},  // 218
    {"_SetUserMatrixActive", 1, {BOO, OBJ, NUM, NUM}, UNK, character_natives::SetUserMatrixActive, "Geometry.", ""},  // 219
    {"_GetBlendingPrevious", 0, {BOO, OBJ, NUM, NUM}, NUM, character_natives::GetBlendingPrevious, "Geometry.", ""},  // 220
    {"_GetAnimationTotalFrame", 1, {NUM, NON, NON, NON}, NUM, character_natives::GetAnimationTotalFrame, "Animation.", ""},  // 221
    {"_CreateUserAnimation", 0, {NON, NON, NON, NON}, NUM, character_natives::CreateUserAnimation, "Animation.", ""},  // 222
    {"_SetRotKey", 3, {OBJ, STR, NUM, NON}, NON, character_natives::SetRotKey, "Animation.", ""},  // 223
    {"_AddCameraRendering", 1, {STR, NUM, NUM, NUM}, NON, character_natives::AddCameraRendering, "Camera.", ""},  // 224
    {"_RemoveCameraRendering", 1, {STR, NUM, NUM, NUM}, NON, character_natives::RemoveCameraRendering, "Camera.", ""},  // 225
    {"_SetCameraRenderTarget", 2, {STR, STR, NUM, NUM}, NON, character_natives::SetCameraRenderTarget, "Camera.", ""},  // 226
    {"_UpdateCamera", 0, {STR, STR, NUM, NUM}, NON, character_natives::UpdateCamera, "Camera.", ""},  // 227
    {"_UpdateAnimation", 0, {NON, NON, NON, NON}, NON, character_natives::UpdateAnimation, "Animation.", ""},  // 228
    {"_GetAnimationName", 1, {NUM, NON, NON, NON}, STR, character_natives::GetAnimationName, "Animation.", ""},  // 229
    NATIVE_ROW_END,
};

// Ties the shared rows to one character: the table holds no per-character state, so a native
// learns whom it works on from its self argument, as Spawn does through CharacterOf. The call is
// needed once for each PLAYER, with the array that character's scripts will use. Because the
// binding is to the object's address, the player must neither move nor be destroyed while those
// natives can still be called.
void RegisterCharacterTable(NATIVE_FUNCTION_ARRAY& natives, PLAYER& player)
{
    // The player goes in by address and the rows by their constant array, so the array's entries
    // are bound to this object and not to a copy of it. No row count is passed here, which is why
    // the table carries its own end row. The table's name comes from PLAYER::kTableName, not from
    // a literal, so the name has one definition to change.
    AddBoundDescriptor(&player, natives, CharacterNatives, PLAYER::kTableName);
}

