// qzcMeshEx::GetXformTriangles and the face selection the skinned kinds
// share: the world corners of an object's triangles of one material. The
// query is the mesh's (each kind places its corners its own way) but reads
// the object that draws it (its materials, its matrix), so it is defined
// here, with the nodes, above the meshes; the skinned kind's is beside it
// (mesh_skin_triangles.cpp).
#include <utility>

#include "engine/foundation/log.h"
#include "engine/scene/meshes/mesh_ex.h"
#include "engine/scene/nodes/object.h"

// A face without a material id (the file gave fewer ids than faces) has no
// material to compare, so it is selected only when every face is.
bool qzcMeshEx::SelectFaces(qzcObject* object, int32_t matId, qztArray<int32_t>& faces) const
{
    faces.clear();
    const int32_t faceCount = m_vertices.size() / 3;
    const uint32_t materials = uint32_t(std::as_const(*object).GetMaterials().size());
    const bool all = matId == -1 || materials == 0;
    if (faces.prepare(all ? faceCount : 0) < 0)
        return false;
    for (int32_t f = 0; f < faceCount; ++f) {
        if (all || (f < m_matIds.size() && qzFaceMatches(m_matIds[f], materials, matId)))
            faces.add(f);
    }
    return faces.size() > 0;
}

bool qzcMeshEx::MakeRoom(qztArray<qzsPoint3f>& points, int32_t faceCount)
{
    const int64_t needed = int64_t(faceCount) * 3;
    if (needed > 0x7FFFFFFF)
        return false;
    if (needed > points.capacity() && points.prepare(int32_t(needed) - points.size()) < 0)
        return false;
    points.prepareCount(int32_t(needed));
    return true;
}

qzEcode qzcMeshEx::GetXformTriangles(qzcObject* object, qztArray<qzsPoint3f>& points, int32_t matId)
{
    qztArray<int32_t> faces;
    if (!object || !SelectFaces(object, matId, faces)) {
        qzLogError("qzcMeshEx::GetXformTriangles -> no matching vertices (matId = %d)\n", int(matId));
        return qzFAIL;
    }
    if (!MakeRoom(points, faces.size()))
        return qzFAIL;
    const qzsMatrix3x4& m = object->GetObjectTM();
    qzsPoint3f* out = points.data();
    for (int32_t f : faces)
        for (int32_t c = 0; c < 3; ++c)
            *out++ = m_vertices[3 * f + c] * m;
    return qzOK;
}
