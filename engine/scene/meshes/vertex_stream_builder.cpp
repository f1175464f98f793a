// qzsStreamBuilder: record assembly, encoding, welding through the grid
// and the index output.
#include "engine/scene/meshes/vertex_stream_builder.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/bounds.h"
#include "engine/foundation/log.h"
#include "engine/scene/meshes/mesh_skin.h"

namespace {

// The grid: 32 cells per axis. The margin keeps every position more than
// one cell inside it.
constexpr int32_t kCells = 32;
// A power of two, so it is exact in a float. It must change together with kCells.
constexpr float kCellFraction = 0.03125f;  // 1 / 32
// Squared distances up to this are the same vertex for the float kinds.
constexpr double kWeldDistance2 = 1e-12;

// Float to integer as the record encodings want it: truncated toward zero,
// low bits kept without clamping. Values outside the 32-bit range (and
// NaN) have no truncated integer to keep bits of and give 0.
int32_t Truncate(float x)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends up here too.
    // Converting such values to int32_t would be undefined.
    if (!(std::fabs(x) < 2147483648.0f))
        return 0;
    return int32_t(x);
}

float LoadFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t LoadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

int32_t CellOf(float p, float minimum, float cell)
{
    const float at = std::floor((p - minimum) / cell);
    // Positions inside the box always land in 0 to 31; this guards
    // positions the box could not take in (NaN, infinities).
    if (!(at >= 0.0f))
        return 0;
    // The upper limit is applied while the value is still a float, because an infinity has no
    // int32_t to convert to.
    return at > float(kCells - 1) ? kCells - 1 : int32_t(at);
}

} // namespace


qzsStreamBuilder::qzsStreamBuilder(qzcMeshEx* mesh) : m_mesh(mesh) {}

float qzsStreamBuilder::Fetch(const sVertexInfo::Source& source, int32_t k) const
{
    const int64_t o = source.offset;
    switch (source.kind) {
    case 0:
    case 1: {
        const qztArray<qzsPoint3f>& points = source.kind == 0 ? m_mesh->GetVertices() : m_mesh->GetNormals();
        // Counts floats, not points: corner 5 with offset 2 is float 17, the z of point 5. The
        // 64-bit sum keeps a large offset from wrapping before the range check.
        const int64_t at = 3 * int64_t(k) + o;
        if (at < 0 || at >= 3 * int64_t(points.size()))
            return 0.0f;
        return reinterpret_cast<const float*>(points.data())[at];
    }
    case 2:
    case 3: {
        if (source.channel < 0 || source.channel >= m_mesh->GetChannelCount())
            return 0.0f;
        const qztArray<qzsPoint4f>& values =
            source.kind == 2 ? m_mesh->GetTexCoords(source.channel) : m_mesh->GetTangents(source.channel);
        const int64_t at = 4 * int64_t(k) + o;
        if (at < 0 || at >= 4 * int64_t(values.size()))
            return 0.0f;
        return reinterpret_cast<const float*>(values.data())[at];
    }
    case 4:
    case 5: {
        // Bones and weights exist on the skinned kind alone, so the class is tested before the
        // cast below.
        if (!qzIsKindOf(m_mesh->Class(), qzCLASS_MeshSkinEx))
            return 0.0f;
        qzcMeshSkinEx* skin = static_cast<qzcMeshSkinEx*>(m_mesh);
        const int64_t at = int64_t(k) * skin->GetBonesPerVertex() + o;
        if (source.kind == 4) {
            if (at < 0 || at >= skin->GetBones().size())
                return 0.0f;
            // Scaled to a fraction of 255, so a stored 51 is fetched as 0.2.
            return float(skin->GetBones()[int32_t(at)]) / 255.0f;
        }
        if (at < 0 || at >= skin->GetWeights().size())
            return 0.0f;
        return skin->GetWeights()[int32_t(at)];
    }
    default:
        return 0.0f;
    }
}

// Writes the channels back to back without padding. Each case must advance out by exactly TypeSize
// of its type, since Build sizes the record and CheckVertex walks it by that function.
void qzsStreamBuilder::Encode(const qztArray<sVertexInfo>& channels, int32_t k, uint8_t* out) const
{
    for (const sVertexInfo& channel : channels) {
        float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // An unused component must be skipped before Fetch: for corner 1, offset -1 would pass the
        // range check and read float 2, the z of corner 0.
        for (int32_t i = 0; i < 4; ++i)
            if (channel.sources[i].offset != -1)
                c[i] = Fetch(channel.sources[i], k);
        switch (channel.type) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const size_t n = size_t(channel.type) + 1;
            std::memcpy(out, c, n * sizeof(float));
            out += n * sizeof(float);
            break;
        }
        case 4:  // bytes blue, green, red, alpha
            // Values above 1 wrap instead of saturating: 2.0 becomes 510, whose low byte is 254.
            out[0] = uint8_t(Truncate(c[2] * 255.0f));
            out[1] = uint8_t(Truncate(c[1] * 255.0f));
            out[2] = uint8_t(Truncate(c[0] * 255.0f));
            out[3] = uint8_t(Truncate(c[3] * 255.0f));
            out += 4;
            break;
        case 5:
            for (int32_t i = 0; i < 4; ++i)
                *out++ = uint8_t(Truncate(c[i]));
            break;
        case 6:
        case 7: {
            const int32_t n = channel.type == 6 ? 2 : 4;
            for (int32_t i = 0; i < n; ++i) {
                // Low 16 bits of the truncated value: 3.9 is stored as 3, and -1.0 as 65535, which
                // is -1 when read as signed.
                const uint16_t v = uint16_t(Truncate(c[i]));
                std::memcpy(out, &v, 2);
                out += 2;
            }
            break;
        }
        default:
            break;  // no bytes
        }
    }
}

// Loads are fixed-size copies so they compile to plain moves: this runs for
// every corner against every record of its grid cell.
int32_t qzsStreamBuilder::CheckVertex(const qztArray<sVertexInfo>& channels, const uint8_t* a, const uint8_t* b) const
{
    for (const sVertexInfo& channel : channels) {
        switch (channel.type) {
        case 0:
            // A single float must match exactly, without the tolerance of the wider float types.
            // NaN equals nothing, so such a record is never welded.
            if (!(LoadFloat(a) == LoadFloat(b)))
                return 0;
            break;
        case 1:
        case 2:
        case 3: {
            // The tolerance applies to the distance over the whole channel, not to each component.
            // A difference of 5e-7 in one component gives 2.5e-13 and welds; 2e-6 gives 4e-12 and
            // does not.
            float d2 = 0.0f;
            for (int32_t i = 0; i <= channel.type; ++i) {
                const float d = LoadFloat(a + 4 * i) - LoadFloat(b + 4 * i);
                d2 += d * d;
            }
            if (!(double(d2) <= kWeldDistance2))
                return 0;
            break;
        }
        case 4:
        // Packed types are compared bit for bit, after their encoding has already rounded away
        // small differences.
        case 5:
        case 6:
            if (LoadWord(a) != LoadWord(b))
                return 0;
            break;
        case 7:
            if (LoadWord(a) != LoadWord(b) || LoadWord(a + 4) != LoadWord(b + 4))
                return 0;
            break;
        default:
            break;  // no bytes: nothing to compare or skip
        }
        const int32_t size = TypeSize(channel.type);
        a += size;
        b += size;
    }
    return 1;
}

// Encodes each corner of the selected faces, looks for an equal record in the grid cell of its
// position, and appends the record only when none is found. The corner's vertex number is noted
// either way, and the index width is chosen once the vertex count is known.
qzEcode qzsStreamBuilder::Build(const qztArray<sVertexInfo>& channels, int32_t index, int32_t count)
{
    // Results of an earlier Build go first, so a failure below does not leave the old stream in
    // place.
    m_vertexData.clear();
    m_indexData.clear();
    m_indexSize = 0;
    m_vertexSize = 0;
    for (const sVertexInfo& channel : channels)
        m_vertexSize += TypeSize(channel.type);
    // Vertex numbers are byte offsets over the record size: records of no
    // bytes would have no numbers.
    if (m_vertexSize == 0) {
        qzLogError("qzsStreamBuilder::Build -> the vertex records have no bytes\n");
        return qzFAIL;
    }
    if (!m_mesh)
        return qzFAIL;
    const qztArray<qzsPoint3f>& positions = m_mesh->GetVertices();
    const qztArray<uint32_t>& matIds = m_mesh->GetMatIds();
    const int32_t faceCount = positions.size() / 3;
    if (faceCount == 0)
        return qzFAIL;

    qzsAABB box;
    // The box covers all positions of the mesh, also those of faces that are not selected.
    box.set(positions.data(), positions.size());
    float minimum[3] = {box.x0, box.y0, box.z0};
    float cell[3];
    const float maximum[3] = {box.x1, box.y1, box.z1};
    for (int32_t axis = 0; axis < 3; ++axis) {
        // The constant part keeps the cell size above zero on a flat axis: extent 0 gives margin 3
        // and cells of 6 / 32 = 0.1875. An axis from 0 to 32 gives margin 4.5 and cells of 41 /
        // 32, which puts 0 in cell 3 and 32 in cell 28.
        const float margin = ((maximum[axis] - minimum[axis]) * kCellFraction + 2.0f) * 1.5f;
        minimum[axis] -= margin;
        // The minimum is already lowered here, so the difference spans both margins.
        cell[axis] = ((maximum[axis] + margin) - minimum[axis]) * kCellFraction;
    }

    qztArray<qztArray<uint32_t>> grid;
    if (grid.prepareCount(kCells * kCells * kCells) < 0)
        return qzFAIL;
    qztArray<uint32_t> numbers;
    qztArray<uint8_t> record;
    if (record.prepareCount(m_vertexSize) < 0)
        return qzFAIL;
    bool ok = true;
    for (int32_t f = 0; f < faceCount && ok; ++f) {
        // With count 0 the material ids are not read at all; otherwise a face without an id is
        // left out.
        if (count != 0 && (f >= matIds.size() || !qzFaceMatches(matIds[f], uint32_t(count), index)))
            continue;
        for (int32_t k = 3 * f; k < 3 * f + 3 && ok; ++k) {
            Encode(channels, k, record.data());
            const qzsPoint3f& p = positions[k];
            const int32_t x = CellOf(p.x, minimum[0], cell[0]);
            const int32_t y = CellOf(p.y, minimum[1], cell[1]);
            const int32_t z = CellOf(p.z, minimum[2], cell[2]);
            qztArray<uint32_t>& bucket = grid[(z * kCells + y) * kCells + x];
            int64_t offset = -1;
            // Buckets hold byte offsets into the vertex data, and the first matching record wins,
            // so the result depends on the order of the faces.
            for (uint32_t candidate : bucket) {
                if (CheckVertex(channels, m_vertexData.data() + candidate, record.data())) {
                    offset = candidate;
                    break;
                }
            }
            if (offset < 0) {
                // Taken before the append, so it is the place where the new record will start.
                offset = m_vertexData.size();
                ok = bucket.add(uint32_t(offset)) >= 0 && m_vertexData.add(record.data(), m_vertexSize) >= 0;
            }
            // With 28-byte records, offset 84 is vertex 3. Welded corners add their number as
            // well, so there are three numbers per selected face.
            ok = ok && numbers.add(uint32_t(offset / m_vertexSize)) >= 0;
        }
    }
    if (!ok) {
        qzLogError("qzsStreamBuilder::Build -> out of memory\n");
        // Drops the partial stream, so that the getters report no vertices or indices.
        m_vertexData.clear();
        m_indexData.clear();
        return qzFAIL;
    }

    const int32_t vertices = m_vertexData.size() / m_vertexSize;
    // The highest 16-bit index is thus 65534; 65536 vertices already take 32 bits.
    m_indexSize = vertices < 65536 ? 2 : 4;
    if (m_indexSize == 2) {
        if (m_indexData.prepareCount(2 * numbers.size()) < 0)
            return qzFAIL;
        for (int32_t i = 0; i < numbers.size(); ++i) {
            const uint16_t low = uint16_t(numbers[i]);
            std::memcpy(m_indexData.data() + 2 * i, &low, 2);
        }
    } else if (m_indexData.add(reinterpret_cast<const uint8_t*>(numbers.data()), 4 * numbers.size()) < 0) {
        return qzFAIL;
    }
    // No indices means that no face was selected.
    return m_indexData.size() ? qzOK : qzFAIL;
}
