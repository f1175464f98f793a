// TGA_READER: reads a TGA picture (true colour of 24 or 32 bits, raw or
// run-length coded, either origin) into 32-bit pixels, bytes blue, green,
// red, alpha, rows from the top down; 24-bit pixels are opaque. The pixel
// data goes through the engine's one TGA decoder (qzTgaDecodePixels,
// engine/scene/bitmaps/tga_format.h), its packets running on across row ends.
//
// What always holds: a TGA file is outside input. Every byte the picture
// needs must be in the stream (a short file fails the read); a run-length
// packet may run on across a row end but never past the picture's last
// pixel; sizes are computed in size_t; the image ID and a colour map are
// read past; a failed allocation is a failed read. On failure the pixels
// are empty.
#pragma once

#include <cstdint>
#include <vector>

class IO;

class TGA_READER {
public:
    // False, with a message through the debug output, for a 16-bit picture
    // ("c'est du 16 bits..\n"), an image type other than 2 and 10 ("c'est
    // pas du dataType 2 ni 10!\n"), any other depth but 24 and 32, and a
    // file too short for its picture. A colour map only warns ("attention
    // color map!\n").
    bool Read(IO* input, std::vector<uint8_t>& pixels, uint16_t* width, uint16_t* height);
};
