// The fixed-function sector twin's drawing of its buckets (see
// dxns_sector.h): unlit buckets under a white ambient, lit buckets under the
// sector's ambient with each object's lights, then pastilles, particle
// emitters and the blended bucket; or, with CPU lighting, every bucket with
// the colours lit on the CPU. The opaque buckets are drawn grouped by
// material (dx_draw_groups.h), the blended one in queueing order. Runs on
// the drawing thread.
#include <cstring>

#include "renderers/d3d9/dx_fetch_ahead.h"
#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/d3d9/dx_particle_emitter.h"
#include "renderers/d3d9/dx_pastille.h"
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

qzcDxParticleEmitter* EmitterTwinOf(const qzcParticleEmitter* emitter)
{
    qzcRenderable* twin = emitter ? emitter->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXNS_PARTICLE_EMITTER_ID) ? static_cast<qzcDxParticleEmitter*>(twin)
                                                                         : nullptr;
}

void SetStagesOf(const qzsDxnsRender* item, int32_t bucket)
{
    if (qzcDxnsMaterial* material = qzcDxnsBaseMesh::MaterialOf(item))
        material->SetStages(bucket);
}

// What the next batch's items reach: their object twin's light choice and
// world matrix (see dx_fetch_ahead.h).
void FetchItemsAhead(const std::vector<qzsDxnsRender*>& items, size_t at)
{
    qzDxFetchAhead(items.data(), items.size(), at, [](const qzsDxnsRender* next) {
        if (const qzcDxnsObject* object = next->object) {
            qzDxTouchLines(object->lightEnabled, sizeof(object->lightEnabled));
            qzDxTouchLines(&object->GetWorld(), sizeof(D3DMATRIX));
        }
    });
}

} // namespace

void qzcDxnsSector::CullEffects(const qzsFrustum& frustum)
{
    for (int32_t i = 0; i < m_pastilles.size(); ++i)
        if (qzcDxPastille* twin = qzDxPastilleOf(m_pastilles[i]))
            twin->Cull(&frustum);
    for (int32_t i = 0; i < m_emitters.size(); ++i)
        if (qzcDxParticleEmitter* twin = EmitterTwinOf(m_emitters[i]))
            twin->Cull(&frustum);
}

const std::vector<qzsDxnsRender*>& qzcDxnsSector::DrawingOrder(int32_t bucket, bool grouped)
{
    std::vector<qzsDxnsRender*>& items = m_buckets[bucket];
    if (grouped)
        m_groups.Group(
            items, [](const qzsDxnsRender* item) -> const void* { return item->orderedMaterial; },
            [](const qzsDxnsRender* item) { return item->states.alphaBlend || !item->states.zWrite; });
    return items;
}

void qzcDxnsSector::DrawBuckets(int32_t first, int32_t last, bool lit)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const auto lightCount = DWORD(m_lights.size() < kMaxLights ? m_lights.size() : kMaxLights);
    const bool grouped = qzcDxDrawGroups::DepthDecides(device);
    for (int32_t bucket = first; bucket <= last; ++bucket) {
        if (IsBucketEmpty(bucket))
            continue;
        const std::vector<qzsDxnsRender*>& items = DrawingOrder(bucket, grouped);
        SetStagesOf(items.front(), lit ? bucket - 10 : bucket);
        // Each light is enabled as the item's object chose, unless the
        // item before (whose draw changed no light) left it so already.
        const qzsDxnsRender* previous = nullptr;
        for (size_t at = 0; at < items.size(); ++at) {
            qzsDxnsRender* item = items[at];
            FetchItemsAhead(items, at);
            if (lit)
                for (DWORD i = 0; i < lightCount; ++i)
                    if (!previous || item->object->lightEnabled[i] != previous->object->lightEnabled[i])
                        device->LightEnable(i, item->object->lightEnabled[i] ? TRUE : FALSE);
            if (previous)
                item->mesh->DrawNext(item, previous);
            else
                item->mesh->Draw(item);
            previous = item;
        }
    }
}

IDirect3DDevice9* qzcDxnsSector::BeginBuckets()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!device) {
        EmptyBuckets();
        return nullptr;
    }
    if (gfx->IsWireframeEnable())
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    return device;
}

void qzcDxnsSector::DrawQueuedObjects()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = BeginBuckets();
    if (!device)
        return;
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
    for (qzsDxnsRender* item : m_buckets[qzDXNS_BUCKET_BLENDED]) {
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
    IDirect3DDevice9* device = BeginBuckets();
    if (!device)
        return;
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    device->SetStreamSource(3, gfx->GetColorBuffer(), 0, 32);
    ForceDefaultStates(gfx);
    const D3DCOLOR ambient = GetAmbientColor();
    const bool grouped = qzcDxDrawGroups::DepthDecides(device);
    for (int32_t bucket = 0; bucket < qzDXNS_BUCKET_BLENDED; ++bucket) {
        if (IsBucketEmpty(bucket))
            continue;
        const std::vector<qzsDxnsRender*>& items = DrawingOrder(bucket, grouped);
        SetStagesOf(items.front(), bucket < 10 ? bucket : bucket - 10);
        for (qzsDxnsRender* item : items)
            item->mesh->DrawCpuLit(item, ambient);
    }
    for (qzsDxnsRender* item : m_buckets[qzDXNS_BUCKET_BLENDED]) {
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
    if (!gfx->GetPastilleDeclaration())
        return;
    qzDxSetTextureTimesDiffuse(device);
    qzDxSetVertexTexCoords(device);
    qzDxSetPastilleBlending(device, gfx->GetPastilleDeclaration());
    device->SetMaterial(&gfx->GetWhiteMaterial());
    for (int32_t i = 0; i < m_pastilles.size(); ++i) {
        const qzcDxPastille* pastille = qzDxPastilleOf(m_pastilles[i]);
        if (!pastille)
            continue;
        qzcDxTexture* texture = pastille->GetTextureTwin();
        device->SetTexture(0, texture ? texture->GetTexture() : nullptr);
        if (!pastille->IsInView())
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
    // The states of stage 0 and of blending, set here too: the pastille
    // step before sets them only when it draws.
    qzDxSetTextureTimesDiffuse(device);
    qzDxSetVertexTexCoords(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    // The view of the camera being drawn, as its twin set it.
    D3DMATRIX view{};
    device->GetTransform(D3DTS_VIEW, &view);
    // Emitters are not culled by the camera (their particles are clipped);
    // a hidden emitter draws nothing.
    for (int32_t i = 0; i < m_emitters.size(); ++i) {
        qzcDxParticleEmitter* twin = EmitterTwinOf(m_emitters[i]);
        if (twin && (twin->GetFlags() & qzcDxParticleEmitter::kVisible))
            twin->DrawParticles(view);
    }
}
