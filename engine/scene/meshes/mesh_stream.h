// qzcMeshStream: the mesh as the renderers draw it. Shared positions,
// 16-bit indices three per triangle, and two per-vertex attribute streams
// (normal and data) whose record sizes come from each submesh's stream
// declaration (0 to 8).
//
// What must always hold: a submesh's index n addresses vertex
// (vertex offset / 12) + n and record n after its normal and data offsets;
// submeshes share no vertices. Loading takes the arrays as the file gives
// them: consumers (Rebuild, the renderers) check a submesh against the
// arrays before reading through it.
#pragma once

#include "engine/scene/meshes/base_mesh.h"

struct qzsSubmeshInfo {
    uint32_t declaration;    // stream declaration 0 to 8
    uint32_t firstIndex;     // in indices
    uint32_t triangleCount;
    uint32_t vertexOffset;   // bytes into the position array, 12 per vertex
    uint32_t vertexCount;
    uint32_t normalOffset;   // bytes into the normal stream
    uint32_t dataOffset;     // bytes into the data stream
    uint32_t boneOffset;     // bytes into the bone stream of a skinned kind
};
static_assert(sizeof(qzsSubmeshInfo) == 32, "stored as 32 bytes");

// Record sizes of the normal and data streams of a stream declaration, 0
// for a declaration outside 0 to 8.
HALVEK_API int32_t qzStreamNormalSize(uint32_t declaration);
HALVEK_API int32_t qzStreamDataSize(uint32_t declaration);

class HALVEK_API qzcMeshStream : public qzcBaseMesh {
    QZ_CLASS(qzcMeshStream)
public:
    ~qzcMeshStream() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    // New elements are zero.
    void AllocVertices(int32_t n) { qzSetArrayCount(m_vertices, n); }
    void AllocIndices(int32_t n) { qzSetArrayCount(m_indices, n); }
    void AllocNormals(int32_t bytes) { qzSetArrayCount(m_normals, bytes); }
    void AllocDatas(int32_t bytes) { qzSetArrayCount(m_datas, bytes); }
    void AllocSubMeshes(int32_t n) { qzSetArrayCount(m_submeshes, n); }
    void AllocBaseIndices() { qzSetArrayCount(m_baseIndices, m_vertices.size()); }
    void ClearVertices() { m_vertices.free(); }
    void ClearIndices() { m_indices.free(); }
    void ClearNormals() { m_normals.free(); }
    void ClearDatas() { m_datas.free(); }
    void ClearSubmeshesInfo() { m_submeshes.free(); }
    void ClearBaseIndices() { m_baseIndices.free(); }

    qztArray<qzsPoint3f>& GetVertices() { return m_vertices; }
    int32_t GetVertexCount() const { return m_vertices.size(); }
    qztArray<uint16_t>& GetIndices() { return m_indices; }
    int32_t GetIndexCount() const { return m_indices.size(); }
    qztArray<uint8_t>& GetNormals() { return m_normals; }
    int32_t GetNormalSize() const { return m_normals.size(); }
    qztArray<uint8_t>& GetDatas() { return m_datas; }
    int32_t GetDataSize() const { return m_datas.size(); }
    qztArray<qzsSubmeshInfo>& GetSubMeshesInfo() { return m_submeshes; }
    int32_t GetSubmeshCount() const { return m_submeshes.size(); }
    qztArray<uint32_t>& GetBaseIndices() { return m_baseIndices; }
    // Triangles whose corner order turns against the normals given at their
    // corners: (b - a) x (c - a) points away from the sum of the three
    // normals. Such a triangle is lit as its normals say, but the physics
    // takes its front from the corner order, so characters pass through it
    // from the side the normals face. Triangles without area or without
    // normals, and submeshes that do not fit the arrays, are not looked at.
    struct TurnedTriangles {
        int32_t turned = 0;     // triangles turned against their normals
        int32_t triangles = 0;  // triangles looked at
        int32_t firstSubmesh = -1, firstTriangle = -1;  // the first turned one
    };
    TurnedTriangles FindTurnedTriangles() const;
    qztArray<uint32_t>& GetShadowVolumeIndices() { return m_shadowVolume.indices; }
    qztArray<qzsShadowVolumeVertex>& GetShadowVolumeVertices() { return m_shadowVolume.vertices; }

    qzcMeshStream(const qzcMeshStream& other) = default;
    qzcMeshStream& operator=(const qzcMeshStream& other) = default;

protected:
    qzcMeshStream() = default;

private:
    qztArray<qzsPoint3f> m_vertices;
    qztArray<uint16_t> m_indices;
    qztArray<uint8_t> m_normals;
    qztArray<uint8_t> m_datas;
    qztArray<qzsSubmeshInfo> m_submeshes;
    qztArray<uint32_t> m_baseIndices;
    qzsShadowVolume m_shadowVolume;
};
