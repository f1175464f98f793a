// qzcLines (class 38): a drawable object of coloured line segments that the
// host adds, changes and removes by handle, used for debug drawing. Each
// entry of the line list is one array of segments; the entry's address is
// the handle. A wire sphere is an entry of 192 segments in three circles.
//
// What must always hold:
// - Every edit sets node flag 0x20 (the twin rebuilds its buffers and
//   clears it) and makes the local sphere over every segment end point
//   stale, raising state bit 4 when there is any segment; the sphere is
//   worked out again only when read (GetLocalSphere, Update), so adding n
//   lines one at a time costs n and not n squared. Update moves the local
//   sphere into world space and clears that bit.
// - Handles are the entries of this object's list: the host must not pass
//   a removed handle or one of another object.
// - The list owns its entries: removing an entry or the object frees them.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/bounds.h"
#include "engine/foundation/color.h"
#include "engine/foundation/ptr.h"
#include "engine/scene/nodes/object.h"

struct qzsLineVertex {
    qzsPoint3f from;
    qzsPoint3f to;
    qzsColor8 color;
};
static_assert(sizeof(qzsLineVertex) == 28, "two points and a colour word");

// One entry of the line list.
struct qzsLineEntry {
    qztArray<qzsLineVertex> segments;
    qzsLineEntry* prev;
    qzsLineEntry* next;
};

// The doubly linked list of entries, in the order they were added.
struct qzsLineList {
    int32_t count = 0;
    qzsLineEntry* first = nullptr;
    qzsLineEntry* last = nullptr;
};

// State bit: the local sphere changed since the last Update.
constexpr uint32_t qzLINES_STATE_SPHERE_CHANGED = 0x4;

class HALVEK_API qzcLines : public qzcObject {
    QZ_CLASS(qzcLines)
public:
    static constexpr int32_t kSphereSegments = 192;  // three circles of 64

    ~qzcLines() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    int32_t Update(int32_t force) override;

    void* AddLine(const qzsPoint3f& from, const qzsPoint3f& to, qzsColor8 color);
    // n segments from 2n points taken in pairs, one colour.
    void* AddLines(const qzsPoint3f* points, int32_t n, qzsColor8 color);
    void UpdateLine(void* handle, const qzsPoint3f& from, const qzsPoint3f& to, qzsColor8 color);
    void UpdateLines(void* handle, const qzsPoint3f* points, int32_t n, qzsColor8 color);
    // Segment k takes colors[k]; without colours the entry is emptied.
    void UpdateLines(void* handle, const qzsPoint3f* points, int32_t n, const qzsColor8* colors);
    // The first n segments (0, or n beyond the count: all).
    void UpdateLinesColor(void* handle, qzsColor8 color, int32_t n);
    void RemoveLines(void* handle);
    void RemoveAllLines();

    void* AddSphere(const qzsSphere& sphere);
    void UpdateSphere(void* handle, const qzsSphere& sphere);
    void RemoveSphere(void* handle) { RemoveLines(handle); }

    const qzsLineList& GetLineList() const { return m_lines; }
    const qzsSphere& GetLocalSphere() const;

protected:
    qzcLines();

private:
    void* Append(const qzsPoint3f* points, int32_t n, qzsColor8 color);
    // Refills an entry with n segments from 2n points; colors null: one colour.
    void Fill(qzsLineEntry* entry, const qzsPoint3f* points, int32_t n, qzsColor8 color, const qzsColor8* colors);
    void FillSphere(qzsLineEntry* entry, const qzsSphere& sphere);
    void FreeEntry(qzsLineEntry* entry);
    void Edited();
    // The mean of every end point and the largest distance to it.
    void ComputeLocalSphere() const;

    qzsLineList m_lines;
    // Segments of every entry together.
    int64_t m_segments = 0;
    mutable qzsSphere m_localSphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f};
    mutable bool m_sphereStale = false;
    // The plain mesh the constructor gives, until a mesh read from a file
    // takes its place (the object's reader keeps only the first mesh).
    // Held so that the comparison never meets a reused address.
    qztPtr<qzcBaseMesh> m_ownMesh;
};
