// The TGA file's fixed parts, shared by the engine's bitmap reader and the
// program's picture tools: the 18-byte header, the pixel bytes of each
// depth as blue, green, red, alpha, the rule that places the file's rows
// in a picture whose rows run from the top down, and the one decoder of
// the pixel data (qzTgaDecodePixels, tga_file.cpp). Which files are read,
// what a refusal says and how much of a file is trusted before its pixels
// are made stays with each reader.
#pragma once

#include <cstdint>
#include <cstring>

constexpr int qzTGA_HEADER_SIZE = 18;
constexpr uint8_t qzTGA_TOP_LEFT_ORIGIN = 0x20;  // descriptor bit: rows stored top down
constexpr uint8_t qzTGA_RUN_PACKET = 0x80;       // packet header bit: one pixel repeated

struct qzsTgaHeader {
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntryBits;
    uint16_t xOrigin, yOrigin, width, height;
    uint8_t depth, descriptor;
};

inline qzsTgaHeader qzTgaParseHeader(const uint8_t raw[qzTGA_HEADER_SIZE])
{
    auto u16 = [raw](int at) { return uint16_t(raw[at] | raw[at + 1] << 8); };
    qzsTgaHeader h;
    h.idLength = raw[0];
    h.mapType = raw[1];
    h.imageType = raw[2];
    h.mapFirst = u16(3);
    h.mapLength = u16(5);
    h.mapEntryBits = raw[7];
    h.xOrigin = u16(8);
    h.yOrigin = u16(10);
    h.width = u16(12);
    h.height = u16(14);
    h.depth = raw[16];
    h.descriptor = raw[17];
    return h;
}

// One pixel of 16, 24 or 32 bits as bytes blue, green, red, alpha; 24-bit
// pixels are opaque.
inline void qzTgaDecodePixel(const uint8_t* p, int depth, uint8_t* out)
{
    switch (depth) {
    case 16: {
        const uint32_t v = uint32_t(p[0] | p[1] << 8);
        out[0] = uint8_t((v & 0x1F) * 8);
        out[1] = uint8_t(((v >> 5) & 0x1F) * 8);
        out[2] = uint8_t(((v >> 10) & 0x1F) * 8);
        out[3] = (v & 0x8000) ? 128 : 0;
        return;
    }
    case 24:
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
        return;
    default:
        std::memcpy(out, p, 4);
        return;
    }
}

// The picture row (counted from the top) of the file's row `fileRow`.
inline int64_t qzTgaPictureRow(int64_t fileRow, int64_t height, uint8_t descriptor)
{
    return (descriptor & qzTGA_TOP_LEFT_ORIGIN) ? fileRow : height - 1 - fileRow;
}

// How a run-length packet meets the end of a row. The engine's bitmaps end
// it there (its pixels past the row end are dropped and the next row starts
// with a packet of its own); the program's picture tools let it run on into
// the next row, up to the picture's last pixel.
enum qzeTgaPackets { qzTGA_PACKETS_END_AT_ROW, qzTGA_PACKETS_RUN_ON };

// Where the decoder's bytes come from and where its rows go.
struct qzsTgaPixelData {
    // Reads exactly `count` bytes into `to`; false when the file holds fewer.
    bool (*read)(void* context, uint8_t* to, int64_t count);
    // The place of the file's row `fileRow`, asked for once per row in file
    // order, as the row is reached: room for the row's pixels at 4 bytes
    // each; null when there is none (the decoding stops).
    uint8_t* (*row)(void* context, int32_t fileRow);
    void* context;
};

// Decodes the pixel data that follows a TGA file's header, image ID and
// colour map: raw rows, or run-length packets when `runLength`, of the
// header's width, height and depth (16, 24 or 32 bits: the caller has
// refused any other) into pixels of bytes blue, green, red, alpha. Every
// byte is read through `data` and nothing is trusted that was not read:
// false at the first read that fails or row that has no place (the rows
// before it hold their pixels, the rest are not touched); no allocation.
bool qzTgaDecodePixels(const qzsTgaHeader& h, bool runLength, qzeTgaPackets packets, const qzsTgaPixelData& data);
