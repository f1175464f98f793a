// The text frame twin shared by both renderers. It keeps a copy of the
// engine frame's text items and one dynamic vertex buffer per item (four
// frame vertices per character, drawn as quads through the device's shared
// quad index buffer) and rewrites only what changed since the last frame:
// texture coordinates when the text changed, colours when the text or the
// colour changed, positions when the text, position or scale changed, all
// of it when the frame itself changed. Characters use the glyph records of
// the frame's font texture (an index past the records draws the last
// glyph, the font's stand-in); with the pixel-size flag a character whose
// pen step does not lie wholly inside the frame's x span is not drawn.
//
// No class record of its own: each renderer derives its registered twin
// from it; the log lines name that class.
//
// What always holds: Synchronize (engine thread, hand-over) is the only
// writer of the item copies; a change bit of a copy stays set until a
// Render has written that part into the item's buffer. Item buffers only
// grow and live in the default pool: ReleaseResource drops them before a
// device reset and InitResource marks every item changed, so the next
// Render makes and fills them again.
#pragma once

#include <vector>

#include "renderers/d3d9/dx_frame_picture.h"

class qzcDxFrameText : public qzcDxFrame {
public:
    ~qzcDxFrameText() override;

    void Synchronize(void* owner) override;
    void Render(void* owner) override;
    qzEcode InitResource() override;
    void ReleaseResource() override;
    // Releases every buffer and forgets the buffer records, then leaves
    // the resource list.
    void ReleaseGfx(void* owner) override;

    // The copies, for inspection: item count, an item's flags (0 outside),
    // its vertex buffer (null when it has none) and its capacity in
    // characters.
    int32_t GetItemCount() const { return int32_t(m_items.size()); }
    uint32_t GetItemFlags(int32_t i) const;
    IDirect3DVertexBuffer9* GetItemBuffer(int32_t i) const;
    int32_t GetItemCapacity(int32_t i) const;

    // Characters of one item that are drawn at most (the quads of the
    // shared index buffer).
    static constexpr int32_t kMaxCharacters = 16383;

protected:
    qzcDxFrameText() = default;

private:
    struct Item {
        std::vector<uint16_t> text;
        qzsPoint2f position{0.0f, 0.0f};
        float scale = 1.0f;
        qzsColor8 color{uint8_t(255), uint8_t(255), uint8_t(255), uint8_t(255)};
        uint32_t flags = 0;
    };
    struct Buffer {
        IDirect3DVertexBuffer9* buffer = nullptr;
        int32_t capacity = 0;
    };

    // A buffer for the item's text when the one it has is too small:
    // false (with a warning) when the device refuses it.
    bool GrowBuffer(Buffer& buffer, int32_t characters);
    void ReleaseBuffers();
    // Writes what changed of one item into its locked vertices.
    void WriteItem(const Item& item, int32_t characters, qzsDxFrameVertex* vertices, const qzcTextureFont& font,
                   const qzsRect& viewport) const;

    std::vector<Item> m_items;
    std::vector<Buffer> m_buffers;
};
