// qzcMeshSkinEx::GetXformTriangles: the corners of the selected faces
// placed by the bones of the drawing skin, one bone or a weighted sum.
// The query is the mesh kind's but reads the skin (a node), so it is
// defined here, with the nodes, above the meshes.
//
// Everything the loop indexes is checked first: the object is a skin with a
// bone node for every local matrix, there are bones (and weights) for every
// corner, and every bone number of a selected corner names a local matrix.
// A mesh that fails a check is refused with an error and the points are
// left as they were.
#include <new>

#include "engine/foundation/log.h"
#include "engine/scene/meshes/mesh_skin.h"
#include "engine/scene/nodes/object.h"

namespace {

constexpr const char* kQuery = "qzcMeshSkinEx::GetXformTriangles";

} // namespace

qzEcode qzcMeshSkinEx::GetXformTriangles(qzcObject* object, qztArray<qzsPoint3f>& points, int32_t matId)
{
    qztArray<int32_t> faces;
    if (!object || !SelectFaces(object, matId, faces)) {
        qzLogError("%s -> no matching vertices (matId = %d)\n", kQuery, int(matId));
        return qzFAIL;
    }
    if (!qzIsKindOf(object->Class(), qzCLASS_Skin)) {
        qzLogError("%s -> the object is not a skin\n", kQuery);
        return qzFAIL;
    }
    qzcSkin* skin = static_cast<qzcSkin*>(object);
    const int32_t n = m_bonesPerVertex;
    const int64_t entries = int64_t(GetVertexCount()) * n;
    if (n < 1 || m_bones.size() < entries || (n >= 2 && m_weights.size() < entries)) {
        qzLogError("%s -> %d bones per vertex do not match the bone data\n", kQuery, int(n));
        return qzFAIL;
    }
    const int32_t boneCount = m_localTMs.size();
    for (int32_t f : faces) {
        for (int32_t slot = 3 * f * n; slot < 3 * (f + 1) * n; ++slot) {
            const int32_t bone = m_bones[slot];
            if (bone < 0 || bone >= boneCount) {
                qzLogError("%s -> bone %d out of range (%d bones)\n", kQuery, int(bone), int(boneCount));
                return qzFAIL;
            }
        }
    }
    qztArray<qzsMatrix3x4> palette;
    if (palette.prepareCount(boneCount) < 0)
        return qzFAIL;
    for (int32_t b = 0; b < boneCount; ++b) {
        const qzcNode* node = skin->GetBone(b);
        if (!node) {
            qzLogError("%s -> the skin has no bone node %d\n", kQuery, int(b));
            return qzFAIL;
        }
        new (&palette[b]) qzsMatrix3x4(m_localTMs[b] * node->GetNodeTM());
    }
    if (!MakeRoom(points, faces.size()))
        return qzFAIL;
    qzsPoint3f* out = points.data();
    const qzsPoint3f* vertices = GetVertices().data();
    for (int32_t f : faces) {
        for (int32_t v = 3 * f; v < 3 * f + 3; ++v) {
            const qzsPoint3f& p = vertices[v];
            if (n == 1) {
                *out++ = p * palette[m_bones[v]];
                continue;
            }
            qzsPoint3f sum(0.0f, 0.0f, 0.0f);
            for (int32_t j = 0; j < n; ++j) {
                const float w = m_weights[v * n + j];
                const qzsPoint3f q = p * palette[m_bones[v * n + j]];
                sum.x += w * q.x;
                sum.y += w * q.y;
                sum.z += w * q.z;
            }
            *out++ = sum;
        }
    }
    return qzOK;
}
