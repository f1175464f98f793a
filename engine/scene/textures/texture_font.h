// qzcTextureFont: a glyph atlas (class 35): the atlas bitmap, one glyph
// record per character code and the sorted character set, glyph i being the
// glyph of code i of the set. The last glyph stands for every character the
// set lacks.
//
// A loaded font always has at least one more glyph record than character
// codes (the stand-in glyph), so a lookup can never run past the records; a
// file breaking that loses its glyphs and codes.
#pragma once

#include "engine/foundation/array.h"
#include "engine/scene/textures/texture.h"

class HALVEK_API qzcTextureFont : public qzcTexture {
    QZ_CLASS(qzcTextureFont)
public:
    // Stored as such in chunk "clst": 36 bytes.
    struct qzslCharacter {
        float umin, vmin, umax, vmax;      // atlas rectangle as texture coordinates
        float left, top, right, bottom;    // quad corners from the pen, pixels
        int32_t advance;                   // pen step in pixels
    };

    ~qzcTextureFont() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t GetCharacterCount() const { return m_characters.size(); }
    // Index below the count.
    const qzslCharacter& GetCharacter(int32_t i) const { return m_characters[i]; }
    // Grows the table to i + 1 records first when needed; records skipped
    // over are zero. False when the table could not grow (or i < 0).
    bool SetCharacter(int32_t i, const qzslCharacter& record);

    using qzcTexture::GetHeight;  // the atlas height, by level
    float GetHeight() const { return m_height; }
    void SetHeight(float height) { m_height = height; }
    float GetAlignTop() const { return m_alignTop; }
    void SetAlignTop(float value) { m_alignTop = value; }
    float GetAlignBottom() const { return m_alignBottom; }
    void SetAlignBottom(float value) { m_alignBottom = value; }
    float GetAlignCenter() const { return m_alignCenter; }
    void SetAlignCenter(float value) { m_alignCenter = value; }
    qztArray<uint16_t> GetCharset() const { return m_charset; }
    void SetCharset(const qztArray<uint16_t>& charset) { m_charset = charset; }

    // The glyph of the code: its index in the set, else the last glyph's.
    // An empty set answers the last glyph too (-1 without glyphs); an index
    // the records do not reach answers the last glyph as well.
    int32_t GetCharacterIndex(uint16_t code) const;

protected:
    qzcTextureFont() = default;

private:
    float m_height = 0.0f;
    float m_alignTop = 0.0f;
    float m_alignBottom = 0.0f;
    float m_alignCenter = 0.0f;
    qztArray<qzslCharacter> m_characters;
    qztArray<uint16_t> m_charset;
};

static_assert(sizeof(qzcTextureFont::qzslCharacter) == 36, "glyph records are stored as 36 bytes");
