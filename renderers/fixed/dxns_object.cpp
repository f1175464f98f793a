// The fixed-function object twin: node copy and owned render items (see
// dxns_object.h).
#include "renderers/fixed/dxns_object.h"

#include <cstring>

#include <cmath>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_sector.h"

// Keeps a drawing copy of an engine object and decides for each camera whether its render items
// are drawn. Synchronize refreshes the matrix, flags and sphere from the engine object; Queue and
// QueueCurved then test that copy alone and hand the items to the sector. The items are made by
// the mesh through AddItem and dropped when the object's renderer data or device resources are
// released, after which InitResource has the mesh build them again.
QZ_DEFINE_CLASS(qzcDxnsObject, DxnsObject, 0x2000010, {0x2000001})

namespace {
// Distance below the planet's radius at which the horizon lies.
constexpr float kHorizonDepth = 10800.0f;
} // namespace

qzsPoint3f qzDxnsCurvePoint(const qzsSphere& planet, const qzsPoint3f& point)
{
    const qzsPoint3f& c = planet.center;
    const float dx = point.x - c.x;
    const float dy = point.y - c.y;
    const float dz = -c.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Happens only when the centre lies in the plane z = 0 exactly at the point's x and y. There
    // is no direction to scale then, so the point goes straight up.
    if (length == 0.0f)
        return qzsPoint3f(c.x, c.y, c.z + planet.radius + point.z);
    // With the centre at (0, 0, -100) and radius 100, the point (100, 0, 0) has length 141.4 and
    // scale 0.707, and lands at about (70.7, 0, -29.3). The point (0, 0, 5) stays where it is.
    const float scale = (planet.radius + point.z) / length;
    return qzsPoint3f(c.x + dx * scale, c.y + dy * scale, c.z + dz * scale);
}

qzcDxnsObject* qzDxnsObjectOf(qzcObject* object)
{
    return qzDxnsObjectTwin(object ? object->GetRender() : nullptr);
}

qzcDxnsObject* qzDxnsObjectTwin(qzcRenderable* twin)
{
    return twin && qzIsKindOf(twin->Class(), qzDXNS_OBJECT_ID) ? static_cast<qzcDxnsObject*>(twin) : nullptr;
}

qzcDxnsObject::~qzcDxnsObject() { m_items.clear(); }

qzEcode qzcDxnsObject::InitGfx(void* owner)
{
    auto* object = static_cast<qzcObject*>(owner);
    if (!object) {
        qzLogError("qzcDxnsObject::InitGfx -> no user data\n");
        return qzFAIL;
    }
    if (qzIsKindOf(object->Class(), qzCLASS_Skin))
        if (qzcDxGfx* gfx = qzGetDxGfx())
            gfx->AddResource(this);
    return qzOK;
}

void qzcDxnsObject::ReleaseGfx(void* owner)
{
    // Comes before the owner test, so the items go even when the call ends in the error.
    m_items.clear();
    if (!owner) {
        qzLogError("qzcDxnsObject::ReleaseGfx -> no user data\n");
        return;
    }
    if (qzcDxGfx* gfx = qzGetDxGfx())
        gfx->RemoveResource(this);
}

qzEcode qzcDxnsObject::InitResource()
{
    auto* object = static_cast<qzcObject*>(GetOwner());
    qzcBaseMesh* mesh = object ? object->GetMesh() : nullptr;
    return mesh ? mesh->InitGfxRT(0, object) : qzOK;
}

void qzcDxnsObject::ReleaseResource()
{
    m_items.clear();
    auto* object = static_cast<qzcObject*>(GetOwner());
    if (qzcBaseMesh* mesh = object ? object->GetMesh() : nullptr)
        mesh->ReleaseGfxRT(0, object);
}

void qzcDxnsObject::CopyNode(const qzcObject* object)
{
    // The queued bit is the twin's own and survives the copy, while the engine's value of that bit
    // is masked out. Flags 0x3 with an engine word of 0x11 become 0x13.
    m_flags = (m_flags & kQueued) | (object->GetFlags().word() & ~kQueued);
    PlaceForDrawing(object->GetNodeTM(), object->GetBoundingSphere());
}

void qzcDxnsObject::PlaceForDrawing(const qzsMatrix3x4& world, const qzsSphere& sphere)
{
    std::memcpy(&m_world, &world, sizeof(m_world));
    // The fourth column of the world matrix is 0, 0, 0, 1.
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
    m_sphere = sphere;
    // Derived from the sphere, so the two must change together.
    m_squaredRadius = m_sphere.radius * m_sphere.radius;
}

void qzcDxnsObject::Synchronize(void* owner)
{
    if (const auto* object = static_cast<const qzcObject*>(owner))
        CopyNode(object);
}

qzsDxnsRender* qzcDxnsObject::AddItem(qzcDxnsBaseMesh* mesh)
{
    // Each item is allocated on its own, so its address stays the same when the list grows;
    // sectors and mesh twins hold plain pointers to it.
    m_items.push_back(std::make_unique<qzsDxnsRender>());
    qzsDxnsRender* item = m_items.back().get();
    item->object = this;
    item->mesh = mesh;
    return item;
}

// Queueing.

void qzcDxnsObject::PrepareQueue()
{
    if (qzsGfxStat* stat = qzDxnsStatistics())
        stat->objects += 1;
}

void qzcDxnsObject::AppendItems(qzcDxnsSector* sector)
{
    PrepareQueue();
    for (const auto& item : m_items)
        sector->Append(item.get());
}

void qzcDxnsObject::Queue(qzcDxnsSector* sector, const qzsFrustum& frustum)
{
    if (!sector || !(m_flags & kEnabled) || !frustum.isVisible(m_sphere)) {
        m_flags &= ~kQueued;
        return;
    }
    AppendItems(sector);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    const qztPtrArray<qzcLight>& lights = sector->GetLights();
    if (gfx && gfx->IsCpuLighting())
        BuildLightRecords(lights.data(), lights.size());
    else
        SelectObjectLights(lights.data(), lights.size());
    m_flags |= kQueued;
}

bool qzcDxnsObject::IsCurvedVisible(const qzsFrustum& frustum, const qzsSphere& camera, bool horizon) const
{
    // A radius of 0 skips the horizon test, which divides by it.
    if (horizon && camera.radius != 0.0f) {
        const qzsPoint3f& c = camera.center;
        const float nx = m_sphere.center.x - c.x;
        const float ny = m_sphere.center.y - c.y;
        const float nz = m_sphere.center.z - c.z;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        const float z = length != 0.0f ? nz / length : 0.0f;
        // Compares the cosine of the angle from straight up with the horizon's. With a radius of
        // 108000 the limit is 0.9, so an object more than about 26 degrees away from the top of
        // the sphere is dropped.
        if ((camera.radius - kHorizonDepth) / camera.radius > z)
            return false;
    }
    // Only the centre is bent; the radius is kept as it was on the flat world.
    const qzsSphere curved{qzDxnsCurvePoint(camera, m_sphere.center), m_sphere.radius};
    return frustum.isVisible(curved) != 0;
}

void qzcDxnsObject::QueueCurved(qzcDxnsSector* sector, const qzsFrustum& frustum, const qzsSphere& camera)
{
    if (!sector || !(m_flags & kEnabled) || !IsCurvedVisible(frustum, camera, TestsHorizon())) {
        m_flags &= ~kQueued;
        return;
    }
    AppendItems(sector);
    m_flags |= kQueued;
}
