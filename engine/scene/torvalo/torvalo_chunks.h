// Chunk helpers shared by the Torvalo classes: the base-node chunks written
// with a chosen children list (templates keep theirs in a list of their
// own; tiles and tile props save none), and the template lists of blocks
// and props.
//
// What must always hold: template nodes are held by a plain reference list
// and never get a template as their parent, so no transform walk can reach
// a node without a transform through them.
#pragma once

#include "engine/scene/base/node.h"

// name, flag, chld (the given list; none for null or empty), ntrk, ctrl: the
// chunks of qzcBaseNode in its order.
void qzSaveBaseNodeChunks(qzcBaseNode* node, const qztPtrArray<qzcNode>* children, qzcStorage* storage);
// The base chunks without children, then the transform node's own.
void qzSaveNodeWithoutChildren(qzcNode* node, qzcStorage* storage);
// Reads a "chld" chunk into a template list: transform nodes only, scenes
// and repeats left out.
qzEcode qzLoadTemplate(qzcStorage* storage, uint32_t size, qztPtrArray<qzcNode>& list, const char* where);
// Deep copies of every template node of from, in order.
void qzCopyTemplate(qztPtrArray<qzcNode>& list, const qztPtrArray<qzcNode>& from, qzcClonage* clonage);
// Deep copies of every template node linked under parent.
void qzBuildTemplate(const qztPtrArray<qzcNode>& list, qzcNode* parent);

constexpr uint32_t qzTORVALO_CHILD_CHUNK = qzFourCC("chld");
