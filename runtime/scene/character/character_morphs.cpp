// The blend of morph forms into a stream mesh (see character_morphs.h).
#include "runtime/scene/character/character_morphs.h"

#include <cmath>
#include <cstring>

namespace {

// Turns weighted forms into vertices of a stream mesh: each listed vertex becomes the weighted sum
// of the forms' points, its normal the same sum brought to unit length. Forms are filled from a
// mesh or by a script, and filling and blending reach normals through one lookup. The sum starts
// at zero, not at the mesh's present shape, so repeated blends don't pile up.
const qzsPoint3f kDefaultNormal(1.0f, 0.0f, 0.0f);

// Whether the form has one position and one normal per index of its set.
bool Fits(const MORPH_FORM& form, size_t count) { return form.points.size() == count && form.secondPoints.size() == count; }

} // namespace

uint8_t* StreamNormalRecord(qzcMeshStream& mesh, int32_t k)
{
    qztArray<qzsSubmeshInfo>& submeshes = mesh.GetSubMeshesInfo();
    qztArray<uint8_t>& normals = mesh.GetNormals();
    for (int32_t s = 0; s < submeshes.size(); ++s) {
        const qzsSubmeshInfo& info = submeshes[s];
        // Offsets count bytes, 12 per position: vertexOffset 1200 makes 100 the first vertex, so
        // with normalOffset 4800 and 24-byte records vertex 103 has its normal at 4872.
        const int64_t first = info.vertexOffset / 12;
        if (k < first || k >= first + int64_t(info.vertexCount))
            continue;
        const int64_t size = qzStreamNormalSize(info.declaration);
        const int64_t at = int64_t(info.normalOffset) + (k - first) * size;
        if (size < 12 || at + 12 > normals.size())
            return nullptr;
        return normals.data() + at;
    }
    return nullptr;
}

void FillFormFromStream(qzcMeshStream& mesh, MORPH_FORM& form)
{
    const int32_t count = mesh.GetVertexCount();
    form.points.resize(size_t(count));
    form.secondPoints.resize(size_t(count));
    for (int32_t k = 0; k < count; ++k) {
        form.points[size_t(k)] = mesh.GetVertices()[k];
        qzsPoint3f normal = kDefaultNormal;
        // Without a record the default normal stays, so both arrays keep one entry per vertex.
        if (const uint8_t* record = StreamNormalRecord(mesh, k))
            std::memcpy(&normal, record, 12);
        form.secondPoints[size_t(k)] = normal;
    }
}

void BlendMorphForms(const MORPH_SET& set, qzcMeshStream& mesh)
{
    const size_t count = set.indices.size();
    const int32_t vertices = mesh.GetVertexCount();
    qzsPoint3f* positions = mesh.GetVertices().data();
    for (size_t k = 0; k < count; ++k) {
        // Form entry k belongs to the vertex the set's k-th index names.
        const uint32_t vertex = set.indices[k];
        // The unsigned comparison also drops a negative script index: -1 was stored as 4294967295.
        if (vertex >= uint32_t(vertices))
            continue;
        float p[3] = {0.0f, 0.0f, 0.0f};
        float n[3] = {0.0f, 0.0f, 0.0f};
        for (const MORPH_FORM& form : set.forms) {
            // Replacing the indices keeps old forms; one of another length would be read past its
            // end.
            if (!Fits(form, count))
                continue;
            const qzsPoint3f& point = form.points[k];
            const qzsPoint3f& normal = form.secondPoints[k];
            // Weights aren't normalised: x of 2 and 4 give 3 at weights 0.5 and 0.5, but 6 at 1
            // and 1.
            p[0] += form.weight * point.x;
            p[1] += form.weight * point.y;
            p[2] += form.weight * point.z;
            n[0] += form.weight * normal.x;
            n[1] += form.weight * normal.y;
            n[2] += form.weight * normal.z;
        }
        positions[vertex] = qzsPoint3f(p[0], p[1], p[2]);
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        uint8_t* record = StreamNormalRecord(mesh, int32_t(vertex));
        // Cancelled normals have length 0, and the negated test catches NaN too; the old normal
        // then stays.
        if (!record || !(length > 0.0f) || !std::isfinite(length))
            continue;
        const float unit[3] = {n[0] / length, n[1] / length, n[2] / length};
        std::memcpy(record, unit, 12);
    }
}
