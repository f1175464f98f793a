// Terrain files: a 2 x 3 terrain saved and loaded, a file written byte by
// byte here, and a table of malformed files that leave the terrain as it
// was.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/physics/terrain.h"
#include "runtime/physics/terrain_file.h"

namespace {

std::string TempPath(const char* name) { return ::testing::TempDir() + name; }

// Opening without append empties an existing file, so a name can be reused for a shorter content,
// and an empty vector gives a file of no bytes. The stream closes on return, so a reader that
// follows sees every byte.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Lowest byte first, whatever the machine's own order: 0x3F800000 goes out as 00 00 80 3F.
void PutWord(std::vector<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(word >> (8 * i)));
}

// The header of a file, each value given by its bit pattern.
std::vector<uint8_t> Header(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t word : words)
        PutWord(out, word);
    return out;
}

// IEEE single bit patterns: 1, 2, 100 and 200 here, -5, 2.5 and 0.5 below.
constexpr uint32_t kOne = 0x3F800000u, kTwo = 0x40000000u, kHundred = 0x42C80000u, kTwoHundred = 0x43480000u;
constexpr uint32_t kMinusFive = 0xC0A00000u, kTwoAndAHalf = 0x40200000u, kHalf = 0x3F000000u;

} // namespace

TEST(TerrainFileTest, ATwoByThreeTerrainIsSavedAndLoadedWithBothMarksSet)
{
    TERRAIN saved;
    ASSERT_TRUE(saved.SetTileCounts(2, 3));
    saved.sizeU = 640.0f, saved.sizeV = 930.0f, saved.posX = -12.5f, saved.posY = 40.0f, saved.heightScale = 0.25f;
    // i walks the grid u first, so i = 5 is tile (1, 2). The values differ from tile to tile and
    // run from -3000 to 29161, within int16_t.
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 1024; ++k)
            saved.Tile(i % 2, i / 2)->samples[k] = int16_t(i * 5000 + k * 7 - 3000);
    // A sample with its top bit set and a height in the low bits: both have to survive the round
    // trip.
    saved.Tile(1, 2)->At(3, 4) = int16_t(0x8000 | 77);
    const std::string path = TempPath("two_by_three.ter");
    ASSERT_TRUE(saved.SaveFile(path));

    // The file holds the seven values and the samples, nothing more.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The stream was opened at its end, so tellg gives the size: 28 + 6 x 2048 = 12316 bytes.
    EXPECT_EQ(size_t(in.tellg()), 28u + 6u * 2048u);

    TERRAIN loaded;
    // Cleared first, so that the 1 expected below can only come from LoadFile.
    loaded.changed = 0;
    ASSERT_TRUE(loaded.LoadFile(path));
    EXPECT_EQ(loaded.TileCountU(), 2);
    EXPECT_EQ(loaded.TileCountV(), 3);
    EXPECT_EQ(loaded.sizeU, 640.0f);
    EXPECT_EQ(loaded.sizeV, 930.0f);
    EXPECT_EQ(loaded.posX, -12.5f);
    EXPECT_EQ(loaded.posY, 40.0f);
    EXPECT_EQ(loaded.heightScale, 0.25f);
    EXPECT_EQ(loaded.changed, 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(loaded.Tile(i % 2, i / 2)->marks, 3u);
        EXPECT_EQ(std::memcmp(loaded.Tile(i % 2, i / 2)->samples, saved.Tile(i % 2, i / 2)->samples, 2048), 0) << i;
    }
}

TEST(TerrainFileTest, AFileWrittenByHandLoads)
{
    // The order is tile counts u and v, sizes u and v, position x and y, then the height scale.
    std::vector<uint8_t> bytes = Header({kOne, kOne, kHundred, kTwoHundred, kMinusFive, kTwoAndAHalf, kHalf});
    for (int k = 0; k < 1024; ++k) {
        const uint16_t sample = uint16_t(k * 3);
        bytes.push_back(uint8_t(sample)), bytes.push_back(uint8_t(sample >> 8));
    }
    // Byte 163 is the high byte of sample 67. That sample is 201, whose high byte is 0, so the
    // write turns 0x00C9 into 0x80C9.
    bytes[28 + 2 * (2 * 32 + 3) + 1] = 0x80;  // sample (3, 2) a hole
    const std::string path = TempPath("by_hand.ter");
    WriteBytes(path, bytes);
    TERRAIN terrain;
    ASSERT_TRUE(terrain.LoadFile(path));
    EXPECT_EQ(terrain.TileCountU(), 1);
    EXPECT_EQ(terrain.sizeU, 100.0f);
    EXPECT_EQ(terrain.sizeV, 200.0f);
    EXPECT_EQ(terrain.posX, -5.0f);
    EXPECT_EQ(terrain.posY, 2.5f);
    EXPECT_EQ(terrain.heightScale, 0.5f);
    // At takes the column first: (5, 1) is sample 37, value 111. With the two swapped it would be
    // sample 161, value 483.
    EXPECT_EQ(terrain.Tile(0, 0)->At(5, 1), (32 + 5) * 3);
    EXPECT_EQ(terrain.Tile(0, 0)->At(31, 31), 1023 * 3);
    EXPECT_EQ(uint16_t(terrain.Tile(0, 0)->At(3, 2)), 0x8000u | ((2 * 32 + 3) * 3));
}

TEST(TerrainFileTest, MalformedFilesLeaveTheTerrainAsItWas)
{
    // Each sample reads 0x1111 = 4369, so a tile copied by mistake would show against the 4321 set
    // below.
    const std::vector<uint8_t> tile(2048, 0x11);
    // Appends whole tiles to its own copy of the header, then drops `cut` bytes from the end.
    const auto with = [&](std::vector<uint8_t> header, size_t tiles, size_t cut = 0) {
        for (size_t i = 0; i < tiles; ++i)
            header.insert(header.end(), tile.begin(), tile.end());
        header.resize(header.size() - cut);
        return header;
    };
    struct CASE {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The odd patterns are a NaN, minus infinity, 1.5, -1, 65536 and 2 to the 127th. The last
    // one's square overflows a float, and it fits no 32-bit integer.
    const CASE cases[] = {
        {"empty", {}},
        {"six values", Header({kOne, kOne, kHundred, kHundred, 0, 0})},
        {"not a number", with(Header({kOne, kOne, 0x7FC00000u, kHundred, 0, 0, kOne}), 1)},
        {"infinite", with(Header({kOne, kOne, kHundred, kHundred, 0, 0xFF800000u, kOne}), 1)},
        {"no tiles", with(Header({0, kOne, kHundred, kHundred, 0, 0, kOne}), 0)},
        {"half a tile", with(Header({kOne, 0x3FC00000u, kHundred, kHundred, 0, 0, kOne}), 2)},
        {"negative", with(Header({0xBF800000u, kOne, kHundred, kHundred, 0, 0, kOne}), 1)},
        {"too many tiles", with(Header({0x47800000u, kTwo, kHundred, kHundred, 0, 0, kOne}), 1)},
        {"huge count", with(Header({0x7F000000u, 0x7F000000u, kHundred, kHundred, 0, 0, kOne}), 1)},
        {"a byte short", with(Header({kTwo, kOne, kHundred, kHundred, 0, 0, kOne}), 2, 1)},
        {"a tile short", with(Header({kTwo, kTwo, kHundred, kHundred, 0, 0, kOne}), 3)},
    };
    // One terrain serves all the cases, and its counts, sizes and scale differ from those in the
    // files, so even a partly applied load would show.
    TERRAIN terrain;
    ASSERT_TRUE(terrain.SetTileCounts(1, 2));
    terrain.sizeU = 31.0f, terrain.sizeV = 62.0f, terrain.heightScale = 3.0f;
    terrain.Tile(0, 1)->At(7, 8) = 4321;
    for (const CASE& c : cases) {
        const std::string path = TempPath("malformed.ter");
        WriteBytes(path, c.bytes);
        TERRAIN_FILE parsed;
        // A non-null answer is a refusal. The parser is asked directly, then the same bytes go
        // through LoadFile.
        EXPECT_NE(ReadTerrainFile(c.bytes.data(), c.bytes.size(), parsed), nullptr) << c.what;
        EXPECT_FALSE(terrain.LoadFile(path)) << c.what;
        EXPECT_EQ(terrain.TileCountU(), 1) << c.what;
        EXPECT_EQ(terrain.TileCountV(), 2) << c.what;
        EXPECT_EQ(terrain.nbV, 2.0f) << c.what;
        EXPECT_EQ(terrain.sizeU, 31.0f) << c.what;
        EXPECT_EQ(terrain.heightScale, 3.0f) << c.what;
        EXPECT_EQ(terrain.Tile(0, 1)->At(7, 8), 4321) << c.what;
    }
    // Files that cannot be opened or written answer false.
    EXPECT_FALSE(terrain.LoadFile(TempPath("no such terrain.ter")));
    EXPECT_FALSE(terrain.SaveFile(TempPath("no such folder/terrain.ter")));
    EXPECT_EQ(terrain.Tile(0, 1)->At(7, 8), 4321);
}
