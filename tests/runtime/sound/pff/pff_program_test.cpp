// PFF videos loaded by the scene scripts of a game that the real program
// zant runs headless: two videos of ImageMagick's DXT1 frames, written by
// the encoder, are shown as the background by their names right after
// `_LoadVideo`, through the fixed-function renderer; damaged files (a DDS stream header of sizes above
// 2^31) are refused by `_LoadVideo`, a frame time that is no number of
// seconds ends its video, each with a message naming the file, and the
// game goes on with its frames instead of freezing. Other files that
// neither the engine's decoder nor the renderer's player opens are refused
// by `_LoadVideo` with a message naming them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/sound/pff/pff_codec.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/media/pictures/picture_test_support.h"
#include "tests/runtime/media/video/pff_bytes.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The scene loads a video, then prints; the game counts its frames.
const char* const kMain =
    "_SetRenderer -1\n"
    "_SetRuntime true false 320 240\n"
    "set n 0\n"
    "to frame [ set n n + 1 _Print [\"frame \" n] ]\n"
    "_SetOnFrame @frame\n"
    "_CreateScene \"S\" \"s.logo\"\n";

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A "VIDEO_DDS" file whose first frame carries the stream header given.
Bytes DdsFile(const Bytes& streamHeader)
{
    PFF_BYTES file;
    file.Header({"VIDEO_DDS"}).Frame(0.0, {{"VIDEO", streamHeader}}).Frame(0.04, {}).End();
    return file.bytes;
}

class PffProgramTest : public testing::Test {
protected:
    std::vector<std::string> Entries() const { return LogEntries(ReadFile(game.File("ZANT_0.log"))); }
    // The index of the first entry that is `entry`; -1 when none is.
    int IndexOf(const std::string& entry) const
    {
        const std::vector<std::string> entries = Entries();
        const auto found = std::find(entries.begin(), entries.end(), entry);
        return found == entries.end() ? -1 : int(found - entries.begin());
    }
    TempDir game;
};

}  // namespace

TEST_F(PffProgramTest, DamagedVideosEndWithMessagesNamingThemAndTheGameGoesOn)
{
    PFF_BYTES endless;
    endless.Header({}).Frame(0.0, {}).Frame(0.04, {}).Frame(HUGE_VAL, {}).End();
    struct CASE {
        const char* name;
        Bytes bytes;
        bool loads;               // _LoadVideo succeeds
        std::vector<std::string> messages;  // the last one ends the wait
    } cases[] = {
        // Sizes whose power-of-two texture side does not fit 32 bits.
        {"wide.pff", DdsFile(DdsStreamHeader(0x80000008u, 8, 64)), false,
         {"Warning : HEADER problem!!! (wide.pff)", "Warning : video wide.pff refused: a block cannot be decoded"}},
        {"tall.pff", DdsFile(DdsStreamHeader(8, 0xFFFFFFFFu, 64)), false,
         {"Warning : HEADER problem!!! (tall.pff)", "Warning : video tall.pff refused: a block cannot be decoded"}},
        // Two frames, then one whose time is never reached.
        {"endless.pff", endless.bytes, true,
         {"Warning : video endless.pff ends: a frame time is not a number of seconds"}},
    };
    game.Write("Main.logo", kMain);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        game.Write("s.logo", std::string("_Print \"loading\"\n_LoadVideo \"") + c.name + "\"\n_Print \"loaded\"\n");
        game.Write(c.name, Text(c.bytes));
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        const std::string& last = c.messages.back();
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, [this, &last] {
            // Frames go on after the message.
            const int at = IndexOf(last);
            return at >= 0 && int(Entries().size()) > at + 5;
        }, 60);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        ASSERT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        for (const std::string& message : c.messages)
            EXPECT_GE(IndexOf(message), 0) << message << "\n" << log;
        EXPECT_GE(IndexOf("loading"), 0) << log;
        // A failed native ends the scene's script there.
        EXPECT_EQ(IndexOf("loaded") >= 0, c.loads) << log;
    }
}

TEST_F(PffProgramTest, AVideosTextureIsShownByItsNameRightAfterItIsLoaded)
{
    for (const char* name : {"intro", "outro"}) {
        const std::string folder = game.File(std::string(name) + "_frames");
        std::filesystem::create_directories(folder);
        std::string command = "true";
        for (int f = 0; f < 4; ++f)
            command += " && convert -size 64x32 xc:'rgb(" + std::to_string(40 * f) +
                       ",90,200)' -define dds:compression=dxt1 -define dds:mipmaps=0 " + folder + "/f" +
                       std::to_string(f) + ".dds";
        ASSERT_TRUE(RunCommand(command));
        PFF_CODEC writer;
        ASSERT_TRUE(writer.Open(game.File(std::string(name) + ".pff").c_str(), true));
        DebugOutputOf([&] {
            ASSERT_TRUE(writer.Encode("VIDEO_DDS", folder.c_str(), 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      0.04f));
        });
    }
    game.Write("Main.logo",
               "_SetRuntime true false 320 240\n"
               "set n 0\n"
               "to frame [ set n n + 1 _Print [\"frame \" n] ]\n"
               "_SetOnFrame @frame\n"
               "_CreateScene \"S\" \"s.logo\"\n");
    game.Write("s.logo",
               "_LoadVideo \"intro.pff\"\n"
               "_SetBackgroundImageNamed \"intro.pff\"\n"
               "_Print \"intro shown\"\n"
               "_LoadVideo \"outro.pff\"\n"
               "_SetBackgroundImageNamed \"outro.pff\"\n"
               "_Print \"outro shown\"\n");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, [this] {
        const int at = IndexOf("outro shown");
        return at >= 0 && int(Entries().size()) > at + 5;
    }, 60);
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    ASSERT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    EXPECT_GE(IndexOf("intro shown"), 0) << log;
    EXPECT_GE(IndexOf("outro shown"), 0) << log;
    EXPECT_LT(IndexOf("Texture doesn't exist!!!"), 0) << log;
}

TEST_F(PffProgramTest, OtherFilesThatNeverPlayAreRefusedWithAMessageNamingThem)
{
    std::string random(3000, '\0');
    uint32_t state = 54321;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    const std::string ogg("OggS\0\x02\0\0\0\0\0\0\0\0", 14);  // a page header cut short
    struct CASE {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty.ogv", "", "no decoder or player opens it"},
        {"cut.ogv", ogg, "no decoder or player opens it"},
        {"random.avi", random, "no decoder or player opens it"},
        {"text.mpg", "not a video at all\n", "no decoder or player opens it"},
        {"missing.ogv", "", "the file cannot be opened"},
    };
    game.Write("Main.logo", std::string("_OldSchoolRenderer\n") + (kMain + std::string(kMain).find('\n') + 1));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        game.Write("s.logo", std::string("_Print \"loading\"\n_LoadVideo \"") + c.name + "\"\n_Print \"loaded\"\n");
        if (std::string(c.name) != "missing.ogv")
            game.Write(c.name, c.bytes);
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        const std::string message = std::string("Warning : video ") + c.name + " refused: " + c.why;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, [this, &message] {
            const int at = IndexOf(message);
            return at >= 0 && int(Entries().size()) > at + 3;
        }, 60);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        ASSERT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        EXPECT_GE(IndexOf("loading"), 0) << log;
        EXPECT_LT(IndexOf("loaded"), 0) << log;
    }
}
