// The lock protocol and buffers of a dynamic mesh twin (see
// dx_mesh_dynamic.h). The fill runs on the drawing thread with the opening
// flag held, so engine calls it makes pass the hand-over.
#include "renderers/d3d9/dx_mesh_dynamic.h"

#include <algorithm>

#include "renderers/d3d9/dx_gfx.h"

namespace {

// Lets an engine mesh's callback write vertices and indices straight into dynamic Direct3D
// buffers, and checks the result before it is drawn. Refill opens the fill and runs the callback,
// whose Lock requests grow the buffers and hand out pointers; Refill then unlocks whatever is
// still locked. Unlocking the indices copies them into the shadow that CheckRange reads.
// BindBuffers and DrawRange test nothing themselves, so they belong after a Refill that answered
// true.
constexpr uint32_t kVertexBits[3] = {qzcDxMeshDynamicBuffers::kPositions, qzcDxMeshDynamicBuffers::kNormals,
                                     qzcDxMeshDynamicBuffers::kTexCoords};
// 16-bit indices reach no vertex past this count.
constexpr int64_t kMaxVertices = 0xFFFF + 1;
// Two bytes an index: 1073741823 indices make 2147483646 bytes, which still fits a signed 32-bit
// size.
constexpr int64_t kMaxIndices = 0x7FFFFFFF / 2;

template <typename Buffer>
void Release(Buffer*& buffer)
{
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

} // namespace

qzcDxMeshDynamicBuffers::qzcDxMeshDynamicBuffers(const char* drawName) : m_drawName(drawName)
{
    // One less than the device's frame, so that the first draw fills.
    const qzcGfx* gfx = qzGetGfxHandle();
    // At frame 0 this wraps to 0xFFFFFFFF, which still differs from 0.
    m_lastFrame = (gfx ? gfx->GetFrame() : 0) - 1;
}

qzcDxMeshDynamicBuffers::~qzcDxMeshDynamicBuffers() { ReleaseBuffers(); }

void qzcDxMeshDynamicBuffers::ReleaseBuffers()
{
    // Unlocking comes first: it copies the locked indices into the shadow and calls Unlock on the
    // buffers, so both must still exist.
    for (uint32_t bit : {kPositions, kNormals, kTexCoords, kIndices})
        Unlock(bit);
    m_vertexCapacity = m_indexCapacity = 0;
    m_shadow.clear();
    Release(m_indices);
    for (IDirect3DVertexBuffer9*& buffer : m_streams)
        Release(buffer);
}

void qzcDxMeshDynamicBuffers::Unlock(uint32_t bit)
{
    if (!(m_locked & bit))
        return;
    m_locked &= ~bit;
    if (bit == kIndices) {
        // The copy reads the mapped memory, so it must precede the buffer's own Unlock. The range
        // fits because the shadow has one entry for each index of capacity.
        if (m_lockedIndices)
            std::copy(m_lockedIndices, m_lockedIndices + m_lockedIndexCount, m_shadow.begin() + m_lockedFirstIndex);
        m_lockedIndices = nullptr;
        m_lockedIndexCount = 0;
        if (m_indices)
            m_indices->Unlock();
        return;
    }
    const int k = bit == kPositions ? 0 : (bit == kNormals ? 1 : 2);
    if (m_streams[k])
        m_streams[k]->Unlock();
}

bool qzcDxMeshDynamicBuffers::MakeVertexBuffers(int32_t capacity)
{
    // The three streams share one capacity and are replaced together, even if the request named
    // only one. Their old contents and any pointers handed out earlier in this fill are gone,
    // which is why Lock then reports 7.
    for (uint32_t bit : kVertexBits)
        Unlock(bit);
    for (IDirect3DVertexBuffer9*& buffer : m_streams)
        Release(buffer);
    // A failed creation leaves no capacity, so no later lock finds a
    // missing buffer.
    m_vertexCapacity = 0;
    qzcDxGfx* gfx = qzGetDxGfx();
    for (int k = 0; k < 3; ++k)
        if (!gfx ||
            gfx->CreateVertexBuffer(UINT(capacity) * kStrides[k], D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &m_streams[k]) !=
                qzOK) {
            for (IDirect3DVertexBuffer9*& buffer : m_streams)
                Release(buffer);
            return false;
        }
    m_vertexCapacity = capacity;
    return true;
}

bool qzcDxMeshDynamicBuffers::MakeIndexBuffer(int32_t capacity)
{
    Release(m_indices);
    m_indexCapacity = 0;
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!gfx || FAILED(gfx->GetDevice()->CreateIndexBuffer(UINT(capacity) * 2, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                                           D3DPOOL_DEFAULT, &m_indices, nullptr))) {
        m_indices = nullptr;
        return false;
    }
    m_indexCapacity = capacity;
    // Nothing is carried over from the old buffer, so the shadow starts again at zeros, one entry
    // per index.
    m_shadow.assign(size_t(capacity), 0);
    return true;
}

qzsMeshDynamicVB* qzcDxMeshDynamicBuffers::Lock(qzsMeshDynamicVB* request)
{
    if (!m_filling || !request)
        return nullptr;
    uint32_t out = 0;
    const uint32_t flags = request->flags;
    if (flags & 7) {
        // A range may start at the capacity, to append, but not leave a gap. With capacity 100,
        // first 100 and count 50 grows the buffers to 150, while first 101 is refused.
        if (request->firstVertex < 0 || request->vertexCount < 0 || request->firstVertex > m_vertexCapacity)
            return nullptr;
        // A second request for a stream ends its earlier lock, so each stream has at most one lock
        // open.
        for (uint32_t bit : kVertexBits)
            if (flags & bit)
                Unlock(bit);
        const int64_t end = int64_t(request->firstVertex) + request->vertexCount;
        if (end > kMaxVertices)
            return nullptr;
        // Growth is to the exact end: capacity 100, first 80 and count 40 give new streams of 120
        // vertices, and the first 80 must be written again too.
        if (end > m_vertexCapacity) {
            out = 7;
            if (!MakeVertexBuffers(int32_t(end)))
                return nullptr;
        } else if (!m_streams[0]) {
            out = 7;  // no vertices asked for before the buffers exist
        }
        float** pointers[3] = {&request->positions, &request->normals, &request->texCoords};
        for (int k = 0; k < 3; ++k) {
            if (!(flags & kVertexBits[k]))
                continue;
            // An empty range locks nothing (the buffer may not exist).
            *pointers[k] = nullptr;
            if (request->vertexCount == 0)
                continue;
            void* data = nullptr;
            // If a later stream fails to lock, the earlier ones stay noted in m_locked and Refill
            // unlocks them after the callback.
            if (FAILED(m_streams[k]->Lock(UINT(request->firstVertex) * kStrides[k],
                                          UINT(request->vertexCount) * kStrides[k], &data, 0)))
                return nullptr;
            *pointers[k] = static_cast<float*>(data);
            m_locked |= kVertexBits[k];
        }
    } else if (!m_streams[0]) {
        out = 7;
    }
    if (flags & kIndices) {
        if (request->firstIndex < 0 || request->indexCount < 0 || request->firstIndex > m_indexCapacity)
            return nullptr;
        // This must run before MakeIndexBuffer, which releases the buffer and resets the shadow
        // without unlocking.
        Unlock(kIndices);
        const int64_t end = int64_t(request->firstIndex) + request->indexCount;
        if (end > kMaxIndices)
            return nullptr;
        if (end > m_indexCapacity) {
            out |= 8;
            if (!MakeIndexBuffer(int32_t(end)))
                return nullptr;
        } else if (!m_indices) {
            out |= 8;  // no indices asked for before the buffer exists
        }
        request->indices = nullptr;
        if (request->indexCount > 0) {
            void* data = nullptr;
            if (FAILED(m_indices->Lock(UINT(request->firstIndex) * 2, UINT(request->indexCount) * 2, &data, 0)))
                return nullptr;
            request->indices = static_cast<uint16_t*>(data);
            // Unlock needs the pointer and the range later to copy what the callback wrote into
            // the shadow.
            m_lockedIndices = request->indices;
            m_lockedFirstIndex = request->firstIndex;
            m_lockedIndexCount = request->indexCount;
            m_locked |= kIndices;
        }
    } else if (!m_indices) {
        out |= 8;
    }
    // The flags word carries the question in and the answer out: a first request of 15 comes back
    // as 15 (7 and 8, all new), and the same request repeated comes back as 0. A refused request
    // keeps its flags.
    request->flags = out;
    return request;
}

bool qzcDxMeshDynamicBuffers::Refill(qzcMeshDynamic* mesh, qzcObject* object)
{
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!mesh || !mesh->GetCallback() || !gfx)
        return false;
    // Further draws in the same frame skip the callback and reuse the buffers and m_filled,
    // whichever object they pass.
    if (gfx->GetFrame() != m_lastFrame) {
        m_lastFrame = gfx->GetFrame();
        m_filling = true;
        // The earlier value is put back afterwards instead of 0, so a caller that already held the
        // flag still holds it.
        const int32_t opening = gfx->GetLock().load();
        gfx->GetLock().store(1);
        // Drops a mark left from before this fill, so the second call tells only of this callback
        // run.
        mesh->TakeKeepLastFill();
        const bool answer = mesh->GetCallback()(object);
        // A fill that could not run leaves the last one's answer, and its
        // buffers, to this frame.
        if (!mesh->TakeKeepLastFill())
            m_filled = answer;
        gfx->GetLock().store(opening);
        m_filling = false;
        // Ends the locks the callback left open, which also completes the shadow before CheckRange
        // reads it and leaves no buffer locked for the draw.
        for (uint32_t bit : {kPositions, kNormals, kTexCoords, kIndices})
            Unlock(bit);
    }
    if (!m_filled || !m_streams[0] || !m_indices)
        return false;
    return CheckRange(mesh->GetFirstIndex(), mesh->GetFaceCount());
}

bool qzcDxMeshDynamicBuffers::CheckRange(int64_t first, int64_t faces)
{
    if (faces <= 0)
        return false;
    // The range a script set must lie inside the indices, and each index
    // inside the vertices.
    const char* damage = nullptr;
    // The sum is 64-bit: 1000000000 faces need 3000000000 indices, which would overflow 32 bits.
    if (first < 0 || first + faces * 3 > m_indexCapacity)
        damage = "draw range beyond the indices";
    // This runs at each Refill, not just after a fill, because the mesh's range can change without
    // one.
    for (int64_t i = first; !damage && i < first + faces * 3; ++i)
        if (m_shadow[size_t(i)] >= m_vertexCapacity)
            damage = "index beyond the vertices";
    if (!damage)
        return true;
    if (!m_rangeReported)
        qzLogError("%s -> %s, not drawn\n", m_drawName, damage);
    m_rangeReported = true;
    return false;
}

void qzcDxMeshDynamicBuffers::BindBuffers(IDirect3DDevice9* device) const
{
    device->SetIndices(m_indices);
    for (UINT k = 0; k < 3; ++k)
        device->SetStreamSource(k, m_streams[k], 0, kStrides[k]);
}

UINT qzcDxMeshDynamicBuffers::DrawRange(IDirect3DDevice9* device, const qzcMeshDynamic* mesh) const
{
    const auto faces = UINT(mesh->GetFaceCount());
    // Minimum index 0 with the whole vertex capacity covers every index that CheckRange let
    // through.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(m_vertexCapacity), UINT(mesh->GetFirstIndex()), faces);
    return faces;
}
