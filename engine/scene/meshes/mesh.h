// qzcMesh: the indexed mesh of raw vertex records. One byte buffer of
// vertices, one of 16- or 32-bit indices (flag bit 0 chooses) and a table
// of submeshes, each naming its index range, its first vertex and its
// vertex stride.
//
// What must always hold: the engine never interprets the records beyond
// storing and copying them; the renderer twins read them through the
// submesh table. An index n of a submesh addresses the record at
// vertex offset + n x stride. A loaded mesh's submeshes lie inside its
// index buffer and together take no more indices than it holds (the
// renderers size their buffers by the index count): a file whose table
// breaks that loads without submeshes, with one error line.
#pragma once

#include "engine/scene/meshes/base_mesh.h"

struct qzsSubmesh {
    uint32_t firstIndex;     // in indices
    uint32_t triangleCount;  // three consecutive indices each
    uint32_t vertexOffset;   // bytes into the vertex buffer
    uint32_t reserved;       // carried for the renderers
    uint32_t stride;         // bytes per vertex record
};
static_assert(sizeof(qzsSubmesh) == 20, "stored as 20 bytes");

class HALVEK_API qzcMesh : public qzcBaseMesh {
    QZ_CLASS(qzcMesh)
public:
    ~qzcMesh() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    qztArray<uint8_t>& GetVertexBuffer() { return m_vertices; }
    qztArray<uint8_t>& GetIndexBuffer() { return m_indices; }
    // The index bytes seen as 16- or 32-bit values (count in whole values).
    const uint16_t* GetIndexBuffer16() const { return reinterpret_cast<const uint16_t*>(m_indices.data()); }
    const uint32_t* GetIndexBuffer32() const { return reinterpret_cast<const uint32_t*>(m_indices.data()); }
    uint16_t* GetIndexBuffer16() { return reinterpret_cast<uint16_t*>(m_indices.data()); }
    uint32_t* GetIndexBuffer32() { return reinterpret_cast<uint32_t*>(m_indices.data()); }
    int32_t GetIndexCount() const { return m_indices.size() / (IsFlagEnable(qzMESH_INDEX32) ? 4 : 2); }
    qztArray<qzsSubmesh>& GetSubmeshBuffer() { return m_submeshes; }
    void Set32bitsIndices(int32_t on) { SetFlag(qzMESH_INDEX32, on); }
    // What breaks the rule above: null when nothing does, else "index range"
    // (a submesh's indices pass the buffer's end) or "index total" (the
    // submeshes' triangles need more indices than the buffer holds).
    const char* SubmeshFault() const;

    qzcMesh(const qzcMesh& other) = default;
    qzcMesh& operator=(const qzcMesh& other) = default;

protected:
    qzcMesh() = default;

private:
    static void CheckAfterLoad(qzcReference* object, qzcReference* top);

    qztArray<uint8_t> m_vertices;
    qztArray<uint8_t> m_indices;
    qztArray<qzsSubmesh> m_submeshes;
};
