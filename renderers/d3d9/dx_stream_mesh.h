// What both renderers check of a stream mesh read from a file before they
// put it on the device: a submesh's stream layout, index range, vertex
// ranges in the position, normal and data streams, and that every index of
// the submesh names one of its vertices. A stream the mesh leaves empty is
// no damage: it stays unbound.
//
// What always holds: the check reads only inside the mesh's arrays, so a
// damaged mesh is found without reading past any of them.
#pragma once

#include "engine/Halvek.h"

// Bytes of one position record (three floats) in stream 0.
constexpr uint32_t qzDX_POSITION_BYTES = 12;

// What is wrong with submesh i of the mesh ("stream layout", "index range",
// "positions", "normals", "datas", "vertex index"), or null when it fits.
const char* qzDxSubmeshDamage(qzcMeshStream* mesh, int32_t i);
// The same for a submesh record kept outside the mesh's list (the batches
// of a rebuilt skinned mesh).
const char* qzDxSubmeshDamage(qzcMeshStream* mesh, const qzsSubmeshInfo& submesh);
