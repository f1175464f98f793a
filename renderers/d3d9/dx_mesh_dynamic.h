// The buffers of a dynamic mesh twin, shared by both renderers: four
// growable default-pool buffers (indices, positions, normals, texture
// coordinates) that the engine mesh's fill function locks, once per device
// frame, through its lock requests. Each renderer's twin derives from it
// and adds its own items and draws.
//
// What always holds: a lock is given only while the fill runs (Refill, on
// the drawing thread, with the opening flag held), and only for a range
// inside buffers that exist: a failed creation leaves no buffer and
// capacity 0. A fill that could not run (qzcMeshDynamic::KeepLastFill)
// changes nothing: the frame draws as the last fill that ran left it.
// Every index the fill writes is copied into a shadow, so the draw range
// and the indices it names are checked against the buffers before
// anything is drawn; the first damage is logged once.
#pragma once

#include <vector>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

class qzcDxMeshDynamicBuffers {
public:
    // Bits of a lock request's flags word.
    static constexpr uint32_t kPositions = 1, kNormals = 2, kTexCoords = 4, kIndices = 8;
    static constexpr UINT kStrides[3] = {12, 12, 8};

    int32_t GetVertexCapacity() const { return m_vertexCapacity; }
    int32_t GetIndexCapacity() const { return m_indexCapacity; }
    IDirect3DIndexBuffer9* GetIndexBuffer() const { return m_indices; }
    IDirect3DVertexBuffer9* GetStream(int k) const { return m_streams[k]; }

protected:
    // `drawName` opens the line that logs a damaged range ("qzcXxx::Draw").
    explicit qzcDxMeshDynamicBuffers(const char* drawName);
    ~qzcDxMeshDynamicBuffers();

    // The lock request of the fill function (operation 0 of the twin's
    // Do): the request with its flags word telling which buffers are new
    // or missing (7 vertex buffers, 8 indices), or null outside a fill or
    // for a range it cannot give. An empty range locks nothing: its
    // pointers are null.
    qzsMeshDynamicVB* Lock(qzsMeshDynamicVB* request);
    // Runs the fill once per device frame with the drawn object; whether
    // there is a checked range to draw (after a fill that could not run,
    // as after the last one that did).
    bool Refill(qzcMeshDynamic* mesh, qzcObject* object);
    // Releases every buffer; capacities 0 (before a reset, or for good).
    void ReleaseBuffers();
    // Binds the index buffer and the three streams.
    void BindBuffers(IDirect3DDevice9* device) const;
    // Draws the engine mesh's range (after Refill answered true); the
    // number of triangles.
    UINT DrawRange(IDirect3DDevice9* device, const qzcMeshDynamic* mesh) const;

private:
    void Unlock(uint32_t bit);
    bool MakeVertexBuffers(int32_t capacity);
    bool MakeIndexBuffer(int32_t capacity);
    bool CheckRange(int64_t first, int64_t faces);

    const char* m_drawName;
    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DVertexBuffer9* m_streams[3] = {nullptr, nullptr, nullptr};
    int32_t m_vertexCapacity = 0;
    int32_t m_indexCapacity = 0;
    uint32_t m_lastFrame = 0;
    bool m_filling = false;
    bool m_filled = false;
    uint32_t m_locked = 0;
    // The index range locked during this fill, copied into the shadow when
    // it is unlocked.
    uint16_t* m_lockedIndices = nullptr;
    int32_t m_lockedFirstIndex = 0;
    int32_t m_lockedIndexCount = 0;
    std::vector<uint16_t> m_shadow;
    bool m_rangeReported = false;
};
