// The overlay's built-in font: a 128 x 128 A4R4G4B4 atlas of 4 x 6-pixel
// cells, 32 per row, character c in the cell at column c mod 32, row
// c div 32. Printable ASCII characters have a 3 x 5 glyph in the cell's
// top-left corner (lower case drawn as upper case); the cell's last column
// and row stay clear, and so do the cells of the other codes.
#pragma once

#include <cstdint>

constexpr int32_t qzOVERLAY_FONT_SIDE = 128;
constexpr int32_t qzOVERLAY_CELL_WIDTH = 4;
constexpr int32_t qzOVERLAY_CELL_HEIGHT = 6;
// Texels: glyph pixels opaque white, the rest clear white.
constexpr uint16_t qzOVERLAY_INK = 0xFFFF;
constexpr uint16_t qzOVERLAY_PAPER = 0x0FFF;

// Fills the atlas's 128 x 128 texels, rows top-down.
void qzDxOverlayFontTexels(uint16_t* texels);
