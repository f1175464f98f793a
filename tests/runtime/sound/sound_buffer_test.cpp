// Sound buffers made from WAV files written by the test: sharing by name
// and references, refused and foreign files, decoding at the first play
// (8-bit widening, pieces, the samples as written), stream rings, the
// release of idle samples of large buffers, files that change or vanish
// after their header was read, and sound paths built from script names.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/output/sound_output.h"
#include "tests/runtime/sound/sound_test_support.h"

namespace {

// Drives sound buffers through their whole life on files in a temporary directory. GetSoundBuffer
// reads the header and enters the buffer under its path; Prepare or a started channel begins the
// decode on another thread, so a test calls WaitDecoded before it looks at samples or mixes a
// block. DecodeFile hands back a buffer that is already decoded. The table of buffers, the
// channels and the captured messages outlive a single call, so tests release their buffers,
// compare counts with an earlier one and clear the messages between checks.
class SoundBufferTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Captured text adds up, so what an earlier test left must go before this one compares the
        // whole text.
        ClearSoundPrinted();
        SetSoundPrintCallback(CaptureSoundPrint);
    }
    void TearDown() override
    {
        // Capturing ends before the base class tears down, so nothing printed from there on
        // reaches the captured text.
        SetSoundPrintCallback(nullptr);
        SoundTest::TearDown();
    }

    // Writing a name again replaces the file. The tests of shrunken and vanished files rely on
    // that to change a file behind a buffer that is already open.
    std::string WriteWav(const std::string& name, const WAV_SPEC& spec) const
    {
        dir.Write(name, MakeWav(spec));
        return dir.File(name);
    }
    static WAV_SPEC Mono16(const std::vector<int16_t>& samples, uint32_t rate = 44100)
    {
        WAV_SPEC spec;
        spec.rate = rate;
        spec.data = Samples16(samples);
        return spec;
    }
    // gtest builds a new fixture for each test, so each has its own directory, and it exists until
    // after TearDown.
    TempDir dir;
};

TEST_F(SoundBufferTest, TwoSoundsOfOnePathShareOneBuffer)
{
    const std::string path = WriteWav("a.wav", Mono16({1, 2, 3}));
    // The count is compared with this value and not with 0, so buffers that exist already don't
    // matter.
    const uint32_t before = GetSoundBufferCount();
    SOUND_BUFFER* first = GetSoundBuffer(path.c_str());
    SOUND_BUFFER* second = GetSoundBuffer(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetReferences(), 2);
    // Finding adds no reference: after two finds, the two Release calls below are still enough to
    // remove the buffer.
    EXPECT_EQ(FindSoundBuffer(path.c_str()), first);
    EXPECT_EQ(GetSoundBufferCount(), before + 1);
    first->Release();
    EXPECT_EQ(FindSoundBuffer(path.c_str()), first);
    second->Release();
    EXPECT_EQ(FindSoundBuffer(path.c_str()), nullptr);
    EXPECT_EQ(GetSoundBufferCount(), before);
}

TEST_F(SoundBufferTest, NamesAreComparedExactly)
{
    const std::string path = WriteWav("Case.wav", Mono16({1}));
    SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
    ASSERT_NE(buffer, nullptr);
    // Only the name's case differs here, and only a space at the end in the next check. Names are
    // matched as text, whatever the file system would treat as the same file.
    EXPECT_EQ(FindSoundBuffer(dir.File("case.wav").c_str()), nullptr);
    EXPECT_EQ(FindSoundBuffer(dir.File("Case.wav ").c_str()), nullptr);
    buffer->Release();
}

TEST_F(SoundBufferTest, TheHeaderIsReadAtOnceAndTheSamplesAtTheFirstPlay)
{
    const std::string path = WriteWav("b.wav", Mono16({5, 6, 7, 8}, 22050));
    SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->kind, SOUND_BUFFER::kWav);
    EXPECT_EQ(buffer->sampleRate, 22050u);
    // Known from the header alone: 8 data bytes at 2 bytes per mono frame are 4 frames. No sample
    // has been read yet.
    EXPECT_EQ(buffer->GetLength(), 4u);
    EXPECT_EQ(buffer->GetState(), 0u);
    EXPECT_EQ(buffer->GetSamples(), nullptr);
    // Counts the decodes that were started, which is how the test sees that Prepare on a decoded
    // buffer does nothing.
    EXPECT_EQ(buffer->GetStartCount(), 0u);
    const uint32_t handle = StartChannel(buffer, false);
    ASSERT_NE(handle, kNoChannel);
    ASSERT_TRUE(WaitDecoded(buffer));
    EXPECT_EQ(SamplesOf(buffer), (std::vector<int16_t>{5, 6, 7, 8}));
    EXPECT_EQ(buffer->GetStartCount(), 1u);
    buffer->Prepare();  // decoded: nothing starts again
    EXPECT_EQ(buffer->GetStartCount(), 1u);
    buffer->Release();
    EXPECT_EQ(GetChannel(handle)->GetBuffer(), nullptr);  // a dying buffer frees its channels
}

TEST_F(SoundBufferTest, MissingForeignAndRefusedFilesGiveNoBuffer)
{
    const uint32_t before = GetSoundBufferCount();
    // Missing, empty and foreign files are refused with their reason.
    EXPECT_EQ(GetSoundBuffer(dir.File("none.wav").c_str()), nullptr);
    EXPECT_EQ(SoundPrinted(), "Sound file refused: " + dir.File("none.wav") + " (the file is missing or cannot be read)\n");
    // Each check compares the complete captured text, so the previous message has to go first.
    ClearSoundPrinted();
    dir.Write("empty.wav", "");
    EXPECT_EQ(GetSoundBuffer(dir.File("empty.wav").c_str()), nullptr);
    EXPECT_EQ(SoundPrinted(), "Sound file refused: " + dir.File("empty.wav") + " (the file is empty)\n");
    ClearSoundPrinted();
    dir.Write("text.wav", "this is no sound at all, neither WAV nor Ogg Vorbis");
    EXPECT_EQ(GetSoundBuffer(dir.File("text.wav").c_str()), nullptr);
    EXPECT_EQ(SoundPrinted(),
              "Sound file refused: " + dir.File("text.wav") + " (neither a WAV file nor an Ogg Vorbis stream)\n");
    ClearSoundPrinted();
    WAV_SPEC extended = Mono16({1, 2});
    extended.fmtSize = 18;
    const std::string refused = WriteWav("fmt18.wav", extended);
    EXPECT_EQ(GetSoundBuffer(refused.c_str()), nullptr);
    EXPECT_EQ(SoundPrinted(), "Sound file refused: " + refused + " (the fmt chunk is not 16 bytes long)\n");
    // The name is longer than the 259 characters a sound path may have. Only the null result is
    // checked, not the message.
    EXPECT_EQ(GetSoundBuffer(std::string(300, 'x').c_str()), nullptr);
    // None of the refused files may leave an entry behind in the table.
    EXPECT_EQ(GetSoundBufferCount(), before);
}

TEST_F(SoundBufferTest, EightBitSamplesAreWidenedAcrossPieces)
{
    // 40000 bytes: more than one piece of 32768 bytes.
    std::string bytes(40000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(uint8_t(i * 7 + 3));
    // The middle, the highest and the lowest value of unsigned 8-bit samples. Widening takes
    // (value - 128) * 256, so they give 0, 127 * 256 = 32512 and -32768.
    bytes[0] = char(0x80);
    bytes[1] = char(0xFF);
    bytes[2] = char(0x00);
    WAV_SPEC spec;
    spec.bits = 8;
    spec.rate = 11025;
    spec.data = bytes;
    SOUND_BUFFER* buffer = DecodeFile(WriteWav("8bit.wav", spec));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->dataSize, 40000u);
    ASSERT_EQ(buffer->GetLength(), 40000u);
    const std::vector<int16_t> samples = SamplesOf(buffer);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], 32512);
    EXPECT_EQ(samples[2], -32768);
    // Runs over the whole sound, so a byte lost or doubled where the second piece starts, at
    // 32768, would shift the rest and show.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], (int(uint8_t(bytes[i])) - 128) * 256) << i;
    // Through a channel: the widened value / 32127.
    const uint32_t handle = StartChannel(buffer, false);
    // 11025 / 44100 * 4 = 1.0, so each mixed frame takes exactly one sample and the results can be
    // compared without interpolation.
    SoundTimeRatio.store(4.0f);  // step 1.0 at 11025 Hz
    const std::vector<float> block = MixBlock(handle);
    // The block holds left and right in turn, so index 2 is the left side of frame 1 and index 4
    // that of frame 2. Both results lie just outside -1 to 1 (about 1.012 and -1.020), so the
    // block must not be clamped.
    EXPECT_EQ(block[2], 32512.0f / 32127.0f);
    EXPECT_EQ(block[4], -32768.0f / 32127.0f);
    buffer->Release();
}

TEST_F(SoundBufferTest, SixteenBitStereoSamplesAreKeptAsWritten)
{
    std::vector<int16_t> samples(2 * 30000);
    // The cast keeps bits 16 to 31 of the product, which scatters the values. Swapped channels or
    // a shift between pieces can't go unnoticed as they could in a plain ramp.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 2654435761u >> 16);
    WAV_SPEC spec;
    spec.channels = 2;
    spec.data = Samples16(samples);
    spec.between = Chunk("LIST", "INFOISFT" + std::string("\4\0\0\0test", 8));
    SOUND_BUFFER* buffer = DecodeFile(WriteWav("stereo.wav", spec));
    ASSERT_NE(buffer, nullptr);
    // The length counts frames, not samples: 60000 samples in two channels are 30000.
    EXPECT_EQ(buffer->GetLength(), 30000u);
    EXPECT_EQ(SamplesOf(buffer), samples);
    buffer->Release();
}

TEST_F(SoundBufferTest, AStreamRingIsZeroedAndWrapsItsWrites)
{
    SOUND_BUFFER* stream = CreateStreamBuffer(88200, 44100, 2);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->GetName(), "--FOR_STREAM--");
    EXPECT_EQ(stream->GetReferences(), 1);
    // 88200 frames of 4 bytes, two seconds at 44100 Hz. A stream counts as decoded from the start,
    // because nothing is read from a file.
    EXPECT_EQ(stream->dataSize, 352800u);
    EXPECT_EQ(stream->decodedSize.load(), 352800u);
    EXPECT_TRUE(stream->IsDecoded());
    EXPECT_EQ(stream->GetLength(), 88200u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream->GetSamples());
    // The sample memory is twice as long as the ring, and the second half must be zero as well.
    for (uint32_t i = 0; i < 2 * 352800; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    std::vector<uint8_t> source(1000);
    // Values run from 1 to 251 and are never 0, so written bytes stand out from cleared ones.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i % 251 + 1);
    // Only 800 bytes fit before the end at 352800. The other 200 go to the start of the ring, and
    // byte 200 must stay untouched.
    stream->WriteRing(352000, 1000, source.data());
    for (uint32_t i = 0; i < 800; ++i)
        ASSERT_EQ(bytes[352000 + i], source[i]);
    for (uint32_t i = 0; i < 200; ++i)
        ASSERT_EQ(bytes[i], source[800 + i]);
    EXPECT_EQ(bytes[200], 0);
    // The arguments are a start and an end, not a start and a size. The start is taken modulo the
    // ring, so 704900 becomes 352100; 700 bytes up to the ring's end and the first 100 are
    // cleared. The bytes on either side, 352099 and 100, keep what was written.
    stream->ClearRing(352100 + 352800, 100);  // wraps
    for (uint32_t i = 100; i < 800; ++i)
        ASSERT_EQ(bytes[352000 + i], 0) << i;
    EXPECT_EQ(bytes[352099], source[99]);
    EXPECT_EQ(bytes[99], 0);
    EXPECT_EQ(bytes[100], source[900]);
    stream->Release();
    EXPECT_EQ(CreateStreamBuffer(100, 44100, 3), nullptr);
    EXPECT_EQ(CreateStreamBuffer(100, 0, 2), nullptr);
    // The frame count fits 32 bits but its size, times 4 bytes, does not. It must be refused
    // instead of wrapping to a smaller ring.
    EXPECT_EQ(CreateStreamBuffer(0x7FFFFFFF, 44100, 2), nullptr);
}

TEST_F(SoundBufferTest, OnlyBuffersOverOneMegabyteGiveBackIdleSamplesAfter255Frames)
{
    WAV_SPEC spec;
    spec.bits = 8;
    // Exactly one megabyte of file data, which is not over the limit. Widened to 16 bits it takes
    // two megabytes, so the limit is applied to the data size in the file and not to the decoded
    // memory.
    spec.data = std::string(1048576, '\x90');
    SOUND_BUFFER* exact = DecodeFile(WriteWav("exact.wav", spec));
    spec.data = std::string(1048577, '\x90');
    SOUND_BUFFER* larger = DecodeFile(WriteWav("larger.wav", spec));
    ASSERT_TRUE(exact && larger);
    StartChannel(larger, true);
    ReleaseUnusedBuffers();  // on a channel: 255 frames to go once it is off
    EXPECT_EQ(larger->idleCountdown, 255);
    ResetChannels();
    // Makes 254 calls, one short of the countdown. The samples must still be there after them and
    // go with the next call.
    for (int frame = 1; frame < 255; ++frame)
        ReleaseUnusedBuffers();
    EXPECT_NE(larger->GetSamples(), nullptr);
    ReleaseUnusedBuffers();
    EXPECT_EQ(larger->GetSamples(), nullptr);
    // Back to the state before the first play, which lets a later start decode the file again.
    EXPECT_EQ(larger->GetState(), 0u);
    EXPECT_EQ(larger->decodedSize.load(), 0u);
    EXPECT_EQ(larger->GetLength(), 1048577u);  // the header stays
    for (int frame = 0; frame < 1000; ++frame)
        ReleaseUnusedBuffers();
    EXPECT_NE(exact->GetSamples(), nullptr);
    // The next play decodes again.
    StartChannel(larger, false);
    ASSERT_TRUE(WaitDecoded(larger));
    // The last sample, so the second decode ran to the end: (144 - 128) * 256 = 4096.
    EXPECT_EQ(SamplesOf(larger)[1048576], (0x90 - 128) * 256);
    exact->Release();
    larger->Release();
}

TEST_F(SoundBufferTest, AFileThatShrankAfterItsHeaderPlaysWhatItHoldsAndEnds)
{
    std::vector<int16_t> samples(5000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 11);
    const std::string path = WriteWav("shrink.wav", Mono16(samples));
    SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetLength(), 5000u);
    const std::vector<int16_t> shorter(samples.begin(), samples.begin() + 300);
    // Written after the header was read and before the first play, so the buffer still expects
    // 10000 bytes when the decode finds 600.
    WriteWav("shrink.wav", Mono16(shorter));
    const uint32_t handle = StartChannel(buffer, false);
    ASSERT_TRUE(WaitDecoded(buffer));
    EXPECT_EQ(SoundPrinted(), "Sound file refused: " + path + " (its data shrank to 600 of 10000 bytes after it was opened)\n");
    // The length drops from the header's 5000 to the 300 frames really decoded. A channel that
    // kept to the old length would run past the samples.
    EXPECT_EQ(buffer->GetLength(), 300u);
    // 300 frames of sound, then silence for the rest of the 2048. The channel stops within this
    // one block.
    EXPECT_EQ(MixBlock(handle), ReferenceStereo(shorter, 1, 0.0, 1.0f, false, 2048));
    EXPECT_FALSE(GetChannel(handle)->IsPlaying());
    buffer->Release();
}

TEST_F(SoundBufferTest, AFileThatVanishedStopsItsChannelAndIsTriedAgainAtTheNextPlay)
{
    const std::vector<int16_t> samples = {100, 200, 300};
    const std::string path = WriteWav("gone.wav", Mono16(samples));
    SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
    ASSERT_NE(buffer, nullptr);
    std::filesystem::remove(path);
    // Started as a loop, which shows that a looping channel stops too when its buffer has no
    // samples.
    const uint32_t first = StartChannel(buffer, true);
    // Only says that the decode has ended. It is true after a failed one as well, so the samples
    // are checked separately.
    ASSERT_TRUE(WaitDecoded(buffer));
    EXPECT_EQ(buffer->GetSamples(), nullptr);
    EXPECT_EQ(MixBlock(first), std::vector<float>(4096, 0.0f));
    EXPECT_FALSE(GetChannel(first)->IsPlaying());
    // The decoding thread said why, once for the buffer: a second decode
    // that fails the same way says nothing more.
    const std::string refused = "Sound file refused: " + path + " (the file is missing or cannot be read)\n";
    EXPECT_EQ(SoundPrinted(), refused);
    ResetChannels();
    StartChannel(buffer, false);
    ASSERT_TRUE(WaitDecoded(buffer));
    EXPECT_EQ(SoundPrinted(), refused);
    ResetChannels();
    WriteWav("gone.wav", Mono16(samples));
    const uint32_t second = StartChannel(buffer, false);
    ASSERT_TRUE(WaitDecoded(buffer));
    // The failed decodes left nothing that blocks a new try: with the file back, the same buffer
    // plays in full.
    EXPECT_EQ(MixBlock(second), ReferenceStereo(samples, 1, 0.0, 1.0f, false, 2048));
    buffer->Release();
}

TEST_F(SoundBufferTest, ReleasingABufferThatDecodesStopsTheDecode)
{
    WAV_SPEC spec;
    spec.channels = 2;
    // Large enough that the decode is most likely still running when Release is called. The checks
    // hold either way.
    spec.data = std::string(24u << 20, '\x01');  // 24 MB
    const std::string path = WriteWav("big.wav", spec);
    SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
    ASSERT_NE(buffer, nullptr);
    buffer->Prepare();
    buffer->Release();  // joins the decoding thread, which stops at its next piece
    EXPECT_EQ(FindSoundBuffer(path.c_str()), nullptr);
}

TEST_F(SoundBufferTest, SoundPathsJoinTheDataRootTheFolderAndAPlainName)
{
    // One byte more than the longest name, for the closing zero.
    char path[SOUND_BUFFER::kMaxName + 1];
    ASSERT_TRUE(BuildSoundPath("/data/game", "music/theme.ogg", path));
    EXPECT_STREQ(path, "/data/game/EXTDatasSounds/music/theme.ogg");
    // Steps up to a parent folder, at the start or inside the name, absolute paths, a drive
    // letter, an empty name and a leading backslash are all turned down.
    for (const char* name : {"../secret.wav", "a/../../b.wav", "/etc/passwd", "C:x.wav", "", "\\up.wav"}) {
        EXPECT_FALSE(BuildSoundPath("/data", name, path)) << name;
        // A failed call empties the path, so the one built before it can't be opened by mistake.
        EXPECT_STREQ(path, "") << name;
    }
    // The folder with its two slashes takes 16 characters, so this root of 239 leaves 4 for the
    // name. "a.wa" reaches exactly 259 and is accepted; "a.wav" would make 260 and is refused, not
    // cut.
    const std::string root(259 - 16 - 4, 'r');
    EXPECT_TRUE(BuildSoundPath(root.c_str(), "a.wa", path));
    EXPECT_FALSE(BuildSoundPath(root.c_str(), "a.wav", path));
}

} // namespace
