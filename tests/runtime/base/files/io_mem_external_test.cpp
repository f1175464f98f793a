// IO_MEM_EXTERNAL: plain and ring views on caller memory, read-only and
// writable, and that no transfer ever leaves the memory.
#include "runtime/base/files/io_mem_external.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Checks a stream that works directly on memory owned by the caller, either as a plain view with a
// fixed end or as a ring whose positions wrap. Reading and writing keep separate positions, so a
// test can write values and then read them from the start without seeking. The tests look at the
// caller's array as well as the results, since writes go straight into it. Const memory gives a
// view that refuses writes.
TEST(IoMemExternal, ReadsTypedValuesFromAPlainView)
{
    // Bytes 0 to 3 are the word, 4 is the signed char, 5 to 7 are "hi" with its terminator and 8
    // is the bool.
    const uint8_t data[] = {0x78, 0x56, 0x34, 0x12, 0xFF, 'h', 'i', 0, 1};
    IO_MEM_EXTERNAL stream(data, sizeof data, false);
    uint32_t word;
    EXPECT_TRUE(stream.ReadULong(word));
    EXPECT_EQ(word, 0x12345678u);
    int8_t c;
    EXPECT_TRUE(stream.ReadChar(c));
    EXPECT_EQ(c, -1);
    char text[4];
    EXPECT_TRUE(stream.ReadString(text, sizeof text));
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(stream.Tell(), 8u);
    bool flag;
    EXPECT_TRUE(stream.ReadBool(flag));
    EXPECT_TRUE(flag);
    uint8_t byte;
    EXPECT_FALSE(stream.ReadUChar(byte));
    EXPECT_EQ(stream.Tell(), 9u);
}

TEST(IoMemExternal, PlainViewRefusesTransfersPastItsEnd)
{
    uint8_t data[6] = {};
    IO_MEM_EXTERNAL stream(data, sizeof data, false);
    EXPECT_TRUE(stream.WriteULong(0xAABBCCDDu));
    // The refused write must leave the write position at 4, or the two-byte value below would not
    // fit at offsets 4 and 5.
    EXPECT_FALSE(stream.WriteULong(1));  // 4 more do not fit in 6
    EXPECT_TRUE(stream.WriteUShort(0x1122));
    const uint8_t expected[6] = {0xDD, 0xCC, 0xBB, 0xAA, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(data, expected, 6), 0);
    uint8_t block[8];
    EXPECT_FALSE(stream.ReadBlock(block, 7));
    // A count so large that position + count wraps around 32 bits.
    EXPECT_FALSE(stream.ReadBlock(block, 0xFFFFFFFFu));
    // Tell gives the read position, which neither the writes nor the refused reads have moved.
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_TRUE(stream.ReadBlock(block, 6));
    EXPECT_EQ(std::memcmp(block, expected, 6), 0);
}

TEST(IoMemExternal, ReadOnlyViewRefusesWrites)
{
    const uint8_t data[4] = {1, 2, 3, 4};
    IO_MEM_EXTERNAL stream(data, sizeof data, false);
    EXPECT_FALSE(stream.WriteUChar(9));
    // An empty string still needs one byte for its terminator, so it counts as a write and is
    // refused.
    EXPECT_FALSE(stream.WriteString(""));
    EXPECT_EQ(data[0], 1);
}

// The block would fit and the memory is writable, yet WriteBlock fails; data must be written
// through the typed calls.
TEST(IoMemExternal, BlockWritesAreNotSupported)
{
    uint8_t data[8] = {};
    IO_MEM_EXTERNAL stream(data, sizeof data, false);
    const uint8_t block[4] = {1, 2, 3, 4};
    EXPECT_FALSE(stream.WriteBlock(block, 4));
    for (uint8_t byte : data)
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(stream.GetWritePosition(), 0u);
}

TEST(IoMemExternal, RingWrapsReadsAndWrites)
{
    uint8_t ring[16];
    std::memset(ring, 0xEE, sizeof ring);
    // For a ring the second argument is a power of two, not a byte count: 4 means 2^4 = 16 bytes.
    IO_MEM_EXTERNAL stream(static_cast<void*>(ring), 4, true);
    EXPECT_EQ(stream.GetSize(), 16u);
    uint8_t first[12];
    std::iota(first, first + 12, 1);
    for (uint8_t byte : first)
        EXPECT_TRUE(stream.WriteUChar(byte));
    uint8_t back[12];
    EXPECT_TRUE(stream.ReadBlock(back, 12));
    EXPECT_EQ(std::memcmp(back, first, 12), 0);
    // 8 more bytes: 4 at the end of the memory, 4 from its start.
    EXPECT_TRUE(stream.WriteULong(0x44332211u));
    EXPECT_TRUE(stream.WriteULong(0x88776655u));
    // The first 12 bytes left the position at 12, and 12 + 8 = 20 wraps to 4. The first new byte
    // is therefore at 12 and the last at 3.
    EXPECT_EQ(stream.GetWritePosition(), 4u);
    EXPECT_EQ(ring[12], 0x11);
    EXPECT_EQ(ring[3], 0x88);
    uint8_t eight[8];
    EXPECT_TRUE(stream.ReadBlock(eight, 8));
    const uint8_t expected[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(std::memcmp(eight, expected, 8), 0);
    EXPECT_EQ(stream.Tell(), 4u);
}

TEST(IoMemExternal, RingRefusesATransferLargerThanItself)
{
    std::vector<uint8_t> memory(32, 0);  // the ring is the first 16 bytes
    IO_MEM_EXTERNAL stream(static_cast<void*>(memory.data()), 4, true);
    uint8_t block[17] = {};
    EXPECT_FALSE(stream.ReadBlock(block, 17));
    // A whole-ring read from a position inside it stays inside the memory.
    uint32_t word;
    EXPECT_TRUE(stream.ReadULong(word));
    EXPECT_TRUE(stream.ReadBlock(block, 16));
    // 4 + 16 wraps back to 4, so reading the whole ring leaves the position where it was.
    EXPECT_EQ(stream.Tell(), 4u);
    for (size_t i = 16; i < memory.size(); ++i)
        EXPECT_EQ(memory[i], 0);
}

TEST(IoMemExternal, SkipRules)
{
    const uint8_t data[10] = {};
    IO_MEM_EXTERNAL plain(data, 10, false);
    EXPECT_FALSE(plain.Skip(10));  // |delta| must be below the size
    EXPECT_TRUE(plain.Skip(9));
    EXPECT_EQ(plain.Tell(), 9u);
    EXPECT_FALSE(plain.Skip(2));   // would leave 0..size
    EXPECT_TRUE(plain.Skip(1));    // the end itself is inside
    // The position is 10, so this would land exactly on 0, but the size of the step is checked as
    // well and 10 is not below 10.
    EXPECT_FALSE(plain.Skip(-10));
    EXPECT_TRUE(plain.Skip(-9));
    EXPECT_TRUE(plain.Skip(-1));
    EXPECT_EQ(plain.Tell(), 0u);
    EXPECT_FALSE(plain.Skip(-1));
    // This value has no positive counterpart in 32 bits, so simply negating it to get its size
    // would overflow.
    EXPECT_FALSE(plain.Skip(INT32_MIN));
    EXPECT_FALSE(plain.Seek(0));
    EXPECT_FALSE(plain.SeekFromEnd(0));

    const uint8_t ringData[8] = {};
    IO_MEM_EXTERNAL ring(ringData, 3, true);
    // 0 - 3 wraps to 5 in a ring of 8, and 5 + 7 = 12 then wraps to 4. A step of 8 is refused
    // although it would end where it began.
    EXPECT_TRUE(ring.Skip(-3));
    EXPECT_EQ(ring.Tell(), 5u);
    EXPECT_TRUE(ring.Skip(7));
    EXPECT_EQ(ring.Tell(), 4u);
    EXPECT_FALSE(ring.Skip(8));
}

TEST(IoMemExternal, AnImpossibleRingPowerGivesAnEmptyView)
{
    uint8_t data[4] = {};
    // 2^40 does not fit a 32-bit size, and shifting a 32-bit value that far is undefined in C++.
    // The view becomes empty, so even the 4 real bytes cannot be reached.
    IO_MEM_EXTERNAL stream(static_cast<void*>(data), 40, true);
    EXPECT_EQ(stream.GetSize(), 0u);
    uint8_t byte;
    EXPECT_FALSE(stream.ReadUChar(byte));
    EXPECT_FALSE(stream.WriteUChar(1));
}

} // namespace
