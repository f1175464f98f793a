// The steps every shader mesh twin shares: an item's material fields and
// recorded state block (shared, see dxs_state_records.h), the first steps
// of its draws and of the shadow casters (see dxs_mesh.h).
#include <cstring>

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_render_pass.h"

// Gathers the device states a draw item needs into a Direct3D state block and replays them at each
// draw. ShareRecord can spare an item the recording by handing it a block already made for the
// same key; otherwise BeginRecord opens a block, and EndRecord adds the material's states, closes
// it and offers it for sharing. ApplyItem replays the block and, once the material's stamp has
// moved, captures the new states into it. Because blocks are shared, a change that concerns one
// item alone goes through OwnRecord first.
QZ_DEFINE_ABSTRACT_CLASS(qzcDxsBaseMesh, DxsBaseMesh, qzDXS_BASE_MESH_ID, {qzDX_RESOURCE_ID})

namespace {

IDirect3DDevice9* Device() { return qzGetDxsGfx()->GetDevice(); }

// The states of the default white material: opaque, one-sided.
void SetDefaultMaterialStates(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// Without a white texture or its twin the stage is set to null, so it does not keep the texture of
// the previous draw.
void BindWhite(IDirect3DDevice9* device, DWORD stage)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    qzcTexture* white = gfx ? gfx->GetWhiteTexture() : nullptr;
    auto* twin = white ? static_cast<qzcDxTexture*>(white->GetRender()) : nullptr;
    device->SetTexture(stage, twin ? twin->GetTexture() : nullptr);
}

// What a record is recorded from: the engine material's change count and
// the twin's flags, 0 for the default material.
uint32_t RecordedChangeCount(const qzcDxsMaterial* material)
{
    const auto* owner = material ? static_cast<const qzcMaterial*>(material->GetOwner()) : nullptr;
    return owner ? owner->GetChangeCount() : 0;
}

uint32_t RecordedFlags(const qzcDxsMaterial* material) { return material ? material->GetFlags() : 0; }

} // namespace

// The class is checked before the cast, so a twin of another kind gives null and the item is drawn
// with the default material.
qzcDxsMaterial* qzcDxsBaseMesh::MaterialTwin(const qzcMaterial* material)
{
    qzcRenderable* twin = material ? material->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXS_MATERIAL_ID) ? static_cast<qzcDxsMaterial*>(twin) : nullptr;
}

// Mirroring reverses the winding of the triangles, so such items need the opposite cull mode.
// Two-sided materials are left out because they cull neither side.
bool qzcDxsBaseMesh::IsMirrored(const qzsDxsDrawItem* item)
{
    return item->object && (item->object->GetFlags() & qzcDxsObject::kMirrored) &&
           !(item->material && (item->material->GetFlags() & qzMATERIAL_TWO_SIDED));
}

// A material without a shader twin counts as no material, also in the returned pointer, so the
// caller and the item agree on the default one.
const qzcMaterial* qzcDxsBaseMesh::SetMaterial(qzsDxsDrawItem* item, const qzcMaterial* material)
{
    item->material = MaterialTwin(material);
    if (!item->material)
        material = nullptr;
    item->b = material && material->GetSpecularLevel() != 0.0f ? 0 : 1;
    return material;
}

// From here until EndStateBlock the device records state calls instead of carrying them out, so
// each BeginRecord needs its EndRecord.
void qzcDxsBaseMesh::BeginRecord() { Device()->BeginStateBlock(); }

bool qzcDxsBaseMesh::ShareRecord(qzsDxsDrawItem* item, uint32_t part)
{
    if (part == kUnshared)
        return false;
    // Mirroring is part of the key because the cull mode lies inside the block; the change count
    // and flags keep a block recorded from an earlier state of the material from being handed out.
    std::shared_ptr<qzsDxsStateRecord> record = m_records.Find(part, item->material, IsMirrored(item),
                                                               RecordedChangeCount(item->material),
                                                               RecordedFlags(item->material));
    if (!record)
        return false;
    HoldRecord(item, std::move(record));
    return true;
}

bool qzcDxsBaseMesh::EndRecord(qzsDxsDrawItem* item, uint32_t part)
{
    IDirect3DDevice9* device = Device();
    int32_t blendClass = qzcDxsMaterial::kOpaque;
    if (item->material)
        blendClass = item->material->SetStates();
    else
        SetDefaultMaterialStates(device);
    const bool mirrored = IsMirrored(item);
    // This comes after the material's states so that the mirrored cull mode is the one recorded
    // last.
    if (mirrored)
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    auto record = std::make_shared<qzsDxsStateRecord>();
    record->changes = RecordedChangeCount(item->material);
    record->flags = RecordedFlags(item->material);
    record->mirrored = mirrored;
    record->blendClass = uint8_t(blendClass);
    // The old record is let go before the new one is known to work: after a false return the item
    // has no states, and ApplyItem, which uses them unchecked, must not be called for it.
    item->states.reset();
    if (FAILED(device->EndStateBlock(&record->block)) || !record->block) {
        record->block = nullptr;
        return false;
    }
    if (part != kUnshared)
        m_records.Keep(part, item->material, record);
    HoldRecord(item, std::move(record));
    return true;
}

// The stamp noted here is what ApplyItem compares with later; -1 stands for an item without a
// material.
void qzcDxsBaseMesh::HoldRecord(qzsDxsDrawItem* item, std::shared_ptr<qzsDxsStateRecord> record)
{
    item->blendClass = record->blendClass;
    item->drawnBlendClass = record->blendClass;
    item->materialVersion = item->material ? item->material->GetStamp() : -1;
    item->lightVersion = item->materialVersion;
    item->states = std::move(record);
}

bool qzcDxsBaseMesh::OwnRecord(qzsDxsDrawItem* item, bool mirrored)
{
    // A count above 1 means that someone else holds the record too. Its mirroring must not change
    // under them, so this item gets a copy; on failure it keeps the shared record untouched.
    if (item->states.use_count() > 1) {
        IDirect3DDevice9* device = Device();
        auto copy = std::make_shared<qzsDxsStateRecord>();
        // Applied while recording, the block's states go into the copy and
        // the device keeps its own.
        device->BeginStateBlock();
        item->states->block->Apply();
        if (FAILED(device->EndStateBlock(&copy->block)) || !copy->block) {
            copy->block = nullptr;
            return false;
        }
        copy->changes = item->states->changes;
        copy->flags = item->states->flags;
        copy->blendClass = item->states->blendClass;
        item->states = std::move(copy);
    }
    item->states->mirrored = mirrored;
    return true;
}

void qzcDxsBaseMesh::ApplyItem(qzsDxsDrawItem* item, const float* rows, UINT registers, bool reroute)
{
    IDirect3DDevice9* device = Device();
    // The count is in registers of four floats, starting behind the camera's c0-c4. A full palette
    // of 40 bones at three registers each takes 120, c5 to c124.
    device->SetVertexShaderConstantF(5, rows, registers);
    item->states->block->Apply();
    // The replayed block still holds the old states here, so the material sets its current ones on
    // top. The draw is right at once, whether or not the capture below succeeds.
    if (item->material && item->material->GetStamp() != item->materialVersion) {
        // The material changed since the block was recorded.
        const int32_t blendClass = item->material->SetStates();
        item->drawnBlendClass = uint32_t(blendClass);
        // Only the drawn class always follows the material; the item's own class changes only when
        // the caller asks for it.
        if (reroute)
            item->blendClass = uint8_t(blendClass);
        const bool mirrored = IsMirrored(item);
        if (mirrored)
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        // Without a record of its own the item captures at its next draw.
        if (mirrored == item->states->mirrored || OwnRecord(item, mirrored)) {
            item->materialVersion = item->material->GetStamp();
            // Capture reads the block's states back from the device, so it has to follow SetStates
            // and the cull mode. Other items sharing the block still carry the old stamp and go
            // through this step once themselves.
            item->states->block->Capture();
        }
    }
    if (item->material)
        item->material->SetTextures();
    else
        BindWhite(device, 0);
}

// Sets states directly, without the item's state block, so it also works for an item that has
// none. With textured false the bound textures stay as they are.
void qzcDxsBaseMesh::PrepareLoose(const qzsDxsDrawItem* item, const float* rows, UINT registers, bool textured)
{
    IDirect3DDevice9* device = Device();
    device->SetVertexShaderConstantF(5, rows, registers);
    const bool twoSided = item->material && (item->material->GetFlags() & qzMATERIAL_TWO_SIDED);
    device->SetRenderState(D3DRS_CULLMODE, twoSided ? D3DCULL_NONE : D3DCULL_CW);
    for (DWORD stage = 0; textured && stage < 3; ++stage) {
        qzcDxTexture* texture = item->material ? item->material->GetTextureTwin(int32_t(stage)) : nullptr;
        device->SetTexture(stage, texture ? texture->GetTexture() : nullptr);
    }
}

// The caller keeps punchThrough across a run of casters, and shaders and declaration are switched
// only when it differs. Starting it at a value other than 0 or 1, such as -1, forces the first
// switch. Without both shader sets nothing is switched and the value stays. The result is null for
// a solid caster.
const qzcMaterial* qzcDxsBaseMesh::PrepareCaster(const qzsDxsDrawItem* item, int32_t* punchThrough,
                                                 const qzcDxsShaderSet* vertexShaders,
                                                 const qzcDxsShaderSet* pixelShaders, int32_t skin)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const qzcMaterial* material = qzDxsItemMaterial(item);
    const int32_t pt = material && material->GetFlags().isEnable(qzMATERIAL_PUNCH_THROUGH) ? 1 : 0;
    if (pt != *punchThrough && vertexShaders && pixelShaders) {
        *punchThrough = pt;
        device->SetVertexShader(vertexShaders->Vertex(qzDxsShadowVertexIndex(skin, pt != 0)));
        device->SetPixelShader(
            pixelShaders->Pixel(qzDxsShadowPixelIndex(gfx->GetShadowMapTextures().GetEncoding(), pt != 0)));
        device->SetVertexDeclaration(gfx->GetVertexDeclaration(pt ? qzStreamType(8) : qzStreamType(7), skin));
    }
    if (!pt)
        return nullptr;
    const float bias = material->GetPunchThroughBias();
    const float alphaTest[4] = {bias, bias, bias, bias};
    device->SetPixelShaderConstantF(7, alphaTest, 1);
    qzcDxTexture* texture = item->material->GetTextureTwin(0);
    device->SetTexture(0, texture ? texture->GetTexture() : nullptr);
    return material;
}

void qzcDxsBaseMesh::CountDraw(UINT triangles)
{
    if (qzsGfxStat* stat = qzDxsStatistics()) {
        stat->drawCalls += 1;
        stat->polygons += triangles;
    }
}
