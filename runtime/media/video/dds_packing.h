// The lossless packing of one "VIDEO_DDS" frame: its D bytes (DXT1 blocks,
// or their XOR with the previous frame) go through optional word
// splitting, optional zero-run coding and always Huffman coding
// (HUFFMAN_CODER). The encoder makes all four candidates and keeps the
// smallest; on equal sizes the later candidate wins (split, zero-run,
// Huffman wins every tie).
//
// Flag bits: 0x02 Huffman (always), 0x04 zero-run before Huffman, 0x08
// word split before the other stages; 0x01 (delta) belongs to the codec.
// - Word split: words 0, 2, 4, ... then words 1, 3, 5, ... (for DXT1: all
//   colour pairs, then all index words). With 0x08 and no zero-run each
//   half is Huffman coded on its own.
// - Zero-run stream: (0x80 | n) for n zero bytes, or n followed by n
//   non-zero bytes, n from 1 to 127.
//
// What always holds: packed frames are outside input; unpacking never
// writes past its target and fails unless exactly D bytes come out.
// D is a positive multiple of 8.
#pragma once

#include <cstdint>
#include <vector>

class IO;

namespace dds_packing {

constexpr uint8_t kDelta = 0x01;
constexpr uint8_t kHuffman = 0x02;
constexpr uint8_t kZeroRun = 0x04;
constexpr uint8_t kSplit = 0x08;
constexpr uint8_t kStages = kHuffman | kZeroRun | kSplit;

std::vector<uint8_t> ZeroRunCode(const uint8_t* bytes, uint32_t count);
// Expands records into `out` of capacity `count`; false for a record that
// runs past the output or the records, or a literal 0 byte count.
bool ZeroRunExpand(const uint8_t* records, uint32_t length, uint8_t* out, uint32_t count, uint32_t& written);
// The words of `count` bytes (a multiple of 8) split into even then odd,
// and back.
void SplitWords(const uint8_t* in, uint32_t count, uint8_t* out);
void JoinWords(const uint8_t* in, uint32_t count, uint8_t* out);

// Writes the flags byte (`flags` with the chosen stage bits) and the
// smallest candidate; the flags written, or 0 when nothing could be coded
// or written.
uint8_t Pack(const uint8_t* data, uint32_t count, uint8_t flags, IO& output);
// Stage bits of the four candidates, in the order they are tried.
constexpr uint8_t kCandidates[4] = {kHuffman, kHuffman | kSplit, kHuffman | kZeroRun, kHuffman | kZeroRun | kSplit};

// Undoes the stages of `flags` into `out` (exactly `count` bytes).
class UNPACKER {
public:
    bool Unpack(IO& input, uint8_t flags, uint8_t* out, uint32_t count);

private:
    std::vector<uint8_t> m_records;
    std::vector<uint8_t> m_split;
};

}  // namespace dds_packing
