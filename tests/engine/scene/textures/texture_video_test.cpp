// Video textures: Ogg Theora clips made by ffmpeg at test time with known
// frame colours (with and without a Vorbis track), decoded by the engine and
// compared with ffmpeg's own decode of the same files; the pacing of frames
// by the elapsed time; and the failure paths of missing, foreign,
// sound-only, truncated and damaged files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Halvek.h"
#include "tests/engine/scene/scene_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A clip of nine frames, each of one colour: red 25 n, green 255 - 25 n,
// blue 128 for frame n (no two alike, so the encoder keeps every frame);
// with sound, a 440 Hz sine in stereo.
bool MakeClip(const std::string& path, int width, int height, const char* pixFmt, bool sound)
{
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"color=c=black:s=" +
                          std::to_string(width) + "x" + std::to_string(height) +
                          ":r=10:d=0.9,format=rgb24,geq=r='N*25':g='255-N*25':b='128'\" ";
    if (sound)
        command += "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=0.9\" -ac 2 -map 0:v -map 1:a "
                   "-c:a libvorbis ";
    command += "-c:v libtheora -q:v 10 -pix_fmt " + std::string(pixFmt) + " \"" + path + "\"";
    return Shell(command);
}

struct Frame {
    int b, g, r;
};

// ffmpeg's decode: the centre pixel of every frame, as B, G, R.
std::vector<Frame> OracleFrames(const std::string& path, int width, int height)
{
    const std::string raw = path + ".bgra";
    EXPECT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" + path +
                      "\" -f rawvideo -pix_fmt bgra \"" + raw + "\""));
    const std::string bytes = ReadAll(raw);
    std::vector<Frame> frames;
    const size_t size = size_t(width) * height * 4;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        const size_t p = at + (size_t(height / 2) * width + width / 2) * 4;
        frames.push_back({uint8_t(bytes[p]), uint8_t(bytes[p + 1]), uint8_t(bytes[p + 2])});
    }
    return frames;
}

std::vector<int16_t> OracleSound(const std::string& path)
{
    const std::string raw = path + ".s16";
    EXPECT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" + path +
                      "\" -vn -f s16le -acodec pcm_s16le \"" + raw + "\""));
    const std::string bytes = ReadAll(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool Near(const Frame& a, const Frame& b, int tolerance)
{
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}

}  // namespace

class VideoTextureTest : public SceneTest {
protected:
    qztPtr<qzcTextureVideo> Open(const std::string& path)
    {
        qztPtr<qzcTextureVideo> video(New<qzcTextureVideo>());
        video->SetName(path.c_str());
        opened = video->InitGfxRT(0, nullptr);
        return video;
    }
    TempDir dir;
    qzEcode opened = 0;
};

struct ClipCase {
    int width, height;
    const char* pixFmt;
    bool sound;
};

// Printed into the test name, which then stays the same from build to build.
void PrintTo(const ClipCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << "_" << c.pixFmt << (c.sound ? "_sound" : "");
}

class VideoClipTest : public VideoTextureTest, public ::testing::WithParamInterface<ClipCase> {};

// Frames shown one after another at the clip's rate match ffmpeg's frames
// in colour and count; the sound ring receives ffmpeg's samples.
TEST_P(VideoClipTest, DecodedFramesAndSoundMatchFfmpeg)
{
    const ClipCase c = GetParam();
    const std::string path = dir.File("clip.ogv");
    ASSERT_TRUE(MakeClip(path, c.width, c.height, c.pixFmt, c.sound));
    const std::vector<Frame> expected = OracleFrames(path, c.width, c.height);
    ASSERT_EQ(expected.size(), 9u);
    for (size_t n = 0; n < expected.size(); ++n)  // the oracle holds the colours made
        EXPECT_TRUE(Near(expected[n], {128, 255 - 25 * int(n), 25 * int(n)}, 4)) << n;

    log.Clear();
    qztPtr<qzcTextureVideo> video = Open(path);
    EXPECT_EQ(opened, qzOK);
    qzcVideoCodec* codec = video->GetCodec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(video->GetWidth(0), c.width);
    EXPECT_EQ(video->GetHeight(0), c.height);
    EXPECT_EQ(video->GetFormat(0), 21);
    bool theoraLine = false, vorbisLine = false;
    for (const LogLine& line : log.lines) {
        theoraLine |= line.text.find("is Theora " + std::to_string((c.width + 15) / 16 * 16) + "x") != std::string::npos;
        vorbisLine |= line.text.find("is Vorbis 2 channel 44100 Hz audio.\n") != std::string::npos;
    }
    EXPECT_TRUE(theoraLine);
    EXPECT_EQ(vorbisLine, c.sound);
    EXPECT_EQ(codec->GetChannelCount(), c.sound ? 2 : 0);

    std::vector<int16_t> ring;
    if (c.sound) {
        EXPECT_EQ(codec->GetSampleRate(), 44100);
        ring.assign(44100 * 2 * 2, 0);  // two seconds: the whole track, no wrap
        codec->ring = ring.data();
        codec->ringSize = 44100 * 2;
        codec->ringFree = 44100 * 2;
        codec->ringWrite = 0;
    }
    std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4, 0);
    std::vector<Frame> shown;
    auto grab = [&] {
        codec->WriteFrame(pixels.data(), c.width * 4);
        const size_t p = (size_t(c.height / 2) * c.width + c.width / 2) * 4;
        shown.push_back({pixels[p], pixels[p + 1], pixels[p + 2]});
    };
    codec->Update(0.0f, 1);
    for (int step = 0; step < 400 && !codec->end; ++step)
        if (codec->Update(0.05f, 0) == 1)
            grab();
    EXPECT_TRUE(codec->end);
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(Near(shown[i], expected[i], 3))
            << "frame " << i << ": " << shown[i].r << "," << shown[i].g << "," << shown[i].b << " against "
            << expected[i].r << "," << expected[i].g << "," << expected[i].b;
    if (c.sound) {
        const std::vector<int16_t> oracle = OracleSound(path);
        ASSERT_GT(oracle.size(), 44100u);
        ASSERT_LT(oracle.size(), ring.size());
        // The ring holds the decoded track, then the silence written at the
        // end of the file up to the ring's end (the write position wraps).
        EXPECT_EQ(codec->ringFree, 0);
        EXPECT_EQ(codec->ringWrite, 0);
        size_t differ = 0, loud = 0;
        for (size_t i = 0; i < oracle.size(); ++i)
            differ += std::abs(int(oracle[i]) - int(ring[i])) > 1;
        // ffmpeg trims the last packet to the stream's final granule;
        // libvorbis hands out the whole block, so at most one block (2048
        // frames) of the track's tail may follow before the silence.
        for (size_t i = oracle.size() + 2 * 2048; i < ring.size(); ++i)
            loud += ring[i] != 0;
        EXPECT_EQ(loud, 0u);
        EXPECT_EQ(differ, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, VideoClipTest,
                         ::testing::Values(ClipCase{64, 48, "yuv420p", false}, ClipCase{64, 48, "yuv420p", true},
                                           ClipCase{72, 40, "yuv420p", false}, ClipCase{64, 48, "yuv422p", false},
                                           ClipCase{64, 48, "yuv444p", false}));

namespace {

// A clip whose frame n has red 10 (n mod 25), green 50 (n / 25) and blue
// 128, so that every frame of up to 125 is told from its neighbours by a
// step of 10 or 50 in one channel, far beyond the codec's rounding.
bool MakeNumberedClip(const std::string& path, int fps, int frames, int width, int height, bool sound)
{
    const std::string seconds = std::to_string(double(frames) / fps);
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"color=c=black:s=" +
                          std::to_string(width) + "x" + std::to_string(height) + ":r=" + std::to_string(fps) +
                          ":d=" + seconds + ",format=rgb24,geq=r='mod(N\\,25)*10':g='trunc(N/25)*50':b='128'\" ";
    if (sound)
        command += "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=" + seconds +
                   "\" -ac 2 -map 0:v -map 1:a -c:a libvorbis ";
    command += "-c:v libtheora -q:v 10 -pix_fmt yuv420p \"" + path + "\"";
    return Shell(command);
}

// The frame number a pixel of a numbered clip stands for.
int FrameNumber(const Frame& f) { return (f.r + 5) / 10 + 25 * ((f.g + 25) / 50); }

struct PaceCase {
    int fps, frames;
    float step;  // the elapsed time handed to every update
    int stride;  // frame periods per step
    int width, height;
    bool sound;
};

void PrintTo(const PaceCase& c, std::ostream* out)
{
    *out << c.fps << " fps, " << c.frames << " frames, steps of " << c.step << " s, " << c.width << "x" << c.height
         << (c.sound ? " with sound" : "");
}

}  // namespace

class VideoPaceTest : public VideoTextureTest, public ::testing::WithParamInterface<PaceCase> {};

// An update shows the frame whose display time span, [n, n + 1) frame
// periods, holds the summed elapsed time, whenever that is another frame
// than the one it showed last: stepping one period at a time shows every
// frame in order, two periods every other frame; none is dropped as late
// while it is still the frame of the moment.
TEST_P(VideoPaceTest, UpdatesShowTheFrameOfTheMoment)
{
    const PaceCase c = GetParam();
    const std::string path = dir.File("paced.ogv");
    ASSERT_TRUE(MakeNumberedClip(path, c.fps, c.frames, c.width, c.height, c.sound));
    const std::vector<Frame> oracle = OracleFrames(path, c.width, c.height);
    ASSERT_EQ(oracle.size(), size_t(c.frames));
    for (int n = 0; n < c.frames; ++n)  // the clip holds the frames made
        ASSERT_EQ(FrameNumber(oracle[size_t(n)]), n);

    qztPtr<qzcTextureVideo> video = Open(path);
    qzcVideoCodec* codec = video->GetCodec();
    ASSERT_NE(codec, nullptr);
    const int32_t rate = codec->GetSampleRate();
    std::vector<int16_t> ring(static_cast<size_t>(rate));  // half a second of stereo
    if (c.sound) {
        codec->ring = ring.data();
        codec->ringSize = rate / 2;
        codec->ringFree = rate / 2;
    }
    std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4, 0);
    auto shownFrame = [&] {
        codec->WriteFrame(pixels.data(), c.width * 4);
        const size_t p = (size_t(c.height / 2) * c.width + c.width / 2) * 4;
        return FrameNumber({pixels[p], pixels[p + 1], pixels[p + 2]});
    };
    codec->Update(0.0f, 1);
    EXPECT_EQ(shownFrame(), 0);

    std::vector<std::pair<int, int>> shown, expected;  // (update, frame)
    double now = 0.0;
    int last = -1;
    for (int update = 1; update <= 4 * c.frames && !codec->end; ++update) {
        if (c.sound)  // the sound of one step has been played
            codec->ringFree = std::min(codec->ringSize, codec->ringFree + int32_t(c.step * float(rate)));
        now += double(c.step);
        const int due = int(std::floor(now * c.fps));
        if (due < c.frames && due != last)
            expected.push_back({update, last = due});
        if (codec->Update(c.step, 0) == 1)
            shown.push_back({update, shownFrame()});
    }
    EXPECT_TRUE(codec->end);
    EXPECT_EQ(shown, expected);

    // Read directly: the distinct frames seen, from the first one on, come
    // stride apart and run to the end of the clip.
    std::vector<int> frames{0};
    for (const auto& s : shown)
        if (s.second != frames.back())
            frames.push_back(s.second);
    if (c.stride == 1) {
        std::vector<int> every(size_t(c.frames));
        for (int n = 0; n < c.frames; ++n)
            every[size_t(n)] = n;
        EXPECT_EQ(frames, every);
    } else {
        ASSERT_GT(frames.size(), 2u);
        EXPECT_LE(frames[1], c.stride);
        for (size_t i = 2; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], frames[i - 1] + c.stride) << i;
        EXPECT_GT(frames.back(), c.frames - 1 - c.stride);
    }
}

INSTANTIATE_TEST_SUITE_P(Paces, VideoPaceTest,
                         ::testing::Values(PaceCase{25, 125, 0.04f, 1, 64, 48, false},
                                           PaceCase{25, 125, 0.08f, 2, 64, 48, false},
                                           PaceCase{16, 48, 0.0625f, 1, 64, 48, false},
                                           PaceCase{16, 48, 0.125f, 2, 64, 48, false},
                                           PaceCase{25, 125, 0.04f, 1, 64, 48, true},
                                           PaceCase{25, 50, 0.04f, 1, 320, 240, true}),
                         [](const ::testing::TestParamInfo<PaceCase>& info) {
                             const PaceCase& c = info.param;
                             return std::to_string(c.fps) + "fps_stride" + std::to_string(c.stride) + "_" +
                                    std::to_string(c.width) + "x" + std::to_string(c.height) +
                                    (c.sound ? "_sound" : "");
                         });

TEST_F(VideoTextureTest, MissingAndForeignFilesKeepNoCodec)
{
    qztPtr<qzcTextureVideo> missing = Open(dir.File("none.ogv"));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(missing->GetCodec(), nullptr);
    EXPECT_EQ(missing->GetFormat(0), 23);

    WriteAll(dir.File("movie.avi"), "RIFF....AVI LIST");
    qztPtr<qzcTextureVideo> foreign = Open(dir.File("movie.avi"));
    EXPECT_EQ(opened, qzOK);
    EXPECT_EQ(foreign->GetCodec(), nullptr);
    EXPECT_EQ(foreign->GetFormat(0), 23);
    EXPECT_EQ(foreign->GetWidth(0), 0);
    EXPECT_EQ(foreign->GetHeight(0), 0);
}

TEST_F(VideoTextureTest, ASoundOnlyFileKeepsNoCodec)
{
    const std::string path = dir.File("sound.ogg");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                      "\"sine=frequency=440:sample_rate=44100:duration=0.5\" -c:a libvorbis \"" + path + "\""));
    log.Clear();
    qztPtr<qzcTextureVideo> video = Open(path);
    EXPECT_EQ(opened, qzOK);
    EXPECT_EQ(video->GetCodec(), nullptr);
    EXPECT_EQ(video->GetFormat(0), 23);
    bool vorbisLine = false;
    for (const LogLine& line : log.lines)
        vorbisLine |= line.text.find("is Vorbis 1 channel 44100 Hz audio.\n") != std::string::npos;
    EXPECT_TRUE(vorbisLine);
}

// Every prefix of a clip and clips with bytes flipped open or fail cleanly
// and, when they open, play to their end.
TEST_F(VideoTextureTest, TruncatedAndDamagedFilesFailOrPlayWithoutHarm)
{
    const std::string path = dir.File("clip.ogv");
    ASSERT_TRUE(MakeClip(path, 32, 32, "yuv420p", true));
    const std::string bytes = ReadAll(path);
    std::vector<std::string> variants;
    for (size_t cut : {size_t(4), size_t(58), size_t(200), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
        variants.push_back(bytes.substr(0, cut));
    for (size_t at = 30; at < bytes.size(); at += bytes.size() / 7) {
        std::string damaged = bytes;
        for (size_t k = at; k < at + 40 && k < damaged.size(); ++k)
            damaged[k] = char(damaged[k] ^ 0x5A);
        variants.push_back(damaged);
    }
    int failed = 0;
    for (size_t v = 0; v < variants.size(); ++v) {
        const std::string file = dir.File("variant" + std::to_string(v) + ".ogv");
        WriteAll(file, variants[v]);
        qztPtr<qzcTextureVideo> video = Open(file);
        EXPECT_EQ(opened, qzOK);
        if (qzcVideoCodec* codec = video->GetCodec()) {
            std::vector<int16_t> ring(4096 * 2);
            codec->ring = ring.data();
            codec->ringSize = 4096;
            codec->ringFree = 4096;
            std::vector<uint8_t> pixels(size_t(video->GetWidth(0)) * video->GetHeight(0) * 4 + 4);
            codec->Update(0.0f, 1);
            for (int step = 0; step < 2000 && !codec->end; ++step) {
                codec->ringFree = 4096;  // everything played
                if (codec->Update(0.05f, 0))
                    codec->WriteFrame(pixels.data(), video->GetWidth(0) * 4);
            }
            EXPECT_TRUE(codec->end) << v;
        } else {
            ++failed;
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("End of file while searching for codec headers.\n")));
}

TEST_F(VideoTextureTest, OnlyTheNameIsSavedAndCopied)
{
    qztPtr<qzcTextureVideo> video(New<qzcTextureVideo>());
    video->SetName("intro.ogv");
    video->privSetWidth(5);
    video->Play(1);
    EXPECT_EQ(video->IsPlaying(), 1);
    qztPtr<qzcReference> copied(video->Copy());
    qzcTextureVideo* copy = static_cast<qzcTextureVideo*>(copied.get());
    EXPECT_STREQ(copy->GetName(), "intro.ogv");
    EXPECT_EQ(copy->GetWidth(0), 0);
    EXPECT_EQ(copy->IsPlaying(), 0);
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(video));
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_STREQ(static_cast<qzcTextureVideo*>(loaded.get())->GetName(), "intro.ogv");
    EXPECT_EQ(static_cast<qzcTextureVideo*>(loaded.get())->GetWidth(0), 0);
}
