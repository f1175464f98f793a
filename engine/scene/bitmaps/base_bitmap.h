// qzcBaseBitmap: the fields every bitmap shares (class 47): flags, size of
// level 0, pixel format (Direct3D 9 format numbers and the "DXT1".."DXT5"
// codes) and mipmap count, stored as chunks "flag", "wdth", "hgth", "fmt ",
// "mipc" after the name. The accessors only read and write the fields.
#pragma once

#include "engine/foundation/flags.h"
#include "engine/foundation/namable.h"

// A Direct3D 9 format number or a four-character DXT code.
typedef int32_t _qzBitmapFormat;

enum : int32_t {
    qzFMT_R8G8B8 = 20,
    qzFMT_A8R8G8B8 = 21,
    qzFMT_X8R8G8B8 = 22,
    qzFMT_R5G6B5 = 23,
    qzFMT_X1R5G5B5 = 24,
    qzFMT_A1R5G5B5 = 25,
    qzFMT_A4R4G4B4 = 26,
    qzFMT_A8 = 28,
    qzFMT_A8R3G3B2 = 29,
    qzFMT_X4R4G4B4 = 30,
    qzFMT_A2B10G10R10 = 31,
    qzFMT_A8B8G8R8 = 32,
    qzFMT_X8B8G8R8 = 33,
    qzFMT_G16R16 = 34,
    qzFMT_A2R10G10B10 = 35,
    qzFMT_A16B16G16R16 = 36,
    qzFMT_A8L8 = 51,
    qzFMT_Q16W16V16U16 = 110,
    qzFMT_A16B16G16R16F = 113,
    qzFMT_G32R32F = 115,
    qzFMT_A32B32G32R32F = 116,
    qzFMT_DXT1 = int32_t(qzFourCC("DXT1")),
    qzFMT_DXT2 = int32_t(qzFourCC("DXT2")),
    qzFMT_DXT3 = int32_t(qzFourCC("DXT3")),
    qzFMT_DXT4 = int32_t(qzFourCC("DXT4")),
    qzFMT_DXT5 = int32_t(qzFourCC("DXT5")),
};

// The one bitmap flag word of every subsystem.
enum : uint32_t {
    qzBITMAP_ENCODED = 1,      // the pixel array holds an image file, decoded on first access
    qzBITMAP_LOAD_FAILED = 2,  // no further load attempt
    qzBITMAP_KEEP_SIZE = 4,    // keep the full size against the renderer's resize level
    qzBITMAP_FREE_PIXELS = 8,  // pixels may be freed after upload
};

// 1 for "DXT1" to "DXT5".
inline bool qzIsDXT(_qzBitmapFormat format)
{
    return format >= qzFMT_DXT1 && format <= qzFMT_DXT5;
}

class HALVEK_API qzcBaseBitmap : public qzcNamable {
    QZ_CLASS(qzcBaseBitmap)
public:
    ~qzcBaseBitmap() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t GetWidth() const { return m_width; }
    void SetWidth(int32_t width) { m_width = width; }
    int32_t GetHeight() const { return m_height; }
    void SetHeight(int32_t height) { m_height = height; }
    _qzBitmapFormat GetFormat() const { return m_format; }
    void SetFormat(_qzBitmapFormat format) { m_format = format; }
    int32_t GetMipmapCount() const { return m_mipmapCount; }
    void SetMipmapCount(int32_t count) { m_mipmapCount = count; }
    uint32_t GetFlags() const { return m_flags.getField(0xFFFFFFFFu); }
    void SetFlags(uint32_t flags) { m_flags = qzFlags(flags); }

    // Bytes per pixel (1 for the DXT codes); 0 with a warning for an unknown
    // format.
    static float GetPixelSize(_qzBitmapFormat format);

protected:
    qzcBaseBitmap() = default;
    // Writes the base chunks with the given width and height in place of the
    // fields (a bitmap without pixels is saved as unloaded).
    void SaveBaseChunks(qzcStorage* storage, int32_t width, int32_t height);

    qzFlags m_flags;
    int32_t m_width = 0;
    int32_t m_height = 0;
    _qzBitmapFormat m_format = qzFMT_A8R8G8B8;
    int32_t m_mipmapCount = 0;
};
