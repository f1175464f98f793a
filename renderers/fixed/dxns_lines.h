// qzcDxnsLines: the fixed-function twin of an engine lines object (coloured
// segments for debug drawing). It copies the segments when the engine
// marks them changed, keeps them in a dynamic default-pool buffer that
// grows to the segment count and never shrinks until released, joins the
// device's lines list when it is visible, and the list is drawn after the
// sector by qzDxnsFlushLines, over everything (no depth test, no depth
// write).
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; Queue and the flush on the drawing thread. The buffer lives in
// the default pool: the twin is on the device's resource list while it
// has one, and a reset releases and refills it.
#pragma once

#include <vector>

#include "renderers/d3d9/dx_line_buffer.h"
#include "renderers/fixed/dxns_object.h"

class qzcDxnsLines : public qzcDxnsObject {
    QZ_CLASS(qzcDxnsLines)
public:
    // Engine node flag: the segments changed.
    static constexpr uint32_t kChanged = 0x20;
    static constexpr DWORD kFVF = qzcDxLineBuffer::kFVF;

    using Segment = qzcDxLineBuffer::Segment;

    ~qzcDxnsLines() override;
    // The lines object has no mesh items: nothing is made here.
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;
    void Synchronize(void* owner) override;

    // (Re)fills the buffer, growing it to the segment count: 0, or -1
    // without a buffer.
    qzEcode Setup();
    // Joins the device's lines list when visible (in the frustum, or
    // without one).
    void Queue(const qzsFrustum* frustum);
    // The sector's queueing of a lines object: onto the lines list, never
    // into the buckets.
    void Queue(qzcDxnsSector*, const qzsFrustum& frustum) override { Queue(&frustum); }
    // Under a Torvalo camera the segments are bent onto the planet when
    // drawn: the bounding sphere is tested where the planet puts it.
    void QueueCurved(qzcDxnsSector*, const qzsFrustum& frustum, const qzsSphere& camera) override;
    // Draws the segments flat, depth test and write off, then on again.
    void DrawLines();

    const std::vector<Segment>& GetSegments() const { return m_lines.GetSegments(); }
    int32_t GetCapacity() const { return m_lines.GetCapacity(); }

protected:
    qzcDxnsLines() = default;
    // Joins the list when enabled and in view (the buffer refilled first
    // when the segments changed); leaves it otherwise.
    void Join(bool inView);

    qzcDxLineBuffer m_lines;
};

// Draws the lines twins queued for the current camera (bent onto the
// planet under a Torvalo camera of a Torvalo scene) and empties the list;
// antialiasing is turned off after them when the settings have it.
void qzDxnsFlushLines(qzcScene* scene);
// The states lines draw in: no depth test or write, no blending or alpha
// test, no texture, positions and colours.
void qzDxnsSetLineStates(IDirect3DDevice9* device);
