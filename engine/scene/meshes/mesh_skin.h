// The skinned mesh kinds. qzcMeshSkin (over qzcMesh: bone numbers and
// weights live inside the raw vertex records), qzcMeshSkinEx (over
// qzcMeshEx: bones and weights per corner, and the skinned triangle query)
// and qzcMeshSkinStream (over qzcMeshStream: a bone stream, and Rebuild,
// which splits submeshes into parts of at most a given number of bones).
// Each bone has a local matrix taking the mesh from its bind pose into the
// bone's frame; the bone nodes themselves belong to the drawing qzcSkin.
//
// What must always hold: a bone number read from a file is never used to
// index the matrices or the skin's bones unchecked; a mesh whose bone
// numbers lie outside its local matrices is refused where it is read
// (skinned triangles, Rebuild) rather than indexed past its arrays.
#pragma once

#include "engine/foundation/matrix.h"
#include "engine/scene/meshes/mesh.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/meshes/mesh_stream.h"

class HALVEK_API qzcMeshSkin : public qzcMesh {
    QZ_CLASS(qzcMeshSkin)
public:
    ~qzcMeshSkin() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t NumBonesPerVertex() const { return m_bonesPerVertex; }
    void SetBonesPerVertex(int32_t n) { m_bonesPerVertex = n; }
    qztArray<qzsMatrix3x4>& GetLocalTM() { return m_localTMs; }

    qzcMeshSkin(const qzcMeshSkin& other) = default;
    qzcMeshSkin& operator=(const qzcMeshSkin& other) = default;

protected:
    qzcMeshSkin() = default;

private:
    int32_t m_bonesPerVertex = 0;
    qztArray<qzsMatrix3x4> m_localTMs;
};

// The skinned shadow-volume data of the renderers, carried unread by
// qzcMeshSkinEx and qzcMeshSkinStream under the same five chunks.
struct qzsSkinShadow {
    qztArray<qzsPoint3f> positions;
    qztArray<uint32_t> bones;
    qztArray<uint32_t> weights;
    qztArray<uint32_t> normals;
    qztArray<uint32_t> indices;

    void Save(qzcStorage* storage) const;
    // True for a chunk of these arrays, loaded with its answer in *result;
    // false, nothing read, for any other chunk.
    bool Load(const qzsChunk& chunk, qzcStorage* storage, qzEcode* result);
};

class HALVEK_API qzcMeshSkinEx : public qzcMeshEx {
    QZ_CLASS(qzcMeshSkinEx)
public:
    ~qzcMeshSkinEx() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    // The corners placed by the bones of the drawing skin (the object must
    // be a qzcSkin with a bone node per local matrix); the object's own
    // matrix is not applied. -1 with an error when no face is selected or
    // the mesh or skin cannot be read safely.
    qzEcode GetXformTriangles(qzcObject* object, qztArray<qzsPoint3f>& points, int32_t matId) override;

    // Bones per vertex n; vertex count x n bones, and as many weights when
    // n >= 2 (none below). Answers vertex count x n.
    int32_t AllocBones(int32_t n);
    void ClearBones();
    void AllocLocalTMs(int32_t n) { qzSetArrayCount(m_localTMs, n); }

    int32_t GetBonesPerVertex() const { return m_bonesPerVertex; }
    int32_t GetBonesCount() const { return m_localTMs.size(); }
    int32_t& GetBone(int32_t i) { return m_bones[i]; }
    qztArray<int32_t>& GetBones() { return m_bones; }
    float& GetWeight(int32_t i) { return m_weights[i]; }
    qztArray<float>& GetWeights() { return m_weights; }
    qzsMatrix3x4& GetLocalTM(int32_t i) { return m_localTMs[i]; }
    qztArray<qzsMatrix3x4>& GetLocalTMs() { return m_localTMs; }
    qztArray<qzsPoint3f>& GetSkinShadowVertices() { return m_shadow.positions; }
    qztArray<uint32_t>& GetSkinShadowBones() { return m_shadow.bones; }
    qztArray<uint32_t>& GetSkinShadowWeights() { return m_shadow.weights; }
    qztArray<uint32_t>& GetSkinShadowNormals() { return m_shadow.normals; }
    qztArray<uint32_t>& GetSkinShadowIndices() { return m_shadow.indices; }

    qzcMeshSkinEx(const qzcMeshSkinEx& other) = default;
    qzcMeshSkinEx& operator=(const qzcMeshSkinEx& other) = default;

protected:
    qzcMeshSkinEx() = default;

private:
    int32_t m_bonesPerVertex = 0;
    qztArray<int32_t> m_bones;
    qztArray<float> m_weights;
    qztArray<qzsMatrix3x4> m_localTMs;
    qzsSkinShadow m_shadow;
};

// One part of a submesh after qzcMeshSkinStream::Rebuild: the submesh info
// within the rebuilt mesh, the source submesh, and the palette of source
// bone numbers the part uses (in order of first use); the rebuilt mesh's
// bone bytes are positions in this palette.
struct qzsSubmeshSkinInfo {
    qzsSubmeshInfo info;
    uint32_t sourceSubmesh;
    qztArray<uint8_t> palette;
};
template <>
struct qzIsOwning<qzsSubmeshSkinInfo> : std::true_type {};

class HALVEK_API qzcMeshSkinStream : public qzcMeshStream {
    QZ_CLASS(qzcMeshSkinStream)
public:
    ~qzcMeshSkinStream() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    void SetBonesPerVertex(int32_t n) { m_bonesPerVertex = n; }
    int32_t GetBonesPerVertex() const { return m_bonesPerVertex; }
    // Bytes of one vertex's bone record: 4 with one bone per vertex, else 8.
    int32_t GetBoneRecordSize() const { return m_bonesPerVertex == 1 ? 4 : 8; }
    qztArray<uint8_t>& GetBones() { return m_bones; }
    int32_t GetBoneSize() const { return m_bones.size(); }
    void AllocBones(int32_t bytes) { qzSetArrayCount(m_bones, bytes); }
    void ClearBones() { m_bones.free(); }
    void AllocLocalTMs(int32_t n) { qzSetArrayCount(m_localTMs, n); }
    qztArray<qzsMatrix3x4>& GetLocalTMs() { return m_localTMs; }
    qzsMatrix3x4& GetLocalTM(int32_t i) { return m_localTMs[i]; }
    int32_t GetBonesCount() const { return m_localTMs.size(); }
    qztArray<qzsPoint3f>& GetSkinShadowVertices() { return m_shadow.positions; }
    qztArray<uint32_t>& GetSkinShadowBones() { return m_shadow.bones; }
    qztArray<uint32_t>& GetSkinShadowWeights() { return m_shadow.weights; }
    qztArray<uint32_t>& GetSkinShadowNormals() { return m_shadow.normals; }
    qztArray<uint32_t>& GetSkinShadowIndices() { return m_shadow.indices; }

    // A new mesh (count 0, made through the registry as class 51) holding
    // this mesh's submeshes split into parts of at most maxBones distinct
    // bones each, described by parts (appended to). Null, with an error,
    // when a submesh reaches outside the arrays, bones per vertex is outside
    // 1 to 4, or a triangle alone needs more than maxBones bones.
    qzcMeshSkinStream* Rebuild(int32_t maxBones, qztArray<qzsSubmeshSkinInfo>& parts);

    qzcMeshSkinStream(const qzcMeshSkinStream& other) = default;
    qzcMeshSkinStream& operator=(const qzcMeshSkinStream& other) = default;

protected:
    qzcMeshSkinStream() = default;

private:
    int32_t m_bonesPerVertex = 0;
    qztArray<uint8_t> m_bones;
    qztArray<qzsMatrix3x4> m_localTMs;
    qzsSkinShadow m_shadow;
};
