// PFF files written by the encoder and played by the player, headless (no
// renderer, no sound output) on a manual stopwatch: ImageMagick's DXT1
// frames (with and without mipmaps) and a sox WAV as "VIDEO_DDS" and
// "SOUND_WAV", every shown frame byte-equal to its source's top level and
// every sample byte-equal, the frames' sizes and key frames read back
// from the file here; TGA frames as "VIDEO_ODL" within a PSNR bound; the
// clock's rules (a stall advances one frame time, pause and resume
// without a jump); Play on a running player; files that end early or are
// not PFF files; pictures the encoder leaves out named in its warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "runtime/base/files/io_file.h"
#include "runtime/script/vm/profiler.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/pff/pff_codec.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/runtime/media/video/pff_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

// The stopwatch's counter: one tick a microsecond, moved by the test.
std::atomic<int64_t> g_ticks{0};
int64_t FakeNow() { return g_ticks.load(); }
int64_t FakeFrequency() { return 1000000; }
void Pass(double seconds) { g_ticks += int64_t(seconds * 1e6 + 0.5); }

constexpr float kStep = 0.04f;

// The newest of `count` frames whose time (i x step, as the encoder
// writes it) is at or below the clock; -1 for none.
int FrameAt(double clock, int count)
{
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (double(i) * double(kStep) <= clock)
            index = i;
    return index;
}

uint32_t Word(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The frames of a PFF file, walked here: each frame's size field and its
// blocks (kind, payload).
struct FRAME {
    uint32_t size = 0;
    double time = 0;
    std::vector<std::pair<std::string, std::string>> blocks;
};
std::vector<FRAME> WalkFrames(const std::string& file)
{
    size_t at = 0;
    auto text = [&] {
        const std::string t(file.c_str() + at);
        at += t.size() + 1;
        return t;
    };
    EXPECT_EQ(text(), "PFF0.0");
    while (at < file.size() && text() != "ENDHEADER") {
    }
    std::vector<FRAME> frames;
    for (std::string marker = text(); marker == "FRAME"; marker = text()) {
        FRAME frame;
        frame.size = Word(file, at);
        std::memcpy(&frame.time, file.data() + at + 4, 8);
        at += 12;
        for (std::string kind = text(); kind != "ENDFRAME"; kind = text()) {
            const uint32_t size = Word(file, at);
            frame.blocks.emplace_back(kind, file.substr(at + 4, size));
            at += 4 + size;
        }
        frames.push_back(frame);
    }
    return frames;
}

// The signal-to-noise ratio in dB of played samples against a reference.
double SnrDb(const int16_t* reference, const int16_t* played, size_t samples)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < samples; ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (double(played[i]) - reference[i]) * (double(played[i]) - reference[i]);
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

class PffPlayerTest : public testing::Test {
protected:
    void SetUp() override { PROFILER::SetCounter(&FakeNow, &FakeFrequency); }
    void TearDown() override { PROFILER::SetCounter(nullptr, nullptr); }

    // `count` DXT1 frames of a picture that moves 2 pixels a frame.
    void MakeDdsFrames(int count, int width, int height, int mipmaps)
    {
        std::filesystem::create_directories(m_dir.File("frames"));
        std::string command = "true";
        for (int f = 0; f < count; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "frames/f%03d.dds", f);
            command += " && convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                       " plasma:fractal -seed 7 -roll +" + std::to_string(2 * f) +
                       "+0 -define dds:compression=dxt1 -define dds:mipmaps=" + std::to_string(mipmaps) + " " +
                       m_dir.File(name);
        }
        ASSERT_TRUE(RunCommand(command));
    }
    bool Encode(const char* video, std::vector<std::string> sounds, const char* soundCodec = "SOUND_WAV",
                float step = kStep)
    {
        const std::string out = "out.pff";
        std::vector<const char*> codecs, languages, files;
        for (const std::string& file : sounds) {
            codecs.push_back(soundCodec);
            languages.push_back("EN");
            files.push_back(file.c_str());
        }
        PFF_CODEC writer;
        if (!writer.Open(m_dir.File(out).c_str(), true))
            return false;
        bool written = false;
        m_encoded = DebugOutputOf([&] {
            written = writer.Encode(video, m_dir.File("frames").c_str(), uint32_t(sounds.size()), codecs.data(),
                                    languages.data(), files.data(), 0, nullptr, nullptr, step);
        });
        return written;
    }
    // Plays out.pff ("VIDEO_DDS") to its end: the first `bytes` of the
    // picture shown while each of its `count` frames was the newest due;
    // `end` the player's reason for ending.
    std::map<int, std::string> PlayShownPictures(int count, size_t bytes, std::string* end = nullptr)
    {
        std::map<int, std::string> shown;
        PFF_CODEC player;
        EXPECT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
        EXPECT_TRUE(player.Play());
        auto* video = dynamic_cast<PFF_VIDEO_DDS*>(player.GetVideo());
        EXPECT_NE(video, nullptr);
        while (video && (player.GetState() & PFF_CODEC::kPlaying))
            if (Step(player) && video->GetShownFrame())
                shown[FrameAt(player.GetClock(), count)] =
                    std::string(reinterpret_cast<const char*>(video->GetShownFrame()), bytes);
        if (end)
            *end = player.GetEnd();
        return shown;
    }
    // Updates by one frame time of the stopwatch's passing time.
    bool Step(PFF_CODEC& player, double passed = kStep)
    {
        Pass(passed);
        return player.Update(kStep);
    }

    TempDir m_dir;
    std::string m_encoded;  // what the last Encode printed
};

}  // namespace

TEST_F(PffPlayerTest, DdsFramesAndAWavTrackPlayBackByteForByte)
{
    for (int mipmaps : {0, 3}) {
        SCOPED_TRACE(mipmaps);
        std::filesystem::remove_all(m_dir.File("frames"));
        const int count = 25;
        MakeDdsFrames(count, 64, 40, mipmaps);
        ASSERT_TRUE(RunCommand("sox -n -r 22050 -c 2 -b 16 " + m_dir.File("tone.wav") + " synth 1.1 sine 440 sine 660"));
        ASSERT_TRUE(Encode("VIDEO_DDS", {m_dir.File("tone.wav")}));

        // The file, walked here: sizes, key frames, samples.
        const std::string file = m_dir.Read("out.pff");
        const std::vector<FRAME> frames = WalkFrames(file);
        const uint32_t samplesPerBlock = uint32_t(kStep * 22050.0 + 0.5);
        ASSERT_EQ(frames.size(), size_t(std::ceil(1.1 * 22050 / samplesPerBlock)) + 1);
        EXPECT_EQ(frames.back().size, 17u);
        EXPECT_TRUE(frames.back().blocks.empty());
        for (size_t i = 0; i < frames.size(); ++i) {
            uint32_t expected = 8 + 9;
            for (const auto& block : frames[i].blocks)
                expected += 10 + uint32_t(block.second.size());
            EXPECT_EQ(frames[i].size, expected) << i;
            EXPECT_DOUBLE_EQ(frames[i].time, double(i) * double(kStep));
            if (i < size_t(count)) {
                ASSERT_EQ(frames[i].blocks.front().first, "VIDEO");
                const std::string& payload = frames[i].blocks.front().second;
                const uint8_t flags = uint8_t(payload[i == 0 ? 4 + 128 : 0]);
                EXPECT_EQ((flags & 1) == 0, i % 10 == 0) << "frame " << i;
            }
        }
        const std::string wav = m_dir.Read("tone.wav");
        const size_t header = wav.size() - Word(wav, 40);

        PFF_CODEC player;
        ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
        ASSERT_TRUE(player.Play());
        EXPECT_FALSE(player.Play()) << "a running player does not start again";
        auto* video = dynamic_cast<PFF_VIDEO_DDS*>(player.GetVideo());
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetTextureSide(), 64u);
        bool samplesChecked = false;
        int shown = 0;
        for (int update = 0; update < 200 && (player.GetState() & PFF_CODEC::kPlaying); ++update) {
            const double before = player.GetClock();
            if (!Step(player))
                continue;
            EXPECT_NEAR(player.GetClock() - before, kStep, 1e-6);
            const int index = FrameAt(player.GetClock(), count);
            const uint8_t* frame = video->GetShownFrame();
            if (index >= 0 && frame) {
                ++shown;
                char name[32];
                std::snprintf(name, sizeof name, "frames/f%03d.dds", index);
                const std::string dds = m_dir.Read(name);
                // The top level's 10 rows of 16 blocks, at the texture's row
                // length of 16 blocks.
                ASSERT_EQ(std::memcmp(frame, dds.data() + 128, 64 / 4 * 8 * 10), 0) << "frame " << index;
            }
            // Every frame queued: every block decoded.
            if (!samplesChecked && player.GetQueuedCount() == frames.size()) {
                samplesChecked = true;
                const SOUND_BUFFER* buffer = player.GetSound()->GetBuffer();
                ASSERT_NE(buffer, nullptr);
                EXPECT_EQ(player.GetSound()->GetWritePosition(), wav.size() - header);
                EXPECT_EQ(std::memcmp(buffer->GetSamples(), wav.data() + header, wav.size() - header), 0);
            }
        }
        EXPECT_TRUE(samplesChecked);
        EXPECT_GE(shown, count);
        EXPECT_EQ(player.GetState() & (PFF_CODEC::kPlaying | PFF_CODEC::kRunning), 0u);
        EXPECT_EQ(player.GetVideo(), nullptr);
    }
}

TEST_F(PffPlayerTest, TgaFramesPlayAsWaveletFramesCloseToTheirSource)
{
    std::filesystem::create_directories(m_dir.File("frames"));
    std::string command = "true";
    for (int f = 0; f < 12; ++f)
        command += " && convert -size 96x64 gradient:'#203050-#f0d0a0' -roll +" + std::to_string(3 * f) +
                   "+0 -type TrueColor " + m_dir.File("frames/p" + std::to_string(10 + f) + ".tga");
    ASSERT_TRUE(RunCommand(command));
    ASSERT_TRUE(Encode("VIDEO_ODL", {}));
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    auto* video = dynamic_cast<PFF_VIDEO_ONDELETTE*>(player.GetVideo());
    ASSERT_NE(video, nullptr);
    int compared = 0;
    while (player.GetState() & PFF_CODEC::kPlaying) {
        if (!Step(player) || !video->GetShownFrame())
            continue;
        const int index = FrameAt(player.GetClock(), 12);
        ASSERT_EQ(video->GetWidth(), 96u);
        const std::string path = m_dir.File("frames/p" + std::to_string(10 + index) + ".tga");
        // ImageMagick's decode of its own TGA files must be auto-oriented.
        ASSERT_TRUE(RunCommand("convert " + path + " -auto-orient -depth 8 rgba:" + m_dir.File("p.rgba")));
        const Bytes source = RgbaToBgra(m_dir.Read("p.rgba"));
        EXPECT_GT(Psnr(source.data(), 4, video->GetShownFrame(), 3, 96 * 64), 30.0) << index;
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

TEST_F(PffPlayerTest, TheClockMovesByAFrameTimeAtMostAndStandsStillWhilePaused)
{
    MakeDdsFrames(40, 16, 8, 0);
    ASSERT_TRUE(Encode("VIDEO_DDS", {}));
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(Step(player));
    EXPECT_NEAR(player.GetClock(), kStep, 1e-6);
    // A stall of 0.5 s: one frame time.
    ASSERT_TRUE(Step(player, 0.5));
    EXPECT_NEAR(player.GetClock(), 2 * kStep, 1e-6);
    // A shorter real time than the frame time: the real time.
    ASSERT_TRUE(Step(player, 0.01));
    EXPECT_NEAR(player.GetClock(), 2 * kStep + 0.01, 1e-6);
    // Paused: the clock stands, however long; resumed: no jump.
    player.SetPaused(true);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Step(player, 1.0));
    EXPECT_NEAR(player.GetClock(), 2 * kStep + 0.01, 1e-6);
    player.SetPaused(false);
    ASSERT_TRUE(Step(player, 1.0));
    EXPECT_NEAR(player.GetClock(), 3 * kStep + 0.01, 1e-6);
    EXPECT_FALSE(player.Play());
    player.Stop();
    EXPECT_EQ(player.GetState() & PFF_CODEC::kPlaying, 0u);
    // Stopped, it plays again from the start under the same name.
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(player.GetClock(), 0.0);
    ASSERT_TRUE(Step(player));
    EXPECT_NEAR(player.GetClock(), kStep, 1e-6);
}

TEST_F(PffPlayerTest, FilesThatAreNotPffOrEndEarlyStopThePlayer)
{
    // Not a PFF file: Play fails, the next update stops.
    m_dir.Write("not.pff", "RIFF....WAVEfmt ");
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("not.pff").c_str(), false));
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetState() & (PFF_CODEC::kPlaying | PFF_CODEC::kNotPff),
              PFF_CODEC::kPlaying | PFF_CODEC::kNotPff);
    EXPECT_FALSE(player.Update(kStep));
    EXPECT_EQ(player.GetState() & PFF_CODEC::kPlaying, 0u);
    // A missing file does not open.
    EXPECT_FALSE(player.Open(m_dir.File("none.pff").c_str(), false));
    EXPECT_FALSE(player.Play());
    // A file cut in its third frame plays two frames and stops.
    MakeDdsFrames(6, 16, 8, 0);
    ASSERT_TRUE(Encode("VIDEO_DDS", {}));
    const std::string whole = m_dir.Read("out.pff");
    const std::vector<FRAME> frames = WalkFrames(whole);
    // 20 bytes into the third frame.
    const size_t cut = whole.find("ENDHEADER") + 10 + (10 + frames[0].size) + (10 + frames[1].size) + 20;
    m_dir.Write("cut.pff", whole.substr(0, cut));
    ASSERT_TRUE(player.Open(m_dir.File("cut.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    // Both whole frames are queued and the thread has ended: the first
    // update presents both and shows the second, though the queue is empty
    // after it.
    auto* video = dynamic_cast<PFF_VIDEO_DDS*>(player.GetVideo());
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(Step(player));
    ASSERT_NE(video->GetShownFrame(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(video->GetShownFrame()), 16 / 4 * 8 * 2),
              m_dir.Read("frames/f001.dds").substr(128, 64));
    int updates = 0;
    while ((player.GetState() & PFF_CODEC::kPlaying) && updates < 100) {
        Step(player);
        ++updates;
    }
    EXPECT_LT(updates, 100);
    EXPECT_EQ(player.GetState() & PFF_CODEC::kPlaying, 0u);
}

TEST_F(PffPlayerTest, TheEncoderLeavesOutWhatItCannotCarry)
{
    MakeDdsFrames(3, 16, 8, 0);
    // A picture of another size: its block is empty, the next one a key
    // frame; the shown picture stays the last good one.
    ASSERT_TRUE(RunCommand("convert -size 24x8 xc:red -define dds:compression=dxt1 -define dds:mipmaps=0 " +
                           m_dir.File("frames/f001b.dds")));
    ASSERT_TRUE(RunCommand("sox -n -r 22050 -c 1 -b 8 " + m_dir.File("eight.wav") + " synth 0.2 sine 440"));
    ASSERT_TRUE(RunCommand("sox -n -r 11025 -c 1 -b 16 " + m_dir.File("mono.wav") + " synth 0.2 sine 440"));
    ASSERT_TRUE(Encode("VIDEO_DDS", {m_dir.File("eight.wav"), m_dir.File("mono.wav")}));
    const std::string file = m_dir.Read("out.pff");
    // Only the 16-bit track is in the header, as track 0.
    EXPECT_EQ(file.find("SOUND_WAV"), file.rfind("SOUND_WAV"));
    const std::vector<FRAME> frames = WalkFrames(file);
    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(frames[2].blocks.front().second.size(), 0u);
    EXPECT_EQ(uint8_t(frames[3].blocks.front().second[0]) & 1, 0);
    for (const FRAME& frame : frames)
        for (const auto& block : frame.blocks)
            if (block.first == "SOUND") {
                EXPECT_EQ(block.second[0], 0);
            }

    std::map<int, std::string> shown = PlayShownPictures(4, 16 / 4 * 8 * 2);
    // The first update's clock (one frame time) has passed frame 0 already.
    ASSERT_EQ(shown.size(), 3u);
    const std::string second = m_dir.Read("frames/f001.dds").substr(128, 64);
    EXPECT_EQ(shown[1], second);
    EXPECT_EQ(shown[2], second) << "the refused picture leaves the picture shown";
    EXPECT_EQ(shown[3], m_dir.Read("frames/f002.dds").substr(128, 64));

    // A frame step that does not move time on is refused.
    PFF_CODEC writer;
    ASSERT_TRUE(writer.Open(m_dir.File("zero.pff").c_str(), true));
    EXPECT_FALSE(writer.Encode("VIDEO_DDS", m_dir.File("frames").c_str(), 0, nullptr, nullptr, nullptr, 0, nullptr,
                               nullptr, 0.0f));
}

TEST_F(PffPlayerTest, AVorbisTracksPagesDecodeWithOggdecAndPlayCloseToThem)
{
    // Noise: pages of 4 KB hold a fraction of a second, so blocks without
    // pages follow each page.
    ASSERT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 " + m_dir.File("tone.wav") + " synth 2.0 pinknoise gain -6"));
    std::filesystem::create_directories(m_dir.File("frames"));
    ASSERT_TRUE(Encode("none", {m_dir.File("tone.wav")}, "SOUND_VORBIS"));
    const std::string file = m_dir.Read("out.pff");
    ASSERT_NE(file.find(std::string("SOUND_VORBIS\0EN\0ENDHEADER", 26)), std::string::npos);
    // The track's pages, in block order, as an Ogg file; blocks of a u32 0
    // carry none.
    std::string ogg;
    int empty = 0;
    for (const FRAME& frame : WalkFrames(file))
        for (const auto& block : frame.blocks) {
            ASSERT_EQ(block.first, "SOUND");
            const std::string payload = block.second.substr(1);
            if (payload == std::string(4, '\0'))
                ++empty;
            else
                ogg += payload;
        }
    EXPECT_GT(empty, 0);
    m_dir.Write("track.ogg", ogg);
    ASSERT_TRUE(RunCommand("oggdec -Q -o " + m_dir.File("track.wav") + " " + m_dir.File("track.ogg")));
    const std::string decoded = m_dir.Read("track.wav");
    const std::string source = m_dir.Read("tone.wav");
    const size_t decodedData = Word(decoded, 40), sourceData = Word(source, 40);
    EXPECT_EQ(decodedData, sourceData) << "the sample count is exact";
    const auto* reference = reinterpret_cast<const int16_t*>(decoded.data() + decoded.size() - decodedData);

    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    const size_t frames = WalkFrames(file).size();
    bool checked = false;
    for (int update = 0; update < 400 && (player.GetState() & PFF_CODEC::kPlaying); ++update) {
        Step(player);
        if (checked || player.GetQueuedCount() != frames)
            continue;
        checked = true;
        PFF_SOUND* sound = player.GetSound();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetWritePosition(), decodedData);
        EXPECT_GT(SnrDb(reference, sound->GetBuffer()->GetSamples(), decodedData / 2), 40.0);
    }
    EXPECT_TRUE(checked);
}

TEST_F(PffPlayerTest, AFrameTimeThatIsNoNumberOfSecondsEndsTheVideoAfterTheFramesBeforeIt)
{
    for (const double time : {HUGE_VAL, std::nan("")}) {
        SCOPED_TRACE(time);
        PFF_BYTES file;
        file.Header({}).Frame(0.0, {}).Frame(0.04, {}).Frame(time, {}).End();
        m_dir.Write("endless.pff", std::string(file.bytes.begin(), file.bytes.end()));
        PFF_CODEC player;
        ASSERT_TRUE(player.Open(m_dir.File("endless.pff").c_str(), false));
        ASSERT_TRUE(player.Play());
        int updates = 0;
        std::string printed;
        while ((player.GetState() & PFF_CODEC::kPlaying) && updates < 50) {
            printed += DebugOutputOf([&] { Step(player); });
            ++updates;
        }
        EXPECT_EQ(player.GetPresentedCount(), 0u) << "stopped: the counters start again";
        EXPECT_LT(updates, 50);
        EXPECT_EQ(player.GetEnd(), "a frame time is not a number of seconds");
        EXPECT_NE(printed.find("Warning : video " + m_dir.File("endless.pff") +
                               " ends: a frame time is not a number of seconds"),
                  std::string::npos)
            << printed;
    }
}

// Plays the file to its end: the number of video frames presented (as the
// codec's ring moved on) and the track's sample bytes once every block was
// decoded.
struct PLAYED {
    int frames = 0;
    std::string samples;
};
PLAYED PlayToTheEnd(PFF_CODEC& player, size_t fileFrames, const std::function<bool(PFF_CODEC&)>& step)
{
    PLAYED played;
    for (int update = 0; update < 2000 && (player.GetState() & PFF_CODEC::kPlaying); ++update) {
        const uint32_t before = player.GetPresentedCount();
        step(player);
        if (player.GetState() & PFF_CODEC::kPlaying)
            played.frames += int(player.GetPresentedCount() - before);
        if (played.samples.empty() && player.GetQueuedCount() == fileFrames && player.GetSound()) {
            const SOUND_BUFFER* buffer = player.GetSound()->GetBuffer();
            played.samples.assign(reinterpret_cast<const char*>(buffer->GetSamples()),
                                  player.GetSound()->GetWritePosition());
        }
    }
    return played;
}

// A WAV file whose data ends inside a sample frame: its last block holds
// the bytes that could be read, its whole frames play, and the video goes
// on to its last picture.
TEST_F(PffPlayerTest, AWavTrackWhoseDataEndsMidFrameLeavesTheVideoPlayingToItsEnd)
{
    const int pictures = 21;
    MakeDdsFrames(pictures, 16, 8, 0);
    for (const int cut : {1, 3}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(RunCommand("sox -n -r 22050 -c 2 -b 16 " + m_dir.File("full.wav") + " synth 0.3 sine 440"));
        const std::string full = m_dir.Read("full.wav");
        // The data chunk ends inside a sample frame: its size says so.
        std::string shorter = full.substr(0, full.size() - size_t(cut));
        const uint32_t riffSize = Word(full, 4) - uint32_t(cut), dataSize = Word(full, 40) - uint32_t(cut);
        std::memcpy(&shorter[4], &riffSize, 4);
        std::memcpy(&shorter[40], &dataSize, 4);
        m_dir.Write("cut.wav", shorter);
        ASSERT_TRUE(Encode("VIDEO_DDS", {m_dir.File("cut.wav")}));
        const std::vector<FRAME> frames = WalkFrames(m_dir.Read("out.pff"));
        ASSERT_EQ(frames.size(), size_t(pictures) + 1);
        PFF_CODEC player;
        ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
        ASSERT_TRUE(player.Play());
        const PLAYED played = PlayToTheEnd(player, frames.size(), [this](PFF_CODEC& p) { return Step(p); });
        EXPECT_EQ(played.frames, pictures + 1);
        EXPECT_EQ(player.GetEnd(), "");
        // The whole sample frames the cut file holds.
        const size_t header = full.size() - Word(full, 40);
        const size_t whole = (full.size() - size_t(cut) - header) / 4 * 4;
        EXPECT_EQ(played.samples.size(), whole);
        EXPECT_TRUE(played.samples == full.substr(header, whole));
    }
}

// Frame steps above a second, as the encoder writes them: every picture is
// shown and every sample plays; a step whose WAV blocks would not fit the
// player's look-ahead leaves the track out with a message, and the
// pictures still play.
TEST_F(PffPlayerTest, FrameStepsAboveASecondPlayAsTheEncoderWritesThem)
{
    const int pictures = 4;
    MakeDdsFrames(pictures, 16, 8, 0);
    ASSERT_TRUE(RunCommand("sox -n -r 22050 -c 2 -b 16 " + m_dir.File("tone.wav") + " synth 3.2 sine 440"));
    const std::string wav = m_dir.Read("tone.wav");
    const size_t header = wav.size() - Word(wav, 40);
    struct CASE {
        float step;
        bool track;
    } cases[] = {{0.9f, true}, {1.5f, true}, {10.0f, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_TRUE(Encode("VIDEO_DDS", {m_dir.File("tone.wav")}, "SOUND_WAV", c.step));
        EXPECT_EQ(m_encoded.find("Warning : SOUND_WAV track left out, it needs a frame step whose blocks fit the "
                                 "player's 768 KB look-ahead") != std::string::npos,
                  !c.track)
            << m_encoded;
        const std::vector<FRAME> frames = WalkFrames(m_dir.Read("out.pff"));
        // Frames while a picture or samples remain, then the empty one.
        const double seconds = double(wav.size() - header) / (22050.0 * 4);
        const size_t expected = c.track ? size_t(std::max(double(pictures), std::ceil(seconds / c.step))) : pictures;
        ASSERT_EQ(frames.size(), expected + 1);
        PFF_CODEC player;
        ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
        ASSERT_TRUE(player.Play());
        const PLAYED played = PlayToTheEnd(player, frames.size(), [this](PFF_CODEC& p) { return Step(p); });
        EXPECT_EQ(played.frames, int(frames.size()));
        EXPECT_EQ(player.GetEnd(), "");
        if (c.track) {
            EXPECT_EQ(played.samples.size(), wav.size() - header);
            EXPECT_TRUE(played.samples == wav.substr(header));
        }
    }
}

// Audio-only Vorbis files (the encoder's tones, where one page holds much
// sound): the frames cover the whole sound, the last one within a frame
// step of its end, and the player decodes exactly the input's length.
TEST_F(PffPlayerTest, AnAudioOnlyVorbisFileCoversAllOfItsSound)
{
    std::filesystem::create_directories(m_dir.File("frames"));
    struct CASE {
        int channels;
        double seconds;
    } cases[] = {{2, 3.0}, {1, 1.0}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.channels);
        ASSERT_TRUE(RunCommand("sox -n -r 44100 -c " + std::to_string(c.channels) + " -b 16 " + m_dir.File("tone.wav") +
                               " synth " + std::to_string(c.seconds) + " sine 440"));
        ASSERT_TRUE(Encode("none", {m_dir.File("tone.wav")}, "SOUND_VORBIS"));
        const std::string wav = m_dir.Read("tone.wav");
        const uint32_t inputFrames = Word(wav, 40) / (2 * uint32_t(c.channels));
        const std::vector<FRAME> frames = WalkFrames(m_dir.Read("out.pff"));
        ASSERT_GE(frames.size(), 2u);
        // The frames with a block, then the empty last one; each frame
        // stands for the step's sample frames, rounded.
        const size_t sounding = frames.size() - 1;
        const auto perFrame = size_t(std::floor(double(kStep) * 44100.0 + 0.5));
        EXPECT_TRUE(frames.back().blocks.empty());
        EXPECT_GE(sounding * perFrame, inputFrames);
        EXPECT_LT((sounding - 1) * perFrame, inputFrames);
        PFF_CODEC player;
        ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
        ASSERT_TRUE(player.Play());
        const PLAYED played = PlayToTheEnd(player, frames.size(), [this](PFF_CODEC& p) { return Step(p); });
        EXPECT_EQ(played.frames, int(frames.size()));
        EXPECT_EQ(played.samples.size(), size_t(inputFrames) * 4);
    }
}

// A full queue whose times do not rise past the clock (40 frames at time
// 0): Update does not wait for a decoder that waits itself, it presents
// the queue, and the video goes on to its end.
TEST_F(PffPlayerTest, AFullQueueOfFramesAtTheClockIsPresentedInsteadOfWaitedOn)
{
    PFF_BYTES file;
    file.Header({});
    for (int f = 0; f < 40; ++f)
        file.Frame(0.0, {});
    file.Frame(double(kStep), {}).Frame(2 * double(kStep), {}).End();
    m_dir.Write("still.pff", std::string(file.bytes.begin(), file.bytes.end()));
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("still.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    ASSERT_EQ(player.GetQueuedCount(), 29u) << "Play returns once the queue is full";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(Step(player));
    // The 29, and the frame at the clock when the decoder reached it while
    // they were presented.
    EXPECT_GE(player.GetPresentedCount(), 29u);
    int updates = 1;
    while ((player.GetState() & PFF_CODEC::kPlaying) && updates < 20) {
        Step(player);
        ++updates;
    }
    EXPECT_EQ(player.GetState() & PFF_CODEC::kPlaying, 0u);
    EXPECT_EQ(player.GetEnd(), "");
    // Well within the patience given to a decoder that does not answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::duration<double>(PFF_CODEC::kDecoderPatience));
}

// A stall passes frames the decoder had not read: it skips them by their
// size, and the delta frames it decodes next are laid on the last frame
// it decoded until the next key frame, whose picture is whole again. The
// pictures are worked out from the DDS files: the last decoded one XOR-ed
// with the deltas the encoder wrote (frame n XOR frame n - 1). The stall
// comes once the decoder has filled the queue again after the first
// update (which frame it decoded last must not depend on how fast its
// thread got there).
TEST_F(PffPlayerTest, DeltaFramesAfterSkippedLateFramesAreLaidOnTheLastDecodedFrame)
{
    const int count = 75;
    MakeDdsFrames(count, 16, 8, 0);
    ASSERT_TRUE(Encode("VIDEO_DDS", {}));
    const size_t bytes = 16 / 4 * 8 * 2;
    std::vector<std::string> pictures;
    for (int f = 0; f < count; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/f%03d.dds", f);
        pictures.push_back(m_dir.Read(name).substr(128, bytes));
    }
    auto xorOf = [](std::string a, const std::string& b) {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = char(a[i] ^ b[i]);
        return a;
    };
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    auto* video = dynamic_cast<PFF_VIDEO_DDS*>(player.GetVideo());
    ASSERT_NE(video, nullptr);
    // Frames 0 to 28 are queued; the first update presents some, and the
    // decoder fills their places; a stall of 2.1 s presents them all.
    ASSERT_TRUE(Step(player));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto refilled = [&] { return player.GetQueuedCount() - player.GetPresentedCount() == pff::kQueueLength; };
    while (!refilled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(refilled()) << "the decoder fills the queue again";
    const int lastBeforeStall = int(player.GetQueuedCount()) - 1;
    ASSERT_GT(lastBeforeStall, 28);
    const double frameTime = 2.1;
    Pass(frameTime);
    ASSERT_TRUE(player.Update(float(frameTime)));
    const double clock = player.GetClock();
    // The first frame the decoder reads at or after the clock.
    int first = 0;
    while (double(first) * double(kStep) < clock)
        ++first;
    ASSERT_NE(first % 10, 0) << "the first decoded frame after the stall is a delta frame";
    const int key = (first / 10 + 1) * 10;
    ASSERT_LT(key, count);
    std::map<int, std::string> shown;
    while ((player.GetState() & PFF_CODEC::kPlaying) && FrameAt(player.GetClock(), count) <= key) {
        if (Step(player) && video->GetShownFrame())
            shown[FrameAt(player.GetClock(), count)] =
                std::string(reinterpret_cast<const char*>(video->GetShownFrame()), bytes);
    }
    std::string expected = pictures[size_t(lastBeforeStall)];
    int checked = 0;
    for (int f = first; f < key; ++f) {
        expected = xorOf(xorOf(expected, pictures[f - 1]), pictures[f]);
        if (shown.count(f)) {
            EXPECT_TRUE(shown[f] == expected) << "frame " << f;
            ++checked;
        }
    }
    EXPECT_GE(checked, key - first - 1);
    ASSERT_TRUE(shown.count(key));
    EXPECT_TRUE(shown[key] == pictures[size_t(key)]) << "the key frame is whole";
}

// A decoder that makes no progress for the player's patience (here a
// 1024 x 1024 wavelet frame against a patience of 1 ms): Play does not
// wait on, the video ends with a message naming the file; with a patience
// the frame's decode meets the same file plays. That patience is the
// tests' generous wait, not the default 5 s: on a machine loaded several
// times over this frame was seen to take longer than 5 s.
TEST_F(PffPlayerTest, ADecoderThatDoesNotAnswerWithinThePatienceEndsTheVideoWithAMessage)
{
    std::filesystem::create_directories(m_dir.File("frames"));
    ASSERT_TRUE(RunCommand("convert -size 1024x1024 gradient:'#203050-#f0d0a0' -type TrueColor " +
                           m_dir.File("frames/big.tga")));
    ASSERT_TRUE(Encode("VIDEO_ODL", {}));
    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
    player.SetDecoderPatience(0.001);
    bool played = true;
    const std::string printed = DebugOutputOf([&] { played = player.Play(); });
    EXPECT_FALSE(played);
    EXPECT_EQ(player.GetEnd(), "the decoder does not answer");
    EXPECT_NE(printed.find("Warning : video " + m_dir.File("out.pff") + " ends: the decoder does not answer"),
              std::string::npos)
        << printed;
    EXPECT_EQ(player.GetState() & (PFF_CODEC::kPlaying | PFF_CODEC::kRunning), 0u);
    player.SetDecoderPatience(std::chrono::duration<double>(kGenerousWait).count());
    ASSERT_TRUE(player.Play());
    EXPECT_EQ(player.GetEnd(), "");
}

// A Vorbis track of 1.5 s frames: the 29 frames the player decodes ahead
// hold 43.5 s of sound, which its ring keeps whole until played, close to
// what oggdec decodes of the track's pages; a step that no ring of two
// minutes holds is left out by the encoder.
TEST_F(PffPlayerTest, AVorbisTrackOfLongFramesKeepsWhatThePlayerDecodesAhead)
{
    ASSERT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 " + m_dir.File("noise.wav") + " synth 20.0 pinknoise gain -6"));
    std::filesystem::create_directories(m_dir.File("frames"));
    ASSERT_TRUE(Encode("none", {m_dir.File("noise.wav")}, "SOUND_VORBIS", 1.5f));
    std::string ogg;
    const std::vector<FRAME> frames = WalkFrames(m_dir.Read("out.pff"));
    for (const FRAME& frame : frames)
        for (const auto& block : frame.blocks)
            if (block.second.substr(1) != std::string(4, '\0'))
                ogg += block.second.substr(1);
    m_dir.Write("track.ogg", ogg);
    ASSERT_TRUE(RunCommand("oggdec -Q -o " + m_dir.File("track.wav") + " " + m_dir.File("track.ogg")));
    const std::string decoded = m_dir.Read("track.wav");
    const size_t bytes = Word(decoded, 40);
    const auto* reference = reinterpret_cast<const int16_t*>(decoded.data() + decoded.size() - bytes);

    PFF_CODEC player;
    ASSERT_TRUE(player.Open(m_dir.File("out.pff").c_str(), false));
    ASSERT_TRUE(player.Play());
    // Every frame decoded (fewer than the queue's 29).
    ASSERT_EQ(player.GetQueuedCount(), frames.size());
    PFF_SOUND* sound = player.GetSound();
    ASSERT_NE(sound, nullptr);
    ASSERT_GE(sound->GetBuffer()->dataSize, bytes) << "the ring holds what was decoded ahead";
    EXPECT_GT(SnrDb(reference, sound->GetBuffer()->GetSamples(), bytes / 2), 40.0);
    player.Stop();

    // A step whose 32 frames pass the ring's two minutes: the track is left
    // out with a message.
    ASSERT_TRUE(Encode("none", {m_dir.File("noise.wav")}, "SOUND_VORBIS", 4.0f));
    EXPECT_NE(m_encoded.find("Warning : SOUND_VORBIS track left out, it needs a frame step of at most 3.75 s"),
              std::string::npos)
        << m_encoded;
    EXPECT_EQ(m_dir.Read("out.pff").find("SOUND_VORBIS"), std::string::npos);
}

// Pictures whose blocks pass the player's 768 KB look-ahead (2048 x 2048
// fractal noise in DXT1) are left out by the encoder with a message, as
// empty blocks: the first one's stream header goes to the next picture,
// and the one after a left-out picture is a key frame; every other
// picture plays.
TEST_F(PffPlayerTest, PicturesWhoseBlocksPassTheLookAheadAreLeftOutAndTheRestPlay)
{
    std::filesystem::create_directories(m_dir.File("frames"));
    const std::string dds = " -define dds:compression=dxt1 -define dds:mipmaps=0 ";
    ASSERT_TRUE(RunCommand("convert -size 2048x2048 plasma:fractal -seed 5" + dds + m_dir.File("frames/f0.dds") +
                           " && convert -size 2048x2048 xc:'#2060a0'" + dds + m_dir.File("frames/f1.dds") +
                           " && convert -size 2048x2048 plasma:fractal -seed 6" + dds + m_dir.File("frames/f2.dds") +
                           " && convert -size 2048x2048 xc:'#a06020'" + dds + m_dir.File("frames/f3.dds")));
    ASSERT_TRUE(Encode("VIDEO_DDS", {}));
    for (const char* left : {"f0.dds", "f2.dds"})
        EXPECT_NE(m_encoded.find(std::string("player's 768 KB look-ahead: ") + m_dir.File("frames") + "/" + left),
                  std::string::npos)
            << m_encoded;
    const std::vector<FRAME> frames = WalkFrames(m_dir.Read("out.pff"));
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].blocks.front().second.size(), 0u);
    EXPECT_EQ(frames[2].blocks.front().second.size(), 0u);
    // The stream header with the second picture; the fourth a key frame.
    EXPECT_EQ(frames[1].blocks.front().second.substr(4, 4), "DDS ");
    EXPECT_EQ(uint8_t(frames[3].blocks.front().second[0]) & 1, 0);

    const size_t bytes = 2048 / 4 * 8 * 4;  // the first four block rows
    std::string end;
    std::map<int, std::string> shown = PlayShownPictures(4, bytes, &end);
    EXPECT_EQ(end, "");
    const std::string second = m_dir.Read("frames/f1.dds").substr(128, bytes);
    EXPECT_TRUE(shown[1] == second);
    EXPECT_TRUE(shown[2] == second) << "the left-out picture leaves the picture shown";
    EXPECT_TRUE(shown[3] == m_dir.Read("frames/f3.dds").substr(128, bytes));
}

// A picture of the frames folder that the encoder leaves out is named in
// its warning: the first one (which would open the stream) and a later one.
TEST_F(PffPlayerTest, PicturesLeftOutByTheEncoderAreNamed)
{
    struct CASE {
        const char* picture;
        const char* warning;
    } cases[] = {
        {"frames/f000.dds", "Warning : not a DDS -> pass to next"},
        {"frames/f001.dds", "Warning : not the size size -> pass to next"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.picture);
        std::filesystem::remove_all(m_dir.File("frames"));
        MakeDdsFrames(3, 16, 8, 0);
        m_dir.Write(c.picture, "not a picture at all");
        ASSERT_TRUE(Encode("VIDEO_DDS", {}));
        EXPECT_NE(m_encoded.find(std::string(c.warning) + " (" + m_dir.File(c.picture) + ")"), std::string::npos)
            << m_encoded;
    }
}
