// WAVELET_CODEC: one picture as a compact frame and back (the frames of the
// "VIDEO_ODL" video codec). The picture is padded, turned into a luma plane
// and two chroma planes reduced 4 times each way, each plane goes through
// the 9/7 wavelet (luma 5 levels, chroma 1), the coefficients are scaled
// into bytes per region (approximation, detail) and each plane's bytes are
// run-length coded and Huffman coded. Lossy: 8 bits per coefficient.
//
// Frame (little-endian): u16 width, height, padded width, padded height;
// u8 chroma factor 4, luma levels 5, chroma levels 1; f32 255.0; 12 f32
// ranges (per plane Y, Cb, Cr: detail min, detail max, approximation min,
// approximation max); then per plane a u32 run-length length L and the
// HUFFMAN_CODER table and code of those L bytes, or without Huffman coding
// the raw bytes of the three planes.
//
// What always holds: a frame is outside input. The decoder refuses a header
// whose padded sizes, factor, levels or ranges are not the encoder's, and a
// destination too small for the picture; it never writes past a plane while
// expanding its run-length records. A fresh codec serves each frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IO;

namespace wavelet {

constexpr int kChromaFactor = 4;
constexpr int kLumaLevels = 5;
constexpr int kChromaLevels = 1;
constexpr float kLargestValue = 255.0f;
// Larger frames are refused: their planes alone would take gigabytes,
// and no video frame comes near.
constexpr size_t kMaxPaddedSamples = size_t(8192) * 8192;

struct PADDED {
    uint32_t width, height;
};
// The padded size: each side made even at each of the 5 luma levels.
PADDED PaddedSize(uint16_t width, uint16_t height);

// The run-length records of a plane's bytes: (0x80 | n, value) for a run of
// n equal bytes (2 to 127), (n, n bytes) for n literal bytes (1 to 127).
std::vector<uint8_t> RunLengthCode(const uint8_t* bytes, size_t count);
// Expands records into `plane` (capacity `count`) and stops at its end;
// the number of bytes written.
size_t RunLengthExpand(const uint8_t* records, size_t length, uint8_t* plane, size_t count);

}  // namespace wavelet

class WAVELET_CODEC {
public:
    // `file`: the file the frames come from, named in the warnings (null:
    // none named).
    explicit WAVELET_CODEC(const char* file = nullptr) : m_file(file) {}
    // Pixels of 4 bytes (blue, green, red, alpha, which is not stored), rows
    // from the top. False only when the padded size does not fit 16 bits or
    // the 64 M samples of a frame, or no memory is left.
    bool Encode(IO* output, const uint8_t* pixels, bool huffman, uint16_t width, uint16_t height);
    // Writes width x height pixels of 3 bytes (blue, green, red) into the
    // destination of `capacity` bytes. False for a malformed header, a
    // destination too small or raw plane data cut short; a plane whose
    // Huffman table or code cannot be read prints "Warning : HUFFMAN
    // problem!!!" (naming the file) and leaves that plane and the next ones empty.
    bool Decode(IO* input, uint8_t* destination, size_t capacity, bool huffman, uint16_t* width, uint16_t* height);

private:
    float m_largest = wavelet::kLargestValue;
    const char* m_file;
};
