// DDS files: the header chooses width, height, format and mipmap count, and
// the pixel data of every level is read unconverted into the pixel array,
// whose level layout is the file's. The mipmap count is clamped to the
// levels the size has (a longer chain only repeats 1 x 1 levels), and the
// data must be in the file before anything is read.
#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap_file.h"

namespace {

// Parses a DDS header, settles on a format and level count, then reads all levels as one block.
// LoadDDS searches the mask table only when the header gives neither a four-character code nor 24
// bits per pixel. Size, level count and format are stored in the bitmap before TotalSize() is
// called, as it takes no arguments. The pixels go into a local array and move to m_pixels only
// after the whole read has succeeded.
struct MaskRow {
    uint32_t bits, alpha, red, green, blue;
    // Set where the header's blue mask is not compared, as in the G16R16 row, which has no blue
    // channel.
    bool anyBlue;
    _qzBitmapFormat format;
};

constexpr MaskRow kMaskFormats[] = {
    {16, 0, 0xF800, 0x7E0, 0x1F, false, qzFMT_R5G6B5},
    {16, 0, 0xF00, 0xF0, 0xF, false, qzFMT_X4R4G4B4},
    {16, 0x8000, 0x7C00, 0x3E0, 0x1F, false, qzFMT_A1R5G5B5},
    {16, 0xF000, 0xF00, 0xF0, 0xF, false, qzFMT_A4R4G4B4},
    {16, 0xFF00, 0xE0, 0x1C, 0x3, false, qzFMT_A8R3G3B2},
    {32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, false, qzFMT_A8R8G8B8},
    {32, 0xFF000000, 0xFF, 0xFF00, 0xFF0000, false, qzFMT_A8B8G8R8},
    {32, 0, 0xFF0000, 0xFF00, 0xFF, false, qzFMT_X8R8G8B8},
    {32, 0, 0xFF, 0xFF00, 0xFF0000, false, qzFMT_X8B8G8R8},
    {32, 0, 0xFFFF, 0xFFFF0000, 0, true, qzFMT_G16R16},
    {32, 0xC0000000, 0x3FF, 0xFFC00, 0x3FF00000, false, qzFMT_A2B10G10R10},
    {32, 0xC0000000, 0x3FF00000, 0xFFC00, 0x3FF, false, qzFMT_A2R10G10B10},
};

}  // namespace

qzEcode qzcBitmap::LoadDDS(qzcBaseFile* file)
{
    const char* name = qzBitmapName(this);
    qzsImageInput in(file);
    const int64_t start = file->GetPosition();
    if (in.U32() != qzFourCC("DDS ")) {
        qzLogError("qzcBitmap::LoadDDS -> \"%s\" not a .dds\n", name);
        return qzFAIL;
    }
    if (in.U32() != 124) {
        qzLogError("qzcBitmap::LoadDDS -> \"%s\" invalid header size\n", name);
        return qzFAIL;
    }
    const uint32_t flags = in.U32();
    const uint32_t height = in.U32();
    const uint32_t width = in.U32();
    in.U32();
    in.U32();
    const uint32_t mipmaps = in.U32();
    in.Skip(44);
    if (in.U32() != 32) {
        qzLogError("qzcBitmap::LoadDDS -> \"%s\" invalid pixel header size\n", name);
        return qzFAIL;
    }
    const uint32_t pixelFlags = in.U32();
    const uint32_t code = in.U32();
    const uint32_t bitCount = in.U32();
    uint32_t red = in.U32(), green = in.U32(), blue = in.U32(), alpha = in.U32();
    in.Skip(20);
    // The reads above are not checked one by one, so this test has to stay ahead of the first use
    // of the size and masks.
    if (in.failed) {
        qzLogError("qzcBitmap::LoadDDS -> \"%s\" file size too small for bitmap\n", name);
        return qzFAIL;
    }
    if (!qzImageSizeFits(width, height, 1)) {
        qzLogError("qzcBitmap::LoadDDS -> \"%s\" invalid size %ux%u\n", name, width, height);
        return qzFAIL;
    }
    _qzBitmapFormat format = 0;
    if (pixelFlags & 4) {
        format = _qzBitmapFormat(code);
    } else if (bitCount == 24) {
        format = qzFMT_R8G8B8;
    } else {
        // Bit count and masks must match exactly: 32 bits with red 0xFF0000, green 0xFF00 and blue
        // 0xFF is A8R8G8B8 if alpha is 0xFF000000 but X8R8G8B8 if alpha is 0. Without a match
        // format stays 0 and is refused below.
        for (const MaskRow& row : kMaskFormats)
            if (row.bits == bitCount && row.alpha == alpha && row.red == red && row.green == green &&
                (row.anyBlue || row.blue == blue)) {
                format = row.format;
                break;
            }
    }
    if (format == 0 || qzcBaseBitmap::GetPixelSize(format) == 0.0f) {
        qzLogError("qzcBitmap::LoadDDS -> \"%s\" not implemented\n", name);
        return qzFAIL;
    }
    // A chain never holds more levels than halving the larger side allows.
    int32_t most = 1;
    for (uint32_t side = width > height ? width : height; side > 1; side >>= 1)
        ++most;
    // For 256 x 64 the loop gives most = 9. The comparison is unsigned, so a count such as
    // 0xFFFFFFFF is clamped to 9 instead of turning negative.
    const int32_t levels = (flags & 0x20000) ? int32_t(mipmaps > uint32_t(most) ? most : mipmaps) : 1;

    m_width = int32_t(width);
    m_height = int32_t(height);
    m_mipmapCount = levels;
    m_format = format;
    const int64_t total = TotalSize();
    qztArray<uint8_t> pixels;
    // The 128 bytes are the 4-byte magic and the 124-byte header, measured from start because the
    // image need not begin at offset 0. This test runs before the allocation, so an oversized
    // claim costs no memory.
    if (total + 128 > int64_t(file->GetSize()) - start || !qzSizePixels(pixels, total) ||
        !in.Read(pixels.data(), total)) {
        m_pixels.free();
        m_width = m_height = 0;
        qzLogError("qzcBitmap::LoadDDS -> \"%s\" file size too small for bitmap\n", name);
        return qzFAIL;
    }
    qzMovePixels(m_pixels, pixels);
    qzLogPrint("qzcBitmap::LoadDDS -> \"%s\" %dx%d\n", name, m_width, m_height);
    return qzOK;
}
