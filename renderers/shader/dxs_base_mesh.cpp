// The steps every shader mesh twin shares: an item's material fields and
// recorded state block, the first steps of its draws and of the shadow
// casters (see dxs_mesh.h).
#include <cstring>

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_render_pass.h"

QZ_DEFINE_ABSTRACT_CLASS(qzcDxsBaseMesh, DxsBaseMesh, qzDXS_BASE_MESH_ID, {qzDX_RESOURCE_ID})

namespace {

IDirect3DDevice9* Device() { return qzGetDxsGfx()->GetDevice(); }

// The states of the default white material: opaque, one-sided.
void SetDefaultMaterialStates(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void BindWhite(IDirect3DDevice9* device, DWORD stage)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    qzcTexture* white = gfx ? gfx->GetWhiteTexture() : nullptr;
    auto* twin = white ? static_cast<qzcDxTexture*>(white->GetRender()) : nullptr;
    device->SetTexture(stage, twin ? twin->GetTexture() : nullptr);
}

} // namespace

qzcDxsMaterial* qzcDxsBaseMesh::MaterialTwin(const qzcMaterial* material)
{
    qzcRenderable* twin = material ? material->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXS_MATERIAL_ID) ? static_cast<qzcDxsMaterial*>(twin) : nullptr;
}

bool qzcDxsBaseMesh::IsMirrored(const qzsDxsDrawItem* item)
{
    return item->object && (item->object->GetFlags() & qzcDxsObject::kMirrored) &&
           !(item->material && (item->material->GetFlags() & qzMATERIAL_TWO_SIDED));
}

const qzcMaterial* qzcDxsBaseMesh::SetMaterial(qzsDxsDrawItem* item, const qzcMaterial* material)
{
    item->material = MaterialTwin(material);
    if (!item->material)
        material = nullptr;
    item->b = material && material->GetSpecularLevel() != 0.0f ? 0 : 1;
    return material;
}

void qzcDxsBaseMesh::BeginRecord() { Device()->BeginStateBlock(); }

bool qzcDxsBaseMesh::EndRecord(qzsDxsDrawItem* item)
{
    IDirect3DDevice9* device = Device();
    int32_t blendClass = qzcDxsMaterial::kOpaque;
    if (item->material)
        blendClass = item->material->SetStates();
    else
        SetDefaultMaterialStates(device);
    if (IsMirrored(item))
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    item->blendClass = uint8_t(blendClass);
    item->drawnBlendClass = uint32_t(blendClass);
    item->materialVersion = item->material ? item->material->GetStamp() : -1;
    item->lightVersion = item->materialVersion;
    if (item->stateBlock)
        item->stateBlock->Release();
    item->stateBlock = nullptr;
    if (FAILED(device->EndStateBlock(&item->stateBlock)) || !item->stateBlock) {
        item->stateBlock = nullptr;
        return false;
    }
    return true;
}

void qzcDxsBaseMesh::ApplyItem(qzsDxsDrawItem* item, const float* rows, UINT registers, bool reroute)
{
    IDirect3DDevice9* device = Device();
    device->SetVertexShaderConstantF(5, rows, registers);
    item->stateBlock->Apply();
    if (item->material && item->material->GetStamp() != item->materialVersion) {
        // The material changed since the block was recorded.
        const int32_t blendClass = item->material->SetStates();
        item->drawnBlendClass = uint32_t(blendClass);
        if (reroute)
            item->blendClass = uint8_t(blendClass);
        item->materialVersion = item->material->GetStamp();
        if (IsMirrored(item))
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        item->stateBlock->Capture();
    }
    if (item->material)
        item->material->SetTextures();
    else
        BindWhite(device, 0);
}

void qzcDxsBaseMesh::PrepareLoose(const qzsDxsDrawItem* item, const float* rows, UINT registers, bool textured)
{
    IDirect3DDevice9* device = Device();
    device->SetVertexShaderConstantF(5, rows, registers);
    const bool twoSided = item->material && (item->material->GetFlags() & qzMATERIAL_TWO_SIDED);
    device->SetRenderState(D3DRS_CULLMODE, twoSided ? D3DCULL_NONE : D3DCULL_CW);
    for (DWORD stage = 0; textured && stage < 3; ++stage) {
        qzcDxTexture* texture = item->material ? item->material->GetTextureTwin(int32_t(stage)) : nullptr;
        device->SetTexture(stage, texture ? texture->GetTexture() : nullptr);
    }
}

const qzcMaterial* qzcDxsBaseMesh::PrepareCaster(const qzsDxsDrawItem* item, int32_t* punchThrough,
                                                 const qzcDxsShaderSet* vertexShaders,
                                                 const qzcDxsShaderSet* pixelShaders, int32_t skin)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const qzcMaterial* material = qzDxsItemMaterial(item);
    const int32_t pt = material && material->GetFlags().isEnable(qzMATERIAL_PUNCH_THROUGH) ? 1 : 0;
    if (pt != *punchThrough && vertexShaders && pixelShaders) {
        *punchThrough = pt;
        device->SetVertexShader(vertexShaders->Vertex(qzDxsShadowVertexIndex(skin, pt != 0)));
        device->SetPixelShader(
            pixelShaders->Pixel(qzDxsShadowPixelIndex(gfx->GetShadowMapTextures().GetEncoding(), pt != 0)));
        device->SetVertexDeclaration(gfx->GetVertexDeclaration(pt ? qzStreamType(8) : qzStreamType(7), skin));
    }
    if (!pt)
        return nullptr;
    const float bias = material->GetPunchThroughBias();
    const float alphaTest[4] = {bias, bias, bias, bias};
    device->SetPixelShaderConstantF(7, alphaTest, 1);
    qzcDxTexture* texture = item->material->GetTextureTwin(0);
    device->SetTexture(0, texture ? texture->GetTexture() : nullptr);
    return material;
}

void qzcDxsBaseMesh::CountDraw(UINT triangles)
{
    if (qzsGfxStat* stat = qzDxsStatistics()) {
        stat->drawCalls += 1;
        stat->polygons += triangles;
    }
}
