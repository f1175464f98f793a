// qzcDxnsObject: the fixed-function twin of an engine object. It copies the
// object's world matrix, flags and bounding sphere each frame and owns the
// render items its mesh twin builds for it (one per drawn part); a skin's
// twin joins the device's resource list, since its mesh keeps default-pool
// buffers that are made again after a reset through the object.
//
// This is the part of the object twin that drawing an item needs; the
// queueing into the sector's buckets and the per-object light choice come
// with the sector.
//
// What always holds: the items belong to the twin and are freed with it or
// when the mesh's renderer data for the object is released. Synchronize
// runs on the engine thread in the hand-over, the items are drawn on the
// drawing thread.
#pragma once

#include <memory>
#include <vector>

#include "renderers/d3d9/dx_resource.h"
#include "renderers/fixed/dxns_state.h"

class qzcDxnsObject : public qzcDxResource {
    QZ_CLASS(qzcDxnsObject)
public:
    // Engine node flag bits the twin reads, and the bit it sets while
    // queued.
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr uint32_t kQueued = 0x2;
    static constexpr uint32_t kMirrored = 0x10;

    ~qzcDxnsObject() override;

    // -1 with an error line without an object; a skin's twin joins the
    // resource list. 0.
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    // The mesh makes its renderer data for the object again / lets it go.
    qzEcode InitResource() override;
    void ReleaseResource() override;
    void Synchronize(void* owner) override;

    uint32_t GetFlags() const { return m_flags; }
    const D3DMATRIX& GetWorld() const { return m_world; }
    const qzsSphere& GetSphere() const { return m_sphere; }
    const std::vector<std::unique_ptr<qzsDxnsRender>>& GetItems() const { return m_items; }
    // A new item of the mesh twin for this object, owned by the twin.
    qzsDxnsRender* AddItem(qzcDxnsBaseMesh* mesh);
    void FreeItems() { m_items.clear(); }
    // Light i of the sector reaches the object.
    int32_t lightEnabled[8] = {};

protected:
    qzcDxnsObject() = default;
    // The world matrix, flags and sphere of the node.
    void CopyNode(const qzcObject* object);

    uint32_t m_flags = 0;
    D3DMATRIX m_world{};
    qzsSphere m_sphere{};
    float m_squaredRadius = 0.0f;
    std::vector<std::unique_ptr<qzsDxnsRender>> m_items;
};

// The engine object's twin when it is a fixed-function object twin.
qzcDxnsObject* qzDxnsObjectOf(qzcObject* object);
