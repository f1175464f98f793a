// qzcFrameText: text items, the font and its renderer data, chunks, copy.
#include "engine/scene/frames/frame_text.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/textures/texture_font.h"

// Keeps text items in one array where an item's index is its handle, so removal marks a slot free
// instead of shifting the others. The setters find their item through GetTextInfo and raise a
// changed bit for the field they write. Characters are turned into glyph indices when the string
// is set, so the font has to be in place before the text, and a later SetTexture does not remap
// existing strings. Saving writes the slots as they lie, free ones included, and loading replaces
// the list only after the whole chunk has been read.
QZ_DEFINE_CLASS(qzcFrameText, FrameText, 36, {10})

namespace {
constexpr uint32_t kFontChunk = qzFourCC("font");
constexpr uint32_t kTextChunk = qzFourCC("text");

// Stored bytes of one item besides its characters: length, position,
// scale, colour, flags.
constexpr uint32_t kItemFixedBytes = 4 + 8 + 4 + 4 + 4;

// SaveChunk and LoadItems move these fields with the literal sizes 8 and 4, so another size would
// break the stored layout.
static_assert(sizeof(qzsPoint2f) == 8 && sizeof(qzsColor8) == 4, "item fields are stored as they lie");
}  // namespace

// Assigns the whole flag word, so any bits the base constructor set are dropped.
qzcFrameText::qzcFrameText() { m_flags = qzFlags(qzFRAME_TRANSPARENT | qzFRAME_FILTERING); }

qzcFrameText::~qzcFrameText()
{
    m_items.free();
    m_font = nullptr;
}

// ------------------------------------------------------------ items

qzsFrameText* qzcFrameText::GetTextInfo(int32_t i) { return i >= 0 && i < m_items.size() ? &m_items[i] : nullptr; }

const qzsFrameText* qzcFrameText::GetTextInfo(int32_t i) const
{
    return i >= 0 && i < m_items.size() ? &m_items[i] : nullptr;
}

int32_t qzcFrameText::NewText()
{
    // The lowest free index wins, so an index kept from a removed item may later name a different
    // text.
    for (int32_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].flags & qzTEXT_FREE) {
            m_items[i].string.clear();  // a file may leave characters in a free slot
            // Assignment clears the free bit and old changed bits together. Position, scale and
            // colour keep the removed item's values until they are set.
            m_items[i].flags = qzTEXT_VISIBLE;
            return i;
        }
    // A fresh item starts zeroed, scale included, so it measures as width 0 until a scale is set.
    qzsFrameText item{};
    item.flags = qzTEXT_VISIBLE;
    return m_items.add(item);
}

int32_t qzcFrameText::AddText(const qztArray<uint16_t>& text, const qzsPoint2f& position, float scale,
                              qzsColor8 color, int32_t raw)
{
    // Tested before NewText, so an empty text does not use up a slot.
    if (text.size() == 0)
        return -1;
    const int32_t i = NewText();
    if (i < 0)
        return -1;
    SetTextString(i, text, raw);
    // Fetched only after NewText, which may grow the array and move its items.
    qzsFrameText& item = m_items[i];
    item.position = position;
    item.color = color;
    item.scale = scale;
    // SetTextString has already raised the string bit, so a new item ends with all four changed
    // bits and the visible bit: 0x1 + 0x4 + 0x8 + 0x10 + 0x20 = 0x3D.
    item.flags |= qzTEXT_POSITION_CHANGED | qzTEXT_COLOR_CHANGED | qzTEXT_SCALE_CHANGED;
    return i;
}

void qzcFrameText::SetTextString(int32_t i, const qztArray<uint16_t>& text, int32_t raw)
{
    qzsFrameText* item = GetTextInfo(i);
    if (!item)
        return;
    item->string = text;
    // A string read back with GetTextString normally holds glyph indices already; it must be
    // passed with raw set, or the indices would be mapped a second time as characters.
    if (!raw) {
        const qzcTextureFont* font = Font();
        if (font) {
            for (uint16_t& c : item->string)
                c = uint16_t(font->GetCharacterIndex(c));
        } else {
            qzLogWarning("qzcFrameText::SetTextString -> no font, characters kept\n");
        }
    }
    item->flags |= qzTEXT_STRING_CHANGED;
}

void qzcFrameText::RemoveText(int32_t i)
{
    if (qzsFrameText* item = GetTextInfo(i)) {
        item->string.free();
        // Overwrites all other bits, so a removed item is no longer visible and has no changes
        // pending.
        item->flags = qzTEXT_FREE;
    }
}

// Drops the slots themselves, unlike RemoveText, so numbering starts again at 0 and every index
// handed out earlier is void.
void qzcFrameText::RemoveAllText() { m_items.free(); }

const qztArray<uint16_t>* qzcFrameText::GetTextString(int32_t i) const
{
    const qzsFrameText* item = GetTextInfo(i);
    return item ? &item->string : nullptr;
}

qzsColor8 qzcFrameText::GetTextColor(int32_t i) const
{
    const qzsFrameText* item = GetTextInfo(i);
    return item ? item->color : qzsColor8(0, 0, 0, 0);
}

void qzcFrameText::SetTextColor(int32_t i, qzsColor8 color)
{
    if (qzsFrameText* item = GetTextInfo(i)) {
        item->color = color;
        item->flags |= qzTEXT_COLOR_CHANGED;
    }
}

qzsPoint2f qzcFrameText::GetTextPosition(int32_t i) const
{
    const qzsFrameText* item = GetTextInfo(i);
    return item ? item->position : qzsPoint2f(0.0f, 0.0f);
}

void qzcFrameText::SetTextPosition(int32_t i, const qzsPoint2f& position)
{
    if (qzsFrameText* item = GetTextInfo(i)) {
        item->position = position;
        item->flags |= qzTEXT_POSITION_CHANGED;
    }
}

float qzcFrameText::GetTextScale(int32_t i) const
{
    const qzsFrameText* item = GetTextInfo(i);
    return item ? item->scale : 0.0f;
}

void qzcFrameText::SetTextScale(int32_t i, float scale)
{
    if (qzsFrameText* item = GetTextInfo(i)) {
        item->scale = scale;
        item->flags |= qzTEXT_SCALE_CHANGED;
    }
}

void qzcFrameText::ShowText(int32_t i, int32_t on)
{
    if (qzsFrameText* item = GetTextInfo(i))
        item->flags = on ? item->flags | qzTEXT_VISIBLE : item->flags & ~qzTEXT_VISIBLE;
}

int32_t qzcFrameText::IsVisible(int32_t i) const
{
    const qzsFrameText* item = GetTextInfo(i);
    return item && (item->flags & qzTEXT_VISIBLE) ? 1 : 0;
}

// ------------------------------------------------------------ renderer

qzEcode qzcFrameText::InitGfxRT(uint32_t flags, void* context)
{
    if (m_font) {
        if (qzcGfx* gfx = qzGetGfxHandle())
            m_font = gfx->AddTexture(m_font);
        // A null answer from AddTexture has replaced the font by now, so the frame is left without
        // one and opening fails.
        if (!m_font) {
            qzLogError("qzcFrameText::InitGfxRT -> no texture\n");
            return qzFAIL;
        }
        // Checked here because SetTexture and LoadChunk accept any base texture as the font.
        if (!qzIsKindOf(m_font->Class(), qzCLASS_TextureFont)) {
            qzLogError("qzcFrameText::InitGfxRT -> not a qzClassTextureFont\n");
            return qzFAIL;
        }
        const qzEcode result = m_font->InitGfxRT(flags, m_font.get());
        if (result != qzOK)
            return result;
    }
    // The twin comes last, once the font is open; a frame without a font goes straight to it.
    return InitTwin();
}

// ------------------------------------------------------------ chunks

void qzcFrameText::SaveChunk(qzcStorage* storage)
{
    qzcFrame::SaveChunk(storage);
    if (m_font)
        storage->Write(m_font, kFontChunk);
    const uint32_t count = uint32_t(m_items.size());
    // An empty list writes no chunk, in step with LoadItems, which rejects a count of 0.
    if (!count)
        return;
    // Write opens the chunk with the count and the WriteMore calls extend it. One item of 3
    // characters makes 4 + (4 + 6 + 8 + 4 + 4 + 4) = 34 bytes.
    storage->Write(&count, 4, kTextChunk);
    for (const qzsFrameText& item : m_items) {
        const uint32_t length = uint32_t(item.string.size());
        storage->WriteMore(&length, 4);
        if (length)
            storage->WriteMore(item.string.data(), length * 2);
        storage->WriteMore(&item.position, 8);
        storage->WriteMore(&item.scale, 4);
        storage->WriteMore(&item.color, 4);
        // Flags are stored whole, so free slots stay free after loading and the indices of the
        // other items hold.
        storage->WriteMore(&item.flags, 4);
    }
}

// Every count is checked against the bytes the chunk has left before
// anything is reserved, so a lying count fails without a large block.
qzEcode qzcFrameText::LoadItems(const qzsChunk& chunk, qzcStorage* storage)
{
    // Unpacks the id low byte first into text for the warnings.
    const char id[5] = {char(chunk.id & 0xFF), char(chunk.id >> 8 & 0xFF), char(chunk.id >> 16 & 0xFF),
                        char(chunk.id >> 24 & 0xFF), 0};
    uint32_t count = 0;
    qzEcode result = storage->Read(&count, 4);
    if (result != qzOK)
        return result;
    uint32_t left = chunk.size - 4;
    // Dividing avoids the overflow that count * kItemFixedBytes could have. An item takes at least
    // 24 bytes, so a 52-byte chunk leaves 48 and admits 2 items, not 3.
    if (count == 0 || count > left / kItemFixedBytes) {
        qzLogWarning("qzcFrameText::LoadChunk -> error in chunk \"%4s\"\n", id);
        return qzMALFORMED;
    }
    // Filled apart from m_items, so a failure halfway leaves the current texts as they were.
    qztArray<qzsFrameText> items;
    if (items.prepare(int32_t(count)) < 0)
        return qzFAIL;
    for (uint32_t n = 0; n < count; ++n) {
        qzsFrameText item{};
        uint32_t length = 0;
        if ((result = storage->Read(&length, 4)) != qzOK)
            return result;
        left -= 4;
        // Widened to 64 bits because a length of 0x80000000 doubled would wrap to 0 and pass. The
        // added 20 bytes are the item's fields after its characters.
        if (uint64_t(length) * 2 + (kItemFixedBytes - 4) > left) {
            qzLogWarning("qzcFrameText::LoadChunk -> error in chunk \"%4s\"\n", id);
            return qzMALFORMED;
        }
        if (length) {
            // The check above also keeps length under 2^31, so the cast cannot turn negative.
            if (item.string.prepareCount(int32_t(length)) < 0)
                return qzFAIL;
            if ((result = storage->Read(item.string.data(), length * 2)) != qzOK)
                return result;
            left -= length * 2;
        }
        if ((result = storage->Read(&item.position, 8)) != qzOK || (result = storage->Read(&item.scale, 4)) != qzOK ||
            (result = storage->Read(&item.color, 4)) != qzOK || (result = storage->Read(&item.flags, 4)) != qzOK)
            return result;
        left -= kItemFixedBytes - 4;
        items.add(item);
    }
    m_items = items;
    return qzOK;
}

qzEcode qzcFrameText::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kFontChunk:
        // Any base texture is accepted at this point; InitGfxRT and Font() test for the font kind
        // later.
        return qzLoadFrameRef(chunk, storage, m_font, qzCLASS_BaseTexture, "qzcFrameText::LoadChunk");
    case kTextChunk:
        return LoadItems(chunk, storage);
    default:
        return qzcFrame::LoadChunk(chunk, storage);
    }
}

qzEcode qzcFrameText::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcFrame::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcFrameText* from = static_cast<qzcFrameText*>(source);
    m_items = from->m_items;
    // The glyph indices mean nothing without their font: the copy draws
    // with the same one (or its copy when the font is copied too).
    m_font = static_cast<qzcBaseTexture*>(clonage->Instance(from->m_font));
    return qzOK;
}
