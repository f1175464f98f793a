// The natives of the "NodeModifier" table (node_modifier_natives.cpp) and
// the ray cast over a modifier's nodes (node_modifier_ray_cast.cpp).
//
// What always holds: natives run on the calling VM thread under its lock;
// see node_modifier_natives.cpp for their shared rules.
#pragma once

#include "engine/Halvek.h"
#include "runtime/script/objects/native_row.h"

class NODE_MODIFIER;

namespace node_modifier_natives {

#define NODE_MODIFIER_NATIVE(Name) bool Name(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
NODE_MODIFIER_NATIVE(GetPosition);
NODE_MODIFIER_NATIVE(SetPosition);
NODE_MODIFIER_NATIVE(GetUserMatrix);
NODE_MODIFIER_NATIVE(GetGlobalMatrix);
NODE_MODIFIER_NATIVE(RemoveUserMatrix);
NODE_MODIFIER_NATIVE(SetCastShadow);
NODE_MODIFIER_NATIVE(SetReceiveShadow);
NODE_MODIFIER_NATIVE(GetXformMatrix);
NODE_MODIFIER_NATIVE(Update);
NODE_MODIFIER_NATIVE(GetChildren);
NODE_MODIFIER_NATIVE(GetTextures);
NODE_MODIFIER_NATIVE(InsertDummy);
NODE_MODIFIER_NATIVE(SelectParent);
NODE_MODIFIER_NATIVE(SelectChild);
NODE_MODIFIER_NATIVE(GetPivotMatrix);
NODE_MODIFIER_NATIVE(SetPivotMatrix);
NODE_MODIFIER_NATIVE(RemovePivotMatrix);
NODE_MODIFIER_NATIVE(GetNodeName);
NODE_MODIFIER_NATIVE(SetZNearFar);
NODE_MODIFIER_NATIVE(LinkParticleEmitter);
NODE_MODIFIER_NATIVE(SetQuaternion);
NODE_MODIFIER_NATIVE(SetXformMatrix);
NODE_MODIFIER_NATIVE(SelectNode);
NODE_MODIFIER_NATIVE(LoadAScene);
NODE_MODIFIER_NATIVE(NewInstance);
NODE_MODIFIER_NATIVE(GetAllNodesWithType);
NODE_MODIFIER_NATIVE(GetSelectedName);
NODE_MODIFIER_NATIVE(RemoveNode);
NODE_MODIFIER_NATIVE(RayCast);
NODE_MODIFIER_NATIVE(CreateObject);
NODE_MODIFIER_NATIVE(SetDynamicMesh);
NODE_MODIFIER_NATIVE(SetMaterialColors);
NODE_MODIFIER_NATIVE(SetMaterialTexture);
NODE_MODIFIER_NATIVE(SetMaterialOpacity);
NODE_MODIFIER_NATIVE(SetMaterialSelfIllum);
NODE_MODIFIER_NATIVE(SetMaterialSrcBlendingMode);
NODE_MODIFIER_NATIVE(SetMaterialDstBlendingMode);
NODE_MODIFIER_NATIVE(SetMaterialBlendingOperator);
#undef NODE_MODIFIER_NATIVE

// The segment origin + t x direction, t from 0 to 1, against the
// triangles of the visible drawable objects among the modifier's nodes and
// their descendants: the listed node holding the nearest hit (t set), or
// null when nothing is hit.
qzcNode* RayCastNodes(NODE_MODIFIER& modifier, const qzsPoint3f& origin, const qzsPoint3f& direction, float& t);

} // namespace node_modifier_natives
