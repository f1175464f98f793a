// The animated texture twin: its frames and the frame a clock shows (see
// dx_texture_animated.h).
#include "renderers/d3d9/dx_texture_animated.h"

#include <cmath>

QZ_DEFINE_CLASS(qzcDxTextureAnimated, DxTextureAnimated, 0x2000005, {0x2000002})

qzcDxTextureAnimated::~qzcDxTextureAnimated() { Drop(); }

qzEcode qzcDxTextureAnimated::InitGfx(void* owner)
{
    if (!owner)
        return qzFAIL;
    Drop();
    auto* texture = static_cast<qzcBaseTexture*>(owner);
    if (!qzIsKindOf(texture->Class(), qzCLASS_TextureAnimated))
        return qzFAIL;
    auto* animated = static_cast<qzcTextureAnimated*>(texture);
    for (int32_t i = 0; i < animated->GetTextureCount(); ++i) {
        // A texture without a twin of the layer keeps its slot, bound as
        // nothing, so that the frames stay in step with the clock.
        qzcBaseTexture* frame = animated->GetTexture(i);
        qzcRenderable* twin = frame ? frame->GetRender() : nullptr;
        m_frames.add(twin && qzIsKindOf(twin->Class(), qzcDxTexture::StaticClass()->id)
                         ? static_cast<qzcDxTexture*>(twin)
                         : nullptr);
    }
    m_clock = animated->GetClock();
    return qzOK;
}

void qzcDxTextureAnimated::ReleaseGfx(void*) { Drop(); }

int32_t qzcDxTextureAnimated::FrameAt(float clockFrame) const
{
    const int32_t count = m_frames.size();
    if (count == 0)
        return 0;
    const double frame = std::floor(double(clockFrame));
    if (!std::isfinite(frame))
        return 0;
    int32_t index = int32_t(std::fmod(frame, double(count)));
    if (index < 0)
        index += count;
    return index;
}

IDirect3DBaseTexture9* qzcDxTextureAnimated::GetTexture()
{
    if (m_frames.size() == 0)
        return nullptr;
    qzcDxTexture* frame = m_frames[FrameAt(m_clock ? m_clock->GetCurrentFrame() : 0.0f)];
    return frame ? frame->GetTexture() : nullptr;
}

void qzcDxTextureAnimated::Drop()
{
    m_frames.free();
    m_clock = nullptr;
}
