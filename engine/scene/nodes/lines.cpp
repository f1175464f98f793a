// qzcLines: the entry list, edits by handle, wire spheres and the local
// sphere kept over every segment.
#include "engine/scene/nodes/lines.h"

#include <cmath>
#include <new>

#include "engine/foundation/memory.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Keeps coloured line segments in a doubly linked list of heap entries and derives a bounding
// sphere from their end points. Adding goes through Append, which links a new entry, while updates
// refill an existing entry in place so its handle stays valid. Fill, FillSphere and FreeEntry keep
// m_segments in step with the arrays. An edit calls Edited last, because Edited tests that total.
// The sphere work then waits until GetLocalSphere or Update needs it.
QZ_DEFINE_CLASS(qzcLines, Lines, 38, {12})

namespace {

// Tied to two other numbers: the angle step in FillSphere is a 64th of a turn, and kSphereSegments
// is three times this count.
constexpr int32_t kCircleSegments = 64;

// The entry is built by placement new in a qzMalloc block, so it must be released through
// FreeEntry, which runs the destructor before qzFree. Null when the allocation fails.
qzsLineEntry* NewEntry()
{
    void* block = qzMalloc(sizeof(qzsLineEntry));
    return block ? new (block) qzsLineEntry{{}, nullptr, nullptr} : nullptr;
}

} // namespace

qzcLines::qzcLines()
{
    m_flags.lower(qzOBJECT_CAST_SHADOWS | qzOBJECT_RECEIVE_SHADOWS);
    m_ownMesh = static_cast<qzcBaseMesh*>(qzCreateFrom(qzcBaseMesh::StaticClass()));
    SetMesh(m_ownMesh);
}

qzcLines::~qzcLines()
{
    RemoveAllLines();
    m_ownMesh = nullptr;
}

qzEcode qzcLines::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    // The constructor's mesh belongs to no load, so it may go for the
    // file's; any later mesh chunk meets the object's repeat rule.
    if (chunk.id == kMeshChunk && m_ownMesh && GetMesh() == m_ownMesh.get()) {
        // The object's mesh must be empty before its reader runs, or the file's first mesh would
        // be refused as a repeated chunk. With m_ownMesh cleared too, a second mesh chunk skips
        // this branch.
        SetMesh(nullptr);
        m_ownMesh = nullptr;
    }
    return qzcObject::LoadChunk(chunk, storage);
}

// ------------------------------------------------------------ entries

void qzcLines::FreeEntry(qzsLineEntry* entry)
{
    m_segments -= entry->segments.size();
    entry->~qzsLineEntry();
    qzFree(entry);
}

// Counts segments, not points: segment k joins points 2k and 2k + 1, so n = 2 reads points 0 to 3.
// A negative n or null points empties the entry.
void qzcLines::Fill(qzsLineEntry* entry, const qzsPoint3f* points, int32_t n, qzsColor8 color,
                    const qzsColor8* colors)
{
    if (n < 0 || !points)
        n = 0;
    // The old segments leave the total before the array is cleared, and the new ones join it only
    // once stored. If prepare fails, the entry stays linked but empty and the total is still
    // right.
    m_segments -= entry->segments.size();
    entry->segments.clear();
    if (entry->segments.prepare(n) < 0)
        return;
    for (int32_t k = 0; k < n; ++k)
        entry->segments.add(qzsLineVertex{points[2 * k], points[2 * k + 1], colors ? colors[k] : color});
    m_segments += n;
}

void qzcLines::FillSphere(qzsLineEntry* entry, const qzsSphere& sphere)
{
    m_segments -= entry->segments.size();
    entry->segments.clear();
    if (entry->segments.prepare(kSphereSegments) < 0)
        return;
    m_segments += kSphereSegments;
    const qzsPoint3f& c = sphere.center;
    const float r = sphere.radius;
    // 0.015625 is 1/64, so this is the angle of one segment.
    const float step = 2.0f * float(M_PI) * 0.015625f;
    const qzsColor8 colors[3] = {qzsColor8(255, 0, 0, 255), qzsColor8(0, 255, 0, 255), qzsColor8(0, 0, 255, 255)};
    for (int32_t circle = 0; circle < 3; ++circle)
        for (int32_t k = 0; k < kCircleSegments; ++k) {
            // Neighbouring segments share an end angle: k = 15 ends at a quarter turn, where k =
            // 16 starts, and k = 63 ends at a full turn, closing the circle.
            const float a0 = float(k) * step, a1 = float(k + 1) * step;
            const float c0 = r * std::cos(a0), s0 = r * std::sin(a0);
            const float c1 = r * std::cos(a1), s1 = r * std::sin(a1);
            qzsPoint3f from, to;
            switch (circle) {
            case 0:  // xy plane
                from = qzsPoint3f(c.x + c0, c.y + s0, c.z);
                to = qzsPoint3f(c.x + c1, c.y + s1, c.z);
                break;
            case 1:  // yz plane
                from = qzsPoint3f(c.x, c.y + c0, c.z + s0);
                to = qzsPoint3f(c.x, c.y + c1, c.z + s1);
                break;
            default:  // xz plane
                from = qzsPoint3f(c.x + c0, c.y, c.z + s0);
                to = qzsPoint3f(c.x + c1, c.y, c.z + s1);
                break;
            }
            entry->segments.add(qzsLineVertex{from, to, colors[circle]});
        }
}

// Does not call Edited, so the caller must. A null return means no entry was made and the list is
// unchanged.
void* qzcLines::Append(const qzsPoint3f* points, int32_t n, qzsColor8 color)
{
    qzsLineEntry* entry = NewEntry();
    if (!entry)
        return nullptr;
    Fill(entry, points, n, color, nullptr);
    entry->prev = m_lines.last;
    if (m_lines.last)
        m_lines.last->next = entry;
    else
        m_lines.first = entry;
    m_lines.last = entry;
    ++m_lines.count;
    return entry;
}

void* qzcLines::AddLine(const qzsPoint3f& from, const qzsPoint3f& to, qzsColor8 color)
{
    const qzsPoint3f points[2] = {from, to};
    void* handle = Append(points, 1, color);
    Edited();
    return handle;
}

void* qzcLines::AddLines(const qzsPoint3f* points, int32_t n, qzsColor8 color)
{
    void* handle = Append(points, n, color);
    Edited();
    return handle;
}

void qzcLines::UpdateLine(void* handle, const qzsPoint3f& from, const qzsPoint3f& to, qzsColor8 color)
{
    if (!handle)
        return;
    const qzsPoint3f points[2] = {from, to};
    Fill(static_cast<qzsLineEntry*>(handle), points, 1, color, nullptr);
    Edited();
}

void qzcLines::UpdateLines(void* handle, const qzsPoint3f* points, int32_t n, qzsColor8 color)
{
    if (!handle)
        return;
    Fill(static_cast<qzsLineEntry*>(handle), points, n, color, nullptr);
    Edited();
}

void qzcLines::UpdateLines(void* handle, const qzsPoint3f* points, int32_t n, const qzsColor8* colors)
{
    if (!handle)
        return;
    // The single colour is only a filler: either colors supplies one for each segment, or n is 0
    // and nothing is added.
    Fill(static_cast<qzsLineEntry*>(handle), points, colors ? n : 0, qzsColor8(0u), colors);
    Edited();
}

void qzcLines::UpdateLinesColor(void* handle, qzsColor8 color, int32_t n)
{
    if (!handle)
        return;
    qztArray<qzsLineVertex>& segments = static_cast<qzsLineEntry*>(handle)->segments;
    if (n <= 0 || n > segments.size())
        n = segments.size();
    for (int32_t k = 0; k < n; ++k)
        segments[k].color = color;
    Edited();
}

void qzcLines::RemoveLines(void* handle)
{
    if (!handle)
        return;
    // Unlinking reads the entry's own links, so it must come before FreeEntry. Where a neighbour
    // is missing, the list's first or last pointer is moved instead.
    qzsLineEntry* entry = static_cast<qzsLineEntry*>(handle);
    (entry->prev ? entry->prev->next : m_lines.first) = entry->next;
    (entry->next ? entry->next->prev : m_lines.last) = entry->prev;
    --m_lines.count;
    FreeEntry(entry);
    Edited();
}

void qzcLines::RemoveAllLines()
{
    for (qzsLineEntry* entry = m_lines.first; entry;) {
        // Read before the entry is freed, since the link lives inside it.
        qzsLineEntry* next = entry->next;
        FreeEntry(entry);
        entry = next;
    }
    m_lines = qzsLineList();
    Edited();
}

void* qzcLines::AddSphere(const qzsSphere& sphere)
{
    // Links an empty entry first, then fills it as a sphere; if that fill runs out of memory the
    // handle still names a valid, empty entry.
    void* handle = Append(nullptr, 0, qzsColor8(0u));
    if (handle)
        FillSphere(static_cast<qzsLineEntry*>(handle), sphere);
    Edited();
    return handle;
}

void qzcLines::UpdateSphere(void* handle, const qzsSphere& sphere)
{
    if (!handle)
        return;
    FillSphere(static_cast<qzsLineEntry*>(handle), sphere);
    Edited();
}

// ------------------------------------------------------------ spheres

void qzcLines::Edited()
{
    m_flags.raise(qzNODE_LINES_CHANGED);
    m_sphereStale = true;
    // An edit that leaves no segments does not ask for a new world sphere, so the last one stays
    // until the node's own update reports a change.
    if (m_segments)
        m_states.raise(qzLINES_STATE_SPHERE_CHANGED);
}

const qzsSphere& qzcLines::GetLocalSphere() const
{
    if (m_sphereStale)
        ComputeLocalSphere();
    return m_localSphere;
}

// Centre is the mean of the end points, so a point shared by two segments counts twice. Segments 0
// to 2 and 2 to 8 along x give 12 / 4 = 3 as centre and 5 as radius, not the tighter 4 and 4.
void qzcLines::ComputeLocalSphere() const
{
    m_sphereStale = false;
    m_localSphere.setZero();
    double sum[3] = {0.0, 0.0, 0.0};
    int64_t n = 0;
    for (const qzsLineEntry* entry = m_lines.first; entry; entry = entry->next)
        for (const qzsLineVertex& s : entry->segments) {
            sum[0] += double(s.from.x) + double(s.to.x);
            sum[1] += double(s.from.y) + double(s.to.y);
            sum[2] += double(s.from.z) + double(s.to.z);
            n += 2;
        }
    // With no end points the sphere stays zeroed, and the division by n is avoided.
    if (!n)
        return;
    const qzsPoint3f center(float(sum[0] / double(n)), float(sum[1] / double(n)), float(sum[2] / double(n)));
    float radius = 0.0f;
    for (const qzsLineEntry* entry = m_lines.first; entry; entry = entry->next)
        for (const qzsLineVertex& s : entry->segments)
            for (const qzsPoint3f* p : {&s.from, &s.to}) {
                const float dx = p->x - center.x, dy = p->y - center.y, dz = p->z - center.z;
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d > radius)
                    radius = d;
            }
    m_localSphere.set(center, radius);
}

int32_t qzcLines::Update(int32_t)
{
    // Calls the node's update directly, passing over qzcObject::Update, which would take the world
    // sphere from the mesh instead of the lines.
    const int32_t result = qzcNode::Update(0);
    if (result || m_states.isEnable(qzLINES_STATE_SPHERE_CHANGED)) {
        const qzsMatrix3x4& m = GetObjectTM();
        const qzsSphere& local = GetLocalSphere();
        m_sphere.center = local.center * m;
        m_sphere.radius = local.radius * m.maxScale();
        m_states.lower(qzLINES_STATE_SPHERE_CHANGED);
    }
    return result;
}
