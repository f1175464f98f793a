// qzcFrameText measurement: widths and character offsets from the font's
// glyph advances, and the count of characters that fit the frame's x range
// in a camera's screen viewport.
//
// Advances are whole pixels; sums are taken over integers and scaled once,
// so a width does not depend on the order of its characters. The drawn
// count walks in single precision with each character's scaled advance.
#include "engine/scene/nodes/camera.h"
#include "engine/scene/frames/frame_text.h"
#include "engine/scene/textures/texture_font.h"

const qzcTextureFont* qzcFrameText::Font() const
{
    return m_font && qzIsKindOf(m_font->Class(), qzCLASS_TextureFont) ? static_cast<const qzcTextureFont*>(m_font.get())
                                                                      : nullptr;
}

int32_t qzcFrameText::Advance(const qzcTextureFont* font, uint16_t glyph)
{
    const int32_t count = font ? font->GetCharacterCount() : 0;
    if (count == 0)
        return 0;
    return font->GetCharacter(glyph < count ? glyph : count - 1).advance;
}

int64_t qzcFrameText::AdvanceSum(const qzsFrameText& item, int32_t n) const
{
    const qzcTextureFont* font = Font();
    int64_t sum = 0;
    for (int32_t c = 0; c < n; ++c)
        sum += Advance(font, item.string[c]);
    return sum;
}

float qzcFrameText::GetTextWidth(int32_t i) const
{
    const qzsFrameText* item = GetTextInfo(i);
    if (!item || (item->flags & qzTEXT_FREE))
        return 0.0f;
    return item->scale * float(AdvanceSum(*item, item->string.size()));
}

float qzcFrameText::GetTextWidthInView(int32_t i, const qzcCamera* camera) const
{
    if (!camera)
        return 0.0f;
    const qzsRect view = camera->GetScreenViewport();
    const float width = view.x1 - view.x0;
    return width != 0.0f ? GetTextWidth(i) / width : 0.0f;
}

float qzcFrameText::GetCharPosition(int32_t i, int32_t n) const
{
    const qzsFrameText* item = GetTextInfo(i);
    if (!item || (item->flags & qzTEXT_FREE) || n < 0 || n > item->string.size())
        return 0.0f;
    return item->scale * float(AdvanceSum(*item, n));
}

int32_t qzcFrameText::GetDrawnCharCount(int32_t i, const qzcCamera* camera) const
{
    const qzsFrameText* item = GetTextInfo(i);
    if (!item)
        return 0;
    const int32_t length = item->string.size();
    if (!m_flags.isEnable(qzFRAME_CLIP))
        return length;
    if (!camera)
        return 0;
    const qzsRect view = camera->GetScreenViewport();
    const float width = view.x1 - view.x0;
    const float minX = m_bounds.x0;
    const float maxX = m_bounds.x1;
    float x = view.x0 + width * (minX + (maxX - minX) * item->position.x);
    const uint32_t align = m_flags.getField(qzFRAME_ALIGN_X);
    if (align == qzFRAME_ALIGN_RIGHT)
        x -= GetTextWidth(i);
    else if (align != 0)
        x -= GetTextWidth(i) * 0.5f;
    const float left = view.x0 + width * minX;
    const float right = view.x0 + width * maxX;
    const qzcTextureFont* font = Font();
    int32_t drawn = 0;
    for (int32_t c = 0; c < length; ++c) {
        const float w = float(Advance(font, item->string[c])) * item->scale;
        if (x >= left && x < right && x + w > left && x + w <= right)
            ++drawn;
        x += w;
    }
    return drawn;
}
