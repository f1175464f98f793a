// The dynamic mesh twin: buffers grown by the fill function's lock
// requests, one fill per device frame, checked indices and draw ranges
// (see dxns_mesh.h). The fill runs on the drawing thread with the opening
// flag held, so engine calls it makes pass the hand-over.
#include <algorithm>
#include <cstdarg>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_mesh.h"

QZ_DEFINE_CLASS(qzcDxnsMeshDynamic, DxnsMeshDynamic, 0x200001E, {0x2000017})

namespace {

constexpr int kPositions = 1, kNormals = 2, kTexCoords = 4, kIndexBit = 8;
constexpr UINT kStrides[3] = {12, 12, 8};

} // namespace

qzcDxnsMeshDynamic::qzcDxnsMeshDynamic()
{
    const qzcGfx* gfx = qzGetGfxHandle();
    m_lastFrame = (gfx ? gfx->GetFrame() : 0) - 1;
}

qzcDxnsMeshDynamic::~qzcDxnsMeshDynamic() { qzcDxnsMeshDynamic::ReleaseResource(); }

qzEcode qzcDxnsMeshDynamic::InitGfx(void* owner)
{
    if (!owner) {
        qzLogError("qzcDxnsMeshDynamic::InitGfx -> no user data\n");
        return qzFAIL;
    }
    if (qzcDxGfx* gfx = qzGetDxGfx())
        gfx->AddResource(this);
    qzcDxnsObject* twin = nullptr;
    BeginItems(owner, "qzcDxnsMeshDynamic", &twin);
    if (twin)
        BuildItems(static_cast<qzcObject*>(owner));
    return qzOK;
}

void qzcDxnsMeshDynamic::BuildItems(qzcObject* object)
{
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!twin || !gfx)
        return;
    qzsDxnsRender* item = twin->AddItem(this);
    item->material = 0;
    item->declaration = gfx->BuildVertexDeclaration(0, -1);
    for (int k = 0; k < 3; ++k)
        item->strides[k] = kStrides[k];
    BuildItemStates(item, 0);
}

void qzcDxnsMeshDynamic::ReleaseGfx(void*)
{
    ReleaseResource();
    qzcDxResource::ReleaseGfx(nullptr);
}

qzEcode qzcDxnsMeshDynamic::InitResource() { return qzOK; }

void qzcDxnsMeshDynamic::ReleaseResource()
{
    for (int bit : {kPositions, kNormals, kTexCoords, kIndexBit})
        Unlock(bit);
    m_vertexCapacity = m_indexCapacity = 0;
    m_shadow.clear();
    if (m_indices)
        m_indices->Release();
    m_indices = nullptr;
    for (IDirect3DVertexBuffer9*& buffer : m_streams) {
        if (buffer)
            buffer->Release();
        buffer = nullptr;
    }
}

void qzcDxnsMeshDynamic::Unlock(int bit)
{
    if (!(m_locked & uint32_t(bit)))
        return;
    m_locked &= ~uint32_t(bit);
    if (bit == kIndexBit) {
        if (m_lockedIndices)
            std::copy(m_lockedIndices, m_lockedIndices + m_lockedIndexCount,
                      m_shadow.begin() + m_lockedFirstIndex);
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

bool qzcDxnsMeshDynamic::MakeVertexBuffers(int32_t capacity)
{
    for (int bit : {kPositions, kNormals, kTexCoords})
        Unlock(bit);
    for (IDirect3DVertexBuffer9*& buffer : m_streams) {
        if (buffer)
            buffer->Release();
        buffer = nullptr;
    }
    // A failed creation leaves no capacity, so no later lock finds a
    // missing buffer.
    m_vertexCapacity = 0;
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    for (int k = 0; k < 3; ++k)
        if (!gfx || gfx->CreateVertexBuffer(UINT(capacity) * kStrides[k], D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                            &m_streams[k]) != qzOK)
            return false;
    m_vertexCapacity = capacity;
    return true;
}

qzsMeshDynamicVB* qzcDxnsMeshDynamic::Lock(qzsMeshDynamicVB* request)
{
    if (!m_filling || !request)
        return nullptr;
    uint32_t out = 0;
    const uint32_t flags = request->flags;
    if (flags & 7) {
        if (request->firstVertex < 0 || request->vertexCount < 0 || request->firstVertex > m_vertexCapacity)
            return nullptr;
        for (int bit : {kPositions, kNormals, kTexCoords})
            if (flags & uint32_t(bit))
                Unlock(bit);
        const int64_t end = int64_t(request->firstVertex) + request->vertexCount;
        if (end > 0xFFFF + 1)
            return nullptr;  // beyond what 16-bit indices reach
        if (end > m_vertexCapacity) {
            out = 7;
            if (!MakeVertexBuffers(int32_t(end)))
                return nullptr;
        }
        float** pointers[3] = {&request->positions, &request->normals, &request->texCoords};
        const int bits[3] = {kPositions, kNormals, kTexCoords};
        for (int k = 0; k < 3; ++k) {
            if (!(flags & uint32_t(bits[k])))
                continue;
            void* data = nullptr;
            if (FAILED(m_streams[k]->Lock(UINT(request->firstVertex) * kStrides[k],
                                          UINT(request->vertexCount) * kStrides[k], &data, 0)))
                return nullptr;
            *pointers[k] = static_cast<float*>(data);
            m_locked |= uint32_t(bits[k]);
        }
    } else if (!m_streams[0]) {
        out = 7;
    }
    if (flags & kIndexBit) {
        if (request->firstIndex < 0 || request->indexCount < 0 || request->firstIndex > m_indexCapacity)
            return nullptr;
        Unlock(kIndexBit);
        const int64_t end = int64_t(request->firstIndex) + request->indexCount;
        if (end > 0x7FFFFFFF / 2)
            return nullptr;
        if (end > m_indexCapacity) {
            out |= 8;
            if (m_indices)
                m_indices->Release();
            m_indices = nullptr;
            m_indexCapacity = 0;
            qzcDxnsGfx* gfx = qzGetDxnsGfx();
            if (!gfx || FAILED(gfx->GetDevice()->CreateIndexBuffer(UINT(end) * 2, D3DUSAGE_DYNAMIC, D3DFMT_INDEX16,
                                                                   D3DPOOL_DEFAULT, &m_indices, nullptr))) {
                m_indices = nullptr;
                return nullptr;
            }
            m_indexCapacity = int32_t(end);
            m_shadow.assign(size_t(end), 0);
        }
        void* data = nullptr;
        if (FAILED(m_indices->Lock(UINT(request->firstIndex) * 2, UINT(request->indexCount) * 2, &data, 0)))
            return nullptr;
        request->indices = static_cast<uint16_t*>(data);
        m_lockedIndices = request->indices;
        m_lockedFirstIndex = request->firstIndex;
        m_lockedIndexCount = request->indexCount;
        m_locked |= kIndexBit;
    } else if (!m_indices) {
        out |= 8;
    }
    request->flags = out;
    return request;
}

void* qzcDxnsMeshDynamic::Do(int32_t command, ...)
{
    va_list args;
    va_start(args, command);
    auto* request = va_arg(args, qzsMeshDynamicVB*);
    va_end(args);
    return command == 0 ? Lock(request) : nullptr;
}

bool qzcDxnsMeshDynamic::Refill(qzcObject* object)
{
    auto* mesh = static_cast<qzcMeshDynamic*>(GetOwner());
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!mesh || !mesh->GetCallback() || !gfx)
        return false;
    if (gfx->GetFrame() != m_lastFrame) {
        m_lastFrame = gfx->GetFrame();
        m_filling = true;
        const int32_t opening = gfx->GetLock().load();
        gfx->GetLock().store(1);
        m_filled = mesh->GetCallback()(object);
        gfx->GetLock().store(opening);
        m_filling = false;
        for (int bit : {kPositions, kNormals, kTexCoords, kIndexBit})
            Unlock(bit);
    }
    if (!m_filled || !m_streams[0] || !m_indices)
        return false;
    return CheckRange(mesh->GetFirstIndex(), mesh->GetFaceCount());
}

bool qzcDxnsMeshDynamic::CheckRange(int64_t first, int64_t faces)
{
    if (faces <= 0)
        return false;
    // The range a script set must lie inside the indices, and each index
    // inside the vertices.
    const char* damage = nullptr;
    if (first < 0 || first + faces * 3 > m_indexCapacity)
        damage = "draw range beyond the indices";
    for (int64_t i = first; !damage && i < first + faces * 3; ++i)
        if (m_shadow[size_t(i)] >= m_vertexCapacity)
            damage = "index beyond the vertices";
    if (!damage)
        return true;
    if (!m_rangeReported)
        qzLogError("qzcDxnsMeshDynamic::Draw -> %s, not drawn\n", damage);
    m_rangeReported = true;
    return false;
}

void qzcDxnsMeshDynamic::Draw(qzsDxnsRender* item)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    auto* mesh = static_cast<qzcMeshDynamic*>(GetOwner());
    if (!item || !item->object || !gfx || !mesh)
        return;
    if (!Refill(static_cast<qzcObject*>(item->object->GetOwner())))
        return;
    PrepareDraw(item, 0, false);
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetVertexDeclaration(item->declaration);
    device->SetIndices(m_indices);
    for (UINT k = 0; k < 3; ++k)
        device->SetStreamSource(k, m_streams[k], 0, kStrides[k]);
    const auto faces = UINT(mesh->GetFaceCount());
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(m_vertexCapacity), UINT(mesh->GetFirstIndex()), faces);
    CountDraw(faces);
}
