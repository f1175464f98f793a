// qzcFrameText: a frame holding numbered text items drawn with one font
// texture (class 36). Each item is a line of 16-bit glyph indices of the
// font (or raw characters when set raw) with its own position (x a fraction
// of the frame's width from its left edge, y read by the renderer only),
// scale, colour and flags. Removed items leave free slots that the next new
// item reuses. The frame also measures: widths and character offsets in
// pixels, and how many characters of an item fall inside its bounds as a
// camera's viewport shows them.
//
// What must always hold: every item owns its string; a slot taken again
// starts with an empty string and flags 1. Items loaded from a file may hold any index:
// measurement reads an index beyond the font's glyph table as the last
// glyph (the font's stand-in for missing characters), and an item index
// outside the list reads as nothing (0, null) and changes nothing.
#pragma once

#include "engine/foundation/array.h"
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/frames/frame.h"

class qzcCamera;
class qzcTextureFont;

// Text item flag bits.
enum : uint32_t {
    qzTEXT_VISIBLE = 0x1,
    qzTEXT_FREE = 0x2,
    qzTEXT_STRING_CHANGED = 0x4,
    qzTEXT_POSITION_CHANGED = 0x8,
    qzTEXT_SCALE_CHANGED = 0x10,
    qzTEXT_COLOR_CHANGED = 0x20,
};

struct qzsFrameText {
    qztArray<uint16_t> string;
    qzsPoint2f position;
    float scale;
    qzsColor8 color;
    uint32_t flags;
};
template <>
struct qzIsOwning<qzsFrameText> : std::true_type {};

class HALVEK_API qzcFrameText : public qzcFrame {
    QZ_CLASS(qzcFrameText)
public:
    ~qzcFrameText() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    // The font must be a font texture (class 35) when drawn.
    qzcBaseTexture* GetTexture() const { return m_font; }
    void SetTexture(qzcBaseTexture* font) { m_font = font; }

    // The new item's index; -1 for an empty text.
    int32_t AddText(const qztArray<uint16_t>& text, const qzsPoint2f& position, float scale, qzsColor8 color,
                    int32_t raw);
    // The first free slot, else a new item; flags 1 (visible) either way.
    int32_t NewText();
    // Unless raw, each character becomes its glyph index in the font
    // (characters the font lacks its last glyph). Without a font the
    // characters are kept as given, with a warning.
    void SetTextString(int32_t i, const qztArray<uint16_t>& text, int32_t raw);
    void RemoveText(int32_t i);
    void RemoveAllText();

    int32_t GetTextCount() const { return m_items.size(); }
    qzsFrameText* GetTextInfo(int32_t i);
    const qzsFrameText* GetTextInfo(int32_t i) const;
    // Null outside the list.
    const qztArray<uint16_t>* GetTextString(int32_t i) const;
    qzsColor8 GetTextColor(int32_t i) const;
    void SetTextColor(int32_t i, qzsColor8 color);
    qzsPoint2f GetTextPosition(int32_t i) const;
    void SetTextPosition(int32_t i, const qzsPoint2f& position);
    float GetTextScale(int32_t i) const;
    void SetTextScale(int32_t i, float scale);
    void ShowText(int32_t i, int32_t on);
    int32_t IsVisible(int32_t i) const;

    // Measurement, in pixels at the item's scale (frame_text_measure.cpp).
    float GetTextWidth(int32_t i) const;
    // A fraction of the camera's screen viewport; 0 for an empty viewport.
    float GetTextWidthInView(int32_t i, const qzcCamera* camera) const;
    // The offset of character n from the item's start; 0 past the end.
    float GetCharPosition(int32_t i, int32_t n) const;
    // The characters that lie wholly inside the frame's x range as the
    // camera shows it; every character while the clip bit is clear.
    int32_t GetDrawnCharCount(int32_t i, const qzcCamera* camera) const;

    // Every item with a string of its own; the font is shared, counted.
    qzcFrameText(const qzcFrameText& other) = default;
    qzcFrameText& operator=(const qzcFrameText& other) = default;

protected:
    qzcFrameText();

private:
    qzEcode LoadItems(const qzsChunk& chunk, qzcStorage* storage);
    // The font when it is a font texture, else null.
    const qzcTextureFont* Font() const;
    // The pen step of a glyph index in pixels at scale 1.
    static int32_t Advance(const qzcTextureFont* font, uint16_t glyph);
    int64_t AdvanceSum(const qzsFrameText& item, int32_t n) const;

    qztPtr<qzcBaseTexture> m_font;
    qztArray<qzsFrameText> m_items;
};
