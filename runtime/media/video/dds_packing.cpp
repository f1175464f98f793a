/*
 * Packs a block of bytes losslessly by coding it four ways and keeping the smallest result, and
 * undoes that from a flags byte. Pack builds a word-split copy and the zero-run records of both
 * orders, Huffman codes each variant into a memory buffer of its own and writes one of them behind
 * its flags. UNPACKER::Unpack takes flags its caller has already read and runs the stages
 * backwards: Huffman decoding, zero-run expansion, then JoinWords.
 */
#include "runtime/media/video/dds_packing.h"

#include <cstring>

#include "runtime/base/files/huffman_coder.h"
#include "runtime/base/files/io.h"
#include "runtime/base/files/io_mem.h"

namespace dds_packing {

namespace {

constexpr uint32_t kMaxRecord = 127;

// The zero-run stream of `count` bytes is longest for single non-zero
// bytes between single zeros: 3 record bytes for every 2.
uint32_t RecordCapacity(uint32_t count) { return count + count / 2 + 2; }

bool HuffmanCode(const uint8_t* bytes, uint32_t count, IO& output)
{
    HUFFMAN_CODER coder;
    return coder.Build(bytes, count) && coder.WriteTable(output) && coder.Encode(bytes, output, count);
}

// One table and code, decoded into `out`; `length` is the capacity in and
// the decoded bytes out.
bool HuffmanDecode(IO& input, uint8_t* out, uint32_t& length)
{
    HUFFMAN_CODER coder;
    return coder.ReadTable(input) && coder.Decode(input, out, length);
}

}  // namespace

// Each pass takes one stretch of zeros or of non-zeros, cut at 127 because the count shares its
// byte with the 0x80 mark; n is at least 1, so the loop always advances. For example 0 0 0 5 6
// becomes 0x83, 2, 5, 6, and 300 zeros become 0xFF, 0xFF, 0xAE.
std::vector<uint8_t> ZeroRunCode(const uint8_t* bytes, uint32_t count)
{
    std::vector<uint8_t> records;
    records.reserve(RecordCapacity(count));
    uint32_t i = 0;
    while (i < count) {
        uint32_t n = 0;
        if (bytes[i] == 0) {
            while (i + n < count && n < kMaxRecord && bytes[i + n] == 0)
                ++n;
            records.push_back(uint8_t(0x80 | n));
        } else {
            while (i + n < count && n < kMaxRecord && bytes[i + n] != 0)
                ++n;
            records.push_back(uint8_t(n));
            records.insert(records.end(), bytes + i, bytes + i + n);
        }
        i += n;
    }
    return records;
}

bool ZeroRunExpand(const uint8_t* records, uint32_t length, uint8_t* out, uint32_t count, uint32_t& written)
{
    written = 0;
    uint32_t at = 0;
    while (at < length) {
        const uint8_t record = records[at++];
        const uint32_t n = record & kMaxRecord;
        // `written` never passes `count`, so this subtraction cannot wrap.
        if (n > count - written)
            return false;
        if (record & 0x80) {
            std::memset(out + written, 0, n);
        } else {
            if (n == 0 || n > length - at)
                return false;
            std::memcpy(out + written, records + at, n);
            at += n;
        }
        written += n;
    }
    return true;
}

// For 16 bytes holding the words A B C D the output is A C B D: D is word 3, so it lands at 8 + 1
// * 4 = 12. The buffers must not overlap, as words are written before others are read.
void SplitWords(const uint8_t* in, uint32_t count, uint8_t* out)
{
    const uint32_t words = count / 4;
    const uint32_t half = count / 2;
    for (uint32_t w = 0; w < words; ++w)
        std::memcpy(out + (w & 1 ? half : 0) + (w / 2) * 4, in + w * 4, 4);
}

void JoinWords(const uint8_t* in, uint32_t count, uint8_t* out)
{
    const uint32_t words = count / 4;
    const uint32_t half = count / 2;
    for (uint32_t w = 0; w < words; ++w)
        std::memcpy(out + w * 4, in + (w & 1 ? half : 0) + (w / 2) * 4, 4);
}

uint8_t Pack(const uint8_t* data, uint32_t count, uint8_t flags, IO& output)
{
    std::vector<uint8_t> split(count);
    SplitWords(data, count, split.data());
    const std::vector<uint8_t> runs = ZeroRunCode(data, count);
    const std::vector<uint8_t> splitRuns = ZeroRunCode(split.data(), count);

    IO_MEM candidates[4];
    bool good[4];
    good[0] = HuffmanCode(data, count, candidates[0]);
    // Both halves go into one buffer, each with its own table, in the order Unpack reads them.
    good[1] = HuffmanCode(split.data(), count / 2, candidates[1]) &&
              HuffmanCode(split.data() + count / 2, count / 2, candidates[1]);
    good[2] = HuffmanCode(runs.data(), uint32_t(runs.size()), candidates[2]);
    good[3] = HuffmanCode(splitRuns.data(), uint32_t(splitRuns.size()), candidates[3]);

    // The first candidate is kept only when strictly smaller than every
    // later one, and so on: ties go to the later candidate.
    int chosen = -1;
    // With sizes 100, 90, 90, 95 the walk takes 3, then 2, and stays at 2 because candidate 1 is
    // not smaller.
    for (int c = 3; c >= 0; --c)
        if (good[c] && (chosen < 0 || candidates[c].GetSize() < candidates[chosen].GetSize()))
            chosen = c;
    if (chosen < 0)
        return 0;
    // Stage bits are only added here, so `flags` must arrive without any; each candidate includes
    // kHuffman, so a success never returns 0.
    flags |= kCandidates[chosen];
    if (!output.WriteUChar(flags) || !output.WriteBlock(candidates[chosen].GetData(), candidates[chosen].GetSize()))
        return 0;
    return flags;
}

bool UNPACKER::Unpack(IO& input, uint8_t flags, uint8_t* out, uint32_t count)
{
    if (count == 0 || count % 8 != 0 || !(flags & kHuffman))
        return false;
    // The stage before the word join writes to m_split; without a split the
    // last stage writes to `out`.
    uint8_t* joined = out;
    if (flags & kSplit) {
        m_split.resize(count);
        joined = m_split.data();
    }
    if (flags & kZeroRun) {
        // Large enough for the longest stream ZeroRunCode makes of `count` bytes.
        uint32_t length = RecordCapacity(count);
        m_records.resize(length);
        uint32_t written;
        if (!HuffmanDecode(input, m_records.data(), length) ||
            !ZeroRunExpand(m_records.data(), length, joined, count, written) || written != count)
            return false;
    } else if (flags & kSplit) {
        const uint32_t half = count / 2;
        uint32_t first = half, second = half;
        if (!HuffmanDecode(input, joined, first) || first != half || !HuffmanDecode(input, joined + half, second) ||
            second != half)
            return false;
    } else {
        uint32_t length = count;
        if (!HuffmanDecode(input, joined, length) || length != count)
            return false;
    }
    if (flags & kSplit)
        JoinWords(joined, count, out);
    return true;
}

}  // namespace dds_packing
