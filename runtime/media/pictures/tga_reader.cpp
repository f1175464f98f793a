// TGA_READER over an IO stream, every read checked byte for byte.
#include "runtime/media/pictures/tga_reader.h"

#include <algorithm>
#include <new>
#include <string>

#include "engine/scene/tga_format.h"
#include "runtime/base/files/io.h"
#include "runtime/media/pictures/picture_stream.h"
#include "runtime/services/debug/debug_output.h"

namespace {

constexpr uint32_t kStoredImage = 2;   // uncompressed true colour
constexpr uint32_t kRunLengthImage = 10;
constexpr size_t kMaxPacket = 128;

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

// Pixels are gathered in file order and grow with what the file holds, so
// a header that claims a huge picture over a few bytes fails on its short
// data before it can claim the memory.
bool ReadStored(IO& io, const qzsTgaHeader& h, size_t bytes, std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> row(size_t(h.width) * bytes);
    for (size_t r = 0; r < h.height; ++r) {
        if (!ReadExactly(io, row.data(), uint32_t(row.size())))
            return false;
        const size_t at = pixels.size();
        pixels.resize(at + size_t(h.width) * 4);
        for (size_t x = 0; x < h.width; ++x)
            qzTgaDecodePixel(row.data() + x * bytes, h.depth, &pixels[at + x * 4]);
    }
    return true;
}

// Packets run on across row ends; a packet that claims more pixels than
// remain is cut at the picture's last one.
bool ReadRunLength(IO& io, const qzsTgaHeader& h, size_t bytes, std::vector<uint8_t>& pixels)
{
    const size_t total = size_t(h.width) * h.height;
    uint8_t packet[kMaxPacket * 4];
    for (size_t done = 0; done < total;) {
        uint8_t head;
        if (!io.ReadUChar(head))
            return false;
        const bool run = (head & qzTGA_RUN_PACKET) != 0;
        const size_t count = (head & 0x7Fu) + 1;
        if (!ReadExactly(io, packet, uint32_t((run ? 1 : count) * bytes)))
            return false;
        const size_t used = std::min(count, total - done);
        pixels.resize((done + used) * 4);
        for (size_t i = 0; i < used; ++i, ++done)
            qzTgaDecodePixel(packet + (run ? 0 : i * bytes), h.depth, &pixels[done * 4]);
    }
    return true;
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

    const size_t bytes = h.depth / 8u;
    bool good;
    try {
        good = h.imageType == kStoredImage ? ReadStored(io, h, bytes, pixels) : ReadRunLength(io, h, bytes, pixels);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(pixels);
        return Refuse("TGA_READER : no memory for the pixels\n");
    }
    if (!good) {
        std::vector<uint8_t>().swap(pixels);
        return Refuse("TGA_READER : file too short for its pixels\n");
    }
    PlaceRows(h, pixels);
    *width = h.width;
    *height = h.height;
    return true;
}
