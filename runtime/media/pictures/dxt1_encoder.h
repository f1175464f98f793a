// DXT1_ENCODER: compresses 32-bit pixels (bytes blue, green, red, alpha,
// rows from the top down) into a DDS file holding one DXT1 level.
//
// Each 4 x 4 block is compressed by four methods of choosing its two end
// colours (principal axis, widest pair, luminance extremes, inset box); the
// one whose decoded colours come closest to the block's pixels in hue,
// saturation and lightness is written. The output depends on nothing but
// the pixels: the same picture always gives the same bytes.
#pragma once

#include <cstdint>

class IO;

namespace dxt1 {

constexpr int kBlockSide = 4;
constexpr int kBlockPixels = 16;
constexpr uint32_t kHeaderSize = 128;  // "DDS " and the 124-byte header

enum METHOD { kPrincipalAxis = 0, kWidestPair = 1, kLuminance = 2, kInsetBox = 3, kMethods = 4 };

// One compressed block: two RGB565 end colours and 2-bit indices, pixel 0
// in the lowest bits.
struct BLOCK {
    uint16_t colour0 = 0, colour1 = 0;
    uint32_t indices = 0;
};

// 16 pixels of 4 bytes in row order.
BLOCK CompressBlock(const uint8_t* block, bool dither, int method);
// The method the block search keeps and its block.
BLOCK SearchBlock(const uint8_t* block, bool dither, int* method = nullptr);
// The four colours a block decodes to, 4 bytes each (blue, green, red, 255).
void DecodePalette(uint16_t colour0, uint16_t colour1, uint8_t palette[16]);
// The block search's hue, saturation and lightness distance between the
// pixels and the palette colours their indices pick.
double ScoreBlock(const uint8_t* block, const BLOCK& compressed);

}  // namespace dxt1

class DXT1_ENCODER {
public:
    // False, with "dimension non multiple de 4, pas de conversion DDS!"
    // through the debug output and nothing written, when a dimension is not
    // a multiple of 4; false as well when the stream refuses a write.
    bool WriteDds(IO* output, const uint8_t* pixels, uint16_t width, uint16_t height);
    bool WriteHeader(IO* output, uint16_t width, uint16_t height);
};
