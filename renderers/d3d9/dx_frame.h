// qzcDxFrame: the base of both renderers' 2D frame twins. Each
// synchronisation copies the engine frame's flags, bounds, colour and
// rotation; the twin keeps the engine's changed bit (bit 31) for this frame
// and clears it in the engine frame, so a change is seen exactly once.
// Frames are drawn in ascending depth (z0 of the bounds the twins hold).
//
// What always holds: Synchronize runs on the engine thread during the
// hand-over; the drawing thread reads the copies only.
#pragma once

#include "renderers/d3d9/dx_resource.h"

class qzcDxFrame : public qzcDxResource {
    QZ_CLASS(qzcDxFrame)
public:
    void Synchronize(void* owner) override;

    uint32_t GetFlags() const { return m_flags; }
    const qzsAABB& GetBounds() const { return m_bounds; }
    const qzsColor32& GetColor() const { return m_color; }
    const qzsPoint3f& GetRotation() const { return m_rotation; }

protected:
    qzcDxFrame() = default;

    uint32_t m_flags = 0;
    qzsAABB m_bounds{};
    qzsColor32 m_color{};
    qzsPoint3f m_rotation{};
};

// Order of two frames for drawing: 1 when b's depth (z0 of its twin's
// bounds, the engine frame's own without a twin) is below a's, -1 when
// above, 0 when equal.
int qzDxCompareFrames(const qzcFrame* a, const qzcFrame* b);
