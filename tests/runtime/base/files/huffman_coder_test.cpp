// HUFFMAN_CODER: tables and codes worked out by hand from the building
// rules, the coded bytes, round trips, and tables and data that are refused.
#include "runtime/base/files/huffman_coder.h"

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "tests/runtime/base/files/io_mem_contents.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Marks a table entry as a leaf, with the symbol in the low bits; 256 is the end symbol. An entry
// without it is an internal node and holds the index of its right child, while its left child is
// simply the next entry.
constexpr uint16_t kLeaf = HUFFMAN_CODER::kLeaf;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Table then data, as the callers write a block.
Bytes Compress(const Bytes& input)
{
    HUFFMAN_CODER coder;
    EXPECT_TRUE(coder.Build(input.data(), uint32_t(input.size())));
    IO_MEM stream;
    EXPECT_TRUE(coder.WriteTable(stream));
    EXPECT_TRUE(coder.Encode(input.data(), stream, uint32_t(input.size())));
    return IoMemContents(stream);
}

// A separate decoder that knows only what the stream holds.
bool Expand(const Bytes& coded, Bytes& output, uint32_t capacity)
{
    // Opened over the coded bytes themselves, so coded must outlive the stream.
    IO_MEM_EXTERNAL stream(coded.data(), uint32_t(coded.size()), false);
    HUFFMAN_CODER decoder;
    if (!decoder.ReadTable(stream))
        return false;
    output.assign(capacity, 0);
    // Goes in as the room available and comes back as the number of bytes decoded, to which the
    // output is then cut.
    uint32_t length = capacity;
    if (!decoder.Decode(stream, output.data(), length))
        return false;
    output.resize(length);
    return true;
}

TEST(HuffmanBuild, OneRepeatedByteGetsAOneBitCode)
{
    const Bytes input = Text("xxx");
    HUFFMAN_CODER coder;
    ASSERT_TRUE(coder.Build(input.data(), 3));
    // Sorted: end (1), x (3); the parent's left child is the end symbol.
    EXPECT_EQ(coder.GetTable(), (std::vector<uint16_t>{2, kLeaf | 256, kLeaf | 'x'}));
    // Entry 0 is the root: its left child, entry 1, adds a 0 bit and its right child, entry 2,
    // adds a 1. That makes the end symbol 0 and 'x' 1.
    EXPECT_EQ(coder.GetCodeLength('x'), 1);
    EXPECT_EQ(coder.GetCode('x'), 1u);
    EXPECT_EQ(coder.GetCodeLength(256), 1);
    EXPECT_EQ(coder.GetCode(256), 0u);
    // Table: count 3, entries; data: 1 1 1 0 then zero bits: 0xE0000000.
    EXPECT_EQ(Compress(input), (Bytes{3, 0, 2, 0, 0x00, 0x81, 'x', 0x80, 0, 0, 0, 0xE0}));
}

TEST(HuffmanBuild, FirstAppearanceDecidesBetweenEqualWeights)
{
    // a, b weigh 2, the end symbol 1. "abab": end+a, then b+(end+a);
    // "baba": end+b, then a+(end+b).
    HUFFMAN_CODER abab;
    ASSERT_TRUE(abab.Build(Text("abab").data(), 4));
    EXPECT_EQ(abab.GetTable(), (std::vector<uint16_t>{2, kLeaf | 'b', 4, kLeaf | 256, kLeaf | 'a'}));
    // From the table: 'b' is the root's left child, code 0. The right child is entry 2, whose own
    // children are the end symbol, binary 10, and 'a', binary 11.
    EXPECT_EQ(abab.GetCode('b'), 0u);
    EXPECT_EQ(abab.GetCode(256), 2u);
    EXPECT_EQ(abab.GetCode('a'), 3u);
    HUFFMAN_CODER baba;
    ASSERT_TRUE(baba.Build(Text("baba").data(), 4));
    EXPECT_EQ(baba.GetTable(), (std::vector<uint16_t>{2, kLeaf | 'a', 4, kLeaf | 256, kLeaf | 'b'}));
    EXPECT_NE(abab.GetCode('a'), baba.GetCode('a'));
    for (const char* text : {"abab", "baba"}) {
        Bytes out;
        // Room for 16 bytes where 4 are needed: the end symbol stops the decoder, not the size of
        // the buffer.
        ASSERT_TRUE(Expand(Compress(Text(text)), out, 16));
        EXPECT_EQ(out, Text(text));
    }
}

TEST(HuffmanBuild, ANewNodeGoesAheadOfOlderNodesOfEqualWeight)
{
    // c weighs 1, end 1, d 2: end+c (2) is placed before d (2), so the
    // root is (end+c) + d and d has the 1-bit code 1.
    HUFFMAN_CODER coder;
    ASSERT_TRUE(coder.Build(Text("cdd").data(), 3));
    EXPECT_EQ(coder.GetTable(), (std::vector<uint16_t>{4, 3, kLeaf | 'c', kLeaf | 256, kLeaf | 'd'}));
    // The root's right child is entry 4, 'd', one step down. The left child is entry 1, which
    // holds 'c' as 00 and the end symbol as 01, so code 1 appears twice here with different
    // lengths.
    EXPECT_EQ(coder.GetCodeLength('d'), 1);
    EXPECT_EQ(coder.GetCode('d'), 1u);
    EXPECT_EQ(coder.GetCode('c'), 0u);
    EXPECT_EQ(coder.GetCode(256), 1u);
    EXPECT_EQ(coder.GetCodeLength(256), 2);
}

TEST(HuffmanEncode, BitsEndingOnAWordBoundaryWriteNoExtraWord)
{
    // 31 ones for the bytes and the end symbol's 0: exactly one word.
    const Bytes input(31, 'x');
    const Bytes coded = Compress(input);
    // The table takes 8 bytes, a 16-bit count and three 16-bit entries, and the data follows it.
    // The word is 0xFFFFFFFE, stored low byte first.
    const Bytes data(coded.begin() + 8, coded.end());
    EXPECT_EQ(data, (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    const Bytes more(32, 'x');
    // 32 ones fill the first word, so the end symbol's 0 needs a second one: 8 bytes of table and
    // 8 of data.
    EXPECT_EQ(Compress(more).size(), 8u + 8u);
}

TEST(HuffmanEncode, TheEmptyBlockIsOneLeafAndNoData)
{
    HUFFMAN_CODER coder;
    // A null pointer is accepted with length 0. The end symbol is then the root itself, so its
    // code has no bits and no data word is written.
    ASSERT_TRUE(coder.Build(nullptr, 0));
    EXPECT_EQ(coder.GetTable(), (std::vector<uint16_t>{kLeaf | 256}));
    EXPECT_EQ(coder.GetCodeLength(256), 0);
    EXPECT_EQ(Compress({}), (Bytes{1, 0, 0x00, 0x81}));
    Bytes out;
    ASSERT_TRUE(Expand(Compress({}), out, 0));
    EXPECT_TRUE(out.empty());
}

TEST(HuffmanEncode, RefusesBytesWithoutACodeAndCodersWithoutATable)
{
    HUFFMAN_CODER coder;
    IO_MEM stream;
    const Bytes input = Text("abc");
    EXPECT_FALSE(coder.Encode(input.data(), stream, 3));
    ASSERT_TRUE(coder.Build(input.data(), 2));  // "ab" only
    // 'c' was not in the bytes the table was built from, so it has no code and the whole call
    // fails.
    EXPECT_FALSE(coder.Encode(input.data(), stream, 3));
    // A coder that only read a table cannot encode.
    IO_MEM table;
    coder.WriteTable(table);
    IO_MEM_EXTERNAL in(table.GetData(), table.GetSize(), false);
    HUFFMAN_CODER reader;
    ASSERT_TRUE(reader.ReadTable(in));
    EXPECT_FALSE(reader.Encode(input.data(), stream, 2));
}

// Small values are by far the most frequent, which gives codes of many different lengths. Values
// are clipped at 255 so that the conversion to a byte does not wrap, and a given seed repeats the
// same bytes.
Bytes Skewed(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::geometric_distribution<int> geometric(0.3);
    Bytes bytes(size);
    for (uint8_t& b : bytes)
        b = uint8_t(std::min(geometric(random), 255));
    return bytes;
}

TEST(HuffmanRoundTrip, EmptyOneSymbolUniformSkewedAndRandom)
{
    Bytes uniform;
    for (int round = 0; round < 40; ++round)
        for (int v = 0; v < 256; ++v)
            uniform.push_back(uint8_t(v));
    Bytes random(100000);
    std::mt19937 generator(7);
    for (uint8_t& b : random)
        b = uint8_t(generator());
    const Bytes cases[] = {
        {}, {0}, Bytes(1000, 0xFF), Text("a"), uniform, Skewed(200000, 1), random,
        Text("The quick brown fox jumps over the lazy dog, again and again and again."),
    };
    for (const Bytes& input : cases) {
        const Bytes coded = Compress(input);
        Bytes out;
        // The buffer is exactly as large as the input: the end symbol takes no room in the output.
        ASSERT_TRUE(Expand(coded, out, uint32_t(input.size()))) << input.size();
        EXPECT_TRUE(out == input) << input.size();
    }
    // Every value once: all codes 8 or 9 bits, 8 bits for most.
    HUFFMAN_CODER coder;
    ASSERT_TRUE(coder.Build(uniform.data(), uint32_t(uniform.size())));
    // The end symbol weighs 1 against 40 for each value, so it is joined with one of them first.
    // That value moves down to 9 bits and the other 255 have 8.
    for (int v = 0; v < 256; ++v)
        EXPECT_GE(coder.GetCodeLength(v), 8);
}

TEST(HuffmanDecode, ABufferOneByteTooSmallFails)
{
    const Bytes input = Skewed(5000, 2);
    Bytes out;
    EXPECT_FALSE(Expand(Compress(input), out, uint32_t(input.size() - 1)));
    EXPECT_TRUE(Expand(Compress(input), out, uint32_t(input.size())));
}

TEST(HuffmanDecode, DataCutShortFails)
{
    const Bytes input = Skewed(5000, 3);
    Bytes coded = Compress(input);
    // Drops the last 32-bit word, which holds at least the final bit of the end symbol's code, so
    // the decoder runs out of data before it can finish.
    coded.resize(coded.size() - 4);
    Bytes out;
    EXPECT_FALSE(Expand(coded, out, uint32_t(input.size())));
}

TEST(HuffmanDecode, ReadsNoWordPastItsBlock)
{
    // Two blocks back to back in one stream, then a marker.
    const Bytes first = Skewed(3001, 4);
    const Bytes second = Text("second block");
    IO_MEM stream;
    for (const Bytes* block : {&first, &second}) {
        HUFFMAN_CODER coder;
        coder.Build(block->data(), uint32_t(block->size()));
        coder.WriteTable(stream);
        coder.Encode(block->data(), stream, uint32_t(block->size()));
    }
    stream.WriteULong(0x454E445Fu);
    // One decoder reads both blocks, so each ReadTable must replace the table before it. If Decode
    // took one word too many, the second table or the marker would be read from the wrong place.
    HUFFMAN_CODER decoder;
    for (const Bytes* block : {&first, &second}) {
        ASSERT_TRUE(decoder.ReadTable(stream));
        Bytes out(block->size());
        uint32_t length = uint32_t(out.size());
        ASSERT_TRUE(decoder.Decode(stream, out.data(), length));
        EXPECT_EQ(out, *block);
    }
    uint32_t marker;
    ASSERT_TRUE(stream.ReadULong(marker));
    EXPECT_EQ(marker, 0x454E445Fu);
}

// Byte values 1..n with Fibonacci counts 1, 2, 3, 5, 8, ... make every merge
// take the newest node and the next leaf, so the end symbol (and byte 1)
// end up n levels deep.
Bytes Caterpillar(int values)
{
    Bytes bytes;
    // With counts 1, 2, 3 the end symbol (1) and byte 1 make 2, that and byte 2 make 4, and that
    // and byte 3 make 7: three merges, so the end symbol is 3 levels deep. The input grows just as
    // fast: 32 values take 9227463 bytes.
    uint64_t a = 1, b = 2;
    for (int v = 1; v <= values; ++v) {
        bytes.insert(bytes.end(), size_t(a), uint8_t(v));
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    return bytes;
}

TEST(HuffmanBuild, CodesUpTo32BitsWorkAndLongerOnesAreRefused)
{
    const Bytes deep = Caterpillar(32);
    HUFFMAN_CODER coder;
    ASSERT_TRUE(coder.Build(deep.data(), uint32_t(deep.size())));
    EXPECT_EQ(coder.GetCodeLength(256), 32);
    EXPECT_EQ(coder.GetCodeLength(1), 32);
    // The most frequent byte joins last and hangs directly from the root.
    EXPECT_EQ(coder.GetCodeLength(32), 1);
    Bytes out;
    ASSERT_TRUE(Expand(Compress(deep), out, uint32_t(deep.size())));
    EXPECT_TRUE(out == deep);

    const Bytes deeper = Caterpillar(33);
    // One value more needs a 33-bit code. The same coder is used again, so the checks below show
    // that a failed Build also drops the earlier table and codes.
    EXPECT_FALSE(coder.Build(deeper.data(), uint32_t(deeper.size())));
    EXPECT_TRUE(coder.GetTable().empty());
    IO_MEM stream;
    EXPECT_FALSE(coder.Encode(deeper.data(), stream, 1));
}

// Tables that are not a complete code holding the end symbol.
struct BadTable {
    const char* what;
    // Written as they stand, 16 bits each, so a case can promise more entries than it holds.
    std::vector<uint16_t> words;  // count first
};

TEST(HuffmanReadTable, RefusesTablesThatAreNotAValidCode)
{
    // 257 symbols need at most 257 leaves and 256 internal nodes, hence the limit of 513. A right
    // child must come straight after the whole left subtree: in {4, 3, ...} the left child is the
    // single leaf at entry 1, so the right child would have to be 2, and entry 2 could not be
    // reached.
    const BadTable cases[] = {
        {"no entries", {0}},
        {"count above 513", {514}},
        {"count promised, entries missing", {3, 2, kLeaf | 256}},
        {"right child points back", {3, 0, kLeaf | 256, kLeaf | 'a'}},
        {"right child points at itself", {5, 4, 1, kLeaf | 256, kLeaf | 'a', kLeaf | 'b'}},
        {"right child past the table", {3, 7, kLeaf | 256, kLeaf | 'a'}},
        {"right child skips an entry", {4, 3, kLeaf | 256, kLeaf | 'a', kLeaf | 'b'}},
        {"symbol above 256", {3, 2, kLeaf | 256, kLeaf | 257}},
        {"stray high bits", {3, 2, kLeaf | 256, kLeaf | 0x4000 | 'a'}},
        {"duplicate symbol", {3, 2, kLeaf | 'a', kLeaf | 'a'}},
        {"no end symbol", {3, 2, kLeaf | 'a', kLeaf | 'b'}},
        {"one leaf that is not the end", {1, kLeaf | 'a'}},
        {"entries left over", {4, 2, kLeaf | 256, kLeaf | 'a', kLeaf | 'b'}},
        {"internal node without children", {1, 1}},
    };
    for (const BadTable& c : cases) {
        IO_MEM stream;
        for (uint16_t word : c.words)
            stream.WriteUShort(word);
        HUFFMAN_CODER decoder;
        EXPECT_FALSE(decoder.ReadTable(stream)) << c.what;
        // A refused table leaves the coder empty, as if none had been read, and so the Decode
        // below must fail too.
        EXPECT_TRUE(decoder.GetTable().empty()) << c.what;
        uint8_t out[16];
        uint32_t length = sizeof out;
        EXPECT_FALSE(decoder.Decode(stream, out, length)) << c.what;
    }
}

TEST(HuffmanReadTable, AcceptsTheTablesTheBuilderMakes)
{
    const Bytes input = Skewed(20000, 5);
    HUFFMAN_CODER coder;
    ASSERT_TRUE(coder.Build(input.data(), uint32_t(input.size())));
    IO_MEM stream;
    ASSERT_TRUE(coder.WriteTable(stream));
    // A second coder that has seen nothing but the stream, so equal tables mean that the written
    // form keeps each entry.
    HUFFMAN_CODER reader;
    ASSERT_TRUE(reader.ReadTable(stream));
    EXPECT_EQ(reader.GetTable(), coder.GetTable());
}

} // namespace
