// The shader sector twin: gathering, the draw queue and the pass order
// (see dxs_sector.h).
#include "renderers/shader/dxs_sector.h"

#include <cmath>
#include <cstring>

#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/d3d9/dx_particle_emitter.h"
#include "renderers/d3d9/dx_pastille.h"
#include "renderers/shader/dxs_camera.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_lines.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_object.h"

// Collects what lies below an engine sector and draws it for a camera through a fixed list of
// passes. Synchronize copies the sector's state and refreshes the node lists, walking the scene
// again only when the gathering is stale. RenderSector fixes the eye and the statistics, has the
// object twins queue items through AddDrawItem, then runs the passes, which by then hold their
// items. Emitters and leftover lines follow with the fixed-function pipeline. Items are held by
// plain pointer until the queue is cleared, so they must outlive the draw.
QZ_DEFINE_CLASS(qzcDxsSector, DxsSector, qzDXS_SECTOR_ID, {0x1})

namespace {

qzcDxParticleEmitter* EmitterTwinOf(const qzcParticleEmitter* emitter)
{
    qzcRenderable* twin = emitter ? emitter->GetRender() : nullptr;
    // The class check makes the cast valid; a missing twin or one of another class gives null, and
    // DrawEmitters skips that emitter.
    return twin && qzIsKindOf(twin->Class(), qzDXS_PARTICLE_EMITTER_ID) ? static_cast<qzcDxParticleEmitter*>(twin)
                                                                        : nullptr;
}

qzcDxsLight* LightTwinOf(const qzcLight* light)
{
    qzcRenderable* twin = light ? light->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXS_LIGHT_ID) ? static_cast<qzcDxsLight*>(twin) : nullptr;
}

bool LightTwinIsAttenuated(const qzcLight* light)
{
    // A light without a shader twin counts as not attenuated, so qzDxsMarkLightUsed files it under
    // the plain omni or spot kind.
    const qzcDxsLight* twin = LightTwinOf(light);
    return twin && (twin->GetFlags() & qzcDxsLight::kAttenuated);
}

qzcDxsCamera* CurrentCamera() { return qzDxsCurrentCamera(); }

void SetIdentityTransforms(IDirect3DDevice9* device)
{
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
}

} // namespace

void qzDxsMarkLightUsed(qzcLight* light)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx || !light)
        return;
    // Only omni and spot lights ask their twin (a look through its class
    // records): a pass loads a light for every item it draws.
    qzcDxsGfx::LightKind kind;
    switch (light->Class()->id) {
    case qzCLASS_LightDirectional: kind = qzcDxsGfx::kDirectional; break;
    case qzCLASS_LightOmni: kind = LightTwinIsAttenuated(light) ? qzcDxsGfx::kOmniAttenuated : qzcDxsGfx::kOmni; break;
    case qzCLASS_LightSpot: kind = LightTwinIsAttenuated(light) ? qzcDxsGfx::kSpotAttenuated : qzcDxsGfx::kSpot; break;
    default: return;
    }
    // The search lets only the first call for a light reach the counter. RenderSector empties
    // these lists at its end, so a light loaded in two sector draws adds 2 to its counter.
    qztArray<qzcLight*>& used = gfx->GetLightsInUse(kind);
    for (int32_t i = 0; i < used.size(); ++i)
        if (used[i] == light)
            return;
    // A failed add returns before the counter, which keeps the statistics in step with the list.
    if (used.add(light) < 0)
        return;
    qzsGfxStat* stat = qzDxsStatistics();
    if (!stat)
        return;
    // Indexed by kind, so the order here must follow the values of LightKind.
    uint32_t* const words[qzcDxsGfx::kLightKindCount] = {&stat->directionalLights, &stat->omniLights,
                                                          &stat->omniLightsAttenuated, &stat->spotLights,
                                                          &stat->spotLightsAttenuated};
    *words[kind] += 1;
}

qzcDxsSector::qzcDxsSector()
{
    m_world.setIdentity();
    m_lightManager.New();
    // The order of these calls is the drawing order. m_passes owns the passes and m_passList
    // repeats them as plain pointers, so the two must change together.
    m_passes.push_back(std::make_unique<qzcDxsGeometryPass>());
    m_passes.push_back(std::make_unique<qzcDxsSelfIllumPass>());
    m_passes.push_back(std::make_unique<qzcDxsDynamicShadowMapPass>());
    m_passes.push_back(std::make_unique<qzcDxsAlphaPass>());
    m_passes.push_back(std::make_unique<qzcDxsLinesPass>());
    for (const auto& pass : m_passes)
        m_passList.push_back(pass.get());
}

qzcDxsSector::~qzcDxsSector() = default;

qzFlags qzcDxsSector::CollectNode(qzsNodeInfo* info)
{
    // The walk hands back the pointer Gather gave it, which is how this static callback reaches
    // the lists.
    auto* twin = static_cast<qzcDxsSector*>(info->user);
    qzcBaseNode* node = info->node;
    switch (twin->m_nodeKinds.KindOf(node->Class())) {
    case qzDxNodeKind::kLight:
        if (node->IsVisible())
            twin->m_lights.add(static_cast<qzcLight*>(node));
        break;
    case qzDxNodeKind::kPastille: twin->m_gatheredPastilles.add(static_cast<qzcPastille*>(node)); break;
    case qzDxNodeKind::kEmitter: twin->m_emitters.add(static_cast<qzcParticleEmitter*>(node)); break;
    case qzDxNodeKind::kObject: {
        auto* object = static_cast<qzcObject*>(node);
        const qzcBaseMesh* mesh = object->GetMesh();
        // Leaving the switch drops only the object itself; the walk still goes on to its children.
        if (mesh && twin->m_nodeKinds.IsMesh(mesh->Class()))
            break;
        qzDxGatherObject(object, twin->m_objects, twin->m_materials);
        break;
    }
    case qzDxNodeKind::kSector:
        if (!node->IsVisible())
            return qzFlags(qzBROWSE_CONTINUE | qzBROWSE_SKIP_CHILDREN);
        break;
    case qzDxNodeKind::kOther: break;
    }
    return qzFlags(qzBROWSE_CONTINUE);
}

void qzcDxsSector::Gather(qzcSector* sector)
{
    // CollectNode only adds, so without clearing, a second gathering would list nodes twice.
    // m_pastilles is left alone because Synchronize rebuilds it at each hand-over.
    m_lights.clear();
    m_objects.clear();
    m_gatheredPastilles.clear();
    m_materials.Clear();
    m_emitters.clear();
    m_nodeKinds = qzcDxNodeKinds();
    m_gathering.Walk(sector, &CollectNode, this);
}

void qzcDxsSector::Synchronize(void* owner)
{
    auto* sector = static_cast<qzcSector*>(owner);
    if (!sector)
        return;
    m_world.set(sector->GetNodeTM());
    m_flags = sector->GetFlags().word();
    m_ambient = sector->GetAmbient();
    if (m_gathering.IsStaleFor(sector))
        Gather(sector);
    // Pastilles the device cannot draw are left out.
    m_pastilles.clear();
    // One answer from PreparePastilles holds for the whole list: all gathered pastilles go in or
    // none do. Keeping the gathered list apart lets a later hand-over bring them back without a
    // new walk.
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (m_gatheredPastilles.size() > 0 && gfx && gfx->PreparePastilles())
        for (int32_t i = 0; i < m_gatheredPastilles.size(); ++i)
            m_pastilles.add(m_gatheredPastilles[i]);
    m_materials.Synchronize();
    for (int32_t i = 0; i < m_lights.size(); ++i)
        if (qzcDxsLight* twin = LightTwinOf(m_lights[i]))
            twin->ClearChanged();
    m_lightList.clear();
    for (int32_t i = 0; i < m_lights.size(); ++i)
        m_lightList.add(m_lights[i]);
}

void qzcDxsSector::AddDrawItem(qzsDxsDrawItem* item)
{
    // The object is needed below for its sphere and again when RenderSector clears its changed
    // mark.
    if (!item || !item->object)
        return;
    // Items without a material share the stamp -1, so once weighed they are not coloured again on
    // the material's account.
    const int32_t stamp = item->material ? item->material->GetStamp() : -1;
    qzsDxsLightSubject subject{};
    // Records of lights that left the sector go first, here where the
    // records are read anyway: an item not queued keeps them until it is.
    qzcDxsLightManager::PurgeLightRecords(item->lights, m_lightList);
    subject.records = &item->lights;
    subject.sphere = item->object->GetSphere();
    // A changed material colours its records again.
    subject.changed = (item->object->GetStates() & qzcDxsObject::kChanged) || stamp != item->lightVersion;
    subject.objectFlags = item->object->GetFlags();
    subject.blendClass = item->blendClass;
    m_lightManager->WeighLights(m_lightList, subject);
    // Stored only after the comparison above; storing it earlier would make both stamps equal and
    // hide a changed material.
    item->lightVersion = stamp;
    const qzsSphere& sphere = item->object->GetSphere();
    const float dx = sphere.center.x - m_eye[0], dy = sphere.center.y - m_eye[1], dz = sphere.center.z - m_eye[2];
    // Distance to the far side of the bounding sphere: with the eye at the origin, a centre at (3,
    // 4, 0) and radius 2 give 5 + 2 = 7.
    item->depth = std::sqrt(dx * dx + dy * dy + dz * dz) + sphere.radius;
    // Must follow the purge and the weighing, since it reads the item's light records.
    qzDxsLightCombination(item->lights, &item->d, &item->f);
    m_queue.push_back(item);
    for (qzcDxsRenderPass* pass : m_passList)
        pass->Add(this, item);
}

void qzcDxsSector::RenderSector(const qzsFrustum& frustum)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!gfx)
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    const bool antialias = (gfx->GetSettings().flags & qzGFX_ANTIALIAS) != 0;
    if (antialias)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    device->SetRenderState(D3DRS_FILLMODE, gfx->IsWireframeEnable() ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    // Set before any object queues, because AddDrawItem measures depth from it. Row 3 of the
    // camera's world matrix is its position; without a current camera the eye stays at the origin.
    m_eye[0] = m_eye[1] = m_eye[2] = 0.0f;
    if (const qzcDxsCamera* camera = CurrentCamera())
        for (int k = 0; k < 3; ++k)
            m_eye[k] = camera->GetWorld().m[3][k];
    m_statistics = qzDxsStatistics();
    for (int32_t i = 0; i < m_objects.size(); ++i)
        if (qzcDxsObject* twin = qzDxsObjectOf(m_objects[i]))
            twin->QueueDrawItems(this, frustum);
    for (int32_t i = 0; i < m_pastilles.size(); ++i)
        if (qzcDxPastille* twin = qzDxPastilleOf(m_pastilles[i]))
            twin->Cull(&frustum);
    for (qzcDxsRenderPass* pass : m_passList)
        pass->Render(this, frustum);
    // Null shaders hand drawing back to the fixed-function pipeline. The states after them are
    // reset so that nothing a pass left behind affects the emitters or lines.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    if (m_emitters.size() > 0)
        DrawEmitters();
    // Undoes the write and blend states DrawEmitters sets, before the leftover lines are drawn.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Lines still queued (the lines pass drew and emptied the list).
    if (antialias)
        device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    if (gfx->GetLines().size() > 0) {
        device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        qzDxsDrawQueuedLines();
    }
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    for (int kind = 0; kind < qzcDxsGfx::kLightKindCount; ++kind)
        gfx->GetLightsInUse(qzcDxsGfx::LightKind(kind)).clear();
    // Cleared only now because several items may share an object: clearing in AddDrawItem would
    // hide the change from the second one. Objects that queued nothing keep their mark until they
    // do.
    for (qzsDxsDrawItem* item : m_queue)
        item->object->ClearChanged();
    m_queue.clear();
}

void qzcDxsSector::DrawEmitters()
{
    // The device record is not tested here; RenderSector has already returned if there is none.
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Particles are blended, so they must not write depth, or a near one drawn first would cut out
    // those behind it.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (DWORD stage = 0; stage < 8; ++stage)
        device->SetTexture(stage, nullptr);
    qzDxSetTextureTimesDiffuse(device);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Ordinary alpha blending: a particle with alpha 0.25 gives a quarter of its own colour and
    // leaves three quarters of the target's.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DMATRIX view{};
    D3DMATRIX projection{};
    // Both matrices start as identity, which is what the device gets when there is no current
    // camera.
    view.m[3][3] = projection.m[3][3] = 1.0f;
    view.m[0][0] = view.m[1][1] = view.m[2][2] = projection.m[0][0] = projection.m[1][1] = projection.m[2][2] = 1.0f;
    if (const qzcDxsCamera* camera = CurrentCamera()) {
        std::memcpy(&view, &camera->GetView(), sizeof(view));
        // Direct3D multiplies row vectors, so an affine view has 0, 0, 0, 1 in its last column.
        // The projection is copied untouched because perspective needs that column.
        view.m[0][3] = view.m[1][3] = view.m[2][3] = 0.0f;
        view.m[3][3] = 1.0f;
        std::memcpy(&projection, &camera->GetProjection(), sizeof(projection));
    }
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetFVF(qzcDxParticleEmitter::kFVF);
    for (int32_t i = 0; i < m_emitters.size(); ++i)
        if (qzcDxParticleEmitter* twin = EmitterTwinOf(m_emitters[i]))
            twin->DrawParticles(view);
    // Takes the camera's matrices off the device, so later fixed-function drawing does not inherit
    // them.
    SetIdentityTransforms(device);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}
