// qzcMeshEx: the editable triangle mesh. Three unshared corners per face
// (corners 3f, 3f + 1, 3f + 2 belong to face f), a material id per face,
// and per corner a base index, a normal and, per texture channel, a
// texture coordinate and a tangent; plus the renderers' shadow-volume data.
//
// What must always hold: the face count is the vertex count / 3. The
// per-corner arrays are meant to match the vertex count, but loading takes
// them as the file gives them, so every reader here checks its index
// against the array it reads, never against the vertex count.
#pragma once

#include "engine/scene/meshes/base_mesh.h"

struct qzsMeshChannel {
    uint32_t id;
    qztArray<qzsPoint4f> tangents;
    qztArray<qzsPoint4f> texCoords;
};
template <>
struct qzIsOwning<qzsMeshChannel> : std::true_type {};

class HALVEK_API qzcMeshEx : public qzcBaseMesh {
    QZ_CLASS(qzcMeshEx)
public:
    ~qzcMeshEx() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode GetXformTriangles(qzcObject* object, qztArray<qzsPoint3f>& points, int32_t matId) override;

    // Sizing keeps the elements already there (new ones zero).
    void AllocVertices(int32_t n);
    void AllocBaseIndices() { qzSetArrayCount(m_baseIndices, GetVertexCount()); }
    void AllocNormals() { qzSetArrayCount(m_normals, GetVertexCount()); }
    void AllocChannels(int32_t n);
    // Channel c must exist.
    void AllocTexCoord(int32_t c) { qzSetArrayCount(m_channels[c].texCoords, GetVertexCount()); }
    void AllocTangents(int32_t c) { qzSetArrayCount(m_channels[c].tangents, GetVertexCount()); }
    void ClearVertices() { m_vertices.free(); }
    void ClearBaseIndices() { m_baseIndices.free(); }
    void ClearNormals() { m_normals.free(); }
    void ClearChannels() { m_channels.free(); }
    void RemoveChannel(int32_t c) { m_channels.removeAt(c); }

    int32_t GetVertexCount() const { return m_vertices.size(); }
    int32_t GetFaceCount() const { return m_vertices.size() / 3; }
    qzsPoint3f& GetVertex(int32_t i) { return m_vertices[i]; }
    qztArray<qzsPoint3f>& GetVertices() { return m_vertices; }
    qzsPoint3f& GetNormal(int32_t i) { return m_normals[i]; }
    qztArray<qzsPoint3f>& GetNormals() { return m_normals; }
    uint32_t& GetMatId(int32_t face) { return m_matIds[face]; }
    qztArray<uint32_t>& GetMatIds() { return m_matIds; }
    uint32_t& GetBaseIndex(int32_t i) { return m_baseIndices[i]; }
    qztArray<uint32_t>& GetBaseIndices() { return m_baseIndices; }
    int32_t GetChannelCount() const { return m_channels.size(); }
    qzsMeshChannel& GetChannel(int32_t c) { return m_channels[c]; }
    qztArray<qzsPoint4f>& GetTexCoords(int32_t c) { return m_channels[c].texCoords; }
    qzsPoint4f& GetTexCoord(int32_t c, int32_t i) { return m_channels[c].texCoords[i]; }
    qztArray<qzsPoint4f>& GetTangents(int32_t c) { return m_channels[c].tangents; }
    qzsPoint4f& GetTangent(int32_t c, int32_t i) { return m_channels[c].tangents[i]; }
    qztArray<uint32_t>& GetShadowVolumeIndices() { return m_shadowVolume.indices; }
    qztArray<qzsShadowVolumeVertex>& GetShadowVolumeVertices() { return m_shadowVolume.vertices; }

    qzcMeshEx(const qzcMeshEx& other) = default;
    qzcMeshEx& operator=(const qzcMeshEx& other) = default;

protected:
    qzcMeshEx() = default;

    // The selected faces of the material id in ascending order (all for -1,
    // all for an object without materials); false when none.
    bool SelectFaces(qzcObject* object, int32_t matId, qztArray<int32_t>& faces) const;
    // Count 3 x faces, capacity grown to max(needed, 2 x capacity); false
    // when the array could not grow.
    static bool MakeRoom(qztArray<qzsPoint3f>& points, int32_t faceCount);

private:
    qzEcode LoadChannel(const qzsChunk& chunk, qzcStorage* storage, bool withTangents);

    qztArray<uint32_t> m_matIds;
    qztArray<qzsPoint3f> m_vertices;
    qztArray<uint32_t> m_baseIndices;
    qztArray<qzsPoint3f> m_normals;
    qztArray<qzsMeshChannel> m_channels;
    qzsShadowVolume m_shadowVolume;
};
