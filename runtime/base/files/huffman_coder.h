// HUFFMAN_CODER: compresses a block of bytes with a Huffman code built from
// the block's own byte frequencies plus an end symbol (256), and keeps the
// code as a compact decoding table. The video codecs code their coefficient
// streams with it.
//
// Coded block (both parts go to the same stream, the table first):
// - table: u16 count, then count u16 entries of the code tree in depth-first
//   order: an internal node holds the index of its right child (its left
//   child is the next entry), a leaf holds 0x8000 OR its symbol; entry 0 is
//   the root;
// - data: the codes of the bytes in order, then the end symbol's code,
//   packed most significant bit first into 32-bit words written little-endian
//   (IO::WriteLong), the last word filled up with 0 bits.
//
// What always holds for a table the coder holds (built or read): it is a
// complete binary tree in that order, every right-child index points forward
// to the entry right after its left subtree, every symbol appears at most
// once and the end symbol appears. ReadTable refuses anything else, so a
// decode walk can never leave the table or loop.
//
// The encoder and the decoder may be different objects: a coder that only
// read a table decodes but does not encode.
#pragma once

#include <cstdint>
#include <vector>

class IO;

class HUFFMAN_CODER {
public:
    static constexpr uint32_t kSymbols = 257;
    static constexpr uint16_t kEndSymbol = 256;
    static constexpr uint16_t kLeaf = 0x8000;
    static constexpr uint32_t kMaxTableEntries = 2 * kSymbols - 1;
    // Codes are held in 32 bits; a block whose frequencies would need longer
    // codes (only possible from about 9 MB on) cannot be coded.
    static constexpr uint32_t kMaxCodeLength = 32;

    HUFFMAN_CODER() = default;

    // Builds the code of this block and replaces both tables; false (and no
    // table) when a code would be longer than 32 bits.
    bool Build(const uint8_t* bytes, uint32_t count);
    bool WriteTable(IO& stream) const;
    // Reads and checks a table; false (and no table) when the stream fails
    // or the table is not a complete code holding the end symbol.
    bool ReadTable(IO& stream);
    // Writes the data part. False when no code was built, when a byte has no
    // code (it was not in the block the code was built from) or a word write
    // failed.
    bool Encode(const uint8_t* bytes, IO& stream, uint32_t count) const;
    // Reads the data part into `out`, whose capacity is `length`; on success
    // `length` becomes the number of bytes decoded. Fails when the stream
    // ends before the end symbol or the output would pass the capacity.
    bool Decode(IO& stream, uint8_t* out, uint32_t& length) const;

    uint32_t GetCode(uint32_t symbol) const { return m_codes[symbol].code; }
    uint8_t GetCodeLength(uint32_t symbol) const { return m_codes[symbol].length; }
    const std::vector<uint16_t>& GetTable() const { return m_table; }

private:
    struct CODE {
        uint32_t code = 0;   // right-aligned
        uint8_t length = 0;  // 0: the symbol has no code
    };
    // Decoding looks the next kLookupBits bits up at once; longer codes go
    // on bit by bit from the node the lookup reached.
    static constexpr uint32_t kLookupBits = 11;

    void Clear();
    bool CheckTable() const;
    void BuildLookup();

    CODE m_codes[kSymbols];
    bool m_canEncode = false;
    std::vector<uint16_t> m_table;
    // Per kLookupBits-bit prefix: the one or two symbols whose codes fit in
    // it and the bits they use, else the node reached after the whole prefix.
    std::vector<uint32_t> m_lookup;
};
