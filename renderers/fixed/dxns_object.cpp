// The fixed-function object twin: node copy and owned render items (see
// dxns_object.h).
#include "renderers/fixed/dxns_object.h"

#include <cstring>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/fixed/dxns_ids.h"

QZ_DEFINE_CLASS(qzcDxnsObject, DxnsObject, 0x2000010, {0x2000001})

namespace {
constexpr uint32_t kSkinClass = 30;
}

qzcDxnsObject* qzDxnsObjectOf(qzcObject* object)
{
    qzcRenderable* twin = object ? object->GetRender() : nullptr;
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
    if (qzIsKindOf(object->Class(), kSkinClass))
        if (qzcDxGfx* gfx = qzGetDxGfx())
            gfx->AddResource(this);
    return qzOK;
}

void qzcDxnsObject::ReleaseGfx(void* owner)
{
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
    std::memcpy(&m_world, &object->GetNodeTM(), sizeof(m_world));
    // The fourth column of the world matrix is 0, 0, 0, 1.
    m_world.m[0][3] = m_world.m[1][3] = m_world.m[2][3] = 0.0f;
    m_world.m[3][3] = 1.0f;
    m_flags = (m_flags & kQueued) | (object->GetFlags().word() & ~kQueued);
    m_sphere = object->GetBoundingSphere();
    m_squaredRadius = m_sphere.radius * m_sphere.radius;
}

void qzcDxnsObject::Synchronize(void* owner)
{
    if (const auto* object = static_cast<const qzcObject*>(owner))
        CopyNode(object);
}

qzsDxnsRender* qzcDxnsObject::AddItem(qzcDxnsBaseMesh* mesh)
{
    m_items.push_back(std::make_unique<qzsDxnsRender>());
    qzsDxnsRender* item = m_items.back().get();
    item->object = this;
    item->mesh = mesh;
    return item;
}
