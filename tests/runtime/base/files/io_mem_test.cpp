// IO_MEM: little-endian typed values, appends and growth, separate read
// position, no seeking.
#include "runtime/base/files/io_mem.h"
#include "tests/runtime/base/files/io_mem_contents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks a stream that keeps its bytes in a buffer of its own, which grows as values are added at
// the end. Reads start at the front and move a separate position, so a test can write and then
// read the same stream without rewinding. Values carry no type marks or padding, so a reader must
// ask for them in the order and sizes they were written. The stored bytes are compared through
// IoMemContents or GetData.
TEST(IoMem, WritesEveryTypedValueLittleEndian)
{
    IO_MEM stream;
    EXPECT_TRUE(stream.WriteBool(true));
    EXPECT_TRUE(stream.WriteBool(false));
    EXPECT_TRUE(stream.WriteChar(-2));
    EXPECT_TRUE(stream.WriteUChar(0xAB));
    EXPECT_TRUE(stream.WriteShort(-2));
    EXPECT_TRUE(stream.WriteUShort(0x1234));
    EXPECT_TRUE(stream.WriteInt(-2));
    EXPECT_TRUE(stream.WriteLong(0x01020304));
    EXPECT_TRUE(stream.WriteUInt(0xA1B2C3D4u));
    EXPECT_TRUE(stream.WriteULong(0x454E445Fu));  // the tag 'END_'
    EXPECT_TRUE(stream.WriteFloat(1.0f));         // 0x3F800000
    EXPECT_TRUE(stream.WriteDouble(-2.0));        // 0xC000000000000000
    EXPECT_TRUE(stream.WriteString("ab"));
    // Negative numbers are stored in two's complement, so -2 is FE in one byte, FE FF in two and
    // FE FF FF FF in four. The string keeps its terminator, which brings the total to 39 bytes.
    const std::vector<uint8_t> expected = {
        1, 0, 0xFE, 0xAB, 0xFE, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1,
        0xD4, 0xC3, 0xB2, 0xA1, '_', 'D', 'N', 'E', 0, 0, 0x80, 0x3F,
        0, 0, 0, 0, 0, 0, 0, 0xC0, 'a', 'b', 0};
    EXPECT_EQ(IoMemContents(stream), expected);
}

TEST(IoMem, ReadsBackWhatWasWritten)
{
    IO_MEM stream;
    stream.WriteBool(true);
    stream.WriteUChar(2);  // read as bool: not 1, so false
    stream.WriteShort(-300);
    stream.WriteULong(0xDEADBEEFu);
    stream.WriteFloat(0.5f);
    stream.WriteDouble(1e300);
    stream.WriteString("text");

    bool flag = false;
    EXPECT_TRUE(stream.ReadBool(flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(stream.ReadBool(flag));
    EXPECT_FALSE(flag);
    int16_t s;
    EXPECT_TRUE(stream.ReadShort(s));
    EXPECT_EQ(s, -300);
    int32_t l;
    // The value was written unsigned. Signed and unsigned use the same four bytes, so casting back
    // restores it.
    EXPECT_TRUE(stream.ReadLong(l));
    EXPECT_EQ(uint32_t(l), 0xDEADBEEFu);
    float f;
    EXPECT_TRUE(stream.ReadFloat(f));
    EXPECT_EQ(f, 0.5f);
    double d;
    EXPECT_TRUE(stream.ReadDouble(d));
    // Exact comparison is right here, since the bit pattern is stored and no rounding takes place.
    EXPECT_EQ(d, 1e300);
    char text[8];
    EXPECT_TRUE(stream.ReadString(text, sizeof text));
    EXPECT_STREQ(text, "text");
    uint8_t byte;
    // A failing read shows that the reads above used up exactly the bytes written.
    EXPECT_FALSE(stream.ReadUChar(byte));
}

TEST(IoMem, AReadPastTheEndFailsWithoutMoving)
{
    IO_MEM stream;
    stream.WriteUShort(7);
    uint32_t value;
    // Four bytes are wanted and two are there. Nothing is consumed, so the caller can still read
    // the two bytes as a smaller value, as happens below.
    EXPECT_FALSE(stream.ReadUInt(value));
    EXPECT_EQ(stream.GetReadPosition(), 0u);
    uint8_t block[3];
    EXPECT_FALSE(stream.ReadBlock(block, 3));
    EXPECT_EQ(stream.GetReadPosition(), 0u);
    uint16_t s;
    EXPECT_TRUE(stream.ReadUShort(s));
    EXPECT_EQ(s, 7);
}

TEST(IoMem, ReadStringFailsWithoutTerminatorWithinMax)
{
    IO_MEM stream;
    stream.WriteString("abcdef");
    char text[4];
    EXPECT_FALSE(stream.ReadString(text, 4));
    // The buffer is filled up to the limit and gets no terminator, so after a failure it must not
    // be used as a C string; hence memcmp.
    EXPECT_EQ(std::memcmp(text, "abcd", 4), 0);
    // A limit of 0 leaves no room even for a terminator.
    EXPECT_FALSE(stream.ReadString(text, 0));
}

// The buffer grows as soon as the size would equal the capacity, so the capacity stays above the
// size. The last checks show that growing keeps the earlier bytes.
TEST(IoMem, CapacityDoublesWhenSizeReachesIt)
{
    IO_MEM stream;
    EXPECT_EQ(stream.GetCapacity(), 2048u);
    for (int i = 0; i < 2047; ++i)
        stream.WriteUChar(uint8_t(i));
    EXPECT_EQ(stream.GetCapacity(), 2048u);
    stream.WriteUChar(0);  // size + 1 reaches 2048
    EXPECT_EQ(stream.GetCapacity(), 4096u);
    EXPECT_EQ(stream.GetSize(), 2048u);
    // A large block grows the capacity past size + n in one step.
    std::vector<uint8_t> block(10000, 0x5A);
    EXPECT_TRUE(stream.WriteBlock(block.data(), uint32_t(block.size())));
    // 2048 + 10000 = 12048 bytes are needed, so the capacity doubles from 4096 to 8192 and then to
    // 16384.
    EXPECT_EQ(stream.GetCapacity(), 16384u);
    EXPECT_EQ(stream.GetData()[2047], 0);
    EXPECT_EQ(stream.GetData()[2048 + 9999], 0x5A);
    EXPECT_EQ(stream.GetData()[100], 100);
}

TEST(IoMem, HasNoSeekablePosition)
{
    IO_MEM stream;
    stream.WriteULong(1);
    // This value stands for no position. The place of the next read comes from GetReadPosition.
    EXPECT_EQ(stream.Tell(), 0xFFFFFFFFu);
    EXPECT_FALSE(stream.Skip(1));
    EXPECT_FALSE(stream.Seek(0));
    EXPECT_FALSE(stream.SeekFromEnd(0));
}

TEST(IoMem, ResetKeepsTheBuffer)
{
    IO_MEM stream;
    std::vector<uint8_t> block(5000, 1);
    stream.Append(block.data(), uint32_t(block.size()));
    uint8_t byte;
    // Moves the read position off 0, so that the check after Reset proves something.
    stream.ReadUChar(byte);
    stream.Reset();
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.GetReadPosition(), 0u);
    // 5000 bytes had raised the capacity from 2048 to 8192. Reset empties the stream but keeps
    // that room for the next use.
    EXPECT_EQ(stream.GetCapacity(), 8192u);
    EXPECT_FALSE(stream.ReadUChar(byte));
}

} // namespace
