// Makes the shader renderer's twins of the meshes of arbitrary scene files.
// The renderer runs in-process as its tests run it (headless: SDL's
// offscreen video, EGL on Mesa); every graph that loads gets its renderer
// data as a scene opening makes it (InitGfxRT down the tree), and every
// draw item that results is drawn as the passes draw it (its geometry
// shaders set), then with its textures and into a shadow map. A damaged
// submesh must be refused by its twin with a line, never read or written
// past a buffer.
#include "engine/Halvek.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_render_pass.h"
#include "renderers/shader/dxs_sdk.h"
#include "tests/fuzz/renderer_fuzz.h"

namespace {

qzFlags Visit(qzsNodeInfo* info)
{
    if (!qzIsKindOf(info->node->Class(), qzCLASS_Object))
        return qzFlags(1);
    auto* object = static_cast<qzcObject*>(info->node);
    qzcDxsObject* twin = qzDxsObjectOf(object);
    if (!twin)
        return qzFlags(1);
    twin->Synchronize(object);
    qzcDxsGfx* gfx = qzGetDxsGfx();
    gfx->PrepareShadowMaps();
    IDirect3DDevice9* device = gfx->GetDevice();
    const qzcDxsShaderSet& geometry = gfx->GetShaderSet(qzDXS_TABLE_GEOMETRY);
    const qzcDxsShaderSet& shadows = gfx->GetShaderSet(qzDXS_TABLE_SHADOW_MAP);
    for (const auto& item : twin->GetItems()) {
        const size_t list = qzcDxsGeometryPass::ListOf(*item);
        device->SetVertexShader(geometry.Vertex(int(list / 30)));
        device->SetPixelShader(geometry.Pixel(int(list % 30)));
        item->mesh->Draw(item.get());
        item->mesh->DrawTextured(item.get());
        item->mesh->DrawUntextured(item.get());
    }
    if (qzcRenderable* mesh = twin->GetMeshTwin())
        if (qzIsKindOf(mesh->Class(), qzDXS_BASE_MESH_ID)) {
            int32_t punchThrough = -1;
            static_cast<qzcDxsBaseMesh*>(mesh)->DrawShadowCaster(twin, &punchThrough, &shadows, &shadows);
        }
    return qzFlags(1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzedRenderer(&qzDxsInitRenderer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzRendererTwins(data, size, &Visit); }
