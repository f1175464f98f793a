// IO_FILE: buffered reads, clipped block reads, positioning, writes, the
// repeating XOR key, replacement writes and member windows.
#include "runtime/base/files/io_file.h"

#include "platform/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks IO_FILE against real files in a temporary folder, from plain reads to keyed, replacing
// and windowed streams. TempDir writes each input and reads each result without going through the
// stream, so a mistake made equally in reading and writing still shows. Pattern supplies
// repeatable bytes and Scramble applies the key on its own for comparison. Tests that write and do
// not commit put the stream in an inner scope, because it must be destroyed before the file's
// final bytes are compared.
std::string Pattern(size_t size, uint32_t seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform
    // and a failure can be repeated.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A stream over the 10-byte file "0123456789".
class TenBytes : public ::testing::Test {
protected:
    static std::string Make(const TempDir& dir)
    {
        dir.Write("ten.bin", "0123456789");
        return dir.File("ten.bin");
    }
    // Must stay declared before stream: members are built in order, and Make needs the folder.
    // Destruction runs the other way, so the stream goes before its folder.
    TempDir m_dir;
    // The string from Make is a temporary, so the path pointer is valid only while the constructor
    // runs.
    IO_FILE stream{Make(m_dir).c_str(), false};
};

TEST_F(TenBytes, TypedReadsFailAtTheEnd)
{
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 10u);
    uint32_t value;
    EXPECT_TRUE(stream.ReadUInt(value));
    // The lowest address holds the lowest byte: '0' to '3' are 0x30 to 0x33, which gives
    // 0x33323130.
    EXPECT_EQ(value, 0x33323130u);
    EXPECT_TRUE(stream.ReadUInt(value));
    EXPECT_FALSE(stream.ReadUInt(value));
    // The third read wanted 4 bytes with 2 left. It fails but still uses them up, so the position
    // is 10 and not 8; IO_MEM, in contrast, does not move on a failed read.
    EXPECT_EQ(stream.Tell(), 10u);
}

// A true result does not mean that the full count arrived. A caller that needs to know must
// compare positions or sizes.
TEST_F(TenBytes, BlockReadIsClippedToWhatIsLeft)
{
    ASSERT_TRUE(stream.Seek(5));
    char block[100];
    // The filler shows where the read stopped: five bytes arrive and the sixth is still '#'.
    std::memset(block, '#', sizeof block);
    EXPECT_TRUE(stream.ReadBlock(block, 100));
    EXPECT_EQ(std::string(block, 6), "56789#");
    EXPECT_EQ(stream.Tell(), 10u);
    EXPECT_TRUE(stream.ReadBlock(block, 100));  // nothing left: still a success
    EXPECT_EQ(stream.Tell(), 10u);
}

// Seek accepts 0 to the size inclusive, while Skip refuses to land on the size itself. SeekFromEnd
// counts backwards, so 3 from the end of 10 bytes is position 7.
TEST_F(TenBytes, PositioningRules)
{
    EXPECT_TRUE(stream.Seek(10));
    EXPECT_FALSE(stream.Seek(11));
    EXPECT_TRUE(stream.Seek(0));
    EXPECT_FALSE(stream.Skip(10));  // to the size: fails
    EXPECT_TRUE(stream.Skip(9));
    // From position 9 this would land on -1. The next skip of -9 reaches 0 exactly and is allowed.
    EXPECT_FALSE(stream.Skip(-10));
    EXPECT_TRUE(stream.Skip(-9));
    EXPECT_TRUE(stream.SeekFromEnd(3));
    EXPECT_EQ(stream.Tell(), 7u);
    uint8_t byte;
    EXPECT_TRUE(stream.ReadUChar(byte));
    EXPECT_EQ(byte, '7');
    EXPECT_FALSE(stream.SeekFromEnd(11));
    EXPECT_TRUE(stream.SeekFromEnd(10));
    EXPECT_EQ(stream.Tell(), 0u);
}

TEST(IoFile, SequentialAndRandomReadsAcrossBlocks)
{
    TempDir dir;
    const std::string bytes = Pattern(3 * IO_FILE::kBlockSize + 123, 1);
    dir.Write("big.bin", bytes);
    IO_FILE stream(dir.File("big.bin").c_str(), false);
    std::string all(bytes.size(), '\0');
    // Odd-sized pieces straddle every block boundary.
    for (size_t at = 0; at < all.size();) {
        // The file has 3 * 4096 + 123 = 12411 bytes, so fifteen pieces of 777 are followed by one
        // of 756. The count is limited here because ReadBlock would also succeed when asked for
        // too much.
        const uint32_t n = std::min<uint32_t>(777, uint32_t(all.size() - at));
        ASSERT_TRUE(stream.ReadBlock(&all[at], n));
        at += n;
    }
    EXPECT_EQ(all, bytes);
    // The pairs at 4095 and 8191 have their two bytes in different blocks, 4096 starts a block,
    // and the order jumps both back and forth, so a block left over from an earlier read would be
    // noticed.
    for (uint32_t position : {4095u, 0u, 8191u, 12000u, 4096u}) {
        ASSERT_TRUE(stream.Seek(position));
        uint16_t pair;
        ASSERT_TRUE(stream.ReadUShort(pair));
        // The casts to uint8_t keep a negative char from spreading its sign bits into the upper
        // byte.
        EXPECT_EQ(pair, uint16_t(uint8_t(bytes[position]) | uint8_t(bytes[position + 1]) << 8))
            << position;
    }
}

TEST(IoFile, WritesValuesAndOverwritesAfterASeek)
{
    TempDir dir;
    const std::string path = dir.File("out.bin");
    {
        IO_FILE stream(path.c_str(), true);
        ASSERT_TRUE(stream.IsOpen());
        EXPECT_TRUE(stream.WriteULong(0x44434241u));
        EXPECT_TRUE(stream.WriteString("xyz"));
        EXPECT_TRUE(stream.WriteBool(true));
        // 4 bytes for the number, 4 for "xyz" with its terminator and 1 for the bool.
        EXPECT_EQ(stream.GetSize(), 9u);
        EXPECT_TRUE(stream.Seek(1));
        EXPECT_TRUE(stream.WriteUChar('b'));
        EXPECT_EQ(stream.GetSize(), 9u);
        // The overwrite left the position at 2. Without this seek "end" would replace bytes in the
        // middle instead of extending the file to 12.
        EXPECT_TRUE(stream.SeekFromEnd(0));
        EXPECT_TRUE(stream.WriteBlock("end", 3));
        EXPECT_EQ(stream.GetSize(), 12u);
        EXPECT_TRUE(stream.Flush());
        uint8_t byte;
        EXPECT_FALSE(stream.ReadUChar(byte));  // no reads in write mode
    }
    // The length is given because the text contains a zero byte; without it the string would end
    // after "AbCDxyz".
    EXPECT_EQ(dir.Read("out.bin"), std::string("AbCDxyz\0\1end", 12));
}

TEST(IoFile, ReadModeRefusesWrites)
{
    TempDir dir;
    dir.Write("a.bin", "abc");
    IO_FILE stream(dir.File("a.bin").c_str(), false);
    EXPECT_FALSE(stream.WriteUChar(1));
    EXPECT_FALSE(stream.WriteBlock("x", 1));
    EXPECT_FALSE(stream.Flush());
    EXPECT_EQ(dir.Read("a.bin"), "abc");
}

// The constructor reports nothing itself, so IsOpen is how a caller learns of the failure. Even
// Seek(0), which an open stream accepts, fails here.
TEST(IoFile, AFileThatDoesNotOpenFailsEverything)
{
    TempDir dir;
    IO_FILE stream(dir.File("missing.bin").c_str(), false);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.Tell(), 0u);
    uint8_t byte;
    EXPECT_FALSE(stream.ReadUChar(byte));
    EXPECT_FALSE(stream.ReadBlock(&byte, 1));
    EXPECT_FALSE(stream.Seek(0));
    EXPECT_FALSE(stream.WriteUChar(1));
    IO_FILE folder(dir.path().c_str(), false);  // a folder is no file
    EXPECT_FALSE(folder.IsOpen());
}

TEST(IoFile, KeepsTheFolderOfItsPath)
{
    TempDir dir;
    dir.Write("sub/a.bin", "a");
    IO_FILE stream((dir.path() + "/sub/a.bin").c_str(), false);
    EXPECT_EQ(std::string(stream.GetFolder()), dir.path() + "/sub");
    // The folder comes from the text of the path alone, so this file need not exist. Without a
    // separator the result is an empty string, not null.
    IO_FILE bare("no-separator-here.bin", false);
    EXPECT_STREQ(bare.GetFolder(), "");
}

TEST(IoFile, FindsFilesByTheSystemsPathsThroughThePlatformLayer)
{
    TempDir dir;
    dir.Write("Data/Level.bin", "level");
    // Both the separators and the letter case differ from the name on disk, so a case-sensitive
    // system finds the file only if the path is translated first.
    IO_FILE stream((dir.path() + "\\DATA\\level.BIN").c_str(), false);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.GetSize(), 5u);
}

// Byte f of a keyed file is stored as plain[f] XOR key[f mod L].
std::string Scramble(const std::string& plain, const std::vector<uint8_t>& key, size_t from = 0)
{
    std::string out = plain;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(uint8_t(out[i]) ^ key[(from + i) % key.size()]);
    return out;
}

TEST(IoFile, KeyedReadsDecodeByFileOffsetAcrossBlocksAndSeeks)
{
    TempDir dir;
    const std::vector<uint8_t> key = {0x11, 0x5A, 0xC3, 0x07, 0x99};  // 4096 is no multiple of 5
    const std::string plain = Pattern(2 * IO_FILE::kBlockSize + 10, 2);
    dir.Write("keyed.bin", Scramble(plain, key));
    IO_FILE stream(dir.File("keyed.bin").c_str(), uint32_t(key.size()), key.data(), false);
    ASSERT_TRUE(stream.IsOpen());
    std::string all(plain.size(), '\0');
    ASSERT_TRUE(stream.ReadBlock(&all[0], uint32_t(all.size())));
    EXPECT_EQ(all, plain);
    // The key index follows the file offset: 4096 mod 5 is 1, so the second block starts with
    // 0x5A. Restarting the key at each block or after a seek would decode these words wrongly. The
    // words at 4094 and 8191 also cross a block boundary.
    for (uint32_t position : {4094u, 8191u, 3u, 4096u}) {
        ASSERT_TRUE(stream.Seek(position));
        uint32_t word;
        ASSERT_TRUE(stream.ReadULong(word));
        uint32_t expected;
        std::memcpy(&expected, &plain[position], 4);
        EXPECT_EQ(word, expected) << position;
    }
}

TEST(IoFile, KeyedWritesEncodeByPosition)
{
    TempDir dir;
    const std::vector<uint8_t> key = {0xA5, 0x3C, 0x0F};
    const std::string plain = Pattern(5000, 3);
    {
        IO_FILE stream(dir.File("keyed.bin").c_str(), uint32_t(key.size()), key.data(), true);
        EXPECT_TRUE(stream.WriteUChar(uint8_t(plain[0])));
        // The low byte is stored first, so plain[1] lands at offset 1 and plain[2] at offset 2.
        EXPECT_TRUE(stream.WriteUShort(uint16_t(uint8_t(plain[1]) | uint8_t(plain[2]) << 8)));
        EXPECT_TRUE(stream.WriteBlock(plain.data() + 3, uint32_t(plain.size() - 3)));
        // Rewrite one byte in the middle after a seek.
        EXPECT_TRUE(stream.Seek(4097));
        // The byte keeps its plain value, so the file must come out unchanged. 4097 mod 3 is 2, so
        // a key restarted by the seek would store a different byte.
        EXPECT_TRUE(stream.WriteUChar(uint8_t(plain[4097])));
    }
    EXPECT_EQ(dir.Read("keyed.bin"), Scramble(plain, key));
}

TEST(IoFile, AKeyOfLengthZeroIsNoKey)
{
    TempDir dir;
    dir.Write("plain.bin", "plain");
    // The key pointer is valid and its byte would change every character, so only the zero length
    // can switch decoding off.
    const uint8_t key[1] = {0xFF};
    IO_FILE stream(dir.File("plain.bin").c_str(), 0, key, false);
    char text[6] = {};
    ASSERT_TRUE(stream.ReadBlock(text, 5));
    EXPECT_STREQ(text, "plain");
}

TEST(IoFile, ReplacingWriteAppearsOnlyOnCommit)
{
    TempDir dir;
    dir.Write("save.bin", "old contents");
    {
        std::unique_ptr<IO_FILE> stream = IO_FILE::CreateReplacing(dir.File("save.bin").c_str(), 0, nullptr);
        ASSERT_TRUE(stream->IsOpen());
        EXPECT_TRUE(stream->WriteString("half"));
        EXPECT_EQ(dir.Read("save.bin"), "old contents");
    }  // dropped without Commit
    EXPECT_EQ(dir.Read("save.bin"), "old contents");
    // An abandoned replacement must also leave no extra file behind in the folder.
    EXPECT_EQ(platform::ListDirectory(dir.path().c_str()), std::vector<std::string>{"save.bin"});

    std::unique_ptr<IO_FILE> stream = IO_FILE::CreateReplacing(dir.File("save.bin").c_str(), 0, nullptr);
    EXPECT_TRUE(stream->WriteBlock("new", 3));
    EXPECT_TRUE(stream->Commit());
    // Commit ends the stream, so the new contents can be read below without destroying it first.
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(dir.Read("save.bin"), "new");
}

TEST(IoFile, AWindowServesOnlyItsOwnBytes)
{
    TempDir dir;
    dir.Write("archive.bin", "headerMEMBERtrailer");
    IO_FILE stream(nullptr, false);
    // "header" fills offsets 0 to 5, so the member starts at 6 and is 6 bytes long. Positions in
    // the stream count from the start of the window.
    stream.AttachWindow(platform::OpenFile(dir.File("archive.bin").c_str(), "rb"), 6, 6);
    EXPECT_EQ(stream.GetSize(), 6u);
    char text[16] = {};
    EXPECT_TRUE(stream.ReadBlock(text, sizeof text));
    EXPECT_STREQ(text, "MEMBER");
    uint8_t byte;
    EXPECT_FALSE(stream.ReadUChar(byte));
}

TEST(IoFile, AWindowPastTheFilesEndReadsNothingItDoesNotHave)
{
    // The file shrank after its window was measured.
    TempDir dir;
    dir.Write("short.bin", "0123456789");
    IO_FILE stream(nullptr, false);
    // The window claims 5000 bytes from offset 6, but the file ends after 4 of them.
    stream.AttachWindow(platform::OpenFile(dir.File("short.bin").c_str(), "rb"), 6, 5000);
    char text[8] = {};
    // Clipping at the stream's own end is a success, but here 8 bytes lie within the claimed size
    // and only 4 exist, so the read fails. The 4 are still delivered and counted in the position.
    EXPECT_FALSE(stream.ReadBlock(text, 8));
    EXPECT_STREQ(text, "6789");
    EXPECT_EQ(stream.Tell(), 4u);
    uint8_t byte;
    EXPECT_FALSE(stream.ReadUChar(byte));
    // Seek checks against the claimed 5000, not the real file, so the lack of data shows only at
    // the read.
    EXPECT_TRUE(stream.Seek(4500));
    EXPECT_FALSE(stream.ReadUChar(byte));
}

} // namespace
