// qzcDxsSector: the shader renderer's twin of an engine sector (and the
// base of the scene twin). Each frame it sorts the nodes below its sector
// into visible lights, drawable objects, pastilles and particle emitters
// (a hidden sub-sector hides all below it, lights included; a hidden light
// does not hide its children; objects showing a plain qzcMesh are never
// drawn here). The sorting is done again only when the scene edition moved
// since the last; the materials are synchronized every hand-over. For each camera it lets the objects queue their draw items,
// weighs each item's lights, files it into every pass, runs the passes in
// their fixed order, then draws the particle emitters with the
// fixed-function pipeline and any lines left on the device.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; RenderSector, AddDrawItem and the passes on the drawing
// thread. The draw queue holds items for one camera only and is empty
// after RenderSector. The device's lights-in-use lists hold each light at
// most once per sector draw and are empty afterwards.
#pragma once

#include <memory>
#include <vector>

#include "engine/Halvek.h"
#include "renderers/d3d9/dx_node_kinds.h"
#include "renderers/d3d9/dx_sector_gathering.h"
#include "renderers/shader/dxs_draw_item.h"
#include "renderers/shader/dxs_light.h"
#include "renderers/shader/dxs_render_pass.h"

class qzcDxsSector : public qzcRenderable {
    QZ_CLASS(qzcDxsSector)
public:
    ~qzcDxsSector() override;
    void Synchronize(void* owner) override;

    // Draws the sector for the camera of that view volume (the camera's
    // twin has begun: its constants are loaded and it is on the device's
    // camera stack).
    void RenderSector(const qzsFrustum& frustum);
    // Weighs the item's lights, sets its depth (from the eye of the camera
    // RenderSector draws for), light combination and per-pixel light
    // count, queues it and files it into every pass.
    void AddDrawItem(qzsDxsDrawItem* item);

    const qztPtrArray<qzcLight>& GetLights() const { return m_lights; }
    const qztPtrArray<qzcObject>& GetObjects() const { return m_objects; }
    const qztPtrArray<qzcPastille>& GetPastilles() const { return m_pastilles; }
    const qztPtrArray<qzcMaterial>& GetMaterials() const { return m_materials.List(); }
    const qztPtrArray<qzcParticleEmitter>& GetEmitters() const { return m_emitters; }
    const qzsColor32& GetAmbient() const { return m_ambient; }
    uint32_t GetFlags() const { return m_flags; }
    qzcDxsLightManager* GetLightManager() const { return m_lightManager; }
    const std::vector<qzcDxsRenderPass*>& GetPasses() const { return m_passList; }
    const std::vector<qzsDxsDrawItem*>& GetQueue() const { return m_queue; }
    // The statistics RenderSector counts into (null: none), taken once for
    // every object it queues.
    qzsGfxStat* GetStatistics() const { return m_statistics; }

protected:
    qzcDxsSector();
    // Walks the children of a node into the lists.
    static qzFlags CollectNode(qzsNodeInfo* info);
    // Fills the lists again from the sector's children, noting the scene
    // edition they were gathered at.
    void Gather(qzcSector* sector);
    void DrawEmitters();

    qztPtrArray<qzcLight> m_lights;
    // The same lights, as the light manager takes them.
    qztArray<qzcLight*> m_lightList;
    qztPtrArray<qzcObject> m_objects;
    qztPtrArray<qzcPastille> m_pastilles;
    qztPtrArray<qzcPastille> m_gatheredPastilles;  // drawable or not
    qzcDxGatheredMaterials m_materials;
    qztPtrArray<qzcParticleEmitter> m_emitters;
    qzcDxNodeKinds m_nodeKinds;  // of the gathering under way
    qzsDxSectorGathering m_gathering;
    uint32_t m_flags = 0;
    qzsMatrix4x4 m_world{};
    qzsColor32 m_ambient{};
    // The eye of the camera RenderSector draws for, taken once for every
    // item it queues.
    float m_eye[3] = {0.0f, 0.0f, 0.0f};
    qzsGfxStat* m_statistics = nullptr;
    qztPtr<qzcDxsLightManager> m_lightManager;
    std::vector<qzsDxsDrawItem*> m_queue;
    std::vector<std::unique_ptr<qzcDxsRenderPass>> m_passes;
    std::vector<qzcDxsRenderPass*> m_passList;
};

// Records a light whose constants a pass loads in the device's
// lights-in-use list of its kind, counting it once per sector draw in the
// statistics (words 6-10).
void qzDxsMarkLightUsed(qzcLight* light);
