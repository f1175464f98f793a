// The text frame twin shared by both renderers: item copies, their vertex
// buffers and the partial rewrite of what changed (see dx_frame_text.h).
#include "renderers/d3d9/dx_frame_text.h"

#include <algorithm>

#include "renderers/d3d9/dx_gfx.h"

namespace {

// Draws a frame's text items as glyph quads, rewriting only the vertex parts that changed.
// Synchronize moves the change bits from the engine's items to the copies and copies the marked
// fields. Render then makes missing or too small buffers, has WriteItem fill the marked parts and
// clears the bits once they are written. A bit therefore survives a skipped or failed drawing and
// is served by a later one. Items and buffers are two vectors matched by index.
constexpr uint32_t kChangeBits =
    qzTEXT_STRING_CHANGED | qzTEXT_POSITION_CHANGED | qzTEXT_SCALE_CHANGED | qzTEXT_COLOR_CHANGED;
// Four vertices of 28 bytes, so 112 bytes per character.
constexpr UINT kCharacterBytes = 4 * sizeof(qzsDxFrameVertex);

// A byte of the frame colour times a byte of the item's colour, as bytes.
uint8_t Modulate(float frame, uint8_t item)
{
    const double value = double(frame) * double(item);
    // Written as a negated comparison so that a NaN product also gives 0 instead of reaching the
    // integer conversion. A frame value of 0.5 with an item byte of 200 gives 100, and 2.0 with
    // 200 is held at 255.
    if (!(value > 0.0))
        return 0;
    // A hair above the exact product, so that 1.0 x 200 stays 200.
    return uint8_t(std::min(255.0, value + 1e-4));
}

} // namespace

// The virtual ReleaseResource reached from here resolves to this class's own version, as a derived
// part is already destroyed. After ReleaseGfx there are no records left to release.
qzcDxFrameText::~qzcDxFrameText() { ReleaseBuffers(); }

uint32_t qzcDxFrameText::GetItemFlags(int32_t i) const
{
    return i >= 0 && i < GetItemCount() ? m_items[size_t(i)].flags : 0;
}

// Checked against the buffer records rather than the items, because ReleaseBuffers empties the
// records and keeps the items.
IDirect3DVertexBuffer9* qzcDxFrameText::GetItemBuffer(int32_t i) const
{
    return i >= 0 && size_t(i) < m_buffers.size() ? m_buffers[size_t(i)].buffer : nullptr;
}

int32_t qzcDxFrameText::GetItemCapacity(int32_t i) const
{
    return i >= 0 && size_t(i) < m_buffers.size() ? m_buffers[size_t(i)].capacity : 0;
}

void qzcDxFrameText::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    auto* frame = static_cast<qzcFrameText*>(owner);
    if (!frame)
        return;
    const int32_t count = frame->GetTextCount();
    // The records hold plain pointers without a destructor, so the surplus buffers must be
    // released before the resize below drops them.
    if (size_t(count) < m_buffers.size())
        for (size_t i = size_t(count); i < m_buffers.size(); ++i)
            if (m_buffers[i].buffer)
                m_buffers[i].buffer->Release();
    // Both vectors get the same size here, as Render reads them with one index.
    m_items.resize(size_t(count));
    m_buffers.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        qzsFrameText* source = frame->GetTextInfo(i);
        Item& item = m_items[size_t(i)];
        // Changes not drawn yet stay pending.
        const uint32_t pending = item.flags & kChangeBits;
        item.flags = source->flags | pending;
        // Without a buffer nothing has been written yet, so every field is copied and later
        // written, whatever the engine has marked. This covers new items and those whose buffer
        // could not be made.
        if (!m_buffers[size_t(i)].buffer)
            item.flags |= kChangeBits;
        // The engine's bits are consumed here, and from now on only the copy remembers the change.
        source->flags &= ~kChangeBits;
        const uint32_t changed = item.flags;
        // A free item copies nothing but keeps its bits, so the fields are fetched once the item
        // is in use again.
        if (item.flags & qzTEXT_FREE)
            continue;
        if (changed & qzTEXT_STRING_CHANGED)
            item.text.assign(source->string.begin(), source->string.end());
        if (changed & qzTEXT_POSITION_CHANGED)
            item.position = source->position;
        if (changed & qzTEXT_SCALE_CHANGED)
            item.scale = source->scale;
        if (changed & qzTEXT_COLOR_CHANGED)
            item.color = source->color;
    }
}

// Replaces the buffer without carrying its contents over. That works because Render calls it only
// for items with the string bit set, for which WriteItem writes every part. The size is exact:
// growing from 10 to 12 characters makes a buffer of 1344 bytes, and a later text of 5 keeps it.
bool qzcDxFrameText::GrowBuffer(Buffer& buffer, int32_t characters)
{
    if (buffer.buffer && buffer.capacity >= characters)
        return true;
    if (buffer.buffer)
        buffer.buffer->Release();
    // Cleared before the creation, so that a refusal leaves an empty record, which Render skips
    // and Synchronize marks as wholly changed.
    buffer.buffer = nullptr;
    buffer.capacity = 0;
    qzcDxGfx* gfx = qzGetDxGfx();
    if (!gfx || gfx->CreateVertexBuffer(UINT(characters) * kCharacterBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                        qzDX_FRAME_FVF, D3DPOOL_DEFAULT, &buffer.buffer) != qzOK) {
        buffer.buffer = nullptr;
        qzLogWarning("qzc%s::Render -> can't create vertex buffer\n", Class()->name);
        return false;
    }
    buffer.capacity = characters;
    return true;
}

void qzcDxFrameText::Render(void* owner)
{
    auto* frame = static_cast<qzcFrameText*>(owner);
    qzcDxGfx* gfx = qzGetDxGfx();
    IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
    if (!frame || !device || m_items.empty())
        return;
    const qzcBaseTexture* fontTexture = frame->GetTexture();
    // The kind is checked before the static_cast below, which checks nothing itself.
    if (!fontTexture || !qzIsKindOf(fontTexture->Class(), qzCLASS_TextureFont))
        return;
    const auto& font = *static_cast<const qzcTextureFont*>(fontTexture);
    // WriteItem clamps character indices to the last glyph, which would be index -1 in a font
    // without any.
    if (font.GetCharacterCount() == 0)
        return;
    device->SetFVF(qzDX_FRAME_FVF);
    device->SetIndices(gfx->GetQuadIndexBuffer());

    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        // Only a new string can need more room, so the other changes never replace a buffer.
        if ((item.flags & qzTEXT_STRING_CHANGED) && !(item.flags & qzTEXT_FREE) && !item.text.empty())
            GrowBuffer(m_buffers[i], int32_t(std::min(item.text.size(), size_t(kMaxCharacters))));
    }

    device->SetTexture(0, qzDxFrameTexture(&font));
    qzDxBeginFrameSampling(device, m_flags);

    const bool frameChanged = (m_flags & qzFRAME_CHANGED) != 0;
    const qzsRect& viewport = gfx->GetViewport();
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        Buffer& buffer = m_buffers[i];
        const auto characters = int32_t(std::min(item.text.size(), size_t(kMaxCharacters)));
        if (!buffer.buffer || (item.flags & qzTEXT_FREE) || characters == 0 || buffer.capacity < characters)
            continue;
        if ((item.flags & kChangeBits) || frameChanged) {
            void* data = nullptr;
            // Lock flags of 0 keep the old contents, which a partial rewrite relies on: discarding
            // them would lose the texture coordinates when only the colour changed. If the lock
            // fails the bits stay set, and the next Render tries again.
            if (FAILED(buffer.buffer->Lock(0, UINT(characters) * kCharacterBytes, &data, 0)))
                continue;
            WriteItem(item, characters, static_cast<qzsDxFrameVertex*>(data), font, viewport);
            buffer.buffer->Unlock();
            item.flags &= ~kChangeBits;
        }
        device->SetStreamSource(0, buffer.buffer, 0, sizeof(qzsDxFrameVertex));
        // Each character takes 4 vertices and 2 triangles, so 3 characters draw 12 vertices as 6
        // triangles.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(4 * characters), 0, UINT(2 * characters));
    }
    qzDxEndFrameSampling(device, m_flags);
}

// Writes up to three independent parts: texture coordinates, colours and positions. A changed text
// forces all three, since other glyphs have other advances and extents, and a fresh buffer holds
// nothing yet.
void qzcDxFrameText::WriteItem(const Item& item, int32_t characters, qzsDxFrameVertex* vertices,
                               const qzcTextureFont& font, const qzsRect& viewport) const
{
    const bool all = (m_flags & qzFRAME_CHANGED) != 0;
    const bool text = all || (item.flags & qzTEXT_STRING_CHANGED);
    const bool colors = text || (item.flags & qzTEXT_COLOR_CHANGED);
    const bool places = text || (item.flags & (qzTEXT_POSITION_CHANGED | qzTEXT_SCALE_CHANGED));
    const int32_t last = font.GetCharacterCount() - 1;
    auto glyphOf = [&](int32_t k) -> const qzcTextureFont::qzslCharacter& {
        return font.GetCharacter(std::min(int32_t(item.text[size_t(k)]), last));
    };

    // Corner order is top left, top right, bottom left, bottom right; the position table further
    // down must use the same order.
    if (text)
        for (int32_t k = 0; k < characters; ++k) {
            const qzcTextureFont::qzslCharacter& glyph = glyphOf(k);
            qzsDxFrameVertex* quad = vertices + 4 * k;
            quad[0].u = glyph.umin, quad[0].v = glyph.vmin;
            quad[1].u = glyph.umax, quad[1].v = glyph.vmin;
            quad[2].u = glyph.umin, quad[2].v = glyph.vmax;
            quad[3].u = glyph.umax, quad[3].v = glyph.vmax;
        }
    if (colors) {
        const qzsColor8 color(Modulate(m_color.r, item.color.r), Modulate(m_color.g, item.color.g),
                              Modulate(m_color.b, item.color.b), Modulate(m_color.a, item.color.a));
        for (int32_t v = 0; v < 4 * characters; ++v)
            vertices[v].color = D3DCOLOR(uint32_t(color));
    }
    if (!places)
        return;

    const float width = viewport.x1 - viewport.x0, height = viewport.y1 - viewport.y0;
    const qzsRect pixels = qzDxFramePixels(viewport, m_bounds);
    // The item's position is a fraction of the frame's bounds, which are fractions of the
    // viewport. In a viewport from 0 to 800 with bounds 0.25 to 0.75, position 0.5 puts the pen at
    // 400.
    float x = viewport.x0 + width * (m_bounds.x0 + (m_bounds.x1 - m_bounds.x0) * item.position.x);
    float y = viewport.y0 + height * (m_bounds.y0 + (m_bounds.y1 - m_bounds.y0) * item.position.y);
    const float scale = item.scale;
    int64_t advances = 0;
    for (int32_t k = 0; k < characters; ++k)
        advances += glyphOf(k).advance;
    // With advances adding up to 60 and a scale of 2, the text is 120 pixels wide: a pen at 400
    // moves to 280 when right aligned and to 340 when centred.
    switch (m_flags & qzFRAME_ALIGN_X) {
    case 0: break;
    case qzFRAME_ALIGN_RIGHT: x -= float(advances) * scale; break;
    default: x -= float(advances) * scale / 2.0f; break;
    }
    switch (m_flags & qzFRAME_ALIGN_Y) {
    case qzFRAME_ALIGN_TOP: y += scale * font.GetAlignTop(); break;
    case qzFRAME_ALIGN_BOTTOM: y += scale * font.GetAlignBottom(); break;
    case qzFRAME_ALIGN_Y: y += scale * font.GetAlignCenter(); break;
    default: break;
    }
    const bool clip = (m_flags & qzFRAME_CLIP) != 0;
    // One rotation about the frame's rectangle serves all characters, so the text turns as a
    // whole.
    const qzsDxFrameRotation rotation(pixels, m_rotation);
    for (int32_t k = 0; k < characters; ++k) {
        const qzcTextureFont::qzslCharacter& glyph = glyphOf(k);
        const float step = float(glyph.advance) * scale;
        qzsDxFrameVertex* quad = vertices + 4 * k;
        const float corners[4][2] = {{x + glyph.left * scale, y + glyph.top * scale},
                                     {x + glyph.right * scale, y + glyph.top * scale},
                                     {x + glyph.left * scale, y + glyph.bottom * scale},
                                     {x + glyph.right * scale, y + glyph.bottom * scale}};
        // Tested on the unrotated pen step. With a span of 100 to 200, a character at 195 with a
        // step of 10 ends at 205 and is dropped.
        const bool outside = clip && (x < pixels.x0 || x + step > pixels.x1);
        for (int corner = 0; corner < 4; ++corner) {
            qzsDxFrameVertex& vertex = quad[corner];
            vertex.x = corners[corner][0];
            vertex.y = corners[corner][1];
            rotation.Apply(&vertex.x, &vertex.y);
            // All four corners collapse to one point, which covers no pixels. The quad keeps its
            // slot, so the vertex and triangle counts still follow from the text length.
            if (outside)
                vertex.x = vertex.y = 0.0f;
            vertex.z = 0.5f;
            vertex.rhw = 1.0f;
        }
        // The pen moves on past dropped characters too, so the ones after them keep their places.
        x += step;
    }
}

// Setting the string bit lets Render recreate the buffers without waiting for another hand-over.
// Free items are left out, as Synchronize marks any item that has no buffer.
qzEcode qzcDxFrameText::InitResource()
{
    for (Item& item : m_items)
        if (!(item.flags & qzTEXT_FREE))
            item.flags |= kChangeBits;
    return qzOK;
}

void qzcDxFrameText::ReleaseResource()
{
    // The records stay in place, emptied, so that Render can still index them by item.
    for (Buffer& buffer : m_buffers) {
        if (buffer.buffer)
            buffer.buffer->Release();
        buffer = Buffer();
    }
}

void qzcDxFrameText::ReleaseBuffers()
{
    ReleaseResource();
    m_buffers.clear();
}

void qzcDxFrameText::ReleaseGfx(void* owner)
{
    ReleaseBuffers();
    qzcDxFrame::ReleaseGfx(owner);
}
