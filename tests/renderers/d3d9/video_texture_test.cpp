// Video texture twins: clips made by ffmpeg at test time, of three colour
// segments (red, green, blue, 0.4 s each), played into textures through
// the engine's Theora decoder (silent on its timer, with sound through the
// wave output, with sound and no audio device) and through the movie
// player (AVI with MPEG-4 video). The colour read from the texture while it
// plays must be the segment of the time the test measured around the read;
// the movie's pictures match ffmpeg's own decode of the same file frame by
// frame. Also: sizes on power-of-two adapters, the open errors (missing,
// URL-like, unreadable, without video), damage, restarts and resets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/textures/texture_video.h"
#include "platform/gfx/movie.h"
#include "renderers/d3d9/dx_texture_video.h"
#include "tests/renderers/d3d9/dx_fixture.h"
#include "tests/support/mapped_library.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSegment = 0.4;  // seconds of each colour

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Three segments of one colour each at 10 frames a second, every frame a
// key frame; sound: a 440 Hz sine over the whole clip.
bool MakeClip(const std::string& path, int width, int height, const std::string& videoCodec, const std::string& audio)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    for (const char* colour : {"0xFF0000", "0x00FF00", "0x0000FF"})
        command += " -f lavfi -i color=c=" + std::string(colour) + ":s=" + size + ":r=10:d=0.4";
    if (!audio.empty())
        command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.2";
    command += " -filter_complex \"[0][1][2]concat=n=3:v=1:a=0[v]\" -map \"[v]\"";
    if (!audio.empty())
        command += " -map 3:a -ac 2 -c:a " + audio;
    command += " -c:v " + videoCodec + " -g 1 -pix_fmt yuv420p \"" + path + "\"";
    return Shell(command);
}

enum Colour { Black, Red, Green, Blue, Mixed };

Colour Classify(int r, int g, int b)
{
    if (r < 40 && g < 40 && b < 40)
        return Black;
    if (r > 200 && g < 60 && b < 60)
        return Red;
    if (g > 200 && r < 60 && b < 60)
        return Green;
    if (b > 200 && r < 60 && g < 60)
        return Blue;
    return Mixed;
}

// The segment shown at a time of the clip.
Colour SegmentAt(double seconds) { return Colour(Red + std::min(2, std::max(0, int(seconds / kSegment)))); }

class VideoTextureTest : public DxTest {
protected:
    void SetUp() override
    {
        DxTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override
    {
        for (qzcTextureVideo* video : videos) {
            video->ReleaseGfxRT(0, nullptr);
            video->Release();
        }
        videos.clear();
        DxTest::TearDown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    TestDxGfx* Device(bool pow2 = false)
    {
        gfx::TextureCapsSwitch caps;
        caps.pow2 = pow2;
        gfx::ForceTextureCaps(caps);
        TestDxGfx* device = MakeDevice(SmallSettings());
        log.Clear();
        return device;
    }
    // An engine video texture of the file, opened with the renderer.
    qzcTextureVideo* Open(const std::string& path, qzEcode& opened)
    {
        auto* video = static_cast<qzcTextureVideo*>(qzCreate(72));
        video->AddRef();
        video->SetName(path.c_str());
        videos.push_back(video);
        opened = video->InitGfxRT(1, nullptr);
        return video;
    }
    // A clip made and opened: the engine texture, or null (with a failure).
    qzcTextureVideo* OpenClip(const std::string& name, int width, int height, const std::string& codec,
                              const std::string& audio)
    {
        const std::string path = dir.File(name);
        if (!MakeClip(path, width, height, codec, audio)) {
            ADD_FAILURE() << "ffmpeg could not make " << name;
            return nullptr;
        }
        qzEcode opened = -5;
        qzcTextureVideo* video = Open(path, opened);
        EXPECT_EQ(opened, qzOK);
        return opened == qzOK ? video : nullptr;
    }
    static qzcDxTextureVideo* Twin(qzcTextureVideo* video)
    {
        return static_cast<qzcDxTextureVideo*>(video->GetRender());
    }
    // The colour at the centre of the picture in the bound texture.
    static Colour Centre(qzcTextureVideo* video, IDirect3DBaseTexture9* bound)
    {
        auto* texture = static_cast<IDirect3DTexture9*>(bound);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        D3DLOCKED_RECT locked{};
        if (texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK)
            return Mixed;
        const int x = video->GetWidth(0) / 2, y = video->GetHeight(0) / 2;
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        int r, g, b;
        if (desc.Format == D3DFMT_R5G6B5) {
            const uint16_t p = uint16_t(row[x * 2] | row[x * 2 + 1] << 8);
            r = (p >> 11) * 255 / 31;
            g = ((p >> 5) & 63) * 255 / 63;
            b = (p & 31) * 255 / 31;
        } else {
            b = row[x * 4];
            g = row[x * 4 + 1];
            r = row[x * 4 + 2];
        }
        texture->UnlockRect(0);
        return Classify(r, g, b);
    }

    struct Sample {
        double before, after;  // seconds since play, around the read
        Colour colour;
        bool playing;
    };
    // Plays the video, binding its texture every 15 ms as frames do, until
    // its play state clears (or a loaded machine's generous limit passes).
    std::vector<Sample> Play(qzcTextureVideo* video, double limit = kGenerousWait.count())
    {
        std::vector<Sample> samples;
        video->Play(1);
        const Clock::time_point start = Clock::now();
        for (;;) {
            const double before = std::chrono::duration<double>(Clock::now() - start).count();
            IDirect3DBaseTexture9* bound = Twin(video)->GetTexture();
            const double after = std::chrono::duration<double>(Clock::now() - start).count();
            samples.push_back({before, after, bound ? Centre(video, bound) : Mixed, video->IsPlaying() != 0});
            if (!video->IsPlaying() || after > limit)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        return samples;
    }
    // Plays the video, binding its texture as frames do, until it shows
    // the colour: false when it does not within the generous limit.
    bool PlayUntil(qzcTextureVideo* video, Colour colour)
    {
        video->Play(1);
        return WaitUntil([&] { return Centre(video, Twin(video)->GetTexture()) == colour; });
    }
    // Every colour read is the segment of some time between `lag` seconds
    // before the read began and the read's end (before the first picture
    // arrives, the texture may show what it held: black, or the last
    // picture of a previous play); all three are seen in
    // order; the play state clears after the clip's length.
    void ExpectPlayedOnTime(const std::vector<Sample>& samples, double lag)
    {
        ASSERT_FALSE(samples.empty());
        int wrong = 0;
        Colour last = Red;
        std::vector<Colour> seen;
        for (const Sample& s : samples) {
            if (!s.playing)
                break;
            if (s.colour != Red && s.after < lag && seen.empty())
                continue;
            const bool inWindow = s.colour >= SegmentAt(s.before - lag) && s.colour <= SegmentAt(s.after);
            wrong += !inWindow || s.colour < last;
            if (!inWindow)
                ADD_FAILURE() << "colour " << s.colour << " read in [" << s.before << ", " << s.after << "]";
            last = std::max(last, s.colour);
            if (seen.empty() || seen.back() != s.colour)
                seen.push_back(s.colour);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(seen, (std::vector<Colour>{Red, Green, Blue}));
        EXPECT_FALSE(samples.back().playing) << "still playing after " << samples.back().after << " s";
        EXPECT_GE(samples.back().after, 3 * kSegment - 0.15);
    }

    TempDir dir;
    std::vector<qzcTextureVideo*> videos;
};

TEST_F(VideoTextureTest, TheoraWithoutSoundPlaysOnTheTimer)
{
    ASSERT_NE(Device(), nullptr);
    qzcTextureVideo* video = OpenClip("silent.ogv", 64, 48, "libtheora -q:v 8", "");
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(Twin(video)->Class(), qzcDxTextureVideo::StaticClass());
    EXPECT_FALSE(Twin(video)->HasSound());
    auto* texture = static_cast<IDirect3DTexture9*>(Twin(video)->GetTexture());
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);
    ExpectPlayedOnTime(Play(video), 0.2);
    EXPECT_EQ(video->IsPlaying(), 0);
}

TEST_F(VideoTextureTest, TheoraWithSoundPlaysOnTheWaveOutputWithOrWithoutADevice)
{
    const std::string path = dir.File("sound.ogv");
    ASSERT_TRUE(MakeClip(path, 64, 48, "libtheora -q:v 8", "libvorbis"));
    for (const char* driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        ASSERT_NE(Device(), nullptr);
        qzEcode opened = -5;
        qzcTextureVideo* video = Open(path, opened);
        ASSERT_EQ(opened, qzOK);
        EXPECT_TRUE(Twin(video)->HasSound());
        EXPECT_EQ(video->GetCodec()->ringSize, 44100 * 2);
        ExpectPlayedOnTime(Play(video), 0.2);
        video->ReleaseGfxRT(0, nullptr);
        EXPECT_EQ(video->GetCodec()->ring, nullptr);
        qzGetDxGfx()->Release();
    }
}

TEST_F(VideoTextureTest, RestartingATheoraVideoWithSoundGoesOnWhereItStopped)
{
    ASSERT_NE(Device(), nullptr);
    qzcTextureVideo* video = OpenClip("restart.ogv", 64, 48, "libtheora -q:v 8", "libvorbis");
    ASSERT_NE(video, nullptr);
    // Played into the green segment, then stopped by the host.
    ASSERT_TRUE(PlayUntil(video, Green));
    video->Play(0);
    Twin(video)->GetTexture();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Still green after the pause: the clock stood still.
    EXPECT_EQ(Centre(video, Twin(video)->GetTexture()), Green);
    // Played again, the picture moves on from green to blue and the video
    // ends: it never goes back to the first (red) segment.
    video->Play(1);
    bool blue = false, red = false;
    EXPECT_TRUE(WaitUntil([&] {
        const Colour shown = Centre(video, Twin(video)->GetTexture());
        blue = blue || shown == Blue;
        red = red || shown == Red;
        return !video->IsPlaying();
    }));
    EXPECT_TRUE(blue);
    EXPECT_FALSE(red);
}

TEST_F(VideoTextureTest, AMoviePlaysIntoAnRgb565TextureWithAndWithoutSound)
{
    for (const char* audio : {"", "pcm_s16le"}) {
        SCOPED_TRACE(*audio ? "with sound" : "silent");
        ASSERT_NE(Device(), nullptr);
        const std::string name = std::string("movie") + (*audio ? "s" : "") + ".avi";
        qzcTextureVideo* video = OpenClip(name, 64, 48, "mpeg4 -q:v 2", audio);
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(video->GetCodec(), nullptr);
        EXPECT_EQ(Twin(video)->HasSound(), *audio != 0);
        const char* noSound = "Warning: qzcDxTextureVideo::InitGfx -> no sound available\n";
        EXPECT_EQ(log.Has(LogLine::Warning, noSound), *audio == 0);
        EXPECT_EQ(video->GetWidth(0), 64);
        EXPECT_EQ(video->GetHeight(0), 48);
        auto* texture = static_cast<IDirect3DTexture9*>(Twin(video)->GetTexture());
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(Twin(video)->GetUScale(), 1.0f);
        ExpectPlayedOnTime(Play(video), 0.25);
        // Played again, it starts from its beginning.
        ExpectPlayedOnTime(Play(video), 0.25);
        video->ReleaseGfxRT(0, nullptr);
        qzGetDxGfx()->Release();
    }
}

// The movie's pictures decoded at once match ffmpeg's decode of the file
// to RGB565, frame by frame (one step of a 5- or 6-bit channel allowed for
// the two conversions' rounding and dithering).
TEST(MovieTest, PicturesMatchFfmpegsOwnDecode)
{
    TempDir dir;
    const std::string path = dir.File("frames.avi");
    ASSERT_TRUE(MakeClip(path, 32, 24, "mpeg4 -q:v 2", ""));
    const std::string raw = dir.File("frames.565");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -i \"" + path +
                      "\" -f rawvideo -pix_fmt rgb565le \"" + raw + "\""));
    const std::string oracle = dir.Read("frames.565");
    const size_t frameBytes = 32 * 24 * 2;
    ASSERT_EQ(oracle.size(), 12 * frameBytes);

    struct Keep : gfx::MovieRenderer {
        bool CheckFormat(const gfx::MovieFormat& f) override { return f.subtype == gfx::MovieFormat::RGB565; }
        void SetFormat(const gfx::MovieFormat& f) override { format = f; }
        void RenderFrame(const uint8_t* pixels, size_t bytes) override { frames.emplace_back(pixels, pixels + bytes); }
        gfx::MovieFormat format;
        std::vector<std::vector<uint8_t>> frames;
    } keep;
    std::unique_ptr<gfx::Movie> movie;
    ASSERT_EQ(gfx::Movie::Open(path.c_str(), movie), gfx::Movie::OpenResult::Opened);
    ASSERT_TRUE(movie->ConnectRenderer(&keep));
    EXPECT_EQ(keep.format.width, 32);
    EXPECT_EQ(keep.format.height, -24);  // top-down
    EXPECT_FALSE(movie->ConnectSound());
    EXPECT_EQ(movie->DecodeFrames(100), 12);
    EXPECT_EQ(movie->GetState(), gfx::Movie::State::Completed);
    ASSERT_EQ(keep.frames.size(), 12u);
    int wrong = 0;
    for (size_t f = 0; f < 12; ++f)
        for (size_t p = 0; p < frameBytes; p += 2) {
            const int a = uint8_t(oracle[f * frameBytes + p]) | uint8_t(oracle[f * frameBytes + p + 1]) << 8;
            const int b = keep.frames[f][p] | keep.frames[f][p + 1] << 8;
            wrong += std::abs((a >> 11) - (b >> 11)) > 1 || std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) > 1 ||
                     std::abs((a & 31) - (b & 31)) > 1;
        }
    EXPECT_EQ(wrong, 0);
    // Back to the start, the first picture comes again.
    movie->SetPosition(0.0);
    keep.frames.clear();
    EXPECT_EQ(movie->DecodeFrames(1), 1);
    ASSERT_EQ(keep.frames.size(), 1u);
    EXPECT_EQ(keep.frames[0][0] | keep.frames[0][1] << 8, uint8_t(oracle[0]) | uint8_t(oracle[1]) << 8);
}

// FFmpeg's libraries are loaded by the first movie opened, not at the
// program's start (nor by a renderer's): checked in a process of its own,
// where no other test has opened a movie before.
TEST(MovieTest, FfmpegIsLoadedByTheFirstMovieOpened)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = dir.File("first.avi");
    ASSERT_TRUE(MakeClip(path, 16, 16, "mpeg4", ""));
    EXPECT_EXIT(
        {
            const bool before = LibraryMapped("libavformat") || LibraryMapped("libavcodec") || LibraryMapped("libswscale");
            std::unique_ptr<gfx::Movie> movie;
            const bool opened = gfx::Movie::Open(path.c_str(), movie) == gfx::Movie::OpenResult::Opened;
            const bool after = LibraryMapped("libavformat") && LibraryMapped("libavcodec") && LibraryMapped("libswscale");
            std::fprintf(stderr, "before %d opened %d after %d\n", int(before), int(opened), int(after));
            std::_Exit(!before && opened && after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "before 0 opened 1 after 1");
}

TEST(MovieTest, UrlLikeNamesAreRefused)
{
    const struct {
        const char* name;
        bool url;
    } table[] = {
        {"http://example.com/a.avi", true}, {"file:/tmp/a.avi", true},  {"rtmp://x", true},
        {"concat:a.avi|b.avi", true},        {"C:\\videos\\a.avi", false}, {"videos/a.avi", false},
        {"a.avi", false},                    {"/tmp/a:b.avi", false},      {"./http://x", false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(gfx::LooksLikeUrl(row.name), row.url) << row.name;
        if (row.url) {
            std::unique_ptr<gfx::Movie> movie;
            EXPECT_EQ(gfx::Movie::Open(row.name, movie), gfx::Movie::OpenResult::Refused) << row.name;
            EXPECT_EQ(movie, nullptr);
        }
    }
}

// The twin's own errors (the engine's texture refuses missing and URL-like
// names before it asks the twin, so the twin is opened directly here).
TEST_F(VideoTextureTest, OpenErrorsNameWhatFailed)
{
    ASSERT_NE(Device(), nullptr);
    dir.Write("text.avi", "this is no video at all, just some words in a file");
    const std::string soundOnly = dir.File("sound.wav");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                      "sine=frequency=440:duration=0.2 \"" + soundOnly + "\""));
    const struct {
        std::string name;
        const char* error;
    } table[] = {
        {dir.File("none.avi"), "Error: qzcDxTextureVideo::InitGfx -> Can't open video\n"},
        {"http://127.0.0.1:9/clip.avi", "Error: qzcDxTextureVideo::InitGfx -> Can't open video\n"},
        {"file:" + dir.File("text.avi"), "Error: qzcDxTextureVideo::InitGfx -> Can't open video\n"},
        {dir.File("text.avi"), "Error: qzcDxTextureVideo::InitGfx -> Can't add source filter\n"},
        {soundOnly, "Error: qzcDxTextureVideo::InitGfx -> Could connect renderer filter to source filter\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        log.Clear();
        auto* video = static_cast<qzcTextureVideo*>(qzCreate(72));
        video->AddRef();
        videos.push_back(video);
        video->SetName(row.name.c_str());
        EXPECT_EQ(Twin(video)->InitGfx(video), -1);
        EXPECT_EQ(log.Count(LogLine::Error, row.error), 1);
        EXPECT_EQ(Twin(video)->GetTexture(), nullptr);
        video->Play(1);
        EXPECT_EQ(Twin(video)->GetTexture(), nullptr);  // nothing to play, nothing breaks
    }
}

// The program's rule for video names holds for the renderer's player too:
// a name it refuses is not opened, though the file is there and plays once
// the rule is gone.
TEST_F(VideoTextureTest, ANameTheProgramsRuleRefusesIsNotOpened)
{
    ASSERT_NE(Device(), nullptr);
    static std::string refused;
    refused = dir.File("ruled.avi");
    ASSERT_TRUE(MakeClip(refused, 32, 16, "mpeg4", ""));
    const auto open = [&] {
        log.Clear();
        auto* video = static_cast<qzcTextureVideo*>(qzCreate(72));
        video->AddRef();
        videos.push_back(video);
        video->SetName(refused.c_str());
        return Twin(video)->InitGfx(video);
    };
    qzcTextureVideo::RegisterNameRule([](const char* name) { return refused != name; });
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxTextureVideo::InitGfx -> Can't open video\n"), 1);
    EXPECT_EQ(Twin(videos.back())->GetTexture(), nullptr);
    qzcTextureVideo::RegisterNameRule(nullptr);
    EXPECT_EQ(open(), 0);
    EXPECT_NE(Twin(videos.back())->GetTexture(), nullptr);
}

TEST_F(VideoTextureTest, APowerOfTwoAdapterGetsALargerTextureAndScales)
{
    TestDxGfx* device = Device(true);
    ASSERT_NE(device, nullptr);
    const qzsGfxStat before = *device->GetStat();
    qzcTextureVideo* video = OpenClip("wide.avi", 320, 240, "mpeg4 -q:v 4", "");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetWidth(0), 320);
    EXPECT_EQ(video->GetHeight(0), 240);
    D3DSURFACE_DESC desc{};
    static_cast<IDirect3DTexture9*>(Twin(video)->GetTexture())->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_FLOAT_EQ(Twin(video)->GetUScale(), 0.625f);
    EXPECT_FLOAT_EQ(Twin(video)->GetVScale(), 0.9375f);
    EXPECT_EQ(device->GetStat()->textures, before.textures + 1);
    EXPECT_EQ(device->GetStat()->textureBytes, before.textureBytes + 512 * 256 * 2);
    video->ReleaseGfxRT(0, nullptr);
    EXPECT_EQ(device->GetStat()->textures, before.textures);
    EXPECT_EQ(device->GetStat()->textureBytes, before.textureBytes);

    const int32_t sizes[][4] = {{64, 48, 64, 64}, {3, 2, 4, 2}, {1, 1, 2, 2}, {100, 300, 128, 512}};
    for (const auto& s : sizes) {
        int32_t w = s[0], h = s[1];
        qzcDxTextureVideo::TextureSize(D3DPTEXTURECAPS_POW2, w, h);
        EXPECT_EQ(w, s[2]);
        EXPECT_EQ(h, s[3]);
        w = s[0], h = s[1];
        qzcDxTextureVideo::TextureSize(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, w, h);
        EXPECT_EQ(w, std::max(s[2], s[3]));
        EXPECT_EQ(h, std::max(s[2], s[3]));
        w = s[0], h = s[1];
        qzcDxTextureVideo::TextureSize(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, w, h);
        EXPECT_EQ(w, s[0]);
        EXPECT_EQ(h, s[1]);
    }
}

// A movie cut off in the middle of a picture stops with one error at the
// cut and its play state cleared; binding it again goes on without a crash.
// (Noise inside pictures is concealed by the decoder and plays on, as
// ffmpeg itself plays it.)
TEST_F(VideoTextureTest, ATruncatedMovieStopsWithOneMessage)
{
    ASSERT_NE(Device(), nullptr);
    const std::string whole = dir.File("whole.mp4");
    ASSERT_TRUE(Shell("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=s=64x48:r=10:d=1.2 "
                      "-c:v mpeg4 -q:v 2 -g 1 -movflags faststart \"" + whole + "\""));
    const std::string bytes = dir.Read("whole.mp4");
    ASSERT_GT(bytes.size(), 10000u);
    const std::string path = dir.File("cut.mp4");
    dir.Write("cut.mp4", bytes.substr(0, bytes.size() * 6 / 10));
    qzEcode opened = -5;
    qzcTextureVideo* video = Open(path, opened);
    ASSERT_EQ(opened, qzOK);
    const std::vector<Sample> samples = Play(video);
    EXPECT_FALSE(samples.back().playing);
    EXPECT_LT(samples.back().after, 1.0);  // before the whole clip's length
    const std::string error = "Error: qzcDxTextureVideo::GetTexture -> damaged video \"" + path + "\", stopped\n";
    EXPECT_EQ(log.Count(LogLine::Error, error), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(Twin(video)->GetTexture(), nullptr);
    EXPECT_EQ(log.Count(LogLine::Error, error), 1);
}

// A reset releases the movie's texture and makes it again; the next bound
// frame copies the last picture into it.
TEST_F(VideoTextureTest, AResetRemakesTheTextureWithTheLastPicture)
{
    TestDxGfx* device = Device();
    ASSERT_NE(device, nullptr);
    qzcTextureVideo* video = OpenClip("reset.avi", 64, 48, "mpeg4 -q:v 2", "");
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(PlayUntil(video, Green));
    video->Play(0);
    Twin(video)->GetTexture();  // stops the movie
    Twin(video)->ReleaseResource();
    EXPECT_EQ(Twin(video)->GetTexture(), nullptr);
    ASSERT_EQ(Twin(video)->InitResource(), qzOK);
    EXPECT_EQ(Centre(video, Twin(video)->GetTexture()), Green);
}

} // namespace
