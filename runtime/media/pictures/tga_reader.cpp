// TGA_READER over an IO stream: the checks and messages of the program's
// picture tools around the engine's decoder of the pixel data.
#include "runtime/media/pictures/tga_reader.h"

#include <algorithm>
#include <new>
#include <string>

#include "engine/scene/bitmaps/tga_format.h"
#include "runtime/base/files/io.h"
#include "runtime/media/pictures/picture_stream.h"
#include "runtime/services/debug/debug_output.h"

namespace {

constexpr uint32_t kStoredImage = 2;   // uncompressed true colour
constexpr uint32_t kRunLengthImage = 10;

bool Refuse(const char* message)
{
    DebugPrint(message);
    return false;
}

// Reads and drops `count` bytes (the image ID, the colour map).
bool Pass(IO& io, size_t count)
{
    uint8_t scratch[256];
    while (count > 0) {
        const size_t piece = std::min(count, sizeof scratch);
        if (!ReadExactly(io, scratch, uint32_t(piece)))
            return false;
        count -= piece;
    }
    return true;
}

// The engine's decoder reads through the stream, every read exact, and
// the rows are gathered in file order: the pixels grow with what the file
// holds, so a header that claims a huge picture over a few bytes fails on
// its short data before it can claim the memory.
struct TGA_ROWS {
    IO& io;
    std::vector<uint8_t>& pixels;
    size_t rowBytes;
    bool noMemory = false;
};

bool ReadTgaBytes(void* context, uint8_t* to, int64_t count)
{
    return ReadExactly(static_cast<TGA_ROWS*>(context)->io, to, uint32_t(count));
}

uint8_t* NextTgaRow(void* context, int32_t)
{
    TGA_ROWS& rows = *static_cast<TGA_ROWS*>(context);
    const size_t at = rows.pixels.size();
    try {
        rows.pixels.resize(at + rows.rowBytes);
    } catch (const std::bad_alloc&) {
        rows.noMemory = true;
        return nullptr;
    }
    return rows.pixels.data() + at;
}

// Puts the rows, gathered in file order, in their picture places.
void PlaceRows(const qzsTgaHeader& h, std::vector<uint8_t>& pixels)
{
    const size_t rowBytes = size_t(h.width) * 4;
    for (size_t r = 0; r < h.height; ++r) {
        const size_t to = size_t(qzTgaPictureRow(int64_t(r), h.height, h.descriptor));
        if (to > r)
            std::swap_ranges(pixels.begin() + r * rowBytes, pixels.begin() + (r + 1) * rowBytes,
                             pixels.begin() + to * rowBytes);
    }
}

}  // namespace

bool TGA_READER::Read(IO* input, std::vector<uint8_t>& pixels, uint16_t* width, uint16_t* height)
{
    pixels.clear();
    IO& io = *input;
    uint8_t raw[qzTGA_HEADER_SIZE];
    if (!ReadExactly(io, raw, qzTGA_HEADER_SIZE))
        return Refuse("TGA_READER : file too short for its header\n");
    const qzsTgaHeader h = qzTgaParseHeader(raw);
    const size_t mapBytes = h.mapType != 0 ? size_t(h.mapLength) * ((h.mapEntryBits + 7u) / 8u) : 0;
    if (!Pass(io, h.idLength) || !Pass(io, mapBytes))
        return Refuse("TGA_READER : file too short for its image ID and colour map\n");
    if (h.mapType != 0)
        DebugPrint("attention color map!\n");
    if (h.depth == 16)
        return Refuse("c'est du 16 bits..\n");
    if (h.imageType != kStoredImage && h.imageType != kRunLengthImage)
        return Refuse("c'est pas du dataType 2 ni 10!\n");
    if (h.depth != 24 && h.depth != 32)
        return Refuse(("TGA_READER : pixels of " + std::to_string(h.depth) + " bits are not read\n").c_str());

    // Packets run on across row ends; a packet that claims more pixels than
    // remain is cut at the picture's last one.
    TGA_ROWS rows{io, pixels, size_t(h.width) * 4};
    const qzsTgaPixelData data{ReadTgaBytes, NextTgaRow, &rows};
    if (!qzTgaDecodePixels(h, h.imageType == kRunLengthImage, qzTGA_PACKETS_RUN_ON, data)) {
        std::vector<uint8_t>().swap(pixels);
        return Refuse(rows.noMemory ? "TGA_READER : no memory for the pixels\n"
                                    : "TGA_READER : file too short for its pixels\n");
    }
    PlaceRows(h, pixels);
    *width = h.width;
    *height = h.height;
    return true;
}
