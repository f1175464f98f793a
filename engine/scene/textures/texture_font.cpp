// qzcTextureFont: glyph records, the character set and their chunks.
#include "engine/scene/textures/texture_font.h"

#include <cstring>

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

QZ_DEFINE_CLASS(qzcTextureFont, TextureFont, 35, {18})

namespace {
constexpr uint32_t kTextureFontHeightChunk = qzFourCC("hght");
constexpr uint32_t kTopChunk = qzFourCC("top ");
constexpr uint32_t kBottomChunk = qzFourCC("btom");
constexpr uint32_t kCenterChunk = qzFourCC("cter");
constexpr uint32_t kCharactersChunk = qzFourCC("clst");
constexpr uint32_t kCharsetChunk = qzFourCC("cset");
}  // namespace

qzcTextureFont::~qzcTextureFont()
{
    m_characters.free();
    m_charset.free();
}

bool qzcTextureFont::SetCharacter(int32_t i, const qzslCharacter& record)
{
    if (i < 0)
        return false;
    const int32_t count = m_characters.size();
    if (i >= count) {
        // With 3 records and i = 5 this asks for room for 3 more, and the loop below adds zero
        // records 3, 4 and 5 before record 5 is overwritten. A failure here returns before the
        // table has changed.
        if (m_characters.prepare(i + 1 - count) < 0)
            return false;
        qzslCharacter zero;
        std::memset(&zero, 0, sizeof(zero));
        while (m_characters.size() <= i)
            m_characters.add(zero);
    }
    m_characters[i] = record;
    return true;
}

// Binary search that relies on codes in ascending order; lo and hi are positions whose codes have
// already been compared. With codes 65, 66, 67, 70 and five records, code 67 moves lo to 1, then
// to 2, and answers 2; code 68 stops at lo = 2, hi = 3 and answers the last glyph, 4.
int32_t qzcTextureFont::GetCharacterIndex(uint16_t code) const
{
    const int32_t last = m_characters.size() - 1;
    const int32_t count = m_charset.size();
    if (count == 0)
        return last;
    // Position 0 is tested apart because the loop tests lo only after moving an end: with two
    // codes it would give up without looking at the first.
    if (m_charset[0] == code)
        return last < 0 ? -1 : 0;
    int32_t lo = 0;
    int32_t hi = count - 1;
    for (;;) {
        // The cap matters for fonts built through the setters, which do not compare the two table
        // sizes; without records last is -1, and so is the answer.
        if (m_charset[hi] == code)
            return hi < last ? hi : last;
        if (hi - lo <= 1)
            return last;
        const int32_t mid = (lo + hi) / 2;
        if (m_charset[mid] > code)
            hi = mid;
        else
            lo = mid;
        if (m_charset[lo] == code)
            return lo < last ? lo : last;
    }
}

void qzcTextureFont::SaveChunk(qzcStorage* storage)
{
    qzcTexture::SaveChunk(storage);
    storage->Write(&m_height, 4, kTextureFontHeightChunk);
    storage->Write(&m_alignTop, 4, kTopChunk);
    storage->Write(&m_alignBottom, 4, kBottomChunk);
    storage->Write(&m_alignCenter, 4, kCenterChunk);
    // Keep the records ahead of the codes: read the other way round, a set of 3 codes would meet 0
    // records and be dropped.
    m_characters.save(storage, kCharactersChunk);
    m_charset.save(storage, kCharsetChunk);
}

qzEcode qzcTextureFont::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kTextureFontHeightChunk:
        return storage->Read(&m_height, 4);
    case kTopChunk:
        return storage->Read(&m_alignTop, 4);
    case kBottomChunk:
        return storage->Read(&m_alignBottom, 4);
    case kCenterChunk:
        return storage->Read(&m_alignCenter, 4);
    case kCharactersChunk:
    case kCharsetChunk: {
        const qzEcode result = chunk.id == kCharactersChunk ? m_characters.load(storage, chunk.size)
                                                            : m_charset.load(storage, chunk.size);
        if (result != qzOK)
            return result;
        // Checked after either chunk: the writer puts "clst" before "cset",
        // so the set is whole only when its records arrived first.
        if (m_charset.size() && m_characters.size() < m_charset.size() + 1) {
            qzLogError("qzcTextureFont::LoadChunk -> %d glyphs for %d characters\n", m_characters.size(),
                       m_charset.size());
            m_charset.clear();
            m_characters.clear();
        }
        return qzOK;
    }
    default:
        return qzcTexture::LoadChunk(chunk, storage);
    }
}

qzEcode qzcTextureFont::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcTexture::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // The cast is unchecked, so source must be a qzcTextureFont.
    const qzcTextureFont* from = static_cast<qzcTextureFont*>(source);
    m_height = from->m_height;
    m_alignTop = from->m_alignTop;
    m_alignBottom = from->m_alignBottom;
    m_alignCenter = from->m_alignCenter;
    m_characters = from->m_characters;
    m_charset = from->m_charset;
    return qzOK;
}
