// The natives of the "Level" table that work on the level's mesh files and
// named nodes, and the shared rows of the table (level_table.cpp).
//
// What always holds: every native reads its arguments from the first on and
// fails without a message at the first of the wrong type; it empties the
// result before storing one; a node name names a node of the level's
// registry (exact comparison), and where a row says so "static" stands for
// the level's first static node. Natives run on the calling VM thread.
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_row.h"

class LEVEL;

namespace level_natives {

#define LEVEL_NATIVE(Name) bool Name(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
LEVEL_NATIVE(SetMesh);
LEVEL_NATIVE(AddMesh);
LEVEL_NATIVE(GetMeshName);
LEVEL_NATIVE(SetMap);
LEVEL_NATIVE(SetLocalMesh);
LEVEL_NATIVE(RemoveMesh);
LEVEL_NATIVE(IsMeshExist);
LEVEL_NATIVE(ListMesh);
LEVEL_NATIVE(EditMode);
LEVEL_NATIVE(ReturnTrue);
LEVEL_NATIVE(Link);
LEVEL_NATIVE(Unlink);
LEVEL_NATIVE(GetNodePosition);
LEVEL_NATIVE(GetNodesPosition);
LEVEL_NATIVE(GetNodeVertexCount);
LEVEL_NATIVE(GetNodeVertex);
LEVEL_NATIVE(TurnNode);
LEVEL_NATIVE(LinkToScene);
LEVEL_NATIVE(PrintNodeList);
LEVEL_NATIVE(SetNodeVisible);
LEVEL_NATIVE(SetHierarchicalNodeVisible);
LEVEL_NATIVE(DisplayBackground);
LEVEL_NATIVE(ReinitAnimatedTextures);
LEVEL_NATIVE(ListNode);
LEVEL_NATIVE(GetNodeOrientation);
LEVEL_NATIVE(IsNodeExist);
LEVEL_NATIVE(IsNodeVisible);
LEVEL_NATIVE(SetReceiveShadows);
LEVEL_NATIVE(GetChangedNodes);
LEVEL_NATIVE(GetNodeParent);
LEVEL_NATIVE(GetNodeMatrix);
LEVEL_NATIVE(SetNodeMatrix);
LEVEL_NATIVE(RemoveNode);
LEVEL_NATIVE(SetNodeCastShadow);
LEVEL_NATIVE(SetNodeReceiveShadows);
// level_scene_rows.cpp: the rows that forward to the level's scene
LEVEL_NATIVE(IsPlayerExist);
LEVEL_NATIVE(IsObjectExist);
LEVEL_NATIVE(RemovePlayer);
LEVEL_NATIVE(RemoveObject);
LEVEL_NATIVE(CreateObject);
LEVEL_NATIVE(CreatePlayer);
LEVEL_NATIVE(GetPlayerPosition);
LEVEL_NATIVE(SetObjectPosition);
LEVEL_NATIVE(GetObjectPosition);
LEVEL_NATIVE(FindPlayerPath);
LEVEL_NATIVE(FindPlayerPathNoCast);
// level_node_modifier.cpp
LEVEL_NATIVE(GetNodeModifier);
LEVEL_NATIVE(SetNodeToModifier);
// level_picking_natives.cpp: the last hit, texture coordinates under the
// cursor and a character's pad
LEVEL_NATIVE(GetIntersectUserID);
LEVEL_NATIVE(GetIntersectZone);
LEVEL_NATIVE(GetUV);
LEVEL_NATIVE(GetPlayerControlValue);
// level_animation_natives.cpp: animations, note tracks, animated textures
LEVEL_NATIVE(GetAnimation);
LEVEL_NATIVE(PlayAnimation);
LEVEL_NATIVE(PlayLevelAnimation);
LEVEL_NATIVE(IsLevelAnimationPlayed);
LEVEL_NATIVE(PlayAnimationFrameToFrame);
LEVEL_NATIVE(StopAnimation);
LEVEL_NATIVE(SetAnimationPaused);
LEVEL_NATIVE(GetAnimationFrame);
LEVEL_NATIVE(SetAnimationFrame);
LEVEL_NATIVE(SetPlayerExternalAnimation);
LEVEL_NATIVE(AddPlayerExternalAnimation);
LEVEL_NATIVE(InAnimationFrame);
LEVEL_NATIVE(GetNodeTrackCount);
LEVEL_NATIVE(GetNodeTrack);
LEVEL_NATIVE(SetAnimatedTextureTime);
LEVEL_NATIVE(SetAnimatedTextureFrame);
LEVEL_NATIVE(StopAllAnimations);
LEVEL_NATIVE(GetAnimationsPlayed);
LEVEL_NATIVE(SetAnimationOnFrameFunction);
LEVEL_NATIVE(GetAnimationOnFrameFunction);
LEVEL_NATIVE(PlayAnimationOnNode);
LEVEL_NATIVE(GetAnimationFrameCount);
LEVEL_NATIVE(GetAnimationTotalTime);
LEVEL_NATIVE(AttachAnimatedTextureToAnimation);
LEVEL_NATIVE(GetAnimationCount);
LEVEL_NATIVE(GetAnimationNameAt);
#undef LEVEL_NATIVE

} // namespace level_natives
