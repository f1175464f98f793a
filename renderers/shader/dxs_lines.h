// qzcDxsLines: the shader renderer's twin of an engine lines object
// (coloured segments for debug drawing). It copies the segments when the
// engine marks them changed, keeps them in a dynamic buffer that grows to
// the segment count, joins the device's lines list when visible and in
// view, and draws its segments in one line-list call over everything (no
// depth test, no depth write, no blending) when the lines pass asks.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; QueueDrawItems and DrawLines on the drawing thread. The
// buffer lives in the default pool: the twin is on the device's resource
// list while it has one.
#pragma once

#include "renderers/d3d9/dx_line_buffer.h"
#include "renderers/shader/dxs_object.h"

class qzcDxsLines : public qzcDxsObject {
    QZ_CLASS(qzcDxsLines)
public:
    // Engine node flag: the segments changed.
    static constexpr uint32_t kSegmentsChanged = 0x20;

    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;
    void Synchronize(void* owner) override;
    void QueueDrawItems(qzcDxsSector* sector, const qzsFrustum& frustum) override;

    // Joins the resource list, grows and fills the buffer: 0, or -1
    // without a buffer while there are segments.
    qzEcode Setup();
    // World rows in c5-c7, the line states, one line-list draw; depth test
    // and writes on again afterwards. The caller set the shaders.
    void DrawLines();

    const qzcDxLineBuffer& GetLineBuffer() const { return m_lines; }

protected:
    qzcDxsLines() = default;

    qzcDxLineBuffer m_lines;
};

// Draws every lines twin on the device's lines list and empties the list.
void qzDxsDrawQueuedLines();
