// The fixed-function sector twin: gathering the sector's contents, the
// bucket lists, the hardware lights and the per-camera queueing (see
// dxns_sector.h; the bucket drawing is in dxns_sector_draw.cpp).
#include "renderers/fixed/dxns_sector.h"

#include <cstddef>
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_object.h"

// Collects a sector's contents in the hand-over and turns them into bucketed draws for each
// camera. Synchronize copies the node's state and, when the gathering is stale, has Gather walk
// the children with CollectNode, which fills the lists and the carried records. RenderSector then
// sets m_queueing to one record at a time while that object's twin queues itself; its items come
// back through Append, which reads the material from the record. The bucket drawing follows once
// the effects are culled.
QZ_DEFINE_CLASS(qzcDxnsSector, DxnsSector, 0x200000C, {0x2000001})

qzcDxnsSector::qzcDxnsSector()
{
    // m_world starts as all zeros, so setting the diagonal makes it the identity until the first
    // Synchronize.
    m_world.m[0][0] = m_world.m[1][1] = m_world.m[2][2] = m_world.m[3][3] = 1.0f;
}

qzcDxnsSector::~qzcDxnsSector() = default;

// Gathering.

qzFlags qzcDxnsSector::CollectNode(qzsNodeInfo* info)
{
    auto* twin = static_cast<qzcDxnsSector*>(info->user);
    qzcBaseNode* node = info->node;
    switch (twin->m_nodeKinds.KindOf(node->Class())) {
    case qzDxNodeKind::kLight:
        // Visibility is judged here, while gathering, so a light that is hidden or shown later
        // changes the list at the next gathering.
        if (node->IsVisible())
            twin->m_gatheredLights.add(static_cast<qzcLight*>(node));
        break;
    case qzDxNodeKind::kPastille: twin->m_pastilles.add(static_cast<qzcPastille*>(node)); break;
    case qzDxNodeKind::kEmitter: twin->m_emitters.add(static_cast<qzcParticleEmitter*>(node)); break;
    case qzDxNodeKind::kObject:
        qzDxGatherObject(static_cast<qzcObject*>(node), twin->m_objects, twin->m_materials);
        // Must stay paired with the gathering call above, so that the records follow m_objects.
        twin->CarryToQueueing(static_cast<qzcObject*>(node));
        break;
    case qzDxNodeKind::kSector:
        // Listed before the visibility test, so m_sectors holds hidden sectors too.
        twin->m_sectors.add(static_cast<qzcSector*>(node));
        // A sector that is not drawn keeps its contents out.
        if (!node->IsVisible())
            return qzFlags(qzBROWSE_CONTINUE | qzBROWSE_SKIP_CHILDREN);
        break;
    case qzDxNodeKind::kOther: break;
    }
    return qzFlags(qzBROWSE_CONTINUE);
}

void qzcDxnsSector::CarryToQueueing(const qzcObject* object)
{
    const qztPtrArray<qzcMaterial>& materials = object->GetMaterials();
    // The start index is the size before this object's materials are added. Two objects with 2 and
    // 3 materials get the records (0, 2) and (2, 3).
    m_gathered.push_back({object->GetRender(), int32_t(m_gatheredMaterials.size()), materials.size()});
    for (int32_t i = 0; i < materials.size(); ++i)
        m_gatheredMaterials.push_back(qzcDxnsBaseMesh::MaterialTwinOf(materials[i]));
}

qzcDxnsMaterial* qzcDxnsSector::CarriedMaterialOf(const qzsDxnsRender* item) const
{
    // Needs m_queueing set; Append checks that, and that the item belongs to the record's twin,
    // before calling.
    const qzsDxnsGathered& gathered = *m_queueing;
    if (gathered.materialCount == 0)
        return nullptr;
    // The index counts within the object's own materials: with a first material of 2, index 1
    // reads entry 3 of the shared array.
    const int32_t index = qzcDxnsBaseMesh::MaterialIndexOf(item, gathered.materialCount);
    return m_gatheredMaterials[size_t(gathered.firstMaterial + index)];
}

void qzcDxnsSector::ForgetObjects()
{
    m_objects.clear();
    m_gathered.clear();
    m_gatheredMaterials.clear();
}

void qzcDxnsSector::Gather(qzcSector* sector)
{
    m_gatheredLights.clear();
    ForgetObjects();
    m_pastilles.clear();
    m_materials.Clear();
    m_sectors.clear();
    m_emitters.clear();
    m_nodeKinds = qzcDxNodeKinds();
    m_gathering.Walk(sector, &CollectNode, this);
}

void qzcDxnsSector::Synchronize(void* owner)
{
    auto* sector = static_cast<qzcSector*>(owner);
    if (!sector)
        return;
    std::memcpy(&m_world, &sector->GetNodeTM(), sizeof(m_world));
    // The copy brings all sixteen floats along, so the fourth column is overwritten to give
    // Direct3D a plain affine matrix.
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
    m_flags = sector->GetFlags().word();
    m_ambient = sector->GetAmbient();
    if (m_gathering.IsStaleFor(sector))
        Gather(sector);
    // Drawing cuts the frame's list to the hardware lights.
    m_lights.clear();
    // Refilled from the uncut list in each hand-over, even without a new gathering: if 12 lights
    // were cut to 8 in the last frame, all 12 are candidates again.
    for (int32_t i = 0; i < m_gatheredLights.size(); ++i)
        m_lights.add(m_gatheredLights[i]);
    m_materials.Synchronize();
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
    // The draws take the material from here rather than go back to the
    // object in drawing order.
    item->orderedMaterial = m_queueing && item->object == m_queueing->twin ? CarriedMaterialOf(item)
                                                                           : qzcDxnsBaseMesh::MaterialOf(item);
    m_buckets[item->bucket].push_back(item);
}

const std::vector<qzsDxnsRender*>& qzcDxnsSector::GetBucket(int32_t bucket) const
{
    // Gives an index out of range something to refer to, as the method returns a reference;
    // IsBucketEmpty therefore answers true for it.
    static const std::vector<qzsDxnsRender*> none;
    return bucket < 0 || bucket >= qzDXNS_BUCKET_COUNT ? none : m_buckets[bucket];
}

bool qzcDxnsSector::IsBucketEmpty(int32_t bucket) const { return GetBucket(bucket).empty(); }

void qzcDxnsSector::EmptyBuckets()
{
    // Clearing a vector keeps its capacity, so the next camera's queueing can reuse the memory.
    for (std::vector<qzsDxnsRender*>& bucket : m_buckets)
        bucket.clear();
}

// Hardware lights.

void qzcDxnsSector::SetHardwareLights()
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    qzsGfxStat* stat = qzDxnsStatistics();
    // Cuts from the end, which keeps the first eight in order; a second camera in the same frame
    // finds nothing left to cut.
    while (m_lights.size() > kMaxLights)
        m_lights.removeAt(m_lights.size() - 1);
    // A light is set at its list position, and one that is skipped still uses up its index, so the
    // lights after it do not shift.
    for (int32_t i = 0; i < m_lights.size(); ++i) {
        D3DLIGHT9 record;
        const qzcDxnsLight* twin = qzDxnsFillLight(m_lights[i], &record);
        if (!twin)
            continue;  // a light of another kind programs nothing
        const bool attenuated = (twin->GetFlags() & qzcDxnsLight::kAttenuated) != 0;
        if (record.Type == D3DLIGHT_DIRECTIONAL) {
            if (stat)
                stat->directionalLights += 1;
        } else {
            // An attenuated light fades linearly over its range.
            if (attenuated) {
                record.Attenuation0 = 0.0f;
                // Direct3D divides the light by this factor times the distance. A range of 100
                // gives 0.1, so the term is 5 at distance 50 and 10 at the full range. A zero
                // range gets 0 instead of a division by zero.
                record.Attenuation1 = record.Range != 0.0f ? 10.0f / record.Range : 0.0f;
            }
            // Counted per call, so a light adds one for each camera drawn, with or without a
            // device.
            if (stat) {
                if (record.Type == D3DLIGHT_POINT)
                    (attenuated ? stat->omniLightsAttenuated : stat->omniLights) += 1;
                else
                    (attenuated ? stat->spotLightsAttenuated : stat->spotLights) += 1;
            }
        }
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
    // Comes before the queueing because objects choose their lights while being queued, and this
    // cuts the list they choose from. With CPU lighting the list stays whole.
    if (!cpuLit)
        SetHardwareLights();
    // The gathered objects queue from what the hand-over carried; the
    // gathered list's references keep them (and so their twins) alive.
    for (const qzsDxnsGathered& gathered : m_gathered) {
        qzcDxnsObject* twin = qzDxnsObjectTwin(gathered.twin);
        if (!twin)
            continue;
        // Points into m_gathered, which must not grow or be cleared until the loop is done.
        m_queueing = &gathered;
        twin->Queue(this, frustum);
    }
    // Items appended from here on take their material from their object again, not from a stale
    // record.
    m_queueing = nullptr;
    CullEffects(frustum);
    if (cpuLit)
        DrawQueuedObjectsCpuLit();
    else
        DrawQueuedObjects();
}
