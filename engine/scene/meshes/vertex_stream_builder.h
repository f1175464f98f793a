// qzsStreamBuilder: turns the triangle soup of an editable mesh (three
// unshared corners per face) into an indexed vertex stream for one
// material. Each corner's record is assembled from a caller-given channel
// list; identical records are welded through a 32 x 32 x 32 grid over the
// mesh's bounds; indices come out 16-bit below 65536 vertices, else 32-bit,
// little-endian.
//
// What must always hold: every read of the mesh is checked against the
// array it reads (a component whose source lies outside stays 0.0), and
// every grid cell index lies in 0 to 31, so a mesh from a file can never
// make Build read or write outside its arrays. The builder does not count
// a reference on its mesh: the caller keeps the mesh alive during Build.
#pragma once

#include "engine/foundation/array.h"
#include "engine/scene/meshes/mesh_ex.h"

struct HALVEK_API qzsStreamBuilder {
    // One channel of the vertex record: its encoding (Direct3D 9 vertex
    // declaration types 0 to 7) and four component sources.
    struct sVertexInfo {
        struct Source {
            int32_t kind;     // 0 position, 1 normal, 2 texture coordinate, 3 tangent, 4 bone, 5 weight
            int32_t offset;   // element offset; -1: the component is unused and stays 0.0
            int32_t channel;  // texture channel of kinds 2 and 3
        };
        int32_t type;
        Source sources[4];
    };
    static_assert(sizeof(sVertexInfo) == 52, "thirteen 32-bit words");

    // Bytes of one channel of the given type; 0 for types above 7.
    static int32_t TypeSize(int32_t type)
    {
        static constexpr int32_t sizes[8] = {4, 8, 12, 16, 4, 4, 4, 8};
        return type >= 0 && type < 8 ? sizes[type] : 0;
    }

    explicit qzsStreamBuilder(qzcMeshEx* mesh);
    qzsStreamBuilder(const qzsStreamBuilder& other) = default;
    qzsStreamBuilder& operator=(const qzsStreamBuilder& other) = default;
    ~qzsStreamBuilder() = default;

    // Builds the stream of the faces whose material id modulo count equals
    // index (every face when count is 0). 0, or -1 when no face was selected,
    // the records would have no bytes or there is no mesh.
    qzEcode Build(const qztArray<sVertexInfo>& channels, int32_t index, int32_t count);

    const qztArray<uint8_t>& GetVertexData() const { return m_vertexData; }
    const qztArray<uint8_t>& GetIndexData() const { return m_indexData; }
    int32_t GetIndexSize() const { return m_indexSize; }
    int32_t GetVertexSize() const { return m_vertexSize; }
    int32_t GetVertexCount() const { return m_vertexSize ? m_vertexData.size() / m_vertexSize : 0; }
    int32_t GetIndexCount() const { return m_indexSize ? m_indexData.size() / m_indexSize : 0; }

private:
    // 1 when the records a and b are the same vertex.
    int32_t CheckVertex(const qztArray<sVertexInfo>& channels, const uint8_t* a, const uint8_t* b) const;
    // The value of one component source for corner k.
    float Fetch(const sVertexInfo::Source& source, int32_t k) const;
    // Appends the record of corner k to out (vertex size bytes).
    void Encode(const qztArray<sVertexInfo>& channels, int32_t k, uint8_t* out) const;

    qztArray<uint8_t> m_vertexData;
    qztArray<uint8_t> m_indexData;
    int32_t m_indexSize = 0;
    int32_t m_vertexSize = 0;
    qzcMeshEx* m_mesh;
};
