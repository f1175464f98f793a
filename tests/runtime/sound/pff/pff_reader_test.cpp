// The PFF reader on hand-made files: the header's entries (language
// choice and fallback, two video entries, "TEXT"), frames queued with
// their times, late frames skipped whole, files over 1 MB read through
// the ring's refills, and malformed files by table, each refused or ended
// with a reason and without reading a byte the file did not supply.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/script/natives/core_settings.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/pff/pff_reader.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/runtime/media/video/pff_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Stands in for the player that paces the reader: there is room for every frame, the clock stands
// still, and the queued times are kept for the test to compare. With nothing to wait for,
// ReadFrames runs straight through in the test's own thread.
class FAKE_PACER final : public PFF_READER::PACER {
public:
    bool WaitForRoom() override { return true; }
    double GetClock() override { return clock; }
    void Queue(double time) override { queued.push_back(time); }

    // Frames with a time below this are passed over as late, so the default 0.0 keeps every frame
    // from time zero on.
    double clock = 0.0;
    std::vector<double> queued;
};

// What one pass over a file gave. When the header is refused, `queued` and `end` stay empty, so an
// empty `end` means a normal end only if `header` is true.
struct READ {
    bool header = false;
    std::vector<double> queued;
    std::string end;
};

// Reads a whole file from memory in one call. The reader outlives the call in a static, so a
// pointer handed out through `keep` is good only until the next ReadAll destroys that reader.
READ ReadAll(const Bytes& bytes, double clock = 0.0, PFF_READER** keep = nullptr)
{
    static std::unique_ptr<PFF_MEMORY_SOURCE> source;
    static std::unique_ptr<PFF_READER> reader;
    // The old reader was built on the old source, so it has to go before the source is replaced.
    // The order of the two statics gives the same order at program exit.
    reader.reset();
    source = std::make_unique<PFF_MEMORY_SOURCE>(bytes.data(), bytes.size());
    reader = std::make_unique<PFF_READER>(*source, nullptr);
    READ read;
    // The track is picked while the header is read, so a test must call SetLanguage before
    // ReadAll.
    read.header = reader->ReadHeader(GetLanguage());
    if (read.header) {
        FAKE_PACER pacer;
        pacer.clock = clock;
        reader->ReadFrames(pacer);
        read.queued = pacer.queued;
        read.end = reader->GetEnd();
    }
    if (keep)
        *keep = reader.get();
    return read;
}

// `count` 16-bit samples whose two bytes are both the low byte of `value`: Samples(0x10, 100) is
// 200 bytes of 0x10. Any single byte is then enough to tell which block it came from.
Bytes Samples(uint16_t value, size_t count) { return Bytes(count * 2, uint8_t(value)); }

// The 16-bit samples at the start of the chosen track's stream buffer.
uint8_t FirstSampleByte(PFF_READER* reader)
{
    // Without a sound or a buffer the result is 0, which no track of the language test uses (they
    // start at 0x10), so a missing buffer cannot pass for a track.
    const SOUND_BUFFER* buffer = reader->GetSound() ? reader->GetSound()->GetBuffer() : nullptr;
    return buffer ? reinterpret_cast<const uint8_t*>(buffer->GetSamples())[0] : 0;
}

class PffReaderTest : public testing::Test {
protected:
    // The language is shared by the whole program; without this a choice such as "FR" would leak
    // into the tests that run later.
    void TearDown() override { SetLanguage('E', 'N'); }
};

}  // namespace

TEST_F(PffReaderTest, AHeaderAndTheEmptyLastFrameQueueOneFrameAndEnd)
{
    PFF_BYTES file;
    file.Header({}).Frame(0.0, {}).End();
    // The empty frame's size field is 17.
    EXPECT_EQ(file.bytes[7 + 10 + 6], 17);
    const READ read = ReadAll(file.bytes);
    ASSERT_TRUE(read.header);
    EXPECT_EQ(read.queued, std::vector<double>{0.0});
    EXPECT_EQ(read.end, "");
}

TEST_F(PffReaderTest, TheTrackOfTheProgramsLanguageIsChosenElseTrackZero)
{
    // Three tracks "EN", "FR", "FR" expect 2: of several tracks in the program's language the last
    // one wins. The cases with `text` place "TEXT" entries around the sound entries, and these
    // must neither shift the track numbers nor count as a match.
    struct CASE {
        std::vector<std::string> codes;
        char language[3];
        bool text;
        uint32_t chosen;
    } cases[] = {
        {{"EN", "FR"}, "FR", false, 1}, {{"EN", "FR"}, "DE", false, 0}, {{"EN", "FR"}, "EN", false, 0},
        {{"EN", "FR"}, "FR", true, 1},  {{"EN", "FR", "FR"}, "FR", false, 2}, {{"FR", "EN"}, "DE", true, 0},
    };
    for (const CASE& c : cases) {
        SetLanguage(uint8_t(c.language[0]), uint8_t(c.language[1]));
        std::vector<std::string> entries;
        if (c.text)
            entries.insert(entries.end(), {"TEXT", "DE"});
        std::vector<PFF_BLOCK> blocks;
        for (size_t t = 0; t < c.codes.size(); ++t) {
            entries.insert(entries.end(), {"SOUND_WAV", c.codes[t]});
            // Track t's samples are bytes 0x10 + t.
            blocks.push_back({"SOUND", WavBlock(uint8_t(t), WavHeader(2, 22050, 4000), Samples(0x10 + t, 100))});
        }
        if (c.text)
            entries.insert(entries.end(), {"TEXT", "FR"});
        PFF_BYTES file;
        file.Header(entries).Frame(0.0, blocks).Frame(0.1, {}).End();
        PFF_READER* reader = nullptr;
        const READ read = ReadAll(file.bytes, 0.0, &reader);
        ASSERT_TRUE(read.header);
        EXPECT_EQ(read.queued.size(), 2u);
        EXPECT_EQ(reader->GetTrackCount(), c.codes.size());
        EXPECT_EQ(reader->GetChosenTrack(), c.chosen) << c.language;
        EXPECT_EQ(FirstSampleByte(reader), 0x10 + c.chosen) << c.language;
        // 100 samples of 2 bytes. Each track has a block in this frame, so a larger position would
        // mean that another track's samples were written too.
        EXPECT_EQ(reader->GetSound()->GetWritePosition(), 200u);
    }
}

// The order of the entries decides, not the kind of codec: the same two names swapped give the
// other codec. An unknown "VIDEO_NONE" does not use up the choice, and neither does a "TEXT" entry
// before it.
TEST_F(PffReaderTest, OnlyTheFirstKnownVideoEntryMakesTheVideoCodec)
{
    struct CASE {
        std::vector<std::string> entries;
        bool wavelet;
    } cases[] = {
        {{"VIDEO_ODL", "VIDEO_DDS"}, true},
        {{"VIDEO_DDS", "VIDEO_ODL"}, false},
        {{"VIDEO_NONE", "VIDEO_ODL"}, true},
        {{"TEXT", "EN", "VIDEO_DDS"}, false},
    };
    for (const CASE& c : cases) {
        PFF_BYTES file;
        file.Header(c.entries).Frame(0.0, {}).End();
        PFF_READER* reader = nullptr;
        // The frame carries no blocks, so the codec checked below can come only from the header.
        ASSERT_TRUE(ReadAll(file.bytes, 0.0, &reader).header);
        ASSERT_NE(reader->GetVideo(), nullptr);
        EXPECT_EQ(dynamic_cast<PFF_VIDEO_ONDELETTE*>(reader->GetVideo()) != nullptr, c.wavelet);
        EXPECT_EQ(reader->GetSound(), nullptr);
    }
}

TEST_F(PffReaderTest, FramesBelowTheClockAreSkippedAndOneAtTheClockIsRead)
{
    PFF_BYTES file;
    file.Header({}).Frame(0.0, {}).Frame(0.1, {}).Frame(0.2, {}).Frame(0.3, {}).End();
    // A time equal to the clock is not late: 0.2 is kept at clock 0.2, while at 0.25 only 0.3 is
    // left. The times are compared exactly, which works because both sides come from the same
    // literals.
    EXPECT_EQ(ReadAll(file.bytes, 0.2).queued, (std::vector<double>{0.2, 0.3}));
    EXPECT_EQ(ReadAll(file.bytes, 0.25).queued, (std::vector<double>{0.3}));
    // Late frames with blocks are passed by their size, undecoded: a
    // block that would fail to decode is never looked at.
    PFF_BYTES late;
    late.Header({"VIDEO_DDS"}).Frame(0.0, {{"VIDEO", Bytes(40, 0xAB)}}).Frame(0.5, {}).End();
    const READ read = ReadAll(late.bytes, 0.4);
    EXPECT_EQ(read.queued, std::vector<double>{0.5});
    EXPECT_EQ(read.end, "");
}

TEST_F(PffReaderTest, AFileOfSeveralMegabytesIsReadThroughTheRingsRefills)
{
    // 24 frames with a 300 KB block of a track that is not chosen (passed
    // by size), and bytes that tell each block.
    PFF_BYTES file;
    file.Header({"SOUND_WAV", "EN", "SOUND_WAV", "FR"});
    for (int f = 0; f < 24; ++f) {
        Bytes payload(300000, uint8_t(f));
        // The first byte of a sound block is its track number; 1 is the "FR" track.
        payload[0] = 1;
        file.Frame(f * 0.04, {{"SOUND", payload}});
    }
    file.Frame(24 * 0.04, {}).End();
    // 24 blocks of 300,000 bytes make 7,200,000, above the 6,291,456 asked for here, so the file
    // cannot fit in a ring of about 1 MB and has to be refilled several times.
    ASSERT_GT(file.bytes.size(), 6u << 20);
    const READ read = ReadAll(file.bytes);
    EXPECT_EQ(read.queued.size(), 25u);
    EXPECT_EQ(read.end, "");
}

TEST_F(PffReaderTest, MalformedFilesAreRefusedOrEndWithAReason)
{
    const Bytes wav = WavHeader(1, 8000, 800);
    // A valid start with one sound frame and no end mark, so that a case can add its own frames
    // and then cut the file.
    auto good = [&] {
        PFF_BYTES f;
        f.Header({"SOUND_WAV", "EN"}).Frame(0.0, {{"SOUND", WavBlock(0, wav, Samples(1, 10))}});
        return f;
    };
    struct CASE {
        const char* what;
        Bytes bytes;
        bool header;
        // Frames queued before the end. A frame counts only once all its blocks have been
        // accepted, so a bad block in the first frame gives 0.
        size_t queued;
    };
    std::vector<CASE> cases;
    {
        PFF_BYTES f;
        f.Text("PFF0.1").Text("ENDHEADER").Frame(0.0, {}).End();
        cases.push_back({"another magic", f.bytes, false, 0});
    }
    {
        PFF_BYTES f;
        f.Text("PFF0.0").Raw(Bytes(400, 'A'));
        cases.push_back({"a header string without its end", f.bytes, false, 0});
    }
    {
        PFF_BYTES f = good();
        f.Frame(0.1, {}).End();
        // The end mark takes 8 bytes and the empty frame 27 (6 for its name, 4 size, 8 time, 9
        // end). Cutting 20 removes the mark and 12 bytes of the frame, into its time, so only the
        // first frame is queued.
        Bytes cut(f.bytes.begin(), f.bytes.end() - 20);
        cases.push_back({"cut inside the second frame", cut, true, 1});
        cases.push_back({"cut before ENDFILE", Bytes(f.bytes.begin(), f.bytes.end() - 8), true, 2});
    }
    {
        PFF_BYTES f;
        PFF_BYTES block;
        // Built by hand because the length must disagree with the 20 bytes that follow. It lies 16
        // below 2^32, so a 32-bit sum of it and a small offset would wrap to a harmless-looking
        // value.
        block.Number<uint8_t>(0).Raw(wav).Number<uint32_t>(0xFFFFFFF0u).Raw(Samples(1, 10));
        f.Header({"SOUND_WAV", "EN"}).Frame(0.0, {{"SOUND", block.bytes}}).End();
        cases.push_back({"a huge WAV length", f.bytes, true, 0});
    }
    {
        PFF_BYTES f;
        PFF_BYTES block;
        block.Number<uint8_t>(0).Raw(WavHeader(1, 8000, 800, 8)).Number<uint32_t>(10).Raw(Bytes(10, 1));
        f.Header({"SOUND_WAV", "EN"}).Frame(0.0, {{"SOUND", block.bytes}}).End();
        cases.push_back({"an 8-bit track", f.bytes, true, 0});
    }
    {
        // A rate whose two seconds of ring would take gigabytes.
        PFF_BYTES f;
        // The rate is 268,443,456; two seconds of 4-byte stereo frames come to 2,147,547,648
        // bytes, just above 2^31.
        f.Header({"SOUND_WAV", "EN"}).Frame(0.0, {{"SOUND", WavBlock(0, WavHeader(2, 0x10001F40u, 400), Samples(1, 10))}}).End();
        cases.push_back({"a huge rate", f.bytes, true, 0});
    }
    {
        // The block claims more bytes than its frame holds.
        PFF_BYTES f;
        // The frame size is right: 8 for the time, 9 for "ENDFRAME", 10 for the block's name and
        // length, 4 for its data. Only the block's own length of 5000 is wrong.
        f.Header({"VIDEO_DDS"}).Text("FRAME").Number<uint32_t>(8 + 9 + 10 + 4).Number<double>(0.0);
        f.Text("VIDEO").Number<uint32_t>(5000).Raw(Bytes(4, 0)).Text("ENDFRAME").End();
        cases.push_back({"a block past its frame", f.bytes, true, 0});
    }
    {
        PFF_BYTES f;
        f.Header({"VIDEO_DDS"}).Frame(0.0, {{"VIDEO", Bytes(800000, 0)}}).End();
        cases.push_back({"a block past the look-ahead", f.bytes, true, 0});
    }
    {
        PFF_BYTES f;
        f.Header({}).Frame(0.0, {{"AUDIO", Bytes(4, 0)}}).End();
        cases.push_back({"a block of another kind", f.bytes, true, 0});
    }
    {
        PFF_BYTES f;
        f.Header({"SOUND_WAV", "EN"}).Frame(0.0, {{"SOUND", {}}}).End();
        cases.push_back({"a sound block without its track", f.bytes, true, 0});
    }
    {
        PFF_BYTES f;
        // The true size is 17, so trusting 40 would carry the reader past the frame's end mark.
        f.Header({}).Text("FRAME").Number<uint32_t>(40).Number<double>(0.0).Text("ENDFRAME").End();
        cases.push_back({"a frame size that is not the frame's", f.bytes, true, 0});
    }
    {
        PFF_BYTES f;
        // Less than the 17 bytes of time and end mark; subtracting those from 3 without a check
        // would wrap to a huge unsigned size.
        f.Header({}).Text("FRAME").Number<uint32_t>(3).Number<double>(0.0).Text("ENDFRAME").End();
        cases.push_back({"a frame size below its time and end", f.bytes, true, 0});
    }
    {
        PFF_BYTES f;
        f.Header({}).Frame(0.0, {{"VIDEO", Bytes(8, 0)}}).End();
        cases.push_back({"a video block without a video track", f.bytes, true, 0});
    }
    // Minus infinity lies below the clock and NaN compares false with everything, so the time has
    // to be checked before the late-frame test; otherwise the first would be skipped silently and
    // the file would end without a reason.
    for (const double time : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        // Frame times are seconds: one that is no number of them would hold
        // the video for ever.
        PFF_BYTES f;
        f.Header({}).Frame(0.0, {}).Frame(time, {}).End();
        cases.push_back({"a frame time that is no number of seconds", f.bytes, true, 1});
    }
    for (const CASE& c : cases) {
        const READ read = ReadAll(c.bytes);
        EXPECT_EQ(read.header, c.header) << c.what;
        EXPECT_EQ(read.queued.size(), c.queued) << c.what;
        if (c.header) {
            EXPECT_NE(read.end, "") << c.what;
        }
    }
}

// An Ogg Vorbis file of `seconds` of a tone made by sox and oggenc: its
// header pages (granule position 0) and its audio pages, each whole.
struct OGG_PAGES {
    Bytes headers, audio;
};
OGG_PAGES OggPagesOfATone(TempDir& dir, double seconds)
{
    const std::string wav = dir.File("tone.wav"), ogg = dir.File("tone.ogg");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
    // function returns one.
    EXPECT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 " + wav + " synth " + std::to_string(seconds) +
                           " sine 440 && oggenc -Q -o " + ogg + " " + wav));
    const std::string bytes = dir.Read("tone.ogg");
    OGG_PAGES pages;
    // An Ogg page is a 27-byte header, a table with one length byte per segment, then the body
    // those lengths add up to. Two segments of 255 and 10 give 27 + 2 + 265 = 294 bytes to the
    // next page.
    for (size_t at = 0; at + 27 <= bytes.size();) {
        EXPECT_EQ(bytes.compare(at, 4, "OggS"), 0);
        const auto segments = uint8_t(bytes[at + 26]);
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += uint8_t(bytes[at + 27 + i]);
        int64_t granule;
        std::memcpy(&granule, bytes.data() + at + 6, 8);
        const size_t length = 27 + segments + body;
        Bytes& to = granule == 0 ? pages.headers : pages.audio;
        to.insert(to.end(), bytes.begin() + long(at), bytes.begin() + long(at + length));
        at += length;
    }
    return pages;
}

// One block that holds every audio page of a tone, in frames 0.04 s
// apart: it may decode to the step's frames and one 6-second ring
// besides, no more.
TEST_F(PffReaderTest, AVorbisBlockDecodesToNoMoreThanItsFrameStepAndOneRing)
{
    TempDir dir;
    for (const double seconds : {4.0, 5.5, 7.0, 11.0}) {
        SCOPED_TRACE(seconds);
        const OGG_PAGES pages = OggPagesOfATone(dir, seconds);
        // Each block opens with track number 0, before the Ogg pages.
        Bytes first{0}, second{0};
        first.insert(first.end(), pages.headers.begin(), pages.headers.end());
        second.insert(second.end(), pages.audio.begin(), pages.audio.end());
        PFF_BYTES file;
        file.Header({"SOUND_VORBIS", "EN"}).Frame(0.0, {{"SOUND", first}}).Frame(0.04, {{"SOUND", second}});
        file.Frame(0.08, {}).End();
        PFF_READER* reader = nullptr;
        const READ read = ReadAll(file.bytes, 0.0, &reader);
        ASSERT_TRUE(read.header);
        // The limit is 1,764 + 264,600 = 266,364 sample frames. 4.0 s (176,400) and 5.5 s
        // (242,550) fit; 7.0 s (308,700) and 11.0 s do not, and then only the frame with the
        // header pages is queued.
        const bool held = seconds * 44100.0 <= 0.04 * 44100.0 + 6 * 44100.0;
        EXPECT_EQ(read.queued.size(), held ? 3u : 1u);
        EXPECT_EQ(read.end, held ? "" : "a block cannot be decoded");
        if (held) {
            // Four bytes per stereo frame: 4.0 s gives 705,600. Both lengths that are held stay
            // below the 6-second ring, so the position has not wrapped.
            EXPECT_EQ(reader->GetSound()->GetWritePosition(), uint32_t(seconds * 44100.0 + 0.5) * 4);
        }
    }
}

TEST(PffRingTest, ReadsOnlyTheBytesTheSourceSupplied)
{
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    PFF_MEMORY_SOURCE source(data.data(), data.size());
    PFF_RING ring(source);
    ring.Fill();
    EXPECT_EQ(ring.GetAhead(), 1000u);
    Bytes got(990);
    ASSERT_TRUE(ring.ReadBlock(got.data(), 990));
    EXPECT_EQ(got, Bytes(data.begin(), data.begin() + 990));
    // Past the end: nothing, whatever the ring held before.
    uint8_t more[20];
    // Only 10 bytes are left, so a request for 20 fails as a whole: the position stays at 990
    // instead of moving by the part that was there.
    EXPECT_FALSE(ring.ReadBlock(more, 20));
    EXPECT_EQ(ring.Tell(), 990u);
    // Back over consumed bytes, then on.
    ASSERT_TRUE(ring.Skip(-10));
    // From 980 this reads the last 20 bytes, 10 seen before and 10 new, which shows that stepping
    // back keeps consumed bytes readable.
    ASSERT_TRUE(ring.ReadBlock(more, 20));
    EXPECT_EQ(Bytes(more, more + 20), Bytes(data.begin() + 980, data.end()));
    // The position is now 1000, the end of the data: 2000 back would pass the start, and one byte
    // forward was not supplied.
    EXPECT_FALSE(ring.Skip(-2000));
    EXPECT_FALSE(ring.SkipForward(1));
}
