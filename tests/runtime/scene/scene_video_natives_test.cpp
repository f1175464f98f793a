// The scene's video rows as far as the engine goes: a Theora clip made by
// ffmpeg at test time (red, green, blue, 0.4 s each, at 10 frames a
// second) is loaded as an engine video texture named as the script names
// it, replacing a texture of that name; played, paused and tested by name;
// its decoder, driven by time as the renderer's video twin drives it,
// shows the colour of the segment of that time. PFF names wait for the PFF
// player, names outside the data folder are refused, and the rows of PFF
// players find none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "engine/scene/texture_video.h"
#include "runtime/scene/scene_natives.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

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
    // Only PFF players stop or give a crop, and there are none.
    EXPECT_FALSE(Row("_StopVideo", name));
    EXPECT_EQ(Output().size(), before);

    SCENE_ARGS pff;
    pff.Text(0, "intro.PFF");
    EXPECT_FALSE(Row("_LoadVideo", pff));
    EXPECT_EQ(Last(), "Scene native _LoadVideo is not available for PFF videos: it needs the PFF video player, "
                      "which this program does not have yet");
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
