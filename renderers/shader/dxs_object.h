// qzcDxsObject: the shader renderer's twin of a drawable engine object. It
// keeps the object's flags, world matrix as the three float4 rows the
// shaders read (gWorld), world bounding sphere and mesh twin, and owns the
// draw items its mesh twin built for it. Each camera the sector asks it to
// cull itself and queue its items; the shadow-map pass collects casters.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; QueueDrawItems and the shadow-caster calls on the drawing
// thread. The items exist from the mesh twin's Setup to ReleaseResource or
// ReleaseGfx; a device reset frees and rebuilds them, keeping their count.
// The changed bit lives for one frame (the sector clears it).
#pragma once

#include <memory>
#include <vector>

#include "renderers/d3d9/dx_resource.h"
#include "renderers/shader/dxs_draw_item.h"

class qzcDxsSector;

class qzcDxsObject : public qzcDxResource {
    QZ_CLASS(qzcDxsObject)
public:
    // Flag bits: visible, queued this frame (written by the culling),
    // casts shadows, receives shadows, mirrored.
    static constexpr uint32_t kVisible = 0x1;
    static constexpr uint32_t kQueued = 0x2;
    static constexpr uint32_t kCastsShadows = 0x4;
    static constexpr uint32_t kReceivesShadows = 0x8;
    static constexpr uint32_t kMirrored = 0x10;
    // State bit: the world rows or sphere were copied this frame.
    static constexpr uint32_t kChanged = 0x2;

    ~qzcDxsObject() override;

    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Synchronize(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;

    // Culls against the camera's volume and queues the items into the
    // sector; offers the items to the shadow-caster passes.
    virtual void QueueDrawItems(qzcDxsSector* sector, const qzsFrustum& frustum);
    // Pushes the twin onto its caster list when it casts shadows and lies
    // in the volume: `heads` holds one list per bone-influence count (0-4);
    // a plain object goes to list 0.
    virtual void AddShadowCaster(qzcDxsObject** heads, const qzsFrustum& frustum);

    // Places the twin for the drawing thread's own use (an object drawn
    // around the camera by a background frame): world rows and sphere, as
    // changed. The engine object is not touched; its next change is copied
    // over this as usual.
    void PlaceForDrawing(const qzsMatrix3x4& world, const qzsSphere& sphere);

    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetStates() const { return m_states; }
    void ClearChanged() { m_states &= ~kChanged; }
    // Rows 0-2 of gWorld.
    const float* GetWorldRows() const { return m_rows; }
    const qzsSphere& GetSphere() const { return m_sphere; }
    qzcRenderable* GetMeshTwin() const { return m_mesh; }
    const std::vector<std::unique_ptr<qzsDxsDrawItem>>& GetItems() const { return m_items; }
    // Room for that many items in all (a mesh twin's set-up, which knows
    // how many it makes).
    void ReserveItems(size_t count) { m_items.reserve(count); }
    // A new item of the mesh twin, owned by this twin.
    qzsDxsDrawItem* AddItem(qzcDxsBaseMesh* mesh);
    void FreeItems() { m_items.clear(); }
    qzcDxsObject* GetNextCaster() const { return m_nextCaster; }

protected:
    qzcDxsObject() = default;
    // The node's flags (the queued bit kept), mesh twin, and on a change
    // the world rows and sphere.
    void CopyNode(qzcObject* object);
    // Culls and queues the items, counting the twin in that word of the
    // statistics; whether it was queued.
    bool QueueItems(qzcDxsSector* sector, const qzsFrustum& frustum, uint32_t qzsGfxStat::*counted);
    // Pushes the twin onto that list, counting it in that word.
    void PushCaster(qzcDxsObject** head, const qzsFrustum& frustum, uint32_t qzsGfxStat::*counted);

    uint32_t m_flags = 0;
    uint32_t m_states = 0;
    float m_rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    qzsSphere m_sphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f};
    qzcRenderable* m_mesh = nullptr;
    std::vector<std::unique_ptr<qzsDxsDrawItem>> m_items;
    qzcDxsObject* m_nextCaster = nullptr;
};

// The engine object's twin when it is a shader object twin, else null.
qzcDxsObject* qzDxsObjectOf(const qzcObject* object);
// The frame statistics of the renderer, null without one.
qzsGfxStat* qzDxsStatistics();
