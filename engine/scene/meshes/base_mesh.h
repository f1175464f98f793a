// qzcBaseMesh: the root of every mesh kind. A bounding sphere, a flag word
// and the renderer twin; the kinds add the geometry.
//
// What must always hold: the twin is taken only in the creation step, from
// the renderer singleton that exists then, and is never copied by CopyIt
// (a copy gets its own twin from its own creation step). Flag bits other
// than the index width of qzcMesh are kept, saved and copied unread: the
// renderers give them their meaning.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/bounds.h"
#include "engine/foundation/flags.h"
#include "engine/foundation/point.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/renderable.h"

class qzcObject;

typedef uint32_t qzMeshFlag;
enum : uint32_t {
    qzMESH_INDEX32 = 0x1,  // qzcMesh: the index buffer holds 32-bit indices
};

// Shadow-volume vertex of the renderers: six words, carried unread.
struct qzsShadowVolumeVertex {
    uint32_t words[6];
};
static_assert(sizeof(qzsShadowVolumeVertex) == 24, "stored as 24 bytes");

// The shadow-volume data of the renderers, carried unread by qzcMeshEx and
// qzcMeshStream under the same two chunks.
struct qzsShadowVolume {
    qztArray<uint32_t> indices;
    qztArray<qzsShadowVolumeVertex> vertices;

    void Save(qzcStorage* storage) const;
    // True for a chunk of these arrays, loaded with its answer in *result;
    // false, nothing read, for any other chunk.
    bool Load(const qzsChunk& chunk, qzcStorage* storage, qzEcode* result);
};

class HALVEK_API qzcBaseMesh : public qzcReference {
    QZ_CLASS(qzcBaseMesh)
public:
    ~qzcBaseMesh() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    // The world positions of the triangles of one material as the object
    // draws them (matId -1: every triangle). The base has no triangles of
    // its own: -1, nothing written, nothing logged.
    virtual qzEcode GetXformTriangles(qzcObject* object, qztArray<qzsPoint3f>& points, int32_t matId);

    qzcRenderable* GetRender() const { return m_render; }
    const qzsSphere& GetBoundingSphere() const { return m_sphere; }
    void SetBoundingSphere(const qzsSphere& sphere) { m_sphere = sphere; }
    qzFlags& GetFlags() { return m_flags; }
    const qzFlags& GetFlags() const { return m_flags; }
    void SetFlags(qzFlags flags) { m_flags = flags; }
    int32_t IsFlagEnable(qzMeshFlag mask) const { return m_flags.isEnable(mask); }
    void SetFlag(qzMeshFlag mask, int32_t on) { m_flags.set(mask, on); }

    qzcBaseMesh(const qzcBaseMesh& other) = default;
    qzcBaseMesh& operator=(const qzcBaseMesh& other) = default;

protected:
    qzcBaseMesh() = default;

private:
    qztPtr<qzcRenderable> m_render;
    qzFlags m_flags;
    qzsSphere m_sphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f};
};

// The vertex positions of an extended or a stream mesh; null for any other
// mesh, whose vertex records the engine does not read (see qzcMesh).
HALVEK_API qztArray<qzsPoint3f>* qzMeshPositions(qzcBaseMesh* mesh);

// Selection of faces by material id, shared by the triangle queries and
// the stream builder: the face's material id modulo the material count
// equals the wanted id (unsigned remainder). A count of 0 has no remainder
// to compare, so every face is selected then instead of dividing by zero.
inline bool qzFaceMatches(uint32_t faceMatId, uint32_t materialCount, int32_t wanted)
{
    return materialCount == 0 || faceMatId % materialCount == uint32_t(wanted);
}

// Sets the count of an array to n: elements kept, new ones zero (owning
// elements empty), capacity grown to max(n, 2 x capacity) when n exceeds
// it. Unchanged when n is negative or the array cannot grow.
template <class T>
void qzSetArrayCount(qztArray<T>& array, int32_t n)
{
    if (n < 0)
        return;
    if (n > array.size() && array.prepare(n - array.size()) < 0)
        return;
    while (array.size() < n)
        std::memset(static_cast<void*>(&array[array.next()]), 0, sizeof(T));
    if (array.size() > n)
        array.removeAt(n, array.size() - n);
}
