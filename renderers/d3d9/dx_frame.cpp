// The 2D frame twin base: the copy of the engine frame and the drawing
// order of frames (see dx_frame.h).
#include "renderers/d3d9/dx_frame.h"

QZ_DEFINE_CLASS(qzcDxFrame, DxFrame, 0x200000A, {0x2000001})

void qzcDxFrame::Synchronize(void* owner)
{
    auto* frame = static_cast<qzcFrame*>(owner);
    if (!frame)
        return;
    m_flags = frame->GetFlags().word();
    frame->SetFlags(qzFlags(m_flags & ~qzFRAME_CHANGED));
    m_bounds = frame->GetBounds();
    m_color = frame->GetColor();
    m_rotation = frame->GetRotation();
}

namespace {

float FrameDepth(const qzcFrame* frame)
{
    const qzcRenderable* twin = frame->GetRender();
    if (twin && qzIsKindOf(twin->Class(), qzcDxFrame::StaticClass()->id))
        return static_cast<const qzcDxFrame*>(twin)->GetBounds().z0;
    return frame->GetBounds().z0;
}

} // namespace

int qzDxCompareFrames(const qzcFrame* a, const qzcFrame* b)
{
    const float za = FrameDepth(a);
    const float zb = FrameDepth(b);
    if (zb < za)
        return 1;
    if (zb > za)
        return -1;
    return 0;
}
