// Runs the shader renderer's bone batch checks over the skinned stream
// meshes of arbitrary scene files: each is rebuilt into batches of at most
// 40 bones as its twin rebuilds it, and every batch is checked against
// the mesh's bones and against the palette of each skin showing it. The
// checks must answer without reading past any array, whatever the file.
#include <cstdint>

#include "engine/Halvek.h"
#include "renderers/shader/dxs_bone_batches.h"
#include "tests/fuzz/scene_file_fuzz.h"

namespace {

void Check(qzcMeshSkinStream* mesh, int32_t skinBones)
{
    qztArray<qzsSubmeshSkinInfo> batches;
    qztPtr<qzcMeshSkinStream> rebuilt(mesh->Rebuild(qzDXS_BATCH_BONES, batches));
    if (!rebuilt)
        return;
    for (int32_t b = 0; b < batches.size(); ++b) {
        const char* damage = qzDxsBoneBatchDamage(rebuilt.get(), batches, b, mesh->GetBonesCount());
        if (!damage)
            qzDxsBatchFitsPalette(batches[b], skinBones);
    }
}

qzFlags Visit(qzsNodeInfo* info)
{
    if (qzIsKindOf(info->node->Class(), qzCLASS_Object)) {
        auto* object = static_cast<qzcObject*>(info->node);
        qzcBaseMesh* mesh = object->GetMesh();
        if (mesh && qzIsKindOf(mesh->Class(), qzCLASS_MeshSkinStream)) {
            const int32_t bones =
                qzIsKindOf(object->Class(), qzCLASS_Skin) ? static_cast<qzcSkin*>(object)->GetBoneCount() : 0;
            Check(static_cast<qzcMeshSkinStream*>(mesh), bones);
        }
    }
    return qzFlags(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top)
        return 0;
    if (qzIsKindOf(top->Class(), qzCLASS_BaseNode)) {
        auto* node = static_cast<qzcBaseNode*>(top.get());
        node->Update(1);
        qzsNodeInfo info{nullptr, &Visit, nullptr};
        node->Browse(&info);
    } else if (qzIsKindOf(top->Class(), qzCLASS_MeshSkinStream)) {
        Check(static_cast<qzcMeshSkinStream*>(top.get()), 0);
    }
    return 0;
}
