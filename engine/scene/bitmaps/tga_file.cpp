// TGA files: the reader (pixels of 16, 24 or 32 bits, raw or run-length
// encoded, either origin; images of 8 bits or fewer per pixel, colour-mapped
// and greyscale ones among them, are refused; a colour map is read past and
// not used) and the writer (uncompressed true colour, top row first). The
// reader checks every count against the stream before it trusts it.
#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap_file.h"
#include "engine/scene/bitmaps/tga_format.h"

qzEcode qzcBitmap::LoadTGA(qzcBaseFile* file)
{
    const char* name = qzBitmapName(this);
    qzsImageInput in(file);
    const int64_t fileBytes = in.Remaining();
    uint8_t raw[qzTGA_HEADER_SIZE];
    if (!in.Read(raw, qzTGA_HEADER_SIZE)) {
        qzLogError("qzcBitmap::LoadTGA -> \"%s\" truncated file\n", name);
        return qzFAIL;
    }
    const qzsTgaHeader h = qzTgaParseHeader(raw);

    // Every image type reads pixels of the header's depth; 8 bits or fewer
    // (colour-mapped and greyscale images) are refused.
    if (h.depth != 16 && h.depth != 24 && h.depth != 32) {
        qzLogError("qzcBitmap::LoadTGA -> \"%s\" invalid pixel depth\n", name);
        return qzFAIL;
    }
    if (!qzImageSizeFits(h.width, h.height, 4)) {
        qzLogError("qzcBitmap::LoadTGA -> \"%s\" invalid size %dx%d\n", name, h.width, h.height);
        return qzFAIL;
    }
    in.Skip(h.idLength);

    // A colour map is read past: with pixels of 16 bits or more nothing
    // indexes it.
    if (h.mapType != 0 && h.mapLength > 0) {
        const int entryBytes = h.mapEntryBits == 15 || h.mapEntryBits == 16 ? 2
                               : h.mapEntryBits == 24                       ? 3
                               : h.mapEntryBits == 32                       ? 4
                                                                            : 0;
        if (entryBytes == 0) {
            qzLogError("qzcBitmap::LoadTGA -> \"%s\" invalid colour map\n", name);
            return qzFAIL;
        }
        in.Skip(int64_t(h.mapLength) * entryBytes);
    }

    const int32_t width = h.width, height = h.height;
    const int bytes = (h.depth + 7) / 8;
    const bool rle = h.imageType >= 9 && h.imageType <= 11;
    const bool hasPixels = !(h.imageType == 0 || (h.imageType > 3 && !rle));
    // An image type without pixel data stands in as a green picture of the
    // size claimed, which the file's bytes do not back at all: the picture
    // is held to one pixel per byte of the file, so that what a file costs
    // stays a small multiple of its size (an 18-byte header cannot ask for
    // a gigabyte each time it is used).
    if (!hasPixels && int64_t(width) * height > fileBytes) {
        qzLogError("qzcBitmap::LoadTGA -> \"%s\" no pixel data for %dx%d\n", name, width, height);
        return qzFAIL;
    }
    // Pixel data too short for the size claimed is refused before the
    // pixels are allocated: raw rows hold every pixel, and a run-length row
    // at least one packet (a head and a pixel) per 128 pixels, as no packet
    // reaches into the next row.
    const int64_t least = rle ? int64_t(height) * ((width + 127) / 128) * (1 + bytes)
                              : int64_t(width) * height * bytes;
    if (hasPixels && in.Remaining() < least) {
        qzLogError("qzcBitmap::LoadTGA -> \"%s\" truncated file\n", name);
        return qzFAIL;
    }
    qztArray<uint8_t> pixels;
    if (!qzSizePixels(pixels, int64_t(width) * height * 4)) {
        qzLogError("qzcBitmap::LoadTGA -> \"%s\" invalid size %dx%d\n", name, width, height);
        return qzFAIL;
    }
    auto toBitmap = [&](const uint8_t* p, uint8_t* out) { qzTgaDecodePixel(p, h.depth, out); };
    if (!hasPixels) {
        // An image type without pixel data: opaque green.
        for (int64_t i = 0; i < int64_t(width) * height; ++i) {
            uint8_t* out = pixels.data() + i * 4;
            out[0] = 0;
            out[1] = 255;
            out[2] = 0;
            out[3] = 255;
        }
    } else if (!rle) {
        qztArray<uint8_t> row;
        if (!qzSizePixels(row, int64_t(width) * bytes))
            return qzFAIL;
        for (int32_t r = 0; r < height; ++r) {
            in.Read(row.data(), int64_t(width) * bytes);
            uint8_t* out = pixels.data() + qzTgaPictureRow(r, height, h.descriptor) * width * 4;
            for (int32_t x = 0; x < width; ++x)
                toBitmap(row.data() + int64_t(x) * bytes, out + int64_t(x) * 4);
        }
    } else {
        uint8_t packet[4 * 128];
        for (int32_t r = 0; r < height && !in.failed; ++r) {
            uint8_t* out = pixels.data() + qzTgaPictureRow(r, height, h.descriptor) * width * 4;
            for (int32_t x = 0; x < width && !in.failed;) {
                const uint8_t head = in.U8();
                const int32_t n = (head & 0x7F) + 1;
                const bool run = (head & qzTGA_RUN_PACKET) != 0;
                if (!in.Read(packet, int64_t(run ? 1 : n) * bytes))
                    break;
                // Pixels of a packet beyond the row end are dropped.
                for (int32_t i = 0; i < n; ++i, ++x)
                    if (x < width)
                        toBitmap(packet + (run ? 0 : i * bytes), out + int64_t(x) * 4);
            }
        }
        if (in.failed) {
            qzLogError("qzcBitmap::LoadTGA -> \"%s\" truncated file\n", name);
            return qzFAIL;
        }
    }
    TakeDecoded(width, height, pixels);
    qzLogPrint("qzcBitmap::LoadTGA -> \"%s\" %dx%d\n", name, width, height);
    return qzOK;
}

qzEcode qzcBitmap::SaveAsTGA(const char* path)
{
    if (CheckSavable("SaveAsTGA") != qzOK)
        return qzFAIL;
    if (m_width > 0xFFFF || m_height > 0xFFFF) {
        qzLogError("qzcBitmap::SaveAsTGA -> invalid size %dx%d\n", m_width, m_height);
        return qzFAIL;
    }
    qztPtr<qzcFile> file;
    const qzEcode opened = qzOpenImageOutput(file, path);
    if (opened != qzOK)
        return opened;
    uint8_t header[18] = {0, 0, 2};
    header[12] = uint8_t(m_width);
    header[13] = uint8_t(m_width >> 8);
    header[14] = uint8_t(m_height);
    header[15] = uint8_t(m_height >> 8);
    header[16] = m_format == qzFMT_R8G8B8 ? 24 : 32;
    header[17] = 0x20;
    if (file->Write(header, 18) != qzOK || file->Write(GetBits(0), GetLevelSize(0)) != qzOK) {
        file->Discard();
        return qzFILE_ERROR;
    }
    qzLogPrint("qzcBitmap::SaveAsTGA -> \"%s\" %dx%d\n", path, m_width, m_height);
    return qzOK;
}
