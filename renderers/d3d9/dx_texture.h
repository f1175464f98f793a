// qzcDxTexture: the twin of an engine texture made from a bitmap (textures
// and font atlases). Opening it uploads the bitmap into a managed-pool
// texture in a format the adapter takes (falling back along the format
// lists), resized where the adapter wants power-of-two or square sides or
// the engine asks for smaller textures; materials, frames and particles
// bind what GetTexture answers. A bitmap that views a render texture is
// filled from that render target instead (InitBitmapRender).
//
// What always holds: the texture exists between a successful InitGfx and
// ReleaseGfx (or the twin's end); while it exists it is counted once in the
// statistics' texture count and by its uploaded bytes in their byte count.
// Managed textures survive device resets by themselves, so the twin does
// not join the resource list.
#pragma once

#include "renderers/d3d9/dx_resource.h"
#include "platform/gfx/d3d9.h"

// On the thread drawing a frame: raises the opening flag for its life and
// gives it back the value it had, so that engine objects opened, closed or
// released meanwhile pass the hand-over at once instead of waiting for the
// frame being drawn.
class qzDxOpeningScope {
public:
    qzDxOpeningScope();
    ~qzDxOpeningScope();
    qzDxOpeningScope(const qzDxOpeningScope&) = delete;
    qzDxOpeningScope& operator=(const qzDxOpeningScope&) = delete;

private:
    qzcGfx* m_gfx;
    int32_t m_was = 0;
};

class qzcDxTexture : public qzcDxResource {
    QZ_CLASS(qzcDxTexture)
public:
    ~qzcDxTexture() override;

    // Uploads the owner's bitmap: 0, -1 without an owner or bitmap, 3 when
    // the device refuses the format or the texture.
    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;

    // The texture to bind (null when none was made).
    virtual IDirect3DBaseTexture9* GetTexture();

    // Copies every level of the bitmap into the texture (mipmaps made as
    // the texture has levels): 0, or 3 when a level cannot be written.
    qzEcode WriteBitmap(IDirect3DTexture9* texture, qzcBitmap* bitmap);
    // Fills a managed texture of the bitmap's size and format from the
    // render surface of the render texture it views: 0, or 3.
    qzEcode InitBitmapRender(qzcBitmapRender* bitmap);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    float GetUScale() const { return m_uScale; }
    float GetVScale() const { return m_vScale; }

    // The side a power-of-two adapter gets for a bitmap side: the power of
    // two below it, doubled when the side is at least half as large again.
    static int32_t PowerOfTwoSide(int32_t side);

protected:
    qzcDxTexture() = default;
    // Creates the twin's texture at its width and height and counts it in
    // the statistics' texture count: false when the device refuses it.
    bool CreateTexture(UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    // Adds bytes to the texture's share of the statistics' byte count.
    void CountBytes(int32_t bytes);
    // Releases the texture and takes it out of the statistics.
    void ReleaseTexture();
    // The device object's statistics record, null without one.
    static qzsGfxStat* Statistics();
    // The white texture's texture, bound where a texture cannot be shown.
    static IDirect3DBaseTexture9* WhiteTexture();

    IDirect3DTexture9* m_texture = nullptr;
    int32_t m_bytes = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_uScale = 1.0f;
    float m_vScale = 1.0f;
};

// The layer's twin of an engine texture, null when it has none.
qzcDxTexture* qzDxTextureOf(const qzcBaseTexture* texture);
