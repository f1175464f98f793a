// qzcDxnsObject: the fixed-function twin of an engine object. It copies the
// object's world matrix, flags and bounding sphere each frame and owns the
// render items its mesh twin builds for it (one per drawn part); a skin's
// twin joins the device's resource list, since its mesh keeps default-pool
// buffers that are made again after a reset through the object.
//
// For each camera the sector asks the twin to queue itself: an enabled
// object inside the frustum appends its items to the sector's buckets, in
// item order, chooses which of the sector's lights reach it and raises its
// queued bit (flag bit 1); otherwise the bit is cleared. The light choice
// gives eight enable flags for hardware lighting (SelectObjectLights), or
// light records in the space of its vertices and the eye position for CPU
// lighting (BuildLightRecords, dxns_object_lights.cpp). Both take the
// sector's light list (engine lights, at most eight read).
//
// What always holds: the items belong to the twin and are freed with it or
// when the mesh's renderer data for the object is released. Synchronize
// runs on the engine thread in the hand-over; queueing and drawing on the
// drawing thread. The light choice lives for one queueing.
#pragma once

#include <memory>
#include <vector>

#include "renderers/d3d9/dx_resource.h"
#include "renderers/fixed/dxns_state.h"

class qzcDxnsLight;
class qzcDxnsSector;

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

    // Appends the items to the sector's buckets when the object is enabled
    // and its sphere lies in the frustum, chooses its lights, counts it in
    // the statistics and raises the queued bit; else clears the bit.
    virtual void Queue(qzcDxnsSector* sector, const qzsFrustum& frustum);
    // As Queue for the curved world of a Torvalo scene: the sphere tested is
    // the object's moved onto the curve around the camera sphere, an object
    // beyond the horizon is dropped, and no lights are chosen.
    virtual void QueueCurved(qzcDxnsSector* sector, const qzsFrustum& frustum, const qzsSphere& camera);

    // Places the twin for the drawing thread's own use (an object drawn
    // around the camera by a background frame): world matrix and sphere.
    // The engine object is not touched; the next copy replaces this.
    void PlaceForDrawing(const qzsMatrix3x4& world, const qzsSphere& sphere);

    uint32_t GetFlags() const { return m_flags; }
    const D3DMATRIX& GetWorld() const { return m_world; }
    const qzsSphere& GetSphere() const { return m_sphere; }
    const std::vector<std::unique_ptr<qzsDxnsRender>>& GetItems() const { return m_items; }
    // Room for that many items in all: a mesh twin that knows how many it
    // builds asks first, so that the list is made once (a level of many
    // objects makes it once per object, not once per growth).
    void ReserveItems(size_t count) { m_items.reserve(count); }
    // A new item of the mesh twin for this object, owned by the twin.
    qzsDxnsRender* AddItem(qzcDxnsBaseMesh* mesh);
    void FreeItems() { m_items.clear(); }

    // A light reaching the object under CPU lighting: its twin, its
    // position and its direction (the unit vector toward the light) in the
    // space of the object's vertices (a skin's: world space).
    struct qzsDxnsLight {
        qzcDxnsLight* light;
        qzsPoint3f position;
        qzsPoint3f direction;
    };
    // Hardware lighting: lightEnabled[i] for each of the first eight
    // lights, 0 past the count.
    void SelectObjectLights(qzcLight* const* lights, int32_t count);
    // CPU lighting: a record per light that reaches the object and, with
    // any, the current camera's position in the same space.
    void BuildLightRecords(qzcLight* const* lights, int32_t count);
    const std::vector<qzsDxnsLight>& GetLightRecords() const { return m_lightRecords; }
    const qzsPoint3f& GetEyePosition() const { return m_eye; }

protected:
    qzcDxnsObject() = default;
    // The world matrix, flags and sphere of the node.
    void CopyNode(const qzcObject* object);
    // What a visible twin does before its items are appended: an object
    // counts itself in statistics word 4.
    virtual void PrepareQueue();
    // PrepareQueue, then the items appended to the sector's buckets.
    void AppendItems(qzcDxnsSector* sector);
    // Whether the sphere, moved onto the curved world around the camera
    // sphere, is in the frustum (and, with the horizon test, not beyond it).
    bool IsCurvedVisible(const qzsFrustum& frustum, const qzsSphere& camera, bool horizon) const;
    // Whether curved queueing drops the twin beyond the horizon.
    virtual bool TestsHorizon() const { return true; }
    // Whether the light records are in the object's space (the inverse
    // world matrix), else in world space.
    virtual bool LightsInObjectSpace() const { return true; }

    // The fields lie in the order the frame reads them, so that each pass
    // reads few cache lines of a twin: the queueing the flags, the sphere
    // and the items, and it writes the light choice; the draws read the
    // light choice and the world matrix.
    uint32_t m_flags = 0;
    qzsSphere m_sphere{};
    float m_squaredRadius = 0.0f;
    std::vector<std::unique_ptr<qzsDxnsRender>> m_items;

public:
    // Light i of the sector reaches the object.
    int32_t lightEnabled[8] = {};

protected:
    D3DMATRIX m_world{};
    std::vector<qzsDxnsLight> m_lightRecords;
    qzsPoint3f m_eye{0.0f, 0.0f, 0.0f};
};

// The engine object's twin when it is a fixed-function object twin.
qzcDxnsObject* qzDxnsObjectOf(qzcObject* object);
// The same from the engine object's twin (null stays null).
qzcDxnsObject* qzDxnsObjectTwin(qzcRenderable* twin);
// A point of the flat Torvalo world bent onto the planet sphere: the
// height z above the plane z = 0 becomes the height above the sphere,
// along the direction from the centre to (x, y, 0).
qzsPoint3f qzDxnsCurvePoint(const qzsSphere& planet, const qzsPoint3f& point);
