// The shader stream mesh twin (see dxs_mesh.h).
#include "renderers/shader/dxs_mesh.h"

#include <cstring>
#include <utility>

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/d3d9/dx_stream_mesh.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_object.h"

// Draws an engine stream mesh from index and vertex buffers shared by all objects that use the
// mesh. InitGfx builds the buffers on first use, then Setup makes one item per submesh for the
// object's twin and records its device state. Draw later applies that record, passes the transform
// rows and issues the call, while shadow casters and loose draws bind their streams every time.
// SubmeshOf, RowsOf, BindSubmesh and Setup are the steps the skinned mesh replaces; the sequence
// in Draw and DrawLoose serves both kinds.
QZ_DEFINE_CLASS(qzcDxsMeshStream, DxsMeshStream, qzDXS_MESH_STREAM_ID, {qzDXS_BASE_MESH_ID})

namespace {

// Stream types this renderer draws with (7 and 8 serve shadow casters).
constexpr uint32_t kLastDrawnStreamType = 6;

} // namespace

qzcDxsMeshStream::~qzcDxsMeshStream() { ReleaseBuffers(); }

// The projection data is built from the engine mesh and not from the device buffers, so it is
// released here and not in ReleaseBuffers, which also runs after a failed skinned build.
void qzcDxsMeshStream::ReleaseGfx(void*)
{
    ReleaseBuffers();
    m_projection.Release();
}

// Pointers are set to null as they are released, so a second call, such as the destructor's after
// ReleaseGfx, finds nothing to do. The null m_indices also makes the next InitGfx build again.
void qzcDxsMeshStream::ReleaseBuffers()
{
    if (m_indices)
        m_indices->Release();
    m_indices = nullptr;
    for (IDirect3DVertexBuffer9*& buffer : m_streams) {
        if (buffer)
            buffer->Release();
        buffer = nullptr;
    }
    // What was checked and recorded for the old buffers is dropped with them, so that a rebuild
    // starts afresh.
    m_checks.Forget();
    ForgetRecords();
}

// Makes one vertex buffer and copies the data into it. On failure the caller's pointer is null, so
// ReleaseBuffers can't release something that was never created.
qzEcode qzcDxsMeshStream::MakeBuffer(UINT bytes, const void* data, IDirect3DVertexBuffer9** buffer, const char* what)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    // Direct3D keeps a system memory copy of managed buffers and restores them after a device
    // reset. That is why a reset has to rebuild the items but not these buffers.
    if (gfx->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer) != qzOK) {
        *buffer = nullptr;
        qzLogError("qzcDxsMeshStream::InitGfx -> can't create vertex buffer (%s)\n", what);
        return qzNO_RENDERER;
    }
    void* target = nullptr;
    if (SUCCEEDED((*buffer)->Lock(0, 0, &target, 0))) {
        std::memcpy(target, data, bytes);
        (*buffer)->Unlock();
    }
    return qzOK;
}

qzEcode qzcDxsMeshStream::MakeBuffers(qzcMeshStream* mesh)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    // Indices are 16 bits wide, so 300 of them take 600 bytes. The callers have already turned
    // away a mesh without indices.
    const auto indexBytes = UINT(mesh->GetIndexCount()) * 2;
    if (FAILED(gfx->GetDevice()->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                                   &m_indices, nullptr))) {
        m_indices = nullptr;
        qzLogError("qzcDxsMeshStream::InitGfx -> can't create index buffer\n");
        return qzNO_RENDERER;
    }
    void* target = nullptr;
    if (SUCCEEDED(m_indices->Lock(0, 0, &target, 0))) {
        std::memcpy(target, mesh->GetIndices().data(), indexBytes);
        m_indices->Unlock();
    }
    // A stream without data keeps a null buffer. This count is in vertices and needs the
    // multiplication, while the normal and data sizes below are already in bytes.
    if (mesh->GetVertexCount() > 0) {
        const qzEcode made = MakeBuffer(UINT(mesh->GetVertexCount()) * qzDX_POSITION_BYTES, mesh->GetVertices().data(),
                                        &m_streams[0], "vertices");
        if (made != qzOK)
            return made;
    }
    if (mesh->GetNormalSize() > 0) {
        const qzEcode made =
            MakeBuffer(UINT(mesh->GetNormalSize()), mesh->GetNormals().data(), &m_streams[1], "normals");
        if (made != qzOK)
            return made;
    }
    if (mesh->GetDataSize() > 0) {
        const qzEcode made = MakeBuffer(UINT(mesh->GetDataSize()), mesh->GetDatas().data(), &m_streams[2], "datas");
        if (made != qzOK)
            return made;
    }
    return qzOK;
}

qzEcode qzcDxsMeshStream::InitGfx(void* owner)
{
    auto* object = static_cast<qzcObject*>(owner);
    if (!object) {
        qzLogError("qzcDxsMeshStream::InitGfx -> no user data\n");
        return qzFAIL;
    }
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!mesh || !gfx)
        return qzFAIL;
    // The buffers are made for the first object and reused for the others; the item set-up below
    // runs for every object with a twin.
    if (!m_indices) {
        if (mesh->GetIndexCount() == 0)
            return qzFAIL;
        const qzEcode made = MakeBuffers(mesh);
        if (made != qzOK)
            return made;
    }
    qzcDxsObject* twin = qzDxsObjectOf(object);
    if (!twin)
        return qzOK;
    // Visible plain objects receive pastilles (skins and skinned meshes
    // never do).
    if (!GetOctree() && object->IsVisible() && twin->Class()->id == qzDXS_OBJECT_ID &&
        Class()->id == qzDXS_MESH_STREAM_ID)
        BuildOctree();
    // The twin takes over the object's mesh, flags and transform before Setup builds items that
    // point back to it.
    twin->Synchronize(object);
    return Setup(object);
}

void qzcDxsMeshStream::BuildOctree() { m_projection.Build(static_cast<qzcMeshStream*>(GetOwner())); }

// Projects the pastille onto the mesh on the CPU, uploads the triangles to the renderer's one
// pastille buffer and draws them at once, since the next pastille uses the same buffer. Returns
// the number of vertices drawn, zero when there was nothing to draw.
int32_t qzcDxsMeshStream::ProjectPastille(const float* worldRows, const qzcDxPastille* pastille)
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!mesh || !pastille || !gfx || !gfx->GetPastilleBuffer())
        return 0;
    // The rows hold the world matrix's columns: back to the engine's form.
    qzsMatrix3x4 world(1.0f);
    // Undoes the transposition made in PlaceForDrawing. The translation is the fourth float of
    // each row, so world.m[3] receives floats 3, 7 and 11.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            world.m[column][row] = worldRows[row * 4 + column];
    std::vector<qzsDxPastilleVertex> out;
    // The buffer's size is passed in whole vertices, so that the output can be held to what the
    // upload has room for.
    m_projection.Project(mesh, world, pastille->GetPosition(), pastille->GetRadius(),
                         qzcDxsGfx::kPastilleBufferBytes / sizeof(qzsDxPastilleVertex), out);
    IDirect3DVertexBuffer9* buffer = gfx->GetPastilleBuffer();
    if (out.empty() || !qzDxUploadPastille(buffer, out))
        return 0;
    IDirect3DDevice9* device = gfx->GetDevice();
    // The world rows go to c5 to c7 here, unlike the shadow casters, which take them from c4.
    device->SetVertexShaderConstantF(5, worldRows, 3);
    device->SetStreamSource(0, buffer, 0, sizeof(qzsDxPastilleVertex));
    // The vertices are not indexed: twelve of them draw four triangles, and twelve is returned.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(out.size() / 3));
    return int32_t(out.size());
}

// Offsets and strides differ between submeshes, so the streams are bound anew for every one. Setup
// hands this call to RecordItem to be recorded, and DrawLoose makes it directly.
void qzcDxsMeshStream::BindSubmesh(const qzsDxsDrawItem*, const qzsSubmeshInfo& submesh)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const auto type = qzStreamType(submesh.declaration);
    device->SetIndices(m_indices);
    device->SetStreamSource(0, m_streams[0], submesh.vertexOffset, qzDX_POSITION_BYTES);
    device->SetStreamSource(1, m_streams[1], submesh.normalOffset, UINT(qzcGfx::GetStreamNormalStride(type)));
    device->SetStreamSource(2, m_streams[2], submesh.dataOffset, UINT(qzcGfx::GetStreamDataStride(type)));
    device->SetVertexDeclaration(gfx->GetVertexDeclaration(type, 0));
}

qzEcode qzcDxsMeshStream::Setup(qzcObject* object)
{
    qzcDxsObject* twin = qzDxsObjectOf(object);
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!twin || !mesh || !gfx || !twin->GetItems().empty())
        return qzOK;
    const qztPtrArray<qzcMaterial>& materials = std::as_const(*object).GetMaterials();
    // Reserving spares the list from growing step by step. Item pointers would survive growth
    // anyway, as the list holds owning pointers and not the items.
    twin->ReserveItems(size_t(mesh->GetSubmeshCount()));
    for (int32_t s = 0; s < mesh->GetSubmeshCount(); ++s) {
        const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[s];
        qzsDxsDrawItem* item = twin->AddItem(this);
        item->materialIndex = uint32_t(s);
        item->submesh = uint32_t(s);
        // The item already exists at this point, so items[s] stays submesh s even when the submesh
        // is refused. The damaged flag then keeps it out of the queues and draws.
        const char* damage = m_checks.Damage(mesh, s);
        if (!damage && submesh.declaration > kLastDrawnStreamType)
            damage = "stream layout";
        if (damage) {
            item->damaged = true;
            // One message per mesh twin is enough; further damaged submeshes are marked without a
            // log line.
            if (!m_damageReported)
                qzLogError("qzcDxsMeshStream::Setup -> damaged submesh %d (%s), not drawn\n", s, damage);
            m_damageReported = true;
            continue;
        }
        // A submesh past the object's materials takes the first.
        const int32_t index = s < materials.size() ? s : 0;
        // An object without materials leaves even index 0 out of range, and null is passed.
        const qzcMaterial* material = SetMaterial(item, index < materials.size() ? materials[index] : nullptr);
        // The test is on the item and not on the engine material, because an engine material can
        // exist without a counterpart in this renderer.
        if (!item->material) {
            if (!m_defaultMaterialReported)
                qzLogWarning("qzcDxsMeshStream::Setup -> submesh %d has no material of this renderer, drawn white\n",
                             s);
            m_defaultMaterialReported = true;
        }
        const qzsDxsFamilies families =
            qzDxsShaderFamilies(material ? int32_t(material->GetType()) : 0, int32_t(submesh.declaration));
        item->a = uint32_t(families.a);
        item->e = uint32_t(families.e);
        item->c = 0;
        // The lambda refers to locals of this loop pass, so it must not be kept once RecordItem
        // has returned.
        if (!RecordItem(item, uint32_t(s), [&] { BindSubmesh(item, submesh); })) {
            qzLogError("qzcDxsMeshStream::Setup -> can't create state block\n");
            return qzNO_RENDERER;
        }
    }
    return qzOK;
}

// Null means "draw nothing" to the callers. It covers damaged items, a mesh twin without its owner
// and a submesh number past the mesh's present count. Otherwise the result points into the owner
// mesh and is not to be freed.
const qzsSubmeshInfo* qzcDxsMeshStream::SubmeshOf(const qzsDxsDrawItem* item)
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    if (!item || item->damaged || !item->object || !mesh || int32_t(item->submesh) >= mesh->GetSubmeshCount())
        return nullptr;
    return &mesh->GetSubMeshesInfo()[int32_t(item->submesh)];
}

void qzcDxsMeshStream::DrawSubmesh(const qzsSubmeshInfo& submesh, bool count)
{
    // The base vertex is zero because the stream offsets already lead to the submesh's first
    // vertex, and the indices count from there. A submesh drawn with the wrong offsets bound would
    // take its neighbour's vertices.
    qzGetDxsGfx()->GetDevice()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, submesh.vertexCount,
                                                     submesh.firstIndex, submesh.triangleCount);
    // Shadow casters pass false and add to passPolygons themselves; loose draws pass false and are
    // not counted here at all.
    if (count)
        CountDraw(submesh.triangleCount);
}

void qzcDxsMeshStream::Draw(qzsDxsDrawItem* item)
{
    const qzsSubmeshInfo* submesh = SubmeshOf(item);
    // An item without recorded states has nothing for ApplyItem to apply, so it is skipped.
    if (!submesh || !item->states)
        return;
    UINT registers = 0;
    // This is three world rows for a plain mesh and three rows per bone for a skinned one, so the
    // register count has to travel with the pointer.
    const float* rows = RowsOf(item, &registers);
    if (registers == 0)
        return;  // a skin whose bones no longer cover the batch: nothing of its own to place it with
    ApplyItem(item, rows, registers, Reroutes());
    DrawSubmesh(*submesh, true);
}

void qzcDxsMeshStream::DrawShadowCaster(qzcDxsObject* object, int32_t* punchThrough,
                                        const qzcDxsShaderSet* vertexShaders, const qzcDxsShaderSet* pixelShaders)
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    qzcDxsGfx* gfx = qzGetDxsGfx();
    if (!object || !mesh || !gfx || !m_indices)
        return;
    IDirect3DDevice9* device = gfx->GetDevice();
    // One upload serves all submeshes, since they share the object's transform. The skinned
    // version has to upload inside its loop, because the bones change from batch to batch.
    device->SetVertexShaderConstantF(4, object->GetWorldRows(), 3);
    // Mirroring reverses the winding of the triangles on screen, so the culled side has to change
    // with it or the wrong faces would be drawn.
    device->SetRenderState(D3DRS_CULLMODE, (object->GetFlags() & qzcDxsObject::kMirrored) ? D3DCULL_CW : D3DCULL_CCW);
    device->SetIndices(m_indices);
    const auto& items = object->GetItems();
    for (int32_t s = 0; s < mesh->GetSubmeshCount() && s < int32_t(items.size()); ++s) {
        const qzsDxsDrawItem* item = items[size_t(s)].get();
        if (item->damaged)
            continue;
        const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[s];
        device->SetStreamSource(0, m_streams[0], submesh.vertexOffset, qzDX_POSITION_BYTES);
        // The data stream is bound just when PrepareCaster returns true; otherwise the positions
        // are the one stream set here. The final 0 is the number of bones per vertex.
        if (PrepareCaster(item, punchThrough, vertexShaders, pixelShaders, 0))
            device->SetStreamSource(2, m_streams[2], submesh.dataOffset,
                                    UINT(qzcGfx::GetStreamDataStride(qzStreamType(submesh.declaration))));
        DrawSubmesh(submesh, false);
        if (qzsGfxStat* stat = qzDxsStatistics())
            stat->passPolygons += submesh.triangleCount;
    }
}

// Draws an item without its recorded states, which is why item->states is not asked for as it is
// in Draw.
void qzcDxsMeshStream::DrawLoose(qzsDxsDrawItem* item, bool textured)
{
    const qzsSubmeshInfo* submesh = SubmeshOf(item);
    if (!submesh)
        return;
    UINT registers = 0;
    const float* rows = RowsOf(item, &registers);
    if (registers == 0)
        return;
    PrepareLoose(item, rows, registers, textured);
    // No recorded state supplies the streams on this path, so they have to be bound before the
    // draw.
    BindSubmesh(item, *submesh);
    DrawSubmesh(*submesh, false);
}

const float* qzcDxsMeshStream::RowsOf(qzsDxsDrawItem* item, UINT* registers)
{
    *registers = 3;
    return item->object->GetWorldRows();
}

void qzcDxsMeshStream::DrawUntextured(qzsDxsDrawItem* item) { DrawLoose(item, false); }

void qzcDxsMeshStream::DrawTextured(qzsDxsDrawItem* item) { DrawLoose(item, true); }
