// Engine nodes for game code (nodes/): search, save streams, geometry helpers, debug drawing.
//
// Helpers over engine scene trees for the game-side code and the editor's
// services: nodes, materials and textures found by name, listed by name
// prefix for scripts, textures exchanged, trees updated, and nodes
// described as text.
//
// What always holds: trees are walked depth-first, a node before its
// children, children in index order; only drawable objects (class 12 and
// the classes derived from it) are searched for materials, and only the
// texture slots a material has (at most 8: slots 0 to 7) are read or
// written. Names compare exactly: an engine name byte-wise, a STRING name
// unit by byte (same length, every unit equal to the byte). The helpers
// keep no state; they run on the main thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/Halvek.h"

class LIST;
class STRING;

// Texture slots the helpers look at: 0 to 7, fewer when the material has
// fewer.
constexpr int32_t kMaterialSlots = 8;
int32_t MaterialSlotCount(const qzcMaterial& material);

// True for a drawable object (`qzcObject` or a class derived from it).
bool IsDrawableObject(const qzcBaseNode* node);

// The first element of the list whose name equals the name byte-wise.
template <class T>
T* FindNodeInList(const char* name, const qztPtrArray<T>& list)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < list.size(); ++i) {
        T* item = list[i];
        if (item && item->GetName() && std::strcmp(item->GetName(), name) == 0)
            return item;
    }
    return nullptr;
}

// The first node of the tree (the node itself first) whose name equals the
// string.
qzcBaseNode* FindNodeByName(qzcBaseNode* node, const STRING& name);
// `Update` with 0 on the node and every node below it (the node's own
// update reaches each of them).
void UpdateNodeTree(qzcBaseNode* node);

// The first material of the object's list whose name equals the name.
qzcMaterial* FindMaterialByName(qzcObject* object, const STRING& name);
qzcMaterial* FindMaterialByName(qzcObject* object, const char* name);
// The first material of that name met in the drawable objects of the tree.
qzcMaterial* FindMaterialInTree(qzcBaseNode* node, const STRING& name);
// In every material of the tree's drawable objects, each slot whose
// texture's name equals the string gets the new texture.
void ReplaceTextureInTree(qzcBaseNode* node, const STRING& name, qzcBaseTexture* texture);

// Whether an engine name (null: empty) begins with the prefix.
bool NameHasPrefix(const char* name, const STRING& prefix);

// The nodes of the tree whose name begins with the prefix, in walk order
// (a node reached twice is gathered twice).
void CollectNodesByPrefix(qzcBaseNode* node, const STRING& prefix, qztArray<qzcNamable*>& out);
// The materials of the tree's drawable objects whose name begins with the
// prefix, each once, in the order first met.
void CollectMaterialsByPrefix(qzcBaseNode* node, const STRING& prefix, qztArray<qzcNamable*>& out);
// The textures in the slots of those materials whose name begins with the
// prefix, each once, in the order first met.
void CollectTexturesByPrefix(qzcBaseNode* node, const STRING& prefix, qztArray<qzcNamable*>& out);
// The same, appended to a script list as the names (an empty string for
// an object without a name).
void ListNodesByPrefix(qzcBaseNode* node, const STRING& prefix, LIST& out);
void ListMaterialsByPrefix(qzcBaseNode* node, const STRING& prefix, LIST& out);
void ListTexturesByPrefix(qzcBaseNode* node, const STRING& prefix, LIST& out);

// A Browse callback whose user pointer is a STRING: appends one line for
// the visited node: NODE "name" [PARENT "name"] then one blank and the
// x y z of the origin of its object matrix, each "%f", then a line feed;
// answers "continue".
qzFlags DescribeNodeLine(qzsNodeInfo* info);
