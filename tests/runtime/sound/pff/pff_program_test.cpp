// PFF videos loaded by the scene scripts of a game that the real program
// zant runs headless: damaged files (a DDS stream header of sizes above
// 2^31) are refused by `_LoadVideo`, a frame time that is no number of
// seconds ends its video, each with a message naming the file, and the
// game goes on with its frames instead of freezing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/app/program/program_runner.h"
#include "tests/runtime/sound/pff/pff_bytes.h"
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
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        for (const std::string& message : c.messages)
            EXPECT_GE(IndexOf(message), 0) << message << "\n" << log;
        EXPECT_GE(IndexOf("loading"), 0) << log;
        // A failed native ends the scene's script there.
        EXPECT_EQ(IndexOf("loaded") >= 0, c.loads) << log;
    }
}
