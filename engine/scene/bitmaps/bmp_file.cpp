// BMP files: the reader (OS/2 and Windows headers of every version, 1, 4, 8,
// 16, 24 and 32 bits per pixel, bottom-up and top-down rows, the first image
// of an OS/2 bitmap array) and the writer (uncompressed 24 or 32 bits,
// bottom-up). The compression field chooses as the format's first readers
// did: 1- and 24-bit rows are read whatever it says, any compression of a
// 4- or 8-bit image is RLE4 or RLE8, of a 16-bit image bit fields, and only
// compression 3 gives a 32-bit image bit fields. Bit-field masks are read
// where every header version keeps them, right after the first 40 bytes.
// The palette holds the colours-used count of entries for 8-bit images and
// 2^bits entries otherwise. Every size is checked against the stream before
// it is trusted, and an index past the entries read gives opaque black.
#include <algorithm>
#include <cstring>

#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap_file.h"

namespace {

constexpr uint16_t Type(char a, char b) { return uint16_t(uint8_t(a) | uint8_t(b) << 8); }

int TrailingZeros(uint32_t mask)
{
    if (mask == 0)
        return 0;
    int n = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++n;
    }
    return n;
}

struct BmpInfo {
    int32_t width = 0, height = 0;
    bool topDown = false;
    uint16_t bits = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool hasMasks = false;
};

// Writes one pixel of the decoded image; rows of the file run bottom to top
// unless the image is top-down.
struct Canvas {
    uint8_t* data;
    int32_t width, height;
    bool topDown;
    uint8_t* Row(int32_t fileRow) const
    {
        return data + int64_t(topDown ? fileRow : height - 1 - fileRow) * width * 4;
    }
};

}  // namespace

qzEcode qzcBitmap::LoadBMP(qzcBaseFile* file)
{
    const char* name = qzBitmapName(this);
    qzsImageInput in(file);
    const int64_t start = file->GetPosition();
    uint16_t type = in.U16();
    int64_t skipped = 0;
    // An OS/2 bitmap array: only its first image is read.
    for (int guard = 0; type == Type('B', 'A') && !in.failed && guard < 64; ++guard) {
        in.Skip(12);
        type = in.U16();
        skipped += 14;
    }
    in.U32();
    in.U32();
    const uint32_t dataOffset = in.U32();
    if (in.failed || (type != Type('B', 'M') && type != Type('I', 'C') && type != Type('C', 'P') &&
                      type != Type('C', 'I'))) {
        qzLogError("qzcBitmap::LoadBMP -> \"%s\" not a .bmp\n", name);
        return qzFAIL;
    }
    const int64_t infoStart = file->GetPosition();
    const uint32_t infoSize = in.U32();
    BmpInfo info;
    int paletteEntryBytes = 4;
    if (infoSize == 12) {
        info.width = in.U16();
        info.height = in.U16();
        in.U16();
        info.bits = in.U16();
        paletteEntryBytes = 3;
    } else if (infoSize >= 40 && infoSize <= 0x10000) {
        info.width = int32_t(in.U32());
        const int32_t height = int32_t(in.U32());
        in.U16();
        info.bits = in.U16();
        info.compression = in.U32();
        in.Skip(12);
        info.coloursUsed = in.U32();
        in.U32();
        // Bit-field masks sit right after the first 40 bytes: inside a larger
        // header, or following a 40-byte one.
        const bool fields = (info.bits == 16 && info.compression != 0) || (info.bits == 32 && info.compression == 3);
        int maskCount = infoSize >= 56 ? 4 : infoSize >= 52 ? 3 : 0;
        if (maskCount == 0 && fields)
            maskCount = info.compression == 6 ? 4 : 3;
        for (int i = 0; i < maskCount; ++i)
            info.masks[i] = in.U32();
        info.hasMasks = fields;
        if (infoSize > 40)
            in.SeekTo(infoStart + infoSize);
        if (height == INT32_MIN)
            info.height = 0;
        else if (height < 0) {
            info.height = -height;
            info.topDown = true;
        } else
            info.height = height;
    } else {
        qzLogError("qzcBitmap::LoadBMP -> \"%s\" not a .bmp\n", name);
        return qzFAIL;
    }
    if (in.failed) {
        qzLogError("qzcBitmap::LoadBMP -> \"%s\" truncated file\n", name);
        return qzFAIL;
    }
    const uint16_t bits = info.bits;
    const bool rle = (bits == 4 || bits == 8) && info.compression != 0;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        qzLogError("qzcBitmap::LoadBMP -> \"%s\" not implemented\n", name);
        return qzFAIL;
    }
    if (!qzImageSizeFits(info.width, info.height, 4) || (rle && info.topDown)) {
        qzLogError("qzcBitmap::LoadBMP -> \"%s\" invalid size %dx%d\n", name, info.width, info.height);
        return qzFAIL;
    }

    // Palette: entries blue, green, red (a fourth byte ignored); entries not
    // in the file stay opaque black.
    uint8_t palette[256 * 4];
    for (int i = 0; i < 256; ++i) {
        palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = 0;
        palette[i * 4 + 3] = 255;
    }
    const int64_t headersEnd = file->GetPosition();
    if (bits <= 8) {
        const uint64_t entries = bits == 8 && info.coloursUsed != 0 ? info.coloursUsed : 1u << bits;
        uint8_t entry[4];
        for (uint64_t i = 0; i < entries && i < 256 && in.Read(entry, paletteEntryBytes); ++i) {
            palette[i * 4] = entry[0];
            palette[i * 4 + 1] = entry[1];
            palette[i * 4 + 2] = entry[2];
        }
        if (entries > 256)
            in.Skip(std::min(int64_t(entries - 256) * paletteEntryBytes, in.Remaining()));
        in.failed = false;
    }
    // The pixel data starts at the file header's offset when it points past
    // the headers (a palette longer than the entries the file holds then
    // reads no pixel); otherwise right after the palette.
    const int64_t dataAt = start + skipped + int64_t(dataOffset);
    if (dataOffset != 0 && dataAt >= headersEnd && dataAt < file->GetSize())
        in.SeekTo(dataAt);

    const int32_t width = info.width, height = info.height;
    qztArray<uint8_t> pixels;
    if (!qzSizePixels(pixels, int64_t(width) * height * 4)) {
        qzLogError("qzcBitmap::LoadBMP -> \"%s\" invalid size %dx%d\n", name, width, height);
        return qzFAIL;
    }
    const Canvas canvas{pixels.data(), width, height, info.topDown};

    if (rle) {
        for (int64_t i = 0; i < int64_t(width) * height; ++i)
            std::memcpy(pixels.data() + i * 4, palette, 4);
        int32_t x = 0, y = 0;
        auto put = [&](uint32_t index) {
            if (x < width && y < height)
                std::memcpy(canvas.Row(y) + int64_t(x) * 4, palette + (index & 0xFF) * 4, 4);
            // Past the row end nothing is written; the column stops there.
            if (x < width)
                ++x;
        };
        while (in.Remaining() >= 2) {
            const uint8_t c = in.U8(), d = in.U8();
            if (c > 0) {
                for (int i = 0; i < c; ++i)
                    put(bits == 8 ? d : (i & 1) ? (d & 0x0F) : (d >> 4));
            } else if (d == 0) {
                x = 0;
                ++y;
            } else if (d == 1) {
                break;
            } else if (d == 2) {
                x = std::min(x + in.U8(), width);
                y += in.U8();
            } else {
                const int32_t count = bits == 8 ? d : (d + 1) / 2;
                uint8_t run[256];
                if (!in.Read(run, count))
                    break;
                for (int i = 0; i < d; ++i)
                    put(bits == 8 ? run[i] : (i & 1) ? (run[i / 2] & 0x0F) : (run[i / 2] >> 4));
                if (count & 1)
                    in.Skip(1);
            }
            if (y >= height || in.failed)
                break;
        }
    } else {
        const int64_t rowBytes = ((int64_t(width) * bits + 31) / 32) * 4;
        if (in.Remaining() < rowBytes * height) {
            qzLogError("qzcBitmap::LoadBMP -> \"%s\" truncated file\n", name);
            return qzFAIL;
        }
        qztArray<uint8_t> row;
        if (!qzSizePixels(row, rowBytes))
            return qzFAIL;
        int shifts[4];
        uint32_t scales[4];
        for (int i = 0; i < 4; ++i) {
            shifts[i] = TrailingZeros(info.masks[i]);
            scales[i] = info.masks[i] >> shifts[i];
        }
        for (int32_t r = 0; r < height; ++r) {
            in.Read(row.data(), rowBytes);
            const uint8_t* src = row.data();
            uint8_t* out = canvas.Row(r);
            for (int32_t x = 0; x < width; ++x, out += 4) {
                switch (bits) {
                case 1:
                    std::memcpy(out, palette + ((src[x >> 3] >> (7 - (x & 7))) & 1) * 4, 4);
                    break;
                case 4:
                    std::memcpy(out, palette + ((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15) * 4, 4);
                    break;
                case 8:
                    std::memcpy(out, palette + src[x] * 4, 4);
                    break;
                case 16: {
                    const uint32_t v = uint32_t(src[x * 2] | src[x * 2 + 1] << 8);
                    if (!info.hasMasks) {
                        out[0] = uint8_t((float(v & 31) / 31.0f) * 255.0f);
                        out[1] = uint8_t((float((v >> 5) & 31) / 31.0f) * 255.0f);
                        out[2] = uint8_t((float((v >> 10) & 31) / 31.0f) * 255.0f);
                        out[3] = 255;
                        break;
                    }
                    uint8_t channel[4];
                    for (int i = 0; i < 4; ++i)
                        channel[i] = scales[i] == 0 ? (i == 3 ? 255 : 0)
                                                    : uint8_t(float((v & info.masks[i]) >> shifts[i]) /
                                                              float(scales[i]) * 255.0f);
                    out[0] = channel[2];
                    out[1] = channel[1];
                    out[2] = channel[0];
                    out[3] = channel[3];
                    break;
                }
                case 24:
                    out[0] = src[x * 3];
                    out[1] = src[x * 3 + 1];
                    out[2] = src[x * 3 + 2];
                    out[3] = 255;
                    break;
                default: {
                    const uint8_t* p = src + x * 4;
                    if (!info.hasMasks) {
                        std::memcpy(out, p, 4);
                        break;
                    }
                    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                       uint32_t(p[3]) << 24;
                    out[0] = uint8_t((v & info.masks[2]) >> shifts[2]);
                    out[1] = uint8_t((v & info.masks[1]) >> shifts[1]);
                    out[2] = uint8_t((v & info.masks[0]) >> shifts[0]);
                    out[3] = info.masks[3] ? uint8_t((v & info.masks[3]) >> shifts[3]) : 255;
                    break;
                }
                }
            }
        }
    }
    TakeDecoded(width, height, pixels);
    qzLogPrint("qzcBitmap::LoadBMP -> \"%s\" %dx%d\n", name, width, height);
    return qzOK;
}

qzEcode qzcBitmap::SaveAsBMP(const char* path)
{
    if (CheckSavable("SaveAsBMP") != qzOK)
        return qzFAIL;
    const int32_t pixel = m_format == qzFMT_R8G8B8 ? 3 : 4;
    const int64_t rowBytes = (int64_t(m_width) * pixel + 3) / 4 * 4;
    const int64_t rows = rowBytes * m_height;
    if (rows + 56 > INT32_MAX)
        return qzFAIL;
    qztPtr<qzcFile> file;
    const qzEcode opened = qzOpenImageOutput(file, path);
    if (opened != qzOK)
        return opened;
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, uint32_t(rows + 54));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(m_width));
    put32(22, uint32_t(m_height));
    header[26] = 1;
    header[28] = uint8_t(pixel * 8);
    put32(34, uint32_t(rows + 2));
    put32(38, 2834);
    put32(42, 2834);
    bool ok = file->Write(header, 54) == qzOK;
    qztArray<uint8_t> row;
    if (!qzSizePixels(row, rowBytes)) {
        file->Discard();
        return qzFAIL;
    }
    std::memset(row.data(), 0, size_t(rowBytes));
    const uint8_t* bits = GetBits(0);
    for (int32_t y = m_height - 1; y >= 0 && ok; --y) {
        std::memcpy(row.data(), bits + int64_t(y) * m_width * pixel, size_t(m_width) * pixel);
        ok = file->Write(row.data(), int32_t(rowBytes)) == qzOK;
    }
    const uint8_t tail[2] = {0, 0};
    if (!ok || file->Write(tail, 2) != qzOK) {
        file->Discard();
        return qzFILE_ERROR;
    }
    qzLogPrint("qzcBitmap::SaveAsBMP -> \"%s\" %dx%d\n", path, m_width, m_height);
    return qzOK;
}
