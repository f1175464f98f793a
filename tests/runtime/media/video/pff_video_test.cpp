// The video codecs' stream headers by table: DDS headers refused for
// widths that are not multiples of 8, data that does not hold the top
// level, another format or a texture past 2048; wavelet headers whose
// frame size is not the picture's; DDS sizes at and above 2^31; the
// texture window of a 640 x 480 DDS stream; a block of size 0 before the
// first picture; warnings that name the file.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/media/pictures/wavelet_codec.h"
#include "runtime/media/video/pff_video.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/runtime/media/video/pff_bytes.h"

namespace {

bool DecodeFirst(PFF_VIDEO& codec, const Bytes& block, std::string* output = nullptr)
{
    IO_MEM_EXTERNAL in(static_cast<const void*>(block.data()), uint32_t(block.size()), false);
    bool good = false;
    const std::string printed = DebugOutputOf([&] { good = codec.Decode(in, uint32_t(block.size())); });
    if (output)
        *output = printed;
    return good;
}

}  // namespace

TEST(PffVideoTest, DdsStreamHeadersThatCannotBeShownAreRefused)
{
    struct CASE {
        uint32_t width, height, dataSize;
        const char* fourCC;
    } cases[] = {
        {12, 8, 48, "DXT1"},              // width not a multiple of 8
        {16, 8, 32, "DXT1"},              // D below the top level (64)
        {16, 8, 64, "DXT5"},              // another format
        {4096, 8, 4096 * 2 * 8, "DXT1"},  // texture past 2048
        {16, 8, 68, "DXT1"},              // D not whole blocks
        {0, 8, 64, "DXT1"},
    };
    for (const CASE& c : cases) {
        PFF_VIDEO_DDS codec;
        EXPECT_FALSE(DecodeFirst(codec, DdsStreamHeader(c.width, c.height, c.dataSize, c.fourCC))) << c.width;
        EXPECT_EQ(codec.GetFrameBytes(), 0u);
    }
}

// Sizes whose texture side, the next power of two, would not fit 32 bits:
// refused at once, with the file named, before any side is worked out.
TEST(PffVideoTest, DdsStreamHeadersOfSizesAtAndAbove2To31AreRefusedNamingTheFile)
{
    struct CASE {
        uint32_t width, height;
    } cases[] = {
        {0x80000000u, 8}, {8, 0x80000000u}, {0x80000008u, 8}, {8, 0x80000001u}, {0xFFFFFFF8u, 0xFFFFFFFFu},
        {0x40000008u, 8},
    };
    for (const CASE& c : cases) {
        PFF_VIDEO_DDS codec;
        codec.CreateTexture("intro.pff", false);
        std::string printed;
        EXPECT_FALSE(DecodeFirst(codec, DdsStreamHeader(c.width, c.height, 64), &printed)) << c.width;
        EXPECT_EQ(codec.GetFrameBytes(), 0u);
        EXPECT_NE(printed.find("Warning : HEADER problem!!! (intro.pff)"), std::string::npos) << printed;
    }
}

TEST(PffVideoTest, A640By480StreamShowsInA1024TextureWindow)
{
    PFF_VIDEO_DDS codec;
    // The header is taken; the (empty) packed frame then fails.
    EXPECT_FALSE(DecodeFirst(codec, DdsStreamHeader(640, 480, 640 * 480 / 2)));
    EXPECT_EQ(codec.GetTextureSide(), 1024u);
    float min[2], max[2];
    codec.GetUV(min, max);
    EXPECT_EQ(min[0], 0.0f);
    EXPECT_EQ(min[1], 0.0f);
    EXPECT_EQ(max[0], 0.625f);
    EXPECT_EQ(max[1], 0.46875f);
    EXPECT_EQ(codec.GetFrameBytes(), 1024u * 1024u / 2);
}

TEST(PffVideoTest, WaveletStreamHeadersMustMatchTheirPicture)
{
    struct CASE {
        uint16_t width, height;
        uint32_t frameDataSize;
        bool taken;
    } cases[] = {
        {8, 8, 8 * 8 * 4, true}, {8, 8, 8 * 8 * 4 + 4, false}, {0, 8, 0, false}, {4096, 4096, 0, false},
    };
    for (const CASE& c : cases) {
        PFF_BYTES b;
        b.Number<uint32_t>(c.frameDataSize).Raw({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        b.Number<uint16_t>(c.width).Number<uint16_t>(c.height).Raw({24, 0x20}).Number<uint8_t>(0);
        PFF_VIDEO_ONDELETTE codec;
        EXPECT_FALSE(DecodeFirst(codec, b.bytes));  // no wavelet frame follows
        EXPECT_EQ(codec.GetFrameBytes() != 0, c.taken) << c.width;
    }
}

TEST(PffVideoTest, ABlockOfSizeZeroBeforeTheFirstPictureShowsNothing)
{
    PFF_VIDEO_DDS codec;
    const uint8_t none = 0;
    IO_MEM_EXTERNAL empty(static_cast<const void*>(&none), 0, false);
    EXPECT_TRUE(codec.Decode(empty, 0));
    EXPECT_TRUE(codec.NextFrame(0.0));
    EXPECT_FALSE(codec.ShowFrame());
    EXPECT_EQ(codec.GetShownFrame(), nullptr);
    EXPECT_FALSE(codec.NextFrame(0.0));
}

// The codecs' warnings name the file they read: a DDS frame and a wavelet
// frame whose Huffman tables are cut short.
TEST(PffVideoTest, TheCodecsHuffmanWarningsNameTheFile)
{
    PFF_VIDEO_DDS dds;
    dds.CreateTexture("intro.pff", false);
    std::string printed;
    EXPECT_FALSE(DecodeFirst(dds, DdsStreamHeader(16, 8, 64), &printed));
    EXPECT_NE(printed.find("Warning : HUFFMAN problem!!! (intro.pff)"), std::string::npos) << printed;

    // A 16 x 16 wavelet frame cut after its first plane's length.
    const Bytes pixels(16 * 16 * 4, 0x40);
    IO_MEM frame;
    ASSERT_TRUE(WAVELET_CODEC().Encode(&frame, pixels.data(), true, 16, 16));
    const size_t header = 4 * 2 + 3 + 4 + 12 * 4;
    PFF_BYTES block;
    block.Number<uint32_t>(16 * 16 * 4).Raw({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    block.Number<uint16_t>(16).Number<uint16_t>(16).Raw({24, 0x20}).Number<uint8_t>(0);
    block.Raw(Bytes(frame.GetData(), frame.GetData() + header + 4));
    PFF_VIDEO_ONDELETTE wavelet;
    wavelet.CreateTexture("outro.pff", false);
    DecodeFirst(wavelet, block.bytes, &printed);
    EXPECT_NE(printed.find("Warning : HUFFMAN problem!!! (outro.pff)"), std::string::npos) << printed;
}
