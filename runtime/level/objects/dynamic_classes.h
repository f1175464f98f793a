// The classes that produce drawn geometry and pixels on demand
// ("DynamicMesh" with the terrain's "Terrain" and "MeshShape", then
// "DynamicTexture" with "TextureEditable"), as every script that reaches the
// "Scene" table gets them.
//
// What always holds:
// - they close the descriptor list of the script kind that registers it
//   (scene, level, interface, character, object and dialogue scripts), so
//   that every earlier position, which compiled programs store, stays
//   where it was;
// - only the kind whose script the list is for appends them: a kind that
//   registers its owner's natives first (a level its scene's) appends them
//   after its own.
#pragma once

#include "runtime/script/objects/native_object.h"

struct NATIVE_ROW;

// Appends the dynamic classes to a script's whole list when that list
// reaches the "Scene" table; leaves any other list as it is.
void AppendDynamicClasses(NATIVE_FUNCTION_ARRAY& natives);

// The "Scene" table (SceneNatives), named by the scene floor when it makes
// a scene: only a scene binds that table, so no list reaches it before.
void SetDynamicClassesSceneTable(const NATIVE_ROW* table);
