// The WAV header reader: accepted layouts (chunks before and after the fmt
// chunk, 8 and 16 bits, mono and stereo) and every refused one, with the
// rule it names; a stream that is no RIFF WAVE file is told apart from a
// refused one.
#include <gtest/gtest.h>

#include "runtime/base/files/io_mem_external.h"
#include "runtime/sound/buffers/riff_wave.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

// Builds small WAV files in memory, reads each with the header reader and checks what comes back.
// MakeWav turns a WAV_SPEC into bytes, Parse runs the reader over them, and PARSED carries the
// result, the format, the refusal text and the stream position back to the test. The default spec
// is mono with 16 bits, so a test sets only the fields it is about. Tests share no state: each
// Parse call makes its own stream and result.
struct PARSED {
    bool good;
    WAVE_FORMAT format;
    // Null when no rule was named, so with good false it separates foreign bytes (null) from a
    // refused WAV file (a text).
    const char* refusal;
    // Where the reader left the stream, taken with Tell right after the parse. After a success it
    // must be the offset of the first sample byte.
    uint32_t position;
};

PARSED Parse(const std::string& bytes)
{
    IO_MEM_EXTERNAL stream(bytes.data(), uint32_t(bytes.size()), false);
    // Value-initialised, so the refusal is null and the format zero before the reader runs.
    PARSED parsed{};
    parsed.good = RiffWaveParse(stream, parsed.format, &parsed.refusal);
    parsed.position = stream.Tell();
    return parsed;
}

// The filler is 0x11 and not 0, so it can't pass for zeroed memory or form a chunk name.
std::string Bytes(size_t count) { return std::string(count, '\x11'); }

TEST(RiffWave, ReadsTheFormatAndLeavesTheStreamAtTheFirstSample)
{
    WAV_SPEC spec;
    spec.channels = 2;
    spec.rate = 22050;
    spec.data = Bytes(400);
    const std::string file = MakeWav(spec);
    const PARSED parsed = Parse(file);
    ASSERT_TRUE(parsed.good);
    EXPECT_EQ(parsed.format.formatTag, 1);
    EXPECT_EQ(parsed.format.channels, 2);
    EXPECT_EQ(parsed.format.sampleRate, 22050u);
    // Two channels of 16 bits make a frame of 4 bytes, so one second takes 22050 * 4 = 88200
    // bytes.
    EXPECT_EQ(parsed.format.bytesPerSecond, 22050u * 4);
    EXPECT_EQ(parsed.format.blockAlign, 4);
    EXPECT_EQ(parsed.format.bitsPerSample, 16);
    EXPECT_EQ(parsed.format.dataSize, 400u);
    // The samples are the last thing in the file, so the first one lies 400 bytes before its end.
    EXPECT_EQ(parsed.position, file.size() - 400);
}

TEST(RiffWave, SkipsChunksAroundTheFmtChunk)
{
    WAV_SPEC spec;
    spec.bits = 8;
    spec.beforeFmt = Chunk("JUNK", Bytes(28));
    // The length 18 must be given, because the literal holds zero bytes and would otherwise end at
    // the first: 4 size bytes (0x0e = 14) and 14 bytes of text with its final zero.
    spec.between = Chunk("LIST", "INFOISFT" + std::string("\x0e\0\0\0Lavf59.27.100\0", 18)) + Chunk("fact", Bytes(4));
    spec.data = Bytes(99);
    const PARSED parsed = Parse(MakeWav(spec));
    ASSERT_TRUE(parsed.good);
    EXPECT_EQ(parsed.format.bitsPerSample, 8);
    EXPECT_EQ(parsed.format.blockAlign, 1);
    EXPECT_EQ(parsed.format.dataSize, 99u);
}

TEST(RiffWave, AnOddChunkSizeIsSkippedWithoutAPadByte)
{
    WAV_SPEC spec;
    // The next header is looked for right after the 3 bytes. Rounding the skip up to 4 would start
    // one byte inside that header and miss the data chunk.
    spec.between = Chunk("odd ", Bytes(3));
    spec.data = Bytes(10);
    EXPECT_TRUE(Parse(MakeWav(spec)).good);
}

TEST(RiffWave, RefusesWhatTheMixerDoesNotPlay)
{
    struct CASE {
        const char* what;
        WAV_SPEC spec;
        const char* refusal;
    };
    std::vector<CASE> cases;
    // Starts from an accepted file with 64 sample bytes and applies the case's change. The auto
    // parameter is needed because every lambda has a type of its own.
    auto with = [](auto change) {
        WAV_SPEC spec;
        spec.data = Bytes(64);
        change(spec);
        return spec;
    };
    cases.push_back({"fmt of 18 bytes", with([](WAV_SPEC& s) { s.fmtSize = 18; }), "the fmt chunk is not 16 bytes long"});
    cases.push_back({"fmt of 40 bytes", with([](WAV_SPEC& s) { s.fmtSize = 40; }), "the fmt chunk is not 16 bytes long"});
    // Breaks two rules, the tag and the 32 bits. The expected text fixes that the tag is judged
    // first.
    cases.push_back({"float samples", with([](WAV_SPEC& s) { s.format = 3; s.bits = 32; }), "the samples are not PCM"});
    cases.push_back({"extensible tag", with([](WAV_SPEC& s) { s.format = 0xFFFE; }), "the samples are not PCM"});
    cases.push_back({"three channels", with([](WAV_SPEC& s) { s.channels = 3; }), "only 1 or 2 channels are played"});
    cases.push_back({"no channel", with([](WAV_SPEC& s) { s.channels = 0; s.align = 2; }), "only 1 or 2 channels are played"});
    cases.push_back({"24 bits", with([](WAV_SPEC& s) { s.bits = 24; }), "only 8 or 16 bits per sample are played"});
    cases.push_back({"4 bits", with([](WAV_SPEC& s) { s.bits = 4; s.align = 1; }), "only 8 or 16 bits per sample are played"});
    // Two channels of 16 bits need an align of 4, so 2 is too small. The next case gives 8 where
    // mono needs 2.
    cases.push_back({"align too small", with([](WAV_SPEC& s) { s.channels = 2; s.align = 2; }),
                     "the block align does not match the channels and bits"});
    cases.push_back({"align too large", with([](WAV_SPEC& s) { s.align = 8; }),
                     "the block align does not match the channels and bits"});
    cases.push_back({"rate 0", with([](WAV_SPEC& s) { s.rate = 0; }), "the sample rate is 0"});
    cases.push_back({"rate 2^32 - 1", with([](WAV_SPEC& s) { s.rate = 0xFFFFFFFFu; }),
                     "the sample rate is above 192000 Hz"});
    // The first rate above the limit, so a check that is off by one shows here.
    cases.push_back({"rate 192001", with([](WAV_SPEC& s) { s.rate = 192001; }), "the sample rate is above 192000 Hz"});
    // The size field is little-endian, here 0x7FFFFFFF, and no body follows. The case with
    // 0xFFFFFFFF catches a skip computed in 32 bits, which would wrap round and land before the
    // chunk's body.
    cases.push_back({"skipped chunk past the end", with([](WAV_SPEC& s) { s.between = "LIST\xff\xff\xff\x7f"; }),
                     "a chunk passes the end of the file"});
    cases.push_back({"huge skipped chunk", with([](WAV_SPEC& s) { s.beforeFmt = "JUNK\xff\xff\xff\xff"; }),
                     "a chunk passes the end of the file"});
    for (const CASE& c : cases) {
        const PARSED parsed = Parse(MakeWav(c.spec));
        EXPECT_FALSE(parsed.good) << c.what;
        ASSERT_NE(parsed.refusal, nullptr) << c.what;
        EXPECT_STREQ(parsed.refusal, c.refusal) << c.what;
    }
}

// A data chunk whose size says more than the file holds (a file written
// through a pipe, whose writer could not go back to fill the size in)
// holds the whole frames that are there.
TEST(RiffWave, ADataChunkRunningPastTheEndHoldsTheFramesThatAreThere)
{
    // sizeField is what the data chunk claims, bytes what the file holds, dataSize what the reader
    // must report. The result is cut to whole frames: 66 bytes in stereo are 16 frames of 4, so
    // 64, and 3 bytes are no frame, so 0. Neither that nor an empty chunk is refused.
    struct CASE {
        int64_t sizeField;
        uint16_t channels;
        size_t bytes;
        uint32_t dataSize;
    } cases[] = {{0xFFFFFFFF, 1, 64, 64}, {0x7FFFF000, 2, 64, 64}, {65, 1, 64, 64},
                 {0xFFFFFFFF, 2, 66, 64}, {0xFFFFFFFF, 1, 0, 0}, {1000, 2, 3, 0}};
    for (const CASE& c : cases) {
        WAV_SPEC spec;
        spec.channels = c.channels;
        spec.data = Bytes(c.bytes);
        spec.dataSizeField = c.sizeField;
        const std::string file = MakeWav(spec);
        const PARSED parsed = Parse(file);
        ASSERT_TRUE(parsed.good) << c.sizeField << " " << c.bytes;
        EXPECT_EQ(parsed.format.dataSize, c.dataSize) << c.sizeField << " " << c.bytes;
        EXPECT_EQ(parsed.position, file.size() - c.bytes);
    }
}

TEST(RiffWave, ACutHeaderIsRefusedAtEveryLength)
{
    WAV_SPEC spec;
    spec.between = Chunk("LIST", Bytes(6));
    const std::string file = MakeWav(spec);  // no sample bytes
    // The uncut file must be accepted first, otherwise the refusals below would prove nothing
    // about the cut.
    ASSERT_TRUE(Parse(file).good);
    // Starts at 12 because the RIFF mark, the size and the WAVE mark fill the first 12 bytes; from
    // there on the file counts as WAV and needs a reason. The last length is one byte short of the
    // full header.
    for (size_t length = 12; length < file.size(); ++length) {
        const PARSED parsed = Parse(file.substr(0, length));
        EXPECT_FALSE(parsed.good) << length;
        EXPECT_NE(parsed.refusal, nullptr) << length;
    }
}

TEST(RiffWave, OtherFormatsAreNotRefusedButNotRead)
{
    for (const std::string& bytes : {std::string("OggS\0\x02", 6) + Bytes(40), std::string("RIFF\x10\0\0\0AVI LIST"),
                                     std::string("RIF"), std::string()}) {
        const PARSED parsed = Parse(bytes);
        EXPECT_FALSE(parsed.good);
        // The result is false here as for a refused file, so only the null text tells a caller
        // that another format may be tried.
        EXPECT_EQ(parsed.refusal, nullptr);
    }
}

} // namespace
