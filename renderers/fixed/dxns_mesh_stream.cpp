// The stream mesh twin: an index buffer and three vertex streams
// (positions, normals, data) in the managed pool, one item per submesh
// (see dxns_mesh.h).
#include <cstring>

#include "renderers/d3d9/dx_stream_mesh.h"
#include "renderers/fixed/dxns_cpu_lighting.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"

// Puts a stream mesh into Direct3D buffers and draws it submesh by submesh. InitGfx checks the
// mesh, makes the buffers if there are none yet, and has BuildItems add an item per submesh to the
// object's twin. The items hold plain pointers to the streams without a reference of their own, so
// they are of no use once ReleaseBuffers has run. Draw sets the full state, DrawNext leaves out
// what the previous item already set, and DrawCpuLit lights the vertices before drawing. A set
// m_indices is the sign throughout that the buffers exist.
QZ_DEFINE_CLASS(qzcDxnsMeshStream, DxnsMeshStream, 0x200001A, {0x2000017})

namespace {

// The byte range a submesh takes in the normal or data stream: from its
// offset to the next submesh's (the last one to the end).
UINT StreamPart(const qztArray<qzsSubmeshInfo>& submeshes, int32_t i, uint32_t qzsSubmeshInfo::*offset,
                UINT total)
{
    // With offsets 0 and 480 and a total of 1200, the parts are 480 and 720 bytes. An end that
    // does not lie past the start gives 0 instead of wrapping to a huge unsigned size, and
    // MakeBuffer then makes no buffer.
    const UINT start = submeshes[i].*offset;
    const UINT end = i + 1 < submeshes.size() ? UINT(submeshes[i + 1].*offset) : total;
    return end > start ? end - start : 0;
}

} // namespace

qzcDxnsMeshStream::~qzcDxnsMeshStream() { ReleaseBuffers(); }

void qzcDxnsMeshStream::ReleaseGfx(void*) { ReleaseBuffers(); }

// Also cleans up after a MakeBuffers that stopped halfway: null streams are skipped, and m_bytes
// holds just what was really created. Setting the pointers and the count back makes a second call
// harmless and lets InitGfx build afresh.
void qzcDxnsMeshStream::ReleaseBuffers()
{
    if (m_indices)
        m_indices->Release();
    m_indices = nullptr;
    for (IDirect3DVertexBuffer9* buffer : m_streams)
        if (buffer)
            buffer->Release();
    m_streams.clear();
    // Takes this mesh's share out of the geometry total, so it must come before m_bytes is
    // cleared.
    qzDxnsCountGeometry(-m_bytes);
    m_bytes = 0;
    m_projection.Release();
    m_checks.Forget();
}

bool qzcDxnsMeshStream::CheckMesh()
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    // Without buffers the mesh is checked as it is now; with them, as it
    // was when they were made from it.
    if (!m_indices)
        m_checks.Forget();
    // Stops at the first damaged submesh; one is enough to refuse the whole mesh.
    for (int32_t i = 0; i < mesh->GetSubmeshCount(); ++i)
        if (const char* damage = m_checks.Damage(mesh, i)) {
            // The skinned class runs this check too, so the name in the report follows the actual
            // class of the twin.
            ReportDamage(qzIsKindOf(Class(), qzDXNS_MESH_SKIN_STREAM_ID) ? "qzcDxnsMeshSkinStream" : "qzcDxnsMeshStream",
                         damage);
            return false;
        }
    return true;
}

void qzcDxnsMeshStream::StreamUsage(int, DWORD* usage, D3DPOOL* pool) const
{
    *usage = D3DUSAGE_WRITEONLY;
    *pool = D3DPOOL_MANAGED;
}

// Creates and fills one stream. An empty stream counts as success and leaves a null buffer, which
// the draw then binds as it is.
qzEcode qzcDxnsMeshStream::MakeBuffer(int stream, UINT bytes, const void* data, IDirect3DVertexBuffer9** buffer,
                                      const char* what)
{
    *buffer = nullptr;
    if (bytes == 0)
        return qzOK;  // a layout without this stream
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    // A virtual call: this is how the skinned class gets dynamic buffers for the streams it
    // rewrites while sharing the rest of this code.
    StreamUsage(stream, &usage, &pool);
    if (gfx->CreateVertexBuffer(bytes, usage, 0, pool, buffer) != qzOK) {
        qzLogError("qzcDxnsMeshStream::InitGfx -> can't create vertex buffer (%s)\n", what);
        return qzNO_RENDERER;
    }
    // Counted as soon as the buffer exists, so that ReleaseBuffers takes off the right amount even
    // if a later stream fails.
    m_bytes += bytes;
    qzDxnsCountGeometry(bytes);
    void* target = nullptr;
    if (SUCCEEDED((*buffer)->Lock(0, 0, &target, 0))) {
        std::memcpy(target, data, bytes);
        (*buffer)->Unlock();
    }
    return qzOK;
}

// Makes the index buffer and then the streams. On failure it returns with the finished buffers
// still held; InitGfx releases them.
qzEcode qzcDxnsMeshStream::MakeBuffers(qzcMeshStream* mesh)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    // Indices have 16 bits, so 300 of them take 600 bytes.
    const auto indexBytes = UINT(mesh->GetIndexCount()) * 2;
    if (FAILED(gfx->GetDevice()->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                                   &m_indices, nullptr))) {
        m_indices = nullptr;
        qzLogError("qzcDxnsMeshStream::InitGfx -> can't create index buffer\n");
        return qzNO_RENDERER;
    }
    m_bytes += indexBytes;
    qzDxnsCountGeometry(indexBytes);
    void* target = nullptr;
    if (SUCCEEDED(m_indices->Lock(0, 0, &target, 0))) {
        std::memcpy(target, mesh->GetIndices().data(), indexBytes);
        m_indices->Unlock();
    }
    const uint8_t* positions = reinterpret_cast<const uint8_t*>(mesh->GetVertices().data());
    const uint8_t* normals = mesh->GetNormals().data();
    const uint8_t* datas = mesh->GetDatas().data();
    // A device without this capability cannot start a stream at an offset within a buffer. Each
    // submesh then gets three buffers of its own that begin with its data.
    m_perSubmesh = !(gfx->GetCaps().DevCaps2 & D3DDEVCAPS2_STREAMOFFSET);
    const qztArray<qzsSubmeshInfo>& submeshes = mesh->GetSubMeshesInfo();
    const int32_t sets = m_perSubmesh ? submeshes.size() : 1;
    // The slots start as null so that a failure partway leaves a list ReleaseBuffers can walk.
    // Stream k of set s sits at s * 3 + k: the normals of set 2 are entry 7.
    m_streams.assign(size_t(sets) * 3, nullptr);
    for (int32_t s = 0; s < sets; ++s) {
        UINT sizes[3] = {UINT(mesh->GetVertexCount()) * kPositionBytes, UINT(mesh->GetNormalSize()),
                         UINT(mesh->GetDataSize())};
        const uint8_t* sources[3] = {positions, normals, datas};
        if (m_perSubmesh) {
            const qzsSubmeshInfo& submesh = submeshes[s];
            sizes[0] = submesh.vertexCount * kPositionBytes;
            // Normals and data vary in size per vertex with the declaration, so their parts are
            // measured by offsets; positions have a fixed size and go by the vertex count.
            sizes[1] = StreamPart(submeshes, s, &qzsSubmeshInfo::normalOffset, sizes[1]);
            sizes[2] = StreamPart(submeshes, s, &qzsSubmeshInfo::dataOffset, sizes[2]);
            sources[0] += submesh.vertexOffset;
            sources[1] += submesh.normalOffset;
            sources[2] += submesh.dataOffset;
        }
        const char* names[3] = {"vertices", "normals", "datas"};
        for (int k = 0; k < 3; ++k) {
            const qzEcode made = MakeBuffer(k, sizes[k], sources[k], &m_streams[size_t(s) * 3 + size_t(k)], names[k]);
            if (made != qzOK)
                return made;
        }
    }
    return qzOK;
}

qzEcode qzcDxnsMeshStream::InitGfx(void* owner)
{
    qzcDxnsObject* twin = nullptr;
    const qzEcode begun = BeginItems(owner, "qzcDxnsMeshStream", &twin);
    // No twin means there is nothing to build for this object, and the outcome of BeginItems is
    // passed on, be it success or failure.
    if (!twin)
        return begun;
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    if (!mesh || mesh->GetIndexCount() == 0)
        return qzFAIL;
    // A damaged mesh still reports success, but gets no buffers or items here, so the object stays
    // without drawable parts.
    if (!CheckMesh())
        return qzOK;
    // The buffers belong to the mesh, not the object: a second object showing the same mesh reuses
    // them and just gets its own items.
    if (!m_indices) {
        const qzEcode made = MakeBuffers(mesh);
        if (made != qzOK) {
            // Clears m_indices as well, so a later InitGfx does not take a half-made set for a
            // complete one.
            ReleaseBuffers();
            return made;
        }
    }
    auto* object = static_cast<qzcObject*>(owner);
    // Visible objects that are not skins receive pastilles.
    if (!GetOctree() && object->IsVisible() && !qzIsKindOf(object->Class(), qzCLASS_Skin) &&
        !qzIsKindOf(Class(), qzDXNS_MESH_SKIN_STREAM_ID))
        BuildOctree();
    BuildItems(object);
    return qzOK;
}

void qzcDxnsMeshStream::BuildItems(qzcObject* object)
{
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!twin || !mesh || !gfx)
        return;
    const qztArray<qzsSubmeshInfo>& submeshes = mesh->GetSubMeshesInfo();
    twin->ReserveItems(size_t(submeshes.size()));
    for (int32_t i = 0; i < submeshes.size(); ++i) {
        const qzsSubmeshInfo& submesh = submeshes[i];
        const auto row = int32_t(submesh.declaration);
        qzsDxnsRender* item = twin->AddItem(this);
        item->submesh = i;
        item->material = i;
        item->declaration = gfx->BuildVertexDeclaration(row, gfx->IsCpuLighting() ? 3 : -1);
        // With a set per submesh, submesh 2 uses entries 6 to 8. With shared streams, submeshes
        // all use entries 0 to 2 and the offsets below tell them apart.
        const size_t set = m_perSubmesh ? size_t(i) * 3 : 0;
        for (int k = 0; k < 3; ++k)
            item->streams[k] = m_streams[set + size_t(k)];
        if (!m_perSubmesh) {
            item->offsets[0] = submesh.vertexOffset;
            item->offsets[1] = submesh.normalOffset;
            item->offsets[2] = submesh.dataOffset;
        }
        item->strides[0] = kPositionBytes;
        // The normal and data strides depend on the submesh's declaration row, so they can differ
        // between submeshes of one mesh.
        item->strides[1] = UINT(qzcGfx::GetStreamNormalStride(qzStreamType(row)));
        item->strides[2] = UINT(qzcGfx::GetStreamDataStride(qzStreamType(row)));
        BuildItemStates(item, row);
    }
}

// The common gate of Draw and DrawNext: null when the buffers, the item, its object, the device or
// the mesh is missing, or when the submesh number is past the end.
const qzsSubmeshInfo* qzcDxnsMeshStream::SubmeshOf(const qzsDxnsRender* item) const
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    if (!m_indices || !item || !item->object || !qzGetDxnsGfx() || !mesh || item->submesh >= mesh->GetSubmeshCount())
        return nullptr;
    return &mesh->GetSubMeshesInfo()[item->submesh];
}

void qzcDxnsMeshStream::Draw(qzsDxnsRender* item)
{
    const qzsSubmeshInfo* submesh = SubmeshOf(item);
    if (!submesh)
        return;
    PrepareDraw(item, int32_t(submesh->declaration), false);
    DrawSubmesh(item, *submesh);
}

// The draw of previous (Draw or DrawNext, this mesh's) set its material's
// textures and lighting material for its row, then its index buffer,
// declaration and streams; nothing set any of them since.
void qzcDxnsMeshStream::DrawNext(qzsDxnsRender* item, const qzsDxnsRender* previous)
{
    const qzsSubmeshInfo* submesh = SubmeshOf(item);
    // State can be carried over only from an item of this same mesh; anything else goes through
    // the full Draw.
    const qzsSubmeshInfo* before = previous && previous->mesh == this ? SubmeshOf(previous) : nullptr;
    if (!submesh || !before) {
        Draw(item);
        return;
    }
    qzcDxnsMaterial* material = item->orderedMaterial;
    // Compares with the material the previous draw really used, and needs the same declaration row
    // too, as the textures are set for a row.
    const bool materialSet = submesh->declaration == before->declaration && material == previous->drawnMaterial;
    // Two objects showing the same submesh can match here and skip the rebinding. Submeshes that
    // share buffers but start at different offsets do not match.
    const bool geometrySet = item->declaration == previous->declaration &&
                             std::memcmp(item->streams, previous->streams, sizeof(item->streams)) == 0 &&
                             std::memcmp(item->offsets, previous->offsets, sizeof(item->offsets)) == 0 &&
                             std::memcmp(item->strides, previous->strides, sizeof(item->strides)) == 0;
    PrepareDraw(item, int32_t(submesh->declaration), false, material, materialSet);
    DrawSubmesh(item, *submesh, geometrySet);
}

void qzcDxnsMeshStream::DrawSubmesh(qzsDxnsRender* item, const qzsSubmeshInfo& submesh, bool geometrySet)
{
    IDirect3DDevice9* device = qzGetDxnsGfx()->GetDevice();
    if (!geometrySet) {
        device->SetIndices(m_indices);
        device->SetVertexDeclaration(item->declaration);
        for (UINT k = 0; k < 3; ++k)
            device->SetStreamSource(k, item->streams[k], item->offsets[k], item->strides[k]);
    }
    // The base vertex stays 0 because the stream offsets already lead to the submesh's first
    // vertex; indices therefore count from 0 within each submesh. firstIndex picks its range in
    // the shared index buffer.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, submesh.vertexCount, submesh.firstIndex,
                                 submesh.triangleCount);
    CountDraw(submesh.triangleCount);
}

// CPU lighting.

const qzcMaterial* qzcDxnsMeshStream::EngineMaterialOf(const qzsDxnsRender* item)
{
    const qzcDxnsMaterial* material = MaterialOf(item);
    return material ? static_cast<const qzcMaterial*>(material->GetOwner()) : nullptr;
}

uint32_t qzcDxnsMeshStream::LitVertexCount(const qzsSubmeshInfo& submesh, const char* className)
{
    if (submesh.vertexCount <= qzDXNS_MAX_LIT_VERTICES)
        return submesh.vertexCount;
    // Indices of 16 bits name vertices 0-65535 of the submesh only: those
    // are lit and drawn, the rest could never be reached.
    if (!m_litLimitReported) {
        // Set before logging so that the warning comes once per mesh twin and not with each lit
        // draw.
        m_litLimitReported = true;
        qzLogWarning("%s::DoLighting -> submesh of %u vertices, only the first %u (all that its indices reach) lit\n",
                     className, submesh.vertexCount, qzDXNS_MAX_LIT_VERTICES);
    }
    return qzDXNS_MAX_LIT_VERTICES;
}

uint32_t qzcDxnsMeshStream::DoLighting(const qzsDxnsRender* item, D3DCOLOR ambient)
{
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[item->submesh];
    qzsDxnsLitVertices vertices;
    // Reads the mesh's own arrays, not the vertex buffers, since those are created write-only. The
    // buffer contents are copies of the same arrays.
    vertices.positions = reinterpret_cast<const uint8_t*>(mesh->GetVertices().data()) + submesh.vertexOffset;
    // Normals are passed on only when the stride has room for three floats and the mesh stores
    // some; otherwise the fields keep their defaults.
    if (item->strides[1] >= 12 && mesh->GetNormals().data()) {
        vertices.normals = mesh->GetNormals().data() + submesh.normalOffset;
        vertices.normalStride = item->strides[1];
    }
    vertices.count = LitVertexCount(submesh, "qzcDxnsMeshStream");
    return qzDxnsDoLighting("qzcDxnsMeshStream", EngineMaterialOf(item), ambient, *item->object, vertices);
}

void qzcDxnsMeshStream::DrawCpuLit(qzsDxnsRender* item, D3DCOLOR ambient)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    auto* mesh = static_cast<qzcMeshStream*>(GetOwner());
    if (!m_indices || !item || !item->object || !gfx || !mesh || item->submesh >= mesh->GetSubmeshCount())
        return;
    // A count of 0 means that no vertex was lit, and the submesh is not drawn.
    if (DoLighting(item, ambient) == 0)
        return;
    const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[item->submesh];
    PrepareDraw(item, int32_t(submesh.declaration), false);
    DrawSubmesh(item, submesh);
}
