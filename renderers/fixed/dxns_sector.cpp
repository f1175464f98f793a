// The fixed-function sector twin: gathering the sector's contents, the
// bucket lists, the hardware lights and the per-camera queueing (see
// dxns_sector.h; the bucket drawing is in dxns_sector_draw.cpp).
#include "renderers/fixed/dxns_sector.h"

#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_object.h"

QZ_DEFINE_CLASS(qzcDxnsSector, DxnsSector, 0x200000C, {0x2000001})

namespace {

constexpr uint32_t kSectorClass = 7;
constexpr uint32_t kObjectClass = 12;
constexpr uint32_t kLightClass = 31;
constexpr uint32_t kDirectionalClass = 32;
constexpr uint32_t kOmniClass = 33;
constexpr uint32_t kSpotClass = 34;
constexpr uint32_t kPastilleClass = 71;
constexpr uint32_t kEmitterClass = 82;
// Range of a light that is not attenuated.
constexpr float kEndlessRange = 1e10f;

} // namespace

qzcDxnsSector::qzcDxnsSector()
{
    m_world.m[0][0] = m_world.m[1][1] = m_world.m[2][2] = m_world.m[3][3] = 1.0f;
    EmptyBuckets();
}

qzcDxnsSector::~qzcDxnsSector() = default;

// Gathering.

qzFlags qzcDxnsSector::CollectNode(qzsNodeInfo* info)
{
    auto* twin = static_cast<qzcDxnsSector*>(info->user);
    qzcBaseNode* node = info->node;
    const qzsClassInfo* record = node->Class();
    if (qzIsKindOf(record, kLightClass)) {
        if (node->IsVisible())
            twin->m_lights.add(static_cast<qzcLight*>(node));
    } else if (qzIsKindOf(record, kObjectClass)) {
        if (qzIsKindOf(record, kPastilleClass)) {
            twin->m_pastilles.add(static_cast<qzcPastille*>(node));
        } else if (qzIsKindOf(record, kEmitterClass)) {
            twin->m_emitters.add(static_cast<qzcParticleEmitter*>(node));
        } else {
            auto* object = static_cast<qzcObject*>(node);
            twin->m_objects.add(object);
            const qztPtrArray<qzcMaterial>& materials = object->GetMaterials();
            for (int32_t i = 0; i < materials.size(); ++i)
                if (materials[i])
                    twin->m_materials.addOnce(materials[i]);
        }
    } else if (qzIsKindOf(record, kSectorClass)) {
        twin->m_sectors.add(static_cast<qzcSector*>(node));
        // A sector that is not drawn keeps its contents out.
        if (!node->IsVisible())
            return qzFlags(qzBROWSE_CONTINUE | qzBROWSE_SKIP_CHILDREN);
    }
    return qzFlags(qzBROWSE_CONTINUE);
}

void qzcDxnsSector::Synchronize(void* owner)
{
    auto* sector = static_cast<qzcSector*>(owner);
    if (!sector)
        return;
    std::memcpy(&m_world, &sector->GetNodeTM(), sizeof(m_world));
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
    m_flags = sector->GetFlags().word();
    m_ambient = sector->GetAmbient();

    m_lights.clear();
    m_objects.clear();
    m_pastilles.clear();
    m_materials.clear();
    m_sectors.clear();
    m_emitters.clear();
    qzsNodeInfo info{nullptr, &CollectNode, this};
    for (int32_t i = 0; i < sector->GetChildCount(); ++i)
        if (qzcNode* child = sector->GetChild(i))
            child->Browse(&info);
    for (int32_t i = 0; i < m_materials.size(); ++i)
        m_materials[i]->Synchronize();
}

D3DCOLOR qzcDxnsSector::GetAmbientColor() const
{
    qzsColor8 packed;
    packed.set(m_ambient);
    return uint32_t(packed);
}

// Buckets.

void qzcDxnsSector::Append(qzsDxnsRender* item)
{
    if (!item || item->bucket < 0 || item->bucket >= qzDXNS_BUCKET_COUNT)
        return;
    qzsDxnsRender**& tail = m_tails[item->bucket];
    *tail = item;
    tail = &item->link;
}

qzsDxnsRender* qzcDxnsSector::GetBucketFirst(int32_t bucket) const
{
    if (bucket < 0 || bucket >= qzDXNS_BUCKET_COUNT || IsBucketEmpty(bucket))
        return nullptr;
    return m_heads[bucket].link;
}

bool qzcDxnsSector::IsBucketEmpty(int32_t bucket) const
{
    return bucket < 0 || bucket >= qzDXNS_BUCKET_COUNT || m_tails[bucket] == &m_heads[bucket].link;
}

void qzcDxnsSector::TerminateBuckets()
{
    for (qzsDxnsRender** tail : m_tails)
        *tail = nullptr;
}

void qzcDxnsSector::EmptyBuckets()
{
    for (int32_t i = 0; i < qzDXNS_BUCKET_COUNT; ++i) {
        m_heads[i].bucket = i;
        m_heads[i].link = nullptr;
        m_tails[i] = &m_heads[i].link;
    }
}

// Hardware lights.

void qzcDxnsSector::SetHardwareLights()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    qzsGfxStat* stat = qzDxnsStatistics();
    while (m_lights.size() > kMaxLights)
        m_lights.removeAt(m_lights.size() - 1);
    for (int32_t i = 0; i < m_lights.size(); ++i) {
        qzcLight* light = m_lights[i];
        qzcRenderable* render = light ? light->GetRender() : nullptr;
        if (!render || !qzIsKindOf(render->Class(), qzDXNS_LIGHT_ID))
            continue;
        const auto* twin = static_cast<const qzcDxnsLight*>(render);
        D3DLIGHT9 record;
        std::memset(&record, 0, sizeof(record));
        const qzsPoint3f z = twin->GetZAxis();
        const qzsPoint3f position = twin->GetPosition();
        const uint32_t id = light->Class()->id;
        const bool attenuated = (twin->GetFlags() & qzcDxnsLight::kAttenuated) != 0;
        if (id == kDirectionalClass) {
            record.Type = D3DLIGHT_DIRECTIONAL;
            record.Direction = D3DVECTOR{-z.x, -z.y, -z.z};
            if (stat)
                stat->directionalLights += 1;
        } else if (id == kOmniClass || id == kSpotClass) {
            const auto* omni = static_cast<const qzcLightOmni*>(light);
            record.Type = id == kOmniClass ? D3DLIGHT_POINT : D3DLIGHT_SPOT;
            record.Position = D3DVECTOR{position.x, position.y, position.z};
            record.Attenuation0 = 1.0f;
            record.Range = kEndlessRange;
            if (attenuated) {
                const float range = omni->GetAttenuation().end;
                record.Range = range;
                record.Attenuation0 = 0.0f;
                record.Attenuation1 = range != 0.0f ? 10.0f / range : 0.0f;
            }
            if (id == kSpotClass) {
                const qzsRange& cone = static_cast<const qzcLightSpot*>(light)->GetSpot();
                record.Direction = D3DVECTOR{-z.x, -z.y, -z.z};
                record.Theta = cone.start;
                record.Phi = cone.end;
                record.Falloff = 1.0f;
            }
            if (stat) {
                if (id == kOmniClass)
                    (attenuated ? stat->omniLightsAttenuated : stat->omniLights) += 1;
                else
                    (attenuated ? stat->spotLightsAttenuated : stat->spotLights) += 1;
            }
        } else {
            continue;  // a light of another kind programs nothing
        }
        const qzsColor32& color = light->GetColor();
        record.Diffuse = D3DCOLORVALUE{color.r, color.g, color.b, color.a};
        record.Specular = record.Diffuse;
        if (device)
            device->SetLight(DWORD(i), &record);
    }
}

// One camera.

void qzcDxnsSector::RenderSector(const qzsFrustum& frustum)
{
    if (!(m_flags & kEnabled))
        return;
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    const bool cpuLit = gfx && gfx->IsCpuLighting();
    if (!cpuLit)
        SetHardwareLights();
    for (int32_t i = 0; i < m_objects.size(); ++i) {
        qzcObject* object = m_objects[i];
        qzcDxnsObject* twin = qzDxnsObjectOf(object);
        if (!twin)
            continue;
        object->AddRef();
        twin->Queue(this, frustum);
        object->Release();
    }
    CullEffects(frustum);
    if (cpuLit)
        DrawQueuedObjectsCpuLit();
    else
        DrawQueuedObjects();
}
