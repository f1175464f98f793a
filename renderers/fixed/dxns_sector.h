// qzcDxnsSector: the fixed-function twin of an engine sector, and the base of
// the scene twin. Each frame it gathers what lies below the sector (lights,
// drawable objects, pastilles, particle emitters, the objects' materials and
// the sectors found on the way); for each camera it programs up to eight
// hardware lights, lets every visible object append its render items to 21
// bucket lists (0-9 unlit and 10-19 lit by material kind, 20 blended), culls
// pastilles and emitters, and draws the buckets in that order, with
// fixed-function lighting or with colours lit on the CPU.
//
// A bucket is an array of its items in queueing order: the drawing reads
// each bucket's order from it, where a list threaded through the items
// would make it go from item to item, at thousands of items one cache miss
// waiting on the last.
//
// The gathering carries what the queueing needs of each object it gathers
// (its twin, its materials' twins), so that the queueing, at thousands of
// objects, goes back to no engine object: each would have left the cache
// since the gathering read it.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; RenderSector and the drawing on the drawing thread. Outside a
// RenderSector every bucket is empty, so a twin drawn by several cameras
// queues anew for each. The carried records are those of the last
// gathering, one per object of GetObjects(), and the objects' references
// keep their twins alive. A hand-over gathers again only when the scene
// edition moved since the last gathering (qzSceneEdition: twins made,
// children linked, flags, meshes and material lists all move it).
#pragma once

#include <vector>

#include "renderers/d3d9/dx_draw_groups.h"
#include "renderers/d3d9/dx_node_kinds.h"
#include "renderers/d3d9/dx_resource.h"
#include "renderers/d3d9/dx_sector_gathering.h"
#include "renderers/fixed/dxns_state.h"

class qzcDxnsSector : public qzcDxResource {
    QZ_CLASS(qzcDxnsSector)
public:
    // Engine node flag bit: draw this sector.
    static constexpr uint32_t kEnabled = 0x1;
    // Hardware lights programmed at most.
    static constexpr int32_t kMaxLights = 8;

    ~qzcDxnsSector() override;

    // Copies the node's world matrix, flags and ambient colour, gathers
    // the lists again from the sector's children when the scene edition
    // moved since the last gathering (see qzSceneEdition), and
    // synchronizes the gathered materials.
    void Synchronize(void* owner) override;

    // Draws the sector through one camera (nothing unless flag bit 0):
    // hardware lights (without CPU lighting), objects queued, pastilles and
    // emitters culled, buckets drawn.
    void RenderSector(const qzsFrustum& frustum);
    // Draws the buckets with fixed-function lighting, then the pastilles,
    // the particle emitters and the blended bucket; every bucket is empty
    // afterwards.
    void DrawQueuedObjects();
    // Draws the buckets with the colours lit on the CPU (no pastilles, no
    // emitters); every bucket is empty afterwards.
    void DrawQueuedObjectsCpuLit();

    // Appends the item to the bucket its bucket index names, after the
    // items already there (an index outside 0-20 is not queued), and notes
    // its material twin for this queueing's draws (orderedMaterial): as the
    // hand-over carried it for an item of the object RenderSector is
    // queueing, else as its object shows it now.
    void Append(qzsDxnsRender* item);
    // The items of a bucket in queueing order (none outside 0-20).
    const std::vector<qzsDxnsRender*>& GetBucket(int32_t bucket) const;
    bool IsBucketEmpty(int32_t bucket) const;

    const qztPtrArray<qzcLight>& GetLights() const { return m_lights; }
    const qztPtrArray<qzcObject>& GetObjects() const { return m_objects; }
    const qztPtrArray<qzcPastille>& GetPastilles() const { return m_pastilles; }
    const qztPtrArray<qzcMaterial>& GetMaterials() const { return m_materials.List(); }
    const qztPtrArray<qzcSector>& GetSectors() const { return m_sectors; }
    const qztPtrArray<qzcParticleEmitter>& GetEmitters() const { return m_emitters; }
    // Lights of the frame: cut to kMaxLights once hardware lights were set.
    int32_t GetLightCount() const { return m_lights.size(); }

    uint32_t GetFlags() const { return m_flags; }
    // Rows: x axis, y axis, z axis, position; fourth column 0, 0, 0, 1.
    const D3DMATRIX& GetWorld() const { return m_world; }
    const qzsColor32& GetAmbient() const { return m_ambient; }
    // The ambient colour packed to bytes.
    D3DCOLOR GetAmbientColor() const;

protected:
    qzcDxnsSector();

    // What the hand-over carries to the queueing of one gathered object:
    // its twin, and where the twins of its materials lie in
    // m_gatheredMaterials (one for each of its materials, in its order,
    // null for a material without a fixed-function twin).
    struct qzsDxnsGathered {
        qzcRenderable* twin;
        int32_t firstMaterial;
        int32_t materialCount;
    };

    // Browse callback of Synchronize (info->user is the twin): sorts one
    // node below the sector into the lists.
    static qzFlags CollectNode(qzsNodeInfo* info);
    // Fills the lists again from the sector's children, noting the scene
    // edition they were gathered at.
    void Gather(qzcSector* sector);
    // Notes a gathered object's record for the queueing: every object
    // added to m_objects is noted, in the same order.
    void CarryToQueueing(const qzcObject* object);
    // MaterialOf(item) as the hand-over carried it, for an item of the
    // object being queued (m_queueing).
    qzcDxnsMaterial* CarriedMaterialOf(const qzsDxnsRender* item) const;
    // Empties m_objects and the records carried for them.
    void ForgetObjects();
    // Culls the pastilles and emitters for this camera: each twin's in-view
    // bit (flag bit 1) := its node flag bit 0 and its sphere in the frustum.
    void CullEffects(const qzsFrustum& frustum);
    // The pastilles projected onto the visible stream meshes, blended.
    void DrawPastilles();
    // The particle emitters, with the view of the camera being drawn.
    void DrawEmitters();

    // Programs lights 0-7 from the first eight lights (the list is cut to
    // them), counting statistics words 6-10; lights are not enabled here.
    void SetHardwareLights();
    // The start of both drawings: the device (null without one: the buckets
    // are emptied), wireframe with the device's flag.
    IDirect3DDevice9* BeginBuckets();
    void EmptyBuckets();
    // Draws buckets first..last (0-19) the hardware way, setting the stages
    // of each from its first item; lit buckets enable each item's lights.
    void DrawBuckets(int32_t first, int32_t last, bool lit);
    // The items of an opaque bucket in drawing order: the bucket grouped
    // by material in place where the depth test decides the picture (see
    // dx_draw_groups.h), else in queueing order.
    const std::vector<qzsDxnsRender*>& DrawingOrder(int32_t bucket, bool grouped);

    qztPtrArray<qzcLight> m_lights;
    qztPtrArray<qzcLight> m_gatheredLights;  // m_lights before any cut
    qztPtrArray<qzcObject> m_objects;
    qztPtrArray<qzcPastille> m_pastilles;
    qzcDxGatheredMaterials m_materials;
    qztPtrArray<qzcSector> m_sectors;
    qztPtrArray<qzcParticleEmitter> m_emitters;
    qzcDxNodeKinds m_nodeKinds;  // of the gathering under way
    qzsDxSectorGathering m_gathering;
    std::vector<qzsDxnsGathered> m_gathered;  // one per entry of m_objects
    std::vector<qzcDxnsMaterial*> m_gatheredMaterials;
    // The record of the object RenderSector is queueing, else null.
    const qzsDxnsGathered* m_queueing = nullptr;
    std::vector<qzsDxnsRender*> m_buckets[qzDXNS_BUCKET_COUNT];
    qzcDxDrawGroups m_groups;
    uint32_t m_flags = 0;
    D3DMATRIX m_world{};
    qzsColor32 m_ambient;
};
