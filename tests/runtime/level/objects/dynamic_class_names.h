// The classes that close the descriptor list of every script reaching the
// "Scene" table, in their registered order: tests of an owner's list find
// the owner's own descriptors just before them.
#pragma once

#include <cstddef>

inline constexpr const char* kDynamicClassNames[] = {"DynamicMesh", "Terrain", "MeshShape", "DynamicTexture",
                                                     "TextureEditable"};
inline constexpr size_t kDynamicClassCount = std::size(kDynamicClassNames);
