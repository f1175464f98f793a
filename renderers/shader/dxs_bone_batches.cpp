// The bone batch checks of skinned stream meshes (see dxs_bone_batches.h).
#include "renderers/shader/dxs_bone_batches.h"

#include "renderers/d3d9/dx_stream_mesh.h"

// Checks one bone batch in an order where the early tests bound the numbers that later ones read
// through, and returns words for the first fault found. The last and costliest step walks the
// batch's triangles down to the bone slots of each vertex.
const char* qzDxsBoneBatchDamage(qzcMeshSkinStream* rebuilt, const qztArray<qzsSubmeshSkinInfo>& batches, int32_t b,
                                 int32_t meshBones)
{
    const int32_t bones = rebuilt->GetBonesPerVertex();
    if (bones < 1 || bones > 4)
        return "bones per vertex";
    if (b < 0 || b >= batches.size())
        return "batch";
    const qzsSubmeshSkinInfo& batch = batches[b];
    if (batch.palette.size() == 0 || batch.palette.size() > qzDXS_BATCH_BONES)
        return "batch bones";
    for (int32_t k = 0; k < batch.palette.size(); ++k)
        if (int32_t(batch.palette[k]) >= meshBones)
            return "bone number in the batch list";
    const qzsSubmeshInfo& info = batch.info;
    if (const char* damage = qzDxSubmeshDamage(rebuilt, info))
        return damage;
    // The sum is made in 64 bits: an offset of 4000000000 plus 20000000 records of 20 bytes is
    // 4400000000, which would wrap in 32 bits and seem to fit.
    const auto record = uint64_t(rebuilt->GetBoneRecordSize());
    if (uint64_t(info.boneOffset) + uint64_t(info.vertexCount) * record > uint64_t(rebuilt->GetBoneSize()))
        return "bone records";
    // The vertices the batch's triangles name (a batch shares its
    // submesh's vertices with the other batches cut from it).
    const uint8_t* data = rebuilt->GetBones().data() + info.boneOffset;
    const uint16_t* indices = rebuilt->GetIndices().data() + info.firstIndex;
    // The slots are the first bytes of each record: with 20-byte records, slot 1 of vertex 3 is
    // byte 61.
    for (uint64_t i = 0; i < uint64_t(info.triangleCount) * 3; ++i)
        for (int32_t slot = 0; slot < bones; ++slot)
            if (int32_t(data[indices[i] * record + uint64_t(slot)]) >= batch.palette.size())
                return "bone slot";
    return nullptr;
}

// Valid entries run from 0 to paletteCount - 1, so bone 30 needs a palette of at least 31.
bool qzDxsBatchFitsPalette(const qzsSubmeshSkinInfo& batch, int32_t paletteCount)
{
    for (int32_t k = 0; k < batch.palette.size(); ++k)
        if (int32_t(batch.palette[k]) >= paletteCount)
            return false;
    return true;
}
