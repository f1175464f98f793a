// What the renderers' editable mesh twins share: the grouping of an
// editable mesh's faces for one object: a face's material number is its id
// modulo the object's material count (an object without materials: one
// group, drawn with the default material; a face past the ids read takes
// id 0), groups in order of first appearance, faces in mesh order. And the
// mesh channel a material's texture coordinates come from. And the check
// of a skinned editable mesh's bone data.
//
// What always holds: only the mesh's own arrays are read.
#pragma once

#include <vector>

#include "engine/Halvek.h"

struct qzsDxFaceGroup {
    int32_t material;
    std::vector<int32_t> faces;
};

std::vector<qzsDxFaceGroup> qzDxGroupFaces(qzcMeshEx* mesh, int32_t materialCount);
// Whether the material maps texture coordinates (a standard material with
// a map record of kind 1; other material classes do not), and then the
// channel (position in the mesh's list) its first such record names, -1
// when the mesh has no channel of that id (the coordinates are 0, 0).
bool qzDxTextureChannel(qzcMeshEx* mesh, const qzcMaterial* material, int32_t* channel);
// What is wrong with the bone data of a skinned editable mesh ("bones per
// vertex" outside 1-4, "bone numbers" or weights not covering every
// corner, a "bone number" outside 0 to bones - 1), null when it fits.
const char* qzDxSkinExDamage(qzcMeshSkinEx* mesh, int32_t bones);
