// The fixed-function mesh twin base: the draw steps, items and statistics
// every mesh twin shares (see dxns_mesh.h).
#include "renderers/fixed/dxns_mesh.h"

#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"

QZ_DEFINE_ABSTRACT_CLASS(qzcDxnsBaseMesh, DxnsBaseMesh, 0x2000017, {0x2000001})

namespace {

qzsGfxStat* Statistics()
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->GetStat() : nullptr;
}

} // namespace

void qzDxnsCountGeometry(int64_t bytes)
{
    if (qzsGfxStat* stat = Statistics())
        stat->geometryBytes = uint32_t(int64_t(stat->geometryBytes) + bytes);
}

void qzcDxnsBaseMesh::Draw(qzsDxnsRender*) {}

void qzcDxnsBaseMesh::DrawNext(qzsDxnsRender* item, const qzsDxnsRender*) { Draw(item); }

void qzcDxnsBaseMesh::DrawCpuLit(qzsDxnsRender*, D3DCOLOR) {}

qzcDxnsMaterial* qzcDxnsBaseMesh::MaterialOf(const qzsDxnsRender* item)
{
    const auto* object = item && item->object ? static_cast<const qzcObject*>(item->object->GetOwner()) : nullptr;
    if (!object)
        return nullptr;
    const qztPtrArray<qzcMaterial>& materials = object->GetMaterials();
    if (materials.size() == 0)
        return nullptr;
    return MaterialTwinOf(materials[MaterialIndexOf(item, materials.size())]);
}

int32_t qzcDxnsBaseMesh::MaterialIndexOf(const qzsDxnsRender* item, int32_t count)
{
    // An index from a file beyond the object's materials takes the first.
    return item->material >= 0 && item->material < count ? item->material : 0;
}

qzcDxnsMaterial* qzcDxnsBaseMesh::MaterialTwinOf(const qzcMaterial* material)
{
    qzcRenderable* twin = material ? material->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXNS_MATERIAL_ID) ? static_cast<qzcDxnsMaterial*>(twin) : nullptr;
}

qzEcode qzcDxnsBaseMesh::BeginItems(void* owner, const char* className, qzcDxnsObject** twin)
{
    *twin = nullptr;
    auto* object = static_cast<qzcObject*>(owner);
    if (!object) {
        qzLogError("%s::InitGfx -> no user data\n", className);
        return qzFAIL;
    }
    qzcDxnsObject* found = qzDxnsObjectOf(object);
    if (!found || !found->GetItems().empty())
        return qzOK;
    found->Synchronize(object);
    *twin = found;
    return qzOK;
}

void qzcDxnsBaseMesh::BuildItemStates(qzsDxnsRender* item, int32_t row)
{
    const bool mirrored = item->object && (item->object->GetFlags() & qzcDxnsObject::kMirrored);
    if (qzcDxnsMaterial* material = MaterialOf(item)) {
        item->bucket = material->BuildStates(row, &item->states, mirrored);
        item->materialVersion = material->GetStamp();
    } else {
        // No material: one default, lit, with the default states.
        item->states = qzsDxnsStateRecord();
        item->states.cull = mirrored ? D3DCULL_CCW : D3DCULL_CW;
        item->states.Pack();
        item->bucket = 10;
    }
}

void qzcDxnsBaseMesh::PrepareDraw(qzsDxnsRender* item, int32_t row, bool identityWorld)
{
    PrepareDraw(item, row, identityWorld, MaterialOf(item), false);
}

void qzcDxnsBaseMesh::PrepareDraw(qzsDxnsRender* item, int32_t row, bool identityWorld, qzcDxnsMaterial* material,
                                  bool materialSet)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_WORLD, identityWorld ? &identity : &item->object->GetWorld());
    if (material && item->materialVersion != material->GetStamp())
        BuildItemStates(item, row);
    gfx->ApplyStateRecord(&item->states);
    item->drawnMaterial = material;
    if (materialSet)
        return;
    if (material) {
        material->SetTextures(row);
        device->SetMaterial(&material->GetMaterial());
    } else {
        qzcTexture* white = gfx->GetWhiteTexture();
        auto* twin = white ? static_cast<qzcDxTexture*>(white->GetRender()) : nullptr;
        device->SetTexture(0, twin ? twin->GetTexture() : nullptr);
        device->SetMaterial(&gfx->GetWhiteMaterial());
    }
}

void qzcDxnsBaseMesh::CountDraw(UINT primitives)
{
    if (qzsGfxStat* stat = Statistics()) {
        stat->drawCalls += 1;
        stat->polygons += primitives;
    }
}

void qzcDxnsBaseMesh::ReportDamage(const char* className, const char* what)
{
    if (m_damageReported)
        return;
    m_damageReported = true;
    qzLogError("%s::InitGfx -> damaged mesh (%s), not drawn\n", className, what);
}
