// The "VIDEO_DDS" frame packing: zero-run records and word splitting by
// tables worked out by hand, every candidate unpacked back to its bytes,
// the candidate choice against sizes measured in the test (ties to the
// later candidate, an all-zero delta frame packing with 0x0F), and packed
// frames that lie refused without writing past the target.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/base/files/huffman_coder.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/video/dds_packing.h"

using Bytes = std::vector<uint8_t>;
using namespace dds_packing;

namespace {

// The size of one Huffman table and code of the bytes, made here.
uint32_t HuffmanSize(const Bytes& bytes)
{
    HUFFMAN_CODER coder;
    IO_MEM out;
    EXPECT_TRUE(coder.Build(bytes.data(), uint32_t(bytes.size())));
    EXPECT_TRUE(coder.WriteTable(out) && coder.Encode(bytes.data(), out, uint32_t(bytes.size())));
    return out.GetSize();
}

// Checks no bounds: from + count must not exceed the size.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) { return Bytes(bytes.begin() + from, bytes.begin() + from + count); }

// Flags holds the caller's own bits; written returns them joined with those of the stages Pack
// chose. The same value is also the first byte of the result.
Bytes Packed(const Bytes& data, uint8_t flags, uint8_t& written)
{
    IO_MEM out;
    written = Pack(data.data(), uint32_t(data.size()), flags, out);
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

// Colour pairs that repeat and index words that vary: DXT1-like blocks.
Bytes Blocks(uint32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count * 8);
    for (uint32_t b = 0; b < count; ++b) {
        // Four blocks in a row share one colour word, and the first four have the word 0, which
        // gives the zero-run stage something to shorten.
        const uint32_t colours = (b / 4) * 0x01000100u;
        const uint32_t indices = random();
        std::memcpy(&bytes[b * 8], &colours, 4);
        std::memcpy(&bytes[b * 8 + 4], &indices, 4);
    }
    return bytes;
}

}  // namespace

// A control byte with its top bit set stands for as many zeros as its low seven bits say and has
// no value byte after it; otherwise it counts literals. In 5, 6, 0, 7 even the single zero ends
// the literal record and becomes 0x81. 128 zeros need two records, as one holds at most 127.
TEST(DdsPackingTest, ZeroRunRecordsByTable)
{
    struct CASE {
        Bytes in, records;
    } cases[] = {
        {{0, 0, 0}, {0x83}},
        {{5, 6, 0, 7}, {2, 5, 6, 0x81, 1, 7}},
        {{9}, {1, 9}},
        {Bytes(127, 0), {0xFF}},
        {Bytes(128, 0), {0xFF, 0x81}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(ZeroRunCode(c.in.data(), uint32_t(c.in.size())), c.records);
        Bytes out(c.in.size());
        uint32_t written = 0;
        EXPECT_TRUE(ZeroRunExpand(c.records.data(), uint32_t(c.records.size()), out.data(), uint32_t(out.size()), written));
        EXPECT_EQ(written, c.in.size());
        EXPECT_EQ(out, c.in);
    }
    // 130 non-zero bytes: literal records of 127 and 3.
    Bytes literal(130, 4);
    const Bytes records = ZeroRunCode(literal.data(), 130);
    // 130 bytes and two control bytes; the second control byte comes after 1 + 127 bytes.
    ASSERT_EQ(records.size(), 132u);
    EXPECT_EQ(records[0], 127);
    EXPECT_EQ(records[128], 3);
    // Records that run past the output or the records, or a literal count
    // of 0, are refused.
    Bytes out(4);
    uint32_t written;
    // In order: five zeros for an output of 4, five literals for the same output, three literals
    // of which only one is there, and a count of 0.
    for (const Bytes& bad : {Bytes{0x85}, Bytes{5, 1, 2, 3, 4, 5}, Bytes{3, 1}, Bytes{0}})
        EXPECT_FALSE(ZeroRunExpand(bad.data(), uint32_t(bad.size()), out.data(), 4, written));
}

// Words are 4 bytes: those at offsets 0 and 8 go to the first half, those at 4 and 12 to the
// second. For 8-byte blocks this gathers the colour words in one half and the index words in the
// other.
TEST(DdsPackingTest, WordSplitPutsEvenWordsFirst)
{
    const Bytes in = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
    Bytes split(16), joined(16);
    SplitWords(in.data(), 16, split.data());
    EXPECT_EQ(split, (Bytes{0, 1, 2, 3, 20, 21, 22, 23, 10, 11, 12, 13, 30, 31, 32, 33}));
    JoinWords(split.data(), 16, joined.data());
    EXPECT_EQ(joined, in);
}

TEST(DdsPackingTest, TheSmallestCandidateIsWrittenAndUnpacksToItsBytes)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Mixed blocks, one repeated non-zero byte, and a small input of 24 bytes, where the
        // tables weigh more against the code.
        for (const Bytes& data : {Blocks(64, seed), Bytes(512, uint8_t(seed)), Blocks(3, seed)}) {
            // The candidates' sizes, measured here.
            Bytes split(data.size());
            SplitWords(data.data(), uint32_t(data.size()), split.data());
            const size_t half = data.size() / 2;
            // In the order of kCandidates: plain, split, zero runs, split with zero runs. Split
            // alone codes each half with a table of its own, while split with zero runs makes one
            // stream.
            const uint32_t sizes[4] = {
                HuffmanSize(data), HuffmanSize(Slice(split, 0, half)) + HuffmanSize(Slice(split, half, half)),
                HuffmanSize(ZeroRunCode(data.data(), uint32_t(data.size()))),
                HuffmanSize(ZeroRunCode(split.data(), uint32_t(split.size())))};
            int expected = 3;
            // Starts from the last candidate and moves only to a strictly smaller one, so equal
            // sizes keep the later candidate.
            for (int c = 2; c >= 0; --c)
                if (sizes[c] < sizes[expected])
                    expected = c;
            uint8_t flags;
            const Bytes packed = Packed(data, kDelta, flags);
            EXPECT_EQ(flags, kDelta | kCandidates[expected]);
            // The extra byte is the flags byte in front of the stream.
            ASSERT_EQ(packed.size(), 1 + sizes[expected]);
            EXPECT_EQ(packed[0], flags);

            // Starts after the flags byte, since Unpack is handed the flags as an argument.
            IO_MEM_EXTERNAL in(static_cast<const void*>(packed.data() + 1), uint32_t(packed.size() - 1), false);
            UNPACKER unpacker;
            Bytes out(data.size());
            ASSERT_TRUE(unpacker.Unpack(in, flags, out.data(), uint32_t(out.size())));
            EXPECT_EQ(out, data);
        }
    }
}

// Pack writes only its smallest candidate, so a round trip through it may never reach some of the
// stages. Here each candidate's stream is built by hand and unpacked.
TEST(DdsPackingTest, EveryStageCombinationUnpacks)
{
    const Bytes data = Blocks(32, 9);
    Bytes split(data.size());
    SplitWords(data.data(), uint32_t(data.size()), split.data());
    const uint32_t half = uint32_t(data.size() / 2);
    for (uint8_t stages : kCandidates) {
        // The stream of these stages, made here from the parts.
        IO_MEM stream;
        const Bytes& source = stages & kSplit ? split : data;
        // Appends a table and its code to the shared stream, so two calls leave two such pairs one
        // after the other.
        auto code = [&](const uint8_t* bytes, uint32_t count) {
            HUFFMAN_CODER coder;
            ASSERT_TRUE(coder.Build(bytes, count) && coder.WriteTable(stream) && coder.Encode(bytes, stream, count));
        };
        // Tested before the split alone, because zero runs over split words are coded as one
        // stream and not as two halves.
        if (stages & kZeroRun) {
            const Bytes runs = ZeroRunCode(source.data(), uint32_t(source.size()));
            code(runs.data(), uint32_t(runs.size()));
        } else if (stages & kSplit) {
            code(split.data(), half);
            code(split.data() + half, half);
        } else {
            code(data.data(), uint32_t(data.size()));
        }
        IO_MEM_EXTERNAL in(static_cast<const void*>(stream.GetData()), stream.GetSize(), false);
        UNPACKER unpacker;
        Bytes out(data.size());
        ASSERT_TRUE(unpacker.Unpack(in, stages, out.data(), uint32_t(out.size()))) << int(stages);
        EXPECT_EQ(out, data) << int(stages);
    }
}

// Splitting zeros changes nothing, so both zero-run candidates code the same records: 153600 zeros
// give 1209 runs of 127 and one of 57. Their sizes are equal and the later candidate wins.
TEST(DdsPackingTest, AnUnchangedFrameTiesTheZeroRunCandidatesAndPacksWith0x0F)
{
    const Bytes zeros(640 * 480 / 2, 0);
    uint8_t flags;
    Packed(zeros, kDelta, flags);
    EXPECT_EQ(flags, 0x0F);
}

TEST(DdsPackingTest, PackedFramesThatLieAreRefused)
{
    const Bytes data = Blocks(16, 4);
    uint8_t flags;
    const Bytes packed = Packed(data, 0, flags);
    // One unpacker takes all cases in turn, so each case after the first meets it in the state a
    // refusal left.
    UNPACKER unpacker;
    // Sizes that differ from the frame, cut streams, flags without Huffman.
    struct CASE {
        // The size claimed for the target; the frame really holds 128 bytes.
        uint32_t count;
        // Bytes kept of the packed frame, counting the flags byte, which is why the stream below
        // gets one less.
        size_t keep;
        uint8_t flags;
    } cases[] = {
        {uint32_t(data.size()) - 8, packed.size(), flags},
        {uint32_t(data.size()) + 8, packed.size(), flags},
        {uint32_t(data.size()), packed.size() / 2, flags},
        {uint32_t(data.size()), 3, flags},
        {uint32_t(data.size()), packed.size(), uint8_t(flags & ~kHuffman)},
        {uint32_t(data.size()) + 4, packed.size(), flags},
    };
    for (const CASE& c : cases) {
        // The 64 bytes past the claimed size are a guard. Bytes inside the target may be changed
        // by a refused frame; only those beyond it must stay.
        Bytes out(c.count + 64, 0xEE);
        IO_MEM_EXTERNAL in(static_cast<const void*>(packed.data() + 1), uint32_t(c.keep - 1), false);
        EXPECT_FALSE(unpacker.Unpack(in, c.flags, out.data(), c.count));
        for (size_t i = c.count; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << "written past the target";
    }
}
