// Makes the fixed-function renderer's twins of the meshes of arbitrary
// scene files. The renderer runs in-process as its tests run it (headless:
// SDL's offscreen video, EGL on Mesa); every graph that loads gets its
// renderer data as a scene opening makes it (InitGfxRT down the tree), and
// every render item that results is drawn as the sector draws a bucket,
// skins with their skinning matrices. A damaged mesh must be refused by
// its twin with a line, never read or written past a buffer.
#include "engine/Halvek.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_sdk.h"
#include "renderers/fixed/dxns_skin.h"
#include "tests/fuzz/renderer_fuzz.h"

namespace {

// Draws the items of every object below the visited node.
qzFlags Visit(qzsNodeInfo* info)
{
    if (!qzIsKindOf(info->node->Class(), qzCLASS_Object))
        return qzFlags(1);
    auto* object = static_cast<qzcObject*>(info->node);
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    if (!twin)
        return qzFlags(1);
    twin->Synchronize(object);
    if (qzIsKindOf(object->Class(), qzCLASS_Skin))
        static_cast<qzcDxnsSkin*>(twin)->ComputeSkinningMatrices();
    for (const auto& item : twin->GetItems()) {
        if (qzcDxnsMaterial* material = qzcDxnsBaseMesh::MaterialOf(item.get()))
            material->SetStages(item->bucket);
        item->mesh->Draw(item.get());
    }
    return qzFlags(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzedRenderer(&qzDxnsInitRenderer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzRendererTwins(data, size, &Visit); }
