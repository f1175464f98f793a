// Real sound files made at test time by espeak-ng, sox, ffmpeg (a WAV with
// a "LIST" chunk) and oggenc: the decoded samples of every buffer equal the
// 16-bit samples that sox (WAV) and oggdec (Ogg Vorbis) decode from the same
// file; damaged Ogg Vorbis files decode as oggdec decodes them, and one that
// shrank after its header plays what it holds; a real file mixes through a
// channel at its own rate; Ogg files without a Vorbis stream are refused.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

// The independent decoders: sox for WAV, oggdec for Ogg Vorbis, both to raw
// little-endian signed 16-bit samples.
std::vector<int16_t> OracleDecode(const std::string& path, const std::string& raw)
{
    const bool vorbis = path.size() > 4 && path.substr(path.size() - 4) == ".ogg";
    const std::string command = vorbis ? "oggdec -Q -R -o '" + raw + "' '" + path + "'"
                                       : "sox '" + path + "' -t raw -e signed-integer -b 16 -L '" + raw + "'";
    EXPECT_TRUE(Shell(command)) << command;
    return ReadRaw16(raw);
}

class SoundFilesTest : public SoundTest {
protected:
    // A three-second stereo Ogg Vorbis file made by sox and oggenc; its
    // bytes.
    std::string MakeLongOgg()
    {
        const std::string wav = dir.File("long.wav"), ogg = dir.File("long.ogg");
        EXPECT_TRUE(Shell("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 3 sine 220 sine 330"));
        EXPECT_TRUE(Shell("oggenc -Q -q 4 -o '" + ogg + "' '" + wav + "'"));
        return dir.Read("long.ogg");
    }

    TempDir dir;
};

TEST_F(SoundFilesTest, DecodedSamplesEqualTheOracleDecodes)
{
    const std::string speech = dir.File("speech.wav");
    const std::string stereo = dir.File("stereo.wav");
    ASSERT_TRUE(Shell("espeak-ng -w '" + speech + "' 'The mixer plays every channel'"));
    ASSERT_TRUE(Shell("sox -n -r 44100 -b 16 -c 2 '" + stereo + "' synth 0.7 sine 300 sine 500"));
    struct CASE {
        std::string file;
        std::string command;  // empty: made above
        uint32_t kind, rate, channels, bits;
    };
    const std::vector<CASE> cases = {
        {"speech.wav", "", SOUND_BUFFER::kWav, 22050, 1, 16},
        {"stereo.wav", "", SOUND_BUFFER::kWav, 44100, 2, 16},
        {"eight.wav", "sox -n -r 11025 -b 8 -e unsigned-integer -c 1 '%s' synth 0.9 sine 440 sine 450", SOUND_BUFFER::kWav,
         11025, 1, 8},
        {"eight2.wav", "sox -n -r 8000 -b 8 -e unsigned-integer -c 2 '%s' synth 0.4 square 200 sine 900",
         SOUND_BUFFER::kWav, 8000, 2, 8},
        {"listed.wav",
         "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=0.6 "
         "-ac 2 '%s'",
         SOUND_BUFFER::kWav, 48000, 2, 16},
        // Written through a pipe: the data sizes stay as the writers put
        // them first (0xFFFFFFFF, 0x7FFFF000), past the end of the file.
        {"piped.wav",
         "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i sine=frequency=600:sample_rate=32000:duration=0.5 "
         "-ac 2 -f wav pipe:1 | cat > '%s'",
         SOUND_BUFFER::kWav, 32000, 2, 16},
        {"piped2.wav", "sox -n -r 22050 -b 16 -c 1 -t wav - synth 0.45 sine 700 | cat > '%s'", SOUND_BUFFER::kWav, 22050, 1,
         16},
        {"speech.ogg", "oggenc -Q -q 2 -o '%s' '" + speech + "'", SOUND_BUFFER::kVorbis, 22050, 1, 16},
        {"stereo.ogg", "oggenc -Q -q 5 -o '%s' '" + stereo + "'", SOUND_BUFFER::kVorbis, 44100, 2, 16},
    };
    for (const CASE& c : cases) {
        const std::string path = dir.File(c.file);
        if (!c.command.empty()) {
            std::string command = c.command;
            command.replace(command.find("%s"), 2, path);
            ASSERT_TRUE(Shell(command)) << command;
        }
        if (c.file == "listed.wav") {
            const std::string bytes = dir.Read(c.file);
            ASSERT_LT(bytes.find("LIST"), bytes.find("data")) << "ffmpeg wrote no LIST chunk before the data";
        }
        if (c.file.compare(0, 5, "piped") == 0) {
            const std::string bytes = dir.Read(c.file);
            const size_t data = bytes.find("data");
            ASSERT_NE(data, std::string::npos);
            uint32_t size;
            std::memcpy(&size, bytes.data() + data + 4, 4);
            ASSERT_GT(uint64_t(size), bytes.size() - data - 8) << c.file << ": the data size was filled in";
        }
        const std::vector<int16_t> expected = OracleDecode(path, dir.File(c.file + ".raw"));
        ASSERT_GT(expected.size(), 1000u) << c.file;
        SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
        ASSERT_NE(buffer, nullptr) << c.file;
        EXPECT_EQ(buffer->kind, c.kind) << c.file;
        EXPECT_EQ(buffer->GetState(), c.kind == SOUND_BUFFER::kVorbis ? SOUND_BUFFER::kVorbisPending : 0u) << c.file;
        EXPECT_EQ(buffer->sampleRate, c.rate) << c.file;
        EXPECT_EQ(buffer->channels, c.channels) << c.file;
        EXPECT_EQ(buffer->bitsPerSample, c.bits) << c.file;
        EXPECT_EQ(buffer->GetLength(), expected.size() / c.channels) << c.file;
        buffer->Prepare();
        EXPECT_EQ(buffer->GetState() & SOUND_BUFFER::kVorbisPending, 0u);
        ASSERT_TRUE(WaitDecoded(buffer)) << c.file;
        EXPECT_EQ(SamplesOf(buffer), expected) << c.file;
        buffer->Release();
    }
}

TEST_F(SoundFilesTest, DamagedOggVorbisFilesDecodeAsOggdecDecodesThem)
{
    const std::string bytes = MakeLongOgg();
    std::string hole = bytes;
    std::fill(hole.begin() + hole.size() / 2, hole.begin() + hole.size() / 2 + 300, '\0');
    const size_t page = bytes.find("OggS", bytes.size() * 6 / 10);
    ASSERT_NE(page, std::string::npos);
    // Damaged pages inside the stream are played over and the file named
    // in one line; a stream cut short holds no damaged page.
    struct CASE {
        const char* name;
        std::string content;
        bool gapNamed;
    };
    const CASE cases[] = {
        {"hole.ogg", hole, true},                                     // 300 bytes zeroed in the middle
        {"page.ogg", bytes.substr(0, page), false},                   // cut at a page
        {"torn.ogg", bytes.substr(0, bytes.size() * 6 / 10), false},  // cut inside a page
    };
    SetSoundPrintCallback(CaptureSoundPrint);
    for (const CASE& c : cases) {
        ClearSoundPrinted();
        dir.Write(c.name, c.content);
        const std::vector<int16_t> oracle = OracleDecode(dir.File(c.name), dir.File(std::string(c.name) + ".raw"));
        SOUND_BUFFER* buffer = DecodeFile(dir.File(c.name));
        ASSERT_NE(buffer, nullptr) << c.name;
        EXPECT_EQ(buffer->GetLength(), oracle.size() / 2) << c.name;
        EXPECT_EQ(SamplesOf(buffer), oracle) << c.name;
        const std::string printed = SoundPrinted();
        if (c.gapNamed) {
            const std::string start = "Sound file damaged: " + dir.File(c.name) + " (damaged Ogg pages were played over: ";
            const std::string end = " bytes skipped)\n";
            EXPECT_EQ(printed.compare(0, start.size(), start), 0) << printed;
            EXPECT_TRUE(printed.size() > start.size() + end.size() &&
                        printed.compare(printed.size() - end.size(), end.size(), end) == 0)
                << printed;
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        }
        else
            EXPECT_EQ(printed, "") << c.name;
        buffer->Release();
    }
    SetSoundPrintCallback(nullptr);
}

// A chained Ogg Vorbis file plays from its first link on; whose next link
// has another sample rate or another channel count ends where that link
// starts: its samples are the first link's, as oggdec decodes that link
// alone. A chain of one rate and channel count plays whole: both links as
// oggdec decodes each alone.
TEST_F(SoundFilesTest, AChainedOggEndsWhereItsRateOrChannelsChange)
{
    struct CASE {
        const char* name;
        const char* next;  // sox's settings of the second link
    } cases[] = {{"rate.ogg", "-r 22050 -c 2"}, {"channels.ogg", "-r 44100 -c 1"}, {"same.ogg", "-r 44100 -c 2"}};
    const std::string first = dir.File("first.wav"), firstOgg = dir.File("first.ogg");
    ASSERT_TRUE(Shell("sox -n -r 44100 -b 16 -c 2 '" + first + "' synth 0.6 sine 440 sine 660"));
    ASSERT_TRUE(Shell("oggenc -Q -q 3 -o '" + firstOgg + "' '" + first + "'"));
    const std::vector<int16_t> oracle = OracleDecode(firstOgg, dir.File("first.raw"));
    ASSERT_GT(oracle.size(), 44100u);
    for (const CASE& c : cases) {
        const std::string wav = dir.File(std::string(c.name) + ".wav"), ogg = dir.File(std::string(c.name) + ".link.ogg");
        ASSERT_TRUE(Shell(std::string("sox -n -b 16 ") + c.next + " '" + wav + "' synth 0.5 sine 300"));
        ASSERT_TRUE(Shell("oggenc -Q -q 3 -o '" + ogg + "' '" + wav + "'"));
        dir.Write(c.name, dir.Read("first.ogg") + dir.Read(std::string(c.name) + ".link.ogg"));
        const std::vector<int16_t> next = OracleDecode(ogg, dir.File(std::string(c.name) + ".raw"));
        const bool whole = std::string(c.name) == "same.ogg";
        // The header's length already counts only the links that play.
        SOUND_BUFFER* header = GetSoundBuffer(dir.File(c.name).c_str());
        ASSERT_NE(header, nullptr) << c.name;
        EXPECT_EQ(header->GetLength(), (oracle.size() + (whole ? next.size() : 0)) / 2) << c.name;
        header->Release();
        SOUND_BUFFER* buffer = DecodeFile(dir.File(c.name));
        ASSERT_NE(buffer, nullptr) << c.name;
        EXPECT_EQ(buffer->sampleRate, 44100u) << c.name;
        if (whole) {
            std::vector<int16_t> both = oracle;
            both.insert(both.end(), next.begin(), next.end());
            EXPECT_EQ(SamplesOf(buffer), both);
        } else {
            EXPECT_EQ(SamplesOf(buffer), oracle) << c.name;
        }
        buffer->Release();
    }
}

TEST_F(SoundFilesTest, AnOggVorbisFileThatShrankAfterItsHeaderPlaysWhatItHolds)
{
    const std::string bytes = MakeLongOgg();
    const std::string ogg = dir.File("long.ogg");
    SOUND_BUFFER* buffer = GetSoundBuffer(ogg.c_str());
    ASSERT_NE(buffer, nullptr);
    const uint32_t declared = buffer->GetLength();
    EXPECT_EQ(declared, 3u * 44100);
    dir.Write("long.ogg", bytes.substr(0, bytes.find("OggS", bytes.size() / 2)));
    const std::vector<int16_t> oracle = OracleDecode(ogg, dir.File("short.raw"));
    buffer->Prepare();
    ASSERT_TRUE(WaitDecoded(buffer));
    EXPECT_LT(buffer->GetLength(), declared);
    EXPECT_EQ(SamplesOf(buffer), oracle);
    // The channel plays to the decoded end and stops.
    const uint32_t handle = StartChannel(buffer, false);
    GetChannel(handle)->SetPosition(buffer->GetLength() - 100);
    const std::vector<float> block = MixBlock(handle);
    EXPECT_EQ(block[2 * 300], 0.0f);
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
    buffer->Release();
}

TEST_F(SoundFilesTest, ARealFileMixesAtItsOwnRate)
{
    const std::string path = dir.File("tone.wav");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                      "-i sine=frequency=700:sample_rate=48000:duration=0.15 -ac 2 '" + path + "'"));
    const std::vector<int16_t> source = OracleDecode(path, dir.File("tone.raw"));
    SOUND_BUFFER* buffer = DecodeFile(path);
    ASSERT_NE(buffer, nullptr);
    const uint32_t handle = StartChannel(buffer, false);
    const float step = ChannelStep(1.0f, 1.0f, 48000);
    const std::vector<float> expected = ReferenceStereo(source, 2, 0.0, step, false, 4 * 2048);
    for (uint32_t pass = 0; pass < 4; ++pass)
        ASSERT_EQ(MixBlock(handle),
                  std::vector<float>(expected.begin() + pass * 4096, expected.begin() + (pass + 1) * 4096))
            << pass;
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());  // 0.15 s ends within 4 blocks
    buffer->Release();
}

TEST_F(SoundFilesTest, AnOggFileWithoutVorbisIsRefused)
{
    const std::string video = dir.File("video.ogv");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=s=64x48:d=0.2 "
                      "-c:v libtheora '" + video + "'"));
    EXPECT_EQ(GetSoundBuffer(video.c_str()), nullptr);
    dir.Write("broken.ogg", std::string("OggS") + std::string(200, '\x07'));
    EXPECT_EQ(GetSoundBuffer(dir.File("broken.ogg").c_str()), nullptr);
}

} // namespace
