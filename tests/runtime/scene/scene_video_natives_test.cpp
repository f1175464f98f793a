// The scene's video rows as far as the engine goes: a Theora clip made by
// ffmpeg at test time (red, green, blue, 0.4 s each, at 10 frames a
// second) is loaded as an engine video texture named as the script names
// it, replacing a texture of that name; played, paused and tested by name;
// its decoder, driven by time as the renderer's video twin drives it,
// shows the colour of the segment of that time. A PFF file of 640 x 480
// DXT1 frames (ImageMagick's, written by the encoder) becomes a player of
// the scene, its picture a dynamic texture of the file's name; its crop
// (into corners known by their class registration), pause, play and stop
// go through the same rows. PFF files that never play (empty, cut, random
// bytes, a sound file, no frame) are refused with a message naming them.
// Names outside the data
// folder are refused, and the rows of PFF players find none by other
// names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "engine/scene/textures/texture_dynamic.h"
#include "engine/scene/textures/texture_video.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/sound/pff/pff_codec.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/support/impostor_object.h"

namespace {

bool MakeClip(const std::string& path)
{
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    for (const char* colour : {"0xFF0000", "0x00FF00", "0x0000FF"})
        command += " -f lavfi -i color=c=" + std::string(colour) + ":s=64x48:r=10:d=0.4";
    command += " -filter_complex \"[0][1][2]concat=n=3:v=1:a=0[v]\" -map \"[v]\"";
    command += " -c:v libtheora -q:v 8 -g 1 -pix_fmt yuv420p \"" + path + "\"";
    return std::system(command.c_str()) == 0;
}

enum Colour { Red, Green, Blue, Other };

// The colour of a B, G, R, x pixel.
Colour ColourOf(const uint8_t* pixel)
{
    const int b = pixel[0], g = pixel[1], r = pixel[2];
    if (r > 200 && g < 60 && b < 60)
        return Red;
    if (g > 200 && r < 60 && b < 60)
        return Green;
    if (b > 200 && r < 60 && g < 60)
        return Blue;
    return Other;
}

class SceneVideoNativesTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
        ASSERT_TRUE(StartRenderer());
        scene = MakeScene("S", nullptr);
        ASSERT_NE(scene, nullptr);
    }
    bool Row(const char* row, SCENE_ARGS& args) { return CallScene(scene, row, args.values); }
    std::string Last() const { return Output().back(); }
    qzcBaseTexture* Texture(const char* name) const { return qzGetGfxHandle()->FindTexture(name); }

    SCENE* scene = nullptr;
};

} // namespace

TEST_F(SceneVideoNativesTest, ATheoraClipPlaysIntoAVideoTextureWithTheColourOfItsTime)
{
    ASSERT_TRUE(MakeClip(Root().File("clip.ogv"))) << "ffmpeg could not make the clip";
    // A texture of the name already there is replaced.
    qztPtr<qzcBaseTexture> old(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    old->SetName("clip.ogv");
    qzGetGfxHandle()->AddTexture(old.get());
    ASSERT_EQ(Texture("clip.ogv"), old.get());

    SCENE_ARGS load;
    load.Text(0, "clip.ogv");
    ASSERT_TRUE(Row("_LoadVideo", load));
    qzcBaseTexture* texture = Texture("clip.ogv");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture, old.get());
    ASSERT_TRUE(qzIsKindOf(texture->Class(), qzCLASS_TextureVideo));
    auto* video = static_cast<qzcTextureVideo*>(texture);
    EXPECT_STREQ(video->GetName(), "clip.ogv");
    ASSERT_NE(video->GetCodec(), nullptr);  // Ogg Theora: the engine's own decoder
    EXPECT_EQ(video->GetWidth(0), 64);
    EXPECT_EQ(video->GetHeight(0), 48);

    SCENE_ARGS name;
    name.Text(0, "clip.ogv");
    ASSERT_TRUE(Row("_IsVideoPlaying", name));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    SCENE_ARGS play;
    play.Text(0, "clip.ogv").Boolean(1, true);
    ASSERT_TRUE(Row("_PlayVideo", play));
    EXPECT_EQ(video->IsPlaying(), 1);
    ASSERT_TRUE(Row("_IsVideoPlaying", name));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());

    // The decoder driven by time in steps of 50 ms, as the video twin
    // drives it: at 0.2 s the red segment, at 0.6 s green, at 1.0 s blue.
    qzcVideoCodec* codec = video->GetCodec();
    std::vector<uint8_t> pixels(64 * 48 * 4);
    bool anyFrame = false;
    double time = 0.0;
    for (const auto& [at, colour] : std::vector<std::pair<double, Colour>>{{0.2, Red}, {0.6, Green}, {1.0, Blue}}) {
        while (time < at - 1e-9) {
            if (codec->Update(0.05f, 0) == 1) {
                codec->WriteFrame(pixels.data(), 64 * 4);
                anyFrame = true;
            }
            time += 0.05;
        }
        ASSERT_TRUE(anyFrame);
        EXPECT_EQ(ColourOf(&pixels[(24 * 64 + 32) * 4]), colour) << "at " << at << " s";
    }

    play.Boolean(1, false);
    ASSERT_TRUE(Row("_PlayVideo", play));
    EXPECT_EQ(video->IsPlaying(), 0);
    ASSERT_TRUE(Row("_IsVideoPlaying", name));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
}

TEST_F(SceneVideoNativesTest, VideoRowsThatFindNothingAndNamesThatAreRefused)
{
    SCENE_ARGS play;
    play.Text(0, "none.ogv").Boolean(1, true);
    EXPECT_FALSE(Row("_PlayVideo", play));
    EXPECT_EQ(Last(), "Video doesn't exist");
    // A texture of another kind: false without a message.
    qztPtr<qzcBaseTexture> plain(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    plain->SetName("plain");
    qzGetGfxHandle()->AddTexture(plain.get());
    play.Text(0, "plain");
    const size_t before = Output().size();
    EXPECT_FALSE(Row("_PlayVideo", play));
    EXPECT_EQ(Output().size(), before);
    SCENE_ARGS name;
    name.Text(0, "plain");
    ASSERT_TRUE(Row("_IsVideoPlaying", name));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    // Only PFF players stop, and there is none of the name.
    EXPECT_FALSE(Row("_StopVideo", name));
    EXPECT_EQ(Output().size(), before);

    // A PFF file that does not open: no player.
    SCENE_ARGS pff;
    pff.Text(0, "intro.PFF");
    EXPECT_FALSE(Row("_LoadVideo", pff));
    EXPECT_TRUE(scene->videos.empty());
    EXPECT_EQ(Texture("intro.PFF"), nullptr);

    for (const char* refused : {"../clip.ogv", "/etc/clip.ogv", "a/../../clip.ogv"}) {
        SCENE_ARGS bad;
        bad.Text(0, refused);
        EXPECT_FALSE(Row("_LoadVideo", bad)) << refused;
        EXPECT_EQ(Last().rfind("_LoadVideo : name refused", 0), 0u) << Last();
        EXPECT_EQ(Texture(refused), nullptr) << refused;
    }
    SCENE_ARGS number;
    number.Number(0, 1.0f);
    EXPECT_FALSE(Row("_LoadVideo", number));
}

TEST_F(SceneVideoNativesTest, APffVideoPlaysAsAPlayerOfTheScene)
{
    std::filesystem::create_directories(Root().File("frames"));
    std::string command = "true";
    for (int f = 0; f < 3; ++f)
        command += " && convert -size 640x480 xc:'#" + std::string(f == 1 ? "20c040" : "c04020") +
                   "' -define dds:compression=dxt1 -define dds:mipmaps=0 " + Root().File("frames/f" + std::to_string(f) + ".dds");
    ASSERT_EQ(std::system(command.c_str()), 0) << "ImageMagick could not make the frames";
    {
        PFF_CODEC writer;
        ASSERT_TRUE(writer.Open(Root().File("intro.pff").c_str(), true));
        ASSERT_TRUE(writer.Encode("VIDEO_DDS", Root().File("frames").c_str(), 0, nullptr, nullptr, nullptr, 0, nullptr,
                                  nullptr, 0.04f));
    }
    SCENE_ARGS name;
    name.Text(0, "intro.pff");
    ASSERT_TRUE(Row("_LoadVideo", name));
    ASSERT_EQ(scene->videos.size(), 1u);
    auto* player = dynamic_cast<PFF_CODEC*>(scene->videos[0]);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(Row("_IsVideoPlaying", name));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());

    // The texture of the file's name exists once the row returns (DXT1
    // frames of 640 x 480 in a texture of 1024 x 1024), so the script can
    // show it at once.
    auto* texture = dynamic_cast<qzcTextureDynamic*>(Texture("intro.pff"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(0), 1024);
    SCENE_ARGS background;
    background.Text(0, "intro.pff");
    EXPECT_TRUE(Row("_SetBackgroundImageNamed", background)) << Last();
    player->Update(0.04f);
    EXPECT_EQ(dynamic_cast<qzcTextureDynamic*>(Texture("intro.pff")), texture);
    EXPECT_EQ(texture->GetWidth(0), 1024);
    EXPECT_EQ(texture->GetHeight(0), 1024);
    EXPECT_EQ(texture->GetFormat(0), int32_t(qzFMT_DXT1));
    ASSERT_NE(player->GetVideo(), nullptr);
    // The shown frame: the newest whose time the clock has reached; its
    // first block row as the DDS file holds it.
    const int index = player->GetClock() >= double(0.04f) ? 1 : 0;
    const std::string row = Root().Read("frames/f" + std::to_string(index) + ".dds").substr(128, 640 / 4 * 8);
    ASSERT_NE(player->GetVideo()->GetShownFrame(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(player->GetVideo()->GetShownFrame()), row.size()), row);

    // The crop: the picture's share of its texture.
    FIRST_REFERENCE_DATA upperLeft, lowerRight;
    upperLeft.value.SetObject(POINT_2::New(qzsPoint2f(9.0f, 9.0f)));
    lowerRight.value.SetObject(POINT_2::New(qzsPoint2f(9.0f, 9.0f)));
    SCENE_ARGS crop;
    crop.Text(0, "intro.pff");
    crop.values[1].SetObject(upperLeft.value.GetObject());
    crop.values[2].SetObject(lowerRight.value.GetObject());
    ASSERT_TRUE(Row("_GetVideoCrop", crop));
    const qzsPoint2f min = static_cast<POINT_2*>(upperLeft.value.GetObject())->Get();
    const qzsPoint2f max = static_cast<POINT_2*>(lowerRight.value.GetObject())->Get();
    EXPECT_EQ(min.x, 0.0f);
    EXPECT_EQ(min.y, 0.0f);
    EXPECT_EQ(max.x, 0.625f);
    EXPECT_EQ(max.y, 0.46875f);
    crop.Text(0, "other.pff");
    EXPECT_FALSE(Row("_GetVideoCrop", crop));
    // The corners are known by their class registration: another object
    // answering "Point2" is refused and left as it was.
    FIRST_REFERENCE_DATA impostor;
    auto* made = NewInArena<IMPOSTOR_OBJECT>();
    ASSERT_NE(made, nullptr);
    made->className = "Point2";
    impostor.value.SetObject(made);
    crop.Text(0, "intro.pff");
    crop.values[2].SetObject(impostor.value.GetObject());
    EXPECT_FALSE(Row("_GetVideoCrop", crop));
    EXPECT_STREQ(static_cast<IMPOSTOR_OBJECT*>(impostor.value.GetObject())->className, "Point2");

    // Paused and run again through _PlayVideo; the playing bit stays.
    SCENE_ARGS play;
    play.Text(0, "intro.pff").Boolean(1, false);
    ASSERT_TRUE(Row("_PlayVideo", play));
    EXPECT_NE(player->GetState() & PFF_CODEC::kPaused, 0u);
    ASSERT_TRUE(Row("_IsVideoPlaying", name));
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    play.Boolean(1, true);
    ASSERT_TRUE(Row("_PlayVideo", play));
    EXPECT_EQ(player->GetState() & PFF_CODEC::kPaused, 0u);

    // Stopped while playing, and again while stopped: it ends stopped.
    ASSERT_TRUE(Row("_StopVideo", name));
    ASSERT_TRUE(Row("_IsVideoPlaying", name));
    EXPECT_FALSE(MainVMThread->result.GetBoolean());
    EXPECT_EQ(player->GetVideo(), nullptr);
    ASSERT_TRUE(Row("_StopVideo", name));
    EXPECT_EQ(player->GetState() & PFF_CODEC::kPlaying, 0u);
    // Played again, paused from the start.
    ASSERT_TRUE(Row("_PlayVideo", play.Boolean(1, false)));
    EXPECT_EQ(player->GetState() & (PFF_CODEC::kPlaying | PFF_CODEC::kPaused), PFF_CODEC::kPlaying | PFF_CODEC::kPaused);
}

TEST_F(SceneVideoNativesTest, PffFilesThatNeverPlayAreRefusedWithAMessageNamingThem)
{
    std::string random(3000, '\0');
    uint32_t state = 12345;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    const std::string header("PFF0.0\0VIDEO_DDS\0SOUND_WAV\0EN\0ENDHEADER", 40);
    // A WAV file's RIFF and format chunks, the start of its data.
    const std::string wav("RIFF\xb4\x01\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x22\x56\0\0\x88\x58\x01\0\x04\0\x10\0"
                          "data\x90\x01\0\0",
                          44);
    struct CASE {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty.pff", "", "not a PFF file"},
        {"cut.pff", header.substr(0, 12), "not a PFF file"},
        {"random.pff", random, "not a PFF file"},
        {"sound.pff", wav + std::string(400, '\x11'), "not a PFF file"},
        {"frameless.pff", header, "the file ends without ENDFILE"},
    };
    for (const CASE& c : cases) {
        Root().Write(c.name, c.bytes);
        SCENE_ARGS name;
        name.Text(0, c.name);
        EXPECT_FALSE(Row("_LoadVideo", name)) << c.name;
        EXPECT_EQ(Last(), std::string("Warning : video ") + c.name + " refused: " + c.why);
        EXPECT_TRUE(scene->videos.empty()) << c.name;
        ASSERT_TRUE(Row("_IsVideoPlaying", name));
        EXPECT_FALSE(MainVMThread->result.GetBoolean()) << c.name;
    }
    // A file that does not open is named too.
    SCENE_ARGS missing;
    missing.Text(0, "missing.pff");
    EXPECT_FALSE(Row("_LoadVideo", missing));
    EXPECT_EQ(Last(), "Warning : video missing.pff refused: the file cannot be opened");
}
