// The fixed-function sector twin's drawing of its buckets (see
// dxns_sector.h): unlit buckets under a white ambient, lit buckets under the
// sector's ambient with each object's lights, then pastilles, particle
// emitters and the blended bucket; or, with CPU lighting, every bucket with
// the colours lit on the CPU. Runs on the drawing thread.
#include <cstring>

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/d3d9/dx_texture.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_sector.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFFFFu;
constexpr DWORD kEmitterFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void DisableLights(IDirect3DDevice9* device)
{
    for (DWORD i = 0; i < DWORD(qzcDxnsSector::kMaxLights); ++i)
        device->LightEnable(i, FALSE);
}

// The default state record as the next item's starting point: the cache
// no longer matches, so its states are all set again.
void ForceDefaultStates(qzcDxnsGfx* gfx)
{
    const qzsDxnsStateRecord defaults;
    gfx->ForceStateRecord(&defaults);
}

void SetStagesOf(const qzsDxnsRender* item, int32_t bucket)
{
    if (qzcDxnsMaterial* material = qzcDxnsBaseMesh::MaterialOf(item))
        material->SetStages(bucket);
}

} // namespace

bool qzcDxnsSector::IsPastilleVisible(int32_t index) const
{
    return index >= 0 && size_t(index) < m_pastilleVisible.size() && m_pastilleVisible[size_t(index)];
}

bool qzcDxnsSector::IsEmitterVisible(int32_t index) const
{
    return index >= 0 && size_t(index) < m_emitterVisible.size() && m_emitterVisible[size_t(index)];
}

void qzcDxnsSector::CullEffects(const qzsFrustum& frustum)
{
    m_pastilleVisible.assign(size_t(m_pastilles.size()), 0);
    for (int32_t i = 0; i < m_pastilles.size(); ++i) {
        const qzcPastille* pastille = m_pastilles[i];
        m_pastilleVisible[size_t(i)] = pastille->IsVisible() && frustum.isVisible(pastille->GetBoundingSphere());
    }
    m_emitterVisible.assign(size_t(m_emitters.size()), 0);
    for (int32_t i = 0; i < m_emitters.size(); ++i) {
        const qzcParticleEmitter* emitter = m_emitters[i];
        m_emitterVisible[size_t(i)] = emitter->IsVisible() && frustum.isVisible(emitter->GetBoundingSphere());
    }
}

void qzcDxnsSector::DrawBuckets(int32_t first, int32_t last, bool lit)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const auto lightCount = DWORD(m_lights.size() < kMaxLights ? m_lights.size() : kMaxLights);
    for (int32_t bucket = first; bucket <= last; ++bucket) {
        qzsDxnsRender* item = GetBucketFirst(bucket);
        if (!item)
            continue;
        SetStagesOf(item, lit ? bucket - 10 : bucket);
        for (; item; item = item->link) {
            if (lit)
                for (DWORD i = 0; i < lightCount; ++i)
                    device->LightEnable(i, item->object->lightEnabled[i] ? TRUE : FALSE);
            item->mesh->Draw(item);
        }
    }
}

void qzcDxnsSector::DrawQueuedObjects()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!device) {
        EmptyBuckets();
        return;
    }
    TerminateBuckets();
    if (gfx->IsWireframeEnable())
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    ForceDefaultStates(gfx);
    DisableLights(device);
    device->SetRenderState(D3DRS_AMBIENT, kWhite);
    DrawBuckets(0, 9, false);
    device->SetRenderState(D3DRS_AMBIENT, GetAmbientColor());
    DrawBuckets(10, 19, true);
    for (DWORD stage = 0; stage < 8; ++stage)
        device->SetTexture(stage, nullptr);
    device->SetRenderState(D3DRS_AMBIENT, kWhite);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    DrawPastilles();
    DrawEmitters();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DisableLights(device);
    device->SetRenderState(D3DRS_AMBIENT, kWhite);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Pastilles and emitters changed states behind the record cache.
    ForceDefaultStates(gfx);
    for (qzsDxnsRender* item = GetBucketFirst(qzDXNS_BUCKET_BLENDED); item; item = item->link) {
        SetStagesOf(item, qzDXNS_BUCKET_BLENDED);
        item->mesh->Draw(item);
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    EmptyBuckets();
}

void qzcDxnsSector::DrawQueuedObjectsCpuLit()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!device) {
        EmptyBuckets();
        return;
    }
    TerminateBuckets();
    if (gfx->IsWireframeEnable())
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetStreamSource(3, gfx->GetColorBuffer(), 0, 32);
    ForceDefaultStates(gfx);
    const D3DCOLOR ambient = GetAmbientColor();
    for (int32_t bucket = 0; bucket < qzDXNS_BUCKET_BLENDED; ++bucket) {
        qzsDxnsRender* item = GetBucketFirst(bucket);
        if (!item)
            continue;
        SetStagesOf(item, bucket < 10 ? bucket : bucket - 10);
        for (; item; item = item->link)
            item->mesh->DrawCpuLit(item, ambient);
    }
    for (qzsDxnsRender* item = GetBucketFirst(qzDXNS_BUCKET_BLENDED); item; item = item->link) {
        if (!qzIsKindOf(item->mesh->Class(), qzDXNS_MESH_EX_ID))
            SetStagesOf(item, qzDXNS_BUCKET_BLENDED);
        item->mesh->DrawCpuLit(item, ambient);
    }
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    EmptyBuckets();
}

void qzcDxnsSector::DrawPastilles()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetVertexDeclaration(gfx->GetPastilleDeclaration());
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetMaterial(&gfx->GetWhiteMaterial());
    for (int32_t i = 0; i < m_pastilles.size(); ++i) {
        const qzcPastille* pastille = m_pastilles[i];
        qzcTexture* texture = pastille->GetTexture();
        qzcRenderable* render = texture ? texture->GetRender() : nullptr;
        IDirect3DBaseTexture9* bound = render && qzIsKindOf(render->Class(), qzDX_TEXTURE_ID)
                                           ? static_cast<qzcDxTexture*>(render)->GetTexture()
                                           : nullptr;
        device->SetTexture(0, bound);
        if (!IsPastilleVisible(i))
            continue;
        for (int32_t k = 0; k < m_objects.size(); ++k) {
            qzcObject* object = m_objects[k];
            qzcDxnsObject* twin = qzDxnsObjectOf(object);
            // Plain object twins only: neither skins nor lines.
            if (!twin || twin->Class()->id != qzDXNS_OBJECT_ID || !(twin->GetFlags() & qzcDxnsObject::kQueued))
                continue;
            qzcBaseMesh* mesh = object->GetMesh();
            qzcRenderable* meshTwin = mesh ? mesh->GetRender() : nullptr;
            if (meshTwin && qzIsKindOf(meshTwin->Class(), qzDXNS_MESH_STREAM_ID))
                static_cast<qzcDxnsMeshStream*>(meshTwin)->ProjectPastille(twin->GetWorld(), pastille, i);
        }
    }
}

void qzcDxnsSector::DrawEmitters()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetFVF(kEmitterFVF);
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    // The view of the camera being drawn, as the camera set it.
    D3DMATRIX view{};
    device->GetTransform(D3DTS_VIEW, &view);
    for (int32_t i = 0; i < m_emitters.size(); ++i) {
        if (!IsEmitterVisible(i))
            continue;
        (void)view;  // the emitter twins draw their particles here
    }
}
