// Animation tools: move animations between node trees without a blender.
// Give every node of a tree the controllers of the same-named node of an
// animation scene, take them away again, ask whether a tree carries folding
// tracks and collect the travel per cycle that those tracks remove.
//
// What must always hold: controllers handed over are shared and counted
// (the new reference is taken before the old one is released), so a tree
// and its animation scene step together through one clock.
#pragma once

#include "engine/foundation/point.h"
#include "engine/foundation/types.h"

class qzcNode;
class qzcScene;

HALVEK_API void qzSetAnimation(qzcNode* node, qzcScene* animation);
HALVEK_API void qzRemoveAnimation(qzcNode* node);
// 1 when `node` (recursive 0) or some node of its tree (pre-order, stopping
// at the first) has a position/rotation/scale controller with a folding
// position (class 42), rotation (43) or scale (42) track; else 0.
HALVEK_API int32_t qzCheckForFolding(qzcNode* node, int32_t recursive);
// The drift of every point folding position track (class 42) of `node` or
// its tree, in pre-order: engine memory the caller frees with qzFree; null
// and count 0 when there is none.
HALVEK_API qzsPoint3f* qzGetFoldingTranslation(qzcNode* node, int32_t& count, int32_t recursive);
