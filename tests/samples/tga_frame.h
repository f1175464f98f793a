// A frame a sample game wrote (`_SaveTexture` of a snapshot), read back
// from its uncompressed TGA file for the tests that check its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/samples/picture_math.h"

struct PICTURE {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // rows from the top
    Rgb At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// An uncompressed true-colour TGA (24 or 32 bits a pixel, either origin).
inline bool ReadTga(const std::string& path, PICTURE& picture)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 18 || bytes[2] != 2)
        return false;
    auto u8 = [&bytes](size_t i) { return int(uint8_t(bytes[i])); };
    const int width = u8(12) | u8(13) << 8, height = u8(14) | u8(15) << 8, bits = u8(16);
    const bool topDown = (u8(17) & 0x20) != 0;
    const size_t step = size_t(bits / 8), first = 18 + size_t(u8(0));
    if ((bits != 24 && bits != 32) || bytes.size() < first + size_t(width) * size_t(height) * step)
        return false;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * size_t(height), Rgb{});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = first + (size_t(topDown ? y : height - 1 - y) * size_t(width) + size_t(x)) * step;
            picture.pixels[size_t(y) * size_t(width) + size_t(x)] = {u8(at + 2), u8(at + 1), u8(at)};
        }
    return true;
}
