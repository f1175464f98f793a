// Image files for tests that give games their pictures.
#pragma once

#include <cstdint>
#include <string>

// An uncompressed 32-bit TGA picture of w x h pixels, every pixel the
// colour (bytes blue, green, red, alpha).
std::string TgaPicture(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a);
