// The shader object twin (see dxs_object.h).
#include "renderers/shader/dxs_object.h"

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_render_pass.h"
#include "renderers/shader/dxs_sector.h"

// Keeps the drawing side's copy of an engine object and turns it into queued draw items.
// Synchronize copies the flags, the mesh twin and, after a change, the world rows and sphere;
// culling and shadow casting then work from that copy. The items are made by the mesh twin's Setup
// through AddItem, dropped in ReleaseResource and made again from InitResource. Sectors, passes
// and caster lists hold plain pointers to items and twins, so these must outlive the frame's use
// of them.
QZ_DEFINE_CLASS(qzcDxsObject, DxsObject, qzDXS_OBJECT_ID, {qzDX_RESOURCE_ID})

namespace {

bool MeshIs(const qzcBaseMesh* mesh, uint32_t classId) { return mesh && qzIsKindOf(mesh->Class(), classId); }

} // namespace

qzsGfxStat* qzDxsStatistics()
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->GetStat() : nullptr;
}

qzcDxsObject* qzDxsObjectOf(const qzcObject* object)
{
    qzcRenderable* twin = object ? object->GetRender() : nullptr;
    // The class is checked before the cast, so a twin of another renderer class gives null.
    return twin && qzIsKindOf(twin->Class(), qzDXS_OBJECT_ID) ? static_cast<qzcDxsObject*>(twin) : nullptr;
}

qzcDxsObject::~qzcDxsObject() { m_items.clear(); }

qzEcode qzcDxsObject::InitGfx(void* owner)
{
    auto* object = static_cast<qzcObject*>(owner);
    if (!object) {
        qzLogError("qzcDxsObject::InitGfx -> no user data\n");
        return qzFAIL;
    }
    if (MeshIs(object->GetMesh(), qzCLASS_BaseMesh))
        if (qzcDxGfx* gfx = qzGetDxGfx())
            gfx->AddResource(this);
    return qzOK;
}

void qzcDxsObject::ReleaseGfx(void* owner)
{
    // The items go before the owner is checked, so they are freed even when the call then fails.
    m_items.clear();
    if (!owner) {
        qzLogError("qzcDxsObject::ReleaseGfx -> no user data\n");
        return;
    }
    if (qzcDxGfx* gfx = qzGetDxGfx())
        gfx->RemoveResource(this);
}

void qzcDxsObject::CopyNode(qzcObject* object)
{
    qzcBaseMesh* mesh = object->GetMesh();
    m_mesh = mesh ? mesh->GetRender() : nullptr;
    // The queued bit is the culling's own, so it is kept from the old flags and masked out of the
    // engine's. Old 0x2 with new 0x5 gives 0x7; old 0x0 with new 0x7 gives 0x5.
    m_flags = (m_flags & kQueued) | (object->GetFlags().word() & ~kQueued);
    if (!object->GetStates().isEnable(qzNODE_STATE_CHANGED))
        return;
    PlaceForDrawing(object->GetNodeTM(), object->GetBoundingSphere());
    // Lowering the state marks the change as taken, so the next Synchronize skips the copy until
    // the node changes again.
    object->SetStates(object->GetStates().lower(qzNODE_STATE_CHANGED));
}

void qzcDxsObject::PlaceForDrawing(const qzsMatrix3x4& world, const qzsSphere& sphere)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m_rows[row * 4 + column] = world.m[column][row];
    m_sphere = sphere;
    m_states |= kChanged;
}

void qzcDxsObject::Synchronize(void* owner)
{
    if (auto* object = static_cast<qzcObject*>(owner))
        CopyNode(object);
}

qzEcode qzcDxsObject::InitResource()
{
    auto* object = static_cast<qzcObject*>(GetOwner());
    qzcBaseMesh* mesh = object ? object->GetMesh() : nullptr;
    if (MeshIs(mesh, qzCLASS_MeshEx))
        return mesh->InitGfxRT(0, object);
    // Setup exists on shader mesh twins, so the class check has to come before the cast.
    if (mesh && mesh->GetRender() && qzIsKindOf(mesh->GetRender()->Class(), qzDXS_BASE_MESH_ID))
        return static_cast<qzcDxsBaseMesh*>(mesh->GetRender())->Setup(object);
    return qzOK;
}

void qzcDxsObject::ReleaseResource()
{
    // Direct3D 9 can't reset a device while state blocks exist, so the items and their recorded
    // states go first.
    m_items.clear();
    auto* object = static_cast<qzcObject*>(GetOwner());
    qzcBaseMesh* mesh = object ? object->GetMesh() : nullptr;
    if (MeshIs(mesh, qzCLASS_MeshEx))
        mesh->ReleaseGfxRT(0, object);
}

qzsDxsDrawItem* qzcDxsObject::AddItem(qzcDxsBaseMesh* mesh)
{
    // The item has its own allocation, so the returned pointer stays valid while the list grows,
    // until the items are cleared.
    m_items.push_back(std::make_unique<qzsDxsDrawItem>());
    qzsDxsDrawItem* item = m_items.back().get();
    item->object = this;
    item->mesh = mesh;
    return item;
}

bool qzcDxsObject::QueueItems(qzcDxsSector* sector, const qzsFrustum& frustum, uint32_t qzsGfxStat::*counted)
{
    if (!(m_flags & kVisible) || !frustum.isVisible(m_sphere)) {
        // The bit is cleared as well as set, so it tells the result of the latest camera and not
        // of an earlier one.
        m_flags &= ~kQueued;
        return false;
    }
    if (qzsGfxStat* stat = sector->GetStatistics())
        stat->*counted += 1;
    for (const auto& item : m_items)
        if (!item->damaged)
            sector->AddDrawItem(item.get());
    m_flags |= kQueued;
    return true;
}

void qzcDxsObject::QueueDrawItems(qzcDxsSector* sector, const qzsFrustum& frustum)
{
    // The result is not used on purpose: an object outside the view can still throw a shadow into
    // it, so its items are offered below either way.
    QueueItems(sector, frustum, &qzsGfxStat::objects);
    const qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!(m_flags & kCastsShadows) || !gfx || !gfx->HasShadowMaps())
        return;
    for (const auto& item : m_items)
        for (qzcDxsRenderPass* pass : sector->GetPasses())
            if (pass->GetFlags() & qzcDxsRenderPass::kTakesShadowCasters)
                pass->OfferShadowCaster(sector, item.get());
}

void qzcDxsObject::PushCaster(qzcDxsObject** head, const qzsFrustum& frustum, uint32_t qzsGfxStat::*counted)
{
    if (!(m_flags & kCastsShadows) || !frustum.isVisible(m_sphere))
        return;
    if (qzsGfxStat* stat = qzDxsStatistics())
        stat->*counted += 1;
    // The link is stored in the twin itself, so a twin can be on one list at a time, and a list
    // must be used up before the next is built. Pushing A and then B gives B, A, null.
    m_nextCaster = *head;
    *head = this;
}

void qzcDxsObject::AddShadowCaster(qzcDxsObject** heads, const qzsFrustum& frustum)
{
    PushCaster(&heads[0], frustum, &qzsGfxStat::visibleObjects);
}
