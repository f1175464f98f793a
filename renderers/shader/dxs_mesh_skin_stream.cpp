// The shader skinned stream mesh twin (see dxs_mesh.h): batches of at most
// 40 bones rebuilt by the engine, checked, put on the device with the bone
// stream, and drawn with each batch's bones from the skin's palette.
#include <cstring>
#include <utility>

#include "renderers/d3d9/dx_stream_mesh.h"
#include "renderers/shader/dxs_bone_batches.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_skin.h"

// Draws skinned stream meshes with shaders that take a batch's bones as vertex constants. InitGfx
// splits the owner mesh into batches, marks the damaged ones and fills the buffers, and Setup then
// gives an object twin one item per batch, so that item b stands for batch b. At draw time the
// batch's bone rows are gathered from the object's skin into m_rows. That scratch buffer is shared
// by all objects of the mesh, so its rows must reach the device before the next gather. A null
// m_indices means that buffers, batches and damage marks have to be built again together.
QZ_DEFINE_CLASS(qzcDxsMeshSkinStream, DxsMeshSkinStream, qzDXS_MESH_SKIN_STREAM_ID, {qzDXS_MESH_STREAM_ID})

namespace {

// Weight bytes w0 and w2 of a record of two to four bones change places:
// the D3DCOLOR weight element reads bytes 2, 1, 0, 3 of its group.
void CopyBoneRecords(uint8_t* target, const uint8_t* source, size_t bytes, int32_t bonesPerVertex)
{
    std::memcpy(target, source, bytes);
    if (bonesPerVertex == 1)
        return;
    // A record is eight bytes with its weights in bytes 4 to 7. Weights 10, 20, 30, 40 are stored
    // as 30, 20, 10, 40, which the element reads back as 10, 20, 30, 40. The bound leaves an
    // incomplete last record as it was copied.
    for (size_t at = 0; at + 8 <= bytes; at += 8)
        std::swap(target[at + 4], target[at + 6]);
}

} // namespace

// The batches are freed here; the base destructor runs afterwards and releases the device buffers.
qzcDxsMeshSkinStream::~qzcDxsMeshSkinStream() { m_batches.free(); }

void qzcDxsMeshSkinStream::ReportDamage(int32_t batch, const char* damage)
{
    // The first report is logged and mutes the rest, so the log names one batch even when several
    // are damaged.
    if (!m_batchReported)
        qzLogError("qzcDxsMeshSkinStream::InitGfx -> damaged bone batch %d (%s), not drawn\n", batch, damage);
    m_batchReported = true;
}

// The argument is the object being set up, while the mesh itself comes from GetOwner(). The first
// object pays for the buffers; later ones just get their twin synchronized and their items built.
qzEcode qzcDxsMeshSkinStream::InitGfx(void* owner)
{
    auto* object = static_cast<qzcObject*>(owner);
    if (!object) {
        qzLogError("qzcDxsMeshSkinStream::InitGfx -> no user data\n");
        return qzFAIL;
    }
    auto* mesh = static_cast<qzcMeshSkinStream*>(GetOwner());
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!mesh || !gfx)
        return qzFAIL;
    // The index buffer doubles as the "already built" flag. Batches of an earlier build must go
    // before Rebuild fills the array again.
    if (!m_indices) {
        m_batches.free();
        m_damaged.clear();
        if (mesh->GetIndexCount() == 0)
            return qzFAIL;
        // The rebuilt mesh is needed just long enough to fill the buffers. What drawing uses
        // later, the offsets, counts and palettes, stays in m_batches.
        qztPtr<qzcMeshSkinStream> rebuilt(mesh->Rebuild(qzDXS_BATCH_BONES, m_batches));
        if (!rebuilt) {
            m_batches.free();
            qzLogError("qzcDxsMeshSkinStream::InitGfx -> can't rebuild the mesh\n");
            return qzNO_RENDERER;
        }
        m_bonesPerVertex = rebuilt->GetBonesPerVertex();
        m_damaged.assign(size_t(m_batches.size()), false);
        // A damaged batch gets a mark but is not removed, because removing it would shift the
        // numbers of the batches after it. Bones are checked against the source mesh's count.
        for (int32_t b = 0; b < m_batches.size(); ++b)
            if (const char* damage = qzDxsBoneBatchDamage(rebuilt.get(), m_batches, b, mesh->GetBonesCount())) {
                m_damaged[size_t(b)] = true;
                ReportDamage(b, damage);
            }
        qzEcode made = MakeBuffers(rebuilt.get());
        if (made == qzOK && rebuilt->GetBoneSize() > 0) {
            const auto bytes = UINT(rebuilt->GetBoneSize());
            if (gfx->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &m_streams[3]) != qzOK) {
                m_streams[3] = nullptr;
                qzLogError("qzcDxsMeshSkinStream::InitGfx -> can't create vertex buffer (bones)\n");
                made = qzNO_RENDERER;
            } else {
                void* target = nullptr;
                if (SUCCEEDED(m_streams[3]->Lock(0, 0, &target, 0))) {
                    CopyBoneRecords(static_cast<uint8_t*>(target), rebuilt->GetBones().data(), bytes,
                                    m_bonesPerVertex);
                    m_streams[3]->Unlock();
                }
            }
        }
        // Buffers made before the failure are released too. If m_indices stayed set, the next call
        // would skip the build and go on with missing streams.
        if (made != qzOK) {
            ReleaseBuffers();
            return made;
        }
    }
    qzcDxsObject* twin = qzDxsObjectOf(object);
    // An object without a shader twin is no failure: the buffers are ready for the next object.
    if (!twin)
        return qzOK;
    twin->Synchronize(object);
    return Setup(object);
}

const qzsSubmeshInfo* qzcDxsMeshSkinStream::SubmeshOf(const qzsDxsDrawItem* item)
{
    if (!item || item->damaged || !item->object || int32_t(item->submesh) >= m_batches.size())
        return nullptr;
    return &m_batches[int32_t(item->submesh)].info;
}

void qzcDxsMeshSkinStream::BindSubmesh(const qzsDxsDrawItem* item, const qzsSubmeshInfo& submesh)
{
    // The base call binds the indices, streams 0 to 2 and a declaration for zero bones. The
    // skinned declaration must come after it, or the boneless one would stay in force.
    qzcDxsMeshStream::BindSubmesh(item, submesh);
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetStreamSource(3, m_streams[3], submesh.boneOffset, BoneStride());
    device->SetVertexDeclaration(gfx->GetVertexDeclaration(qzStreamType(submesh.declaration), m_bonesPerVertex));
}

qzEcode qzcDxsMeshSkinStream::Setup(qzcObject* object)
{
    qzcDxsObject* twin = qzDxsObjectOf(object);
    // Both InitGfx and the twin's InitResource lead here, so existing items are kept instead of
    // being added twice.
    if (!twin || !m_indices || !twin->GetItems().empty())
        return qzOK;
    const qzcDxsSkin* skin = qzDxsSkinOf(twin);
    const qztPtrArray<qzcMaterial>& materials = std::as_const(*object).GetMaterials();
    for (int32_t b = 0; b < m_batches.size(); ++b) {
        const qzsSubmeshSkinInfo& batch = m_batches[b];
        // The item is added before the checks, so a damaged batch still fills its slot and
        // DrawShadowCaster can index the items by batch.
        qzsDxsDrawItem* item = twin->AddItem(this);
        item->submesh = uint32_t(b);
        item->materialIndex = batch.sourceSubmesh;
        // Batches that do not fit, or name bones past the skin's palette,
        // stay without states and draw nothing.
        if (m_damaged[size_t(b)] || !skin || !qzDxsBatchFitsPalette(batch, skin->GetPaletteCount())) {
            if (!m_damaged[size_t(b)])
                ReportDamage(b, "bone past the skin's bones");
            item->damaged = true;
            continue;
        }
        // Batches cut from one submesh share its material. With two materials, source submesh 5
        // falls back to 0; with none, index 0 is out of range as well and SetMaterial gets null.
        const int32_t index = int32_t(batch.sourceSubmesh) < materials.size() ? int32_t(batch.sourceSubmesh) : 0;
        const qzcMaterial* material = SetMaterial(item, index < materials.size() ? materials[index] : nullptr);
        const qzsDxsFamilies families =
            qzDxsShaderFamilies(material ? int32_t(material->GetType()) : 0, int32_t(batch.info.declaration));
        // This test has to precede the casts below, since -1 would turn into a huge unsigned
        // number.
        if (families.a < 0) {
            item->damaged = true;
            ReportDamage(b, "stream layout");
            continue;
        }
        item->a = uint32_t(families.a);
        item->e = uint32_t(families.e);
        item->c = uint8_t(m_bonesPerVertex);
        if (!RecordItem(item, uint32_t(b), [&] { BindSubmesh(item, batch.info); })) {
            qzLogError("qzcDxsMeshSkinStream::Setup -> can't create state block\n");
            return qzNO_RENDERER;
        }
    }
    return qzOK;
}

// Packs the batch's bones one after the other, twelve floats or three float4 rows per bone, and
// returns their number. With the palette {7, 2}, skin floats 84 to 95 go to 0 to 11, floats 24 to
// 35 go to 12 to 23, and 2 is returned. Zero tells the caller to draw nothing.
int32_t qzcDxsMeshSkinStream::GatherBones(const qzcDxsObject* object, int32_t batch)
{
    const qzcDxsSkin* skin = qzDxsSkinOf(const_cast<qzcDxsObject*>(object));
    const qzsSubmeshSkinInfo& info = m_batches[batch];
    // Setup checked this once, but the skin's palette may have shrunk since, and the copy below
    // would then read past its end.
    if (!skin || !qzDxsBatchFitsPalette(info, skin->GetPaletteCount()))
        return 0;
    const int32_t n = info.palette.size();
    m_rows.resize(size_t(n) * 12);
    for (int32_t k = 0; k < n; ++k)
        std::memcpy(&m_rows[size_t(k) * 12], skin->GetPalette() + size_t(info.palette[k]) * 12, 12 * sizeof(float));
    return n;
}

// A bone takes three registers, so a full batch of 40 fills 120. With zero bones the count is
// zero, and Draw and DrawLoose return before they use the pointer.
const float* qzcDxsMeshSkinStream::RowsOf(qzsDxsDrawItem* item, UINT* registers)
{
    const int32_t n = GatherBones(item->object, int32_t(item->submesh));
    *registers = UINT(n) * 3;
    return m_rows.data();
}

void qzcDxsMeshSkinStream::DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough,
                                            const qzcDxsShaderSet* vertexShaders,
                                            const qzcDxsShaderSet* pixelShaders)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!object || !gfx || !m_indices)
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetRenderState(D3DRS_CULLMODE, (object->GetFlags() & qzcDxsObject::kMirrored) ? D3DCULL_CW : D3DCULL_CCW);
    device->SetIndices(m_indices);
    const auto& items = object->GetItems();
    // The item list is empty after the twin's ReleaseResource, so the batch count alone is not a
    // sufficient bound.
    for (int32_t b = 0; b < m_batches.size() && b < int32_t(items.size()); ++b) {
        const qzsDxsDrawItem* item = items[size_t(b)].get();
        const int32_t n = item->damaged ? 0 : GatherBones(object, b);
        if (n == 0)
            continue;
        const qzsSubmeshInfo& submesh = m_batches[b].info;
        // The shadow-generation shaders read the bones from c4.
        device->SetVertexShaderConstantF(4, m_rows.data(), UINT(n) * 3);
        device->SetStreamSource(0, m_streams[0], submesh.vertexOffset, qzDX_POSITION_BYTES);
        device->SetStreamSource(3, m_streams[3], submesh.boneOffset, BoneStride());
        if (PrepareCaster(item, punchThrough, vertexShaders, pixelShaders, m_bonesPerVertex))
            device->SetStreamSource(2, m_streams[2], submesh.dataOffset,
                                    UINT(qzcGfx::GetStreamDataStride(qzStreamType(submesh.declaration))));
        DrawSubmesh(submesh, false);
        if (qzsGfxStat* stat = qzDxsStatistics())
            stat->passPolygons += submesh.triangleCount;
    }
}
