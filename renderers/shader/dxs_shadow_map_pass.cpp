// The dynamic shadow-map pass's first step (see dxs_render_pass.h): the
// pastilles laid on the stream meshes in view. The lights' maps and
// receivers are in dxs_shadow_lights.cpp.
#include "renderers/d3d9/dx_pastille.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_render_pass.h"
#include "renderers/shader/dxs_sector.h"

void qzcDxsDynamicShadowMapPass::DrawPastilles(qzcDxsSector* sector)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    for (DWORD stage = 0; stage < 8; ++stage)
        device->SetTexture(stage, nullptr);
    qzDxSetPastilleBlending(device, gfx->GetPastilleDeclaration());
    device->SetVertexShader(gfx->GetTexturedColoredShader());
    device->SetPixelShader(gfx->GetTexturedPixelShader());
    const qztPtrArray<qzcPastille>& pastilles = sector->GetPastilles();
    const qztPtrArray<qzcObject>& objects = sector->GetObjects();
    for (int32_t i = 0; i < pastilles.size(); ++i) {
        const qzcDxPastille* pastille = qzDxPastilleOf(pastilles[i]);
        if (!pastille || !pastille->IsInView())
            continue;
        qzcDxTexture* texture = pastille->GetTextureTwin();
        device->SetTexture(0, texture ? texture->GetTexture() : nullptr);
        for (int32_t o = 0; o < objects.size(); ++o) {
            qzcDxsObject* twin = qzDxsObjectOf(objects[o]);
            if (!twin || twin->Class()->id != qzDXS_OBJECT_ID || !(twin->GetFlags() & qzcDxsObject::kQueued))
                continue;
            qzcRenderable* mesh = twin->GetMeshTwin();
            if (mesh && mesh->Class()->id == qzDXS_MESH_STREAM_ID)
                static_cast<qzcDxsMeshStream*>(mesh)->ProjectPastille(twin->GetWorldRows(), pastille);
        }
    }
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}
