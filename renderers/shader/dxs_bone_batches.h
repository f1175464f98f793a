// The checks of a skinned stream mesh's bone batches as the engine cut
// them from file data, made before the batches are put on the device: the
// bones per vertex (1-4, one caster list and skinning shader each), each
// batch's bone list (at most 40, each a bone the mesh has), its submesh
// inside the rebuilt arrays, its bone records inside the bone data, and
// every bone slot a vertex names inside the batch's list.
//
// What always holds: the checks read only inside the mesh's arrays.
#pragma once

#include "engine/Halvek.h"

// Bones one draw addresses: the shaders' gWorld array from c5 to c124.
constexpr int32_t qzDXS_BATCH_BONES = 40;

// What is wrong with batch b of the rebuilt mesh ("bones per vertex",
// "batch", "batch bones", "bone number in the batch list", the submesh
// check's words, "bone records", "bone slot"), meshBones being the number
// of bones of the original mesh; null when it fits.
const char* qzDxsBoneBatchDamage(qzcMeshSkinStream* rebuilt, const qztArray<qzsSubmeshSkinInfo>& batches, int32_t b,
                                 int32_t meshBones);
// Whether every bone of the batch lies in a palette of that many entries.
bool qzDxsBatchFitsPalette(const qzsSubmeshSkinInfo& batch, int32_t paletteCount);
