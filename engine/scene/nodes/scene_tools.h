// Scene-tree tools: free functions hosts apply to whole node trees (bounds
// of the drawable objects, node counts, unlinking objects, rebinding skins)
// and the camera map that projects a stream mesh's vertices through a
// camera into its texture coordinates.
//
// What must always hold: every walk goes through Browse and always answers
// "continue with the children", so a tree is visited whole, in pre-order;
// a node counts as a drawable object when it is an object (class 12) or one
// of its kinds. Tools that change the tree collect the objects first and
// change the tree only after the walk has ended.
#pragma once

#include "engine/foundation/bounds.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/object.h"

// 0 and the box of every object of the tree; -1 (error logged, box
// untouched) when the tree holds no object.
HALVEK_API qzEcode qzGetBoundingBoxInTree(qzcNode* root, qzsAABB& box);
// The same for one object; -1 for null or a node that is not an object.
HALVEK_API qzEcode qzGetBoundingBox(qzcObject* object, qzsAABB& box);
// 0 and the sphere enclosing the spheres of every object; -1 for none.
HALVEK_API qzEcode qzGetBoundingSphereInTree(qzcNode* root, qzsSphere& sphere);
// The nodes below root (root itself not counted); 0 for null.
HALVEK_API int32_t qzGetNodeCount(qzcNode* root);
// Unlinks every object of the tree from its parent; each keeps its children.
HALVEK_API void qzUnlinkObjects(qzcNode* root);
// Rebinds the bones of every skin of the tree by name within root; the
// first failure is answered at once.
HALVEK_API qzEcode qzCheckSkins(qzcNode* root);
// 0 when the object's stream mesh received camera-projected texture
// coordinates, -1 otherwise.
HALVEK_API qzEcode qzBuildCameraMap(qzcCamera* camera, qzcObject* object);
