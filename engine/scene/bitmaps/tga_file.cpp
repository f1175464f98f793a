// TGA files: the decoder of the pixel data, which the program's picture
// tools share (tga_format.h); the bitmap reader (pixels of 16, 24 or 32
// bits, raw or run-length encoded, either origin; images of 8 bits or fewer
// per pixel, colour-mapped and greyscale ones among them, are refused; a
// colour map is read past and not used) and the writer (uncompressed true
// colour, top row first). The reader checks every count against the stream
// before it trusts it.
#include <cstring>

#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap_file.h"
#include "engine/scene/bitmaps/tga_format.h"

bool qzTgaDecodePixels(const qzsTgaHeader& h, bool runLength, qzeTgaPackets packets, const qzsTgaPixelData& data)
{
    const int32_t width = h.width, height = h.height;
    const int bytes = (h.depth + 7) / 8;
    // A picture without pixels has no data to read and no row to place.
    if (width == 0 || height == 0)
        return true;
    if (!runLength) {
        // A raw row is read into its own place and widened there from its
        // end, each pixel's bytes taken before its wider form covers them.
        for (int32_t r = 0; r < height; ++r) {
            uint8_t* out = data.row(data.context, r);
            if (!out || !data.read(data.context, out, int64_t(width) * bytes))
                return false;
            for (int32_t x = width - 1; x >= 0; --x) {
                uint8_t pixel[4];
                std::memcpy(pixel, out + int64_t(x) * bytes, size_t(bytes));
                qzTgaDecodePixel(pixel, h.depth, out + int64_t(x) * 4);
            }
        }
        return true;
    }
    // The packet being placed: its pixels (one for a run), how many it
    // holds and how many are placed.
    uint8_t packet[4 * 128];
    bool run = false;
    int32_t count = 0, placed = 0;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* out = data.row(data.context, r);
        if (!out)
            return false;
        for (int32_t x = 0; x < width;) {
            if (placed == count) {
                uint8_t head;
                if (!data.read(data.context, &head, 1))
                    return false;
                run = (head & qzTGA_RUN_PACKET) != 0;
                count = (head & 0x7F) + 1;
                placed = 0;
                if (!data.read(data.context, packet, int64_t(run ? 1 : count) * bytes))
                    return false;
            }
            for (; placed < count && x < width; ++placed, ++x)
                qzTgaDecodePixel(packet + (run ? 0 : placed * bytes), h.depth, out + int64_t(x) * 4);
        }
        if (packets == qzTGA_PACKETS_END_AT_ROW)
            placed = count;
    }
    // What is left of the last packet lies past the picture's last pixel.
    return true;
}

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
    if (!hasPixels) {
        // An image type without pixel data: opaque green.
        for (int64_t i = 0; i < int64_t(width) * height; ++i) {
            uint8_t* out = pixels.data() + i * 4;
            out[0] = 0;
            out[1] = 255;
            out[2] = 0;
            out[3] = 255;
        }
    } else {
        struct Place {
            qzsImageInput& in;
            const qzsTgaHeader& h;
            uint8_t* pixels;
        } place{in, h, pixels.data()};
        qzsTgaPixelData data;
        data.read = [](void* c, uint8_t* to, int64_t count) { return static_cast<Place*>(c)->in.Read(to, count); };
        data.row = [](void* c, int32_t fileRow) {
            const Place& p = *static_cast<Place*>(c);
            return p.pixels + qzTgaPictureRow(fileRow, p.h.height, p.h.descriptor) * p.h.width * 4;
        };
        data.context = &place;
        // Any read that fails, after an image ID or colour map that ran
        // past the end too (the stream refuses every read after a failed
        // skip), leaves the picture short of its pixels.
        if (!qzTgaDecodePixels(h, rle, qzTGA_PACKETS_END_AT_ROW, data)) {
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
