// PFF videos loaded by the scene scripts of a game that the real program
// zant runs headless: damaged files (a DDS stream header of sizes above
// 2^31, frame times that are no number of seconds) are refused by
// `_LoadVideo` with messages naming them, and the game goes on with its
// frames instead of freezing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/runtime/app/program/program_runner.h"
#include "tests/runtime/sound/pff/pff_bytes.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Each scene loads one video, then prints; the game counts its frames.
const char* const kMain =
    "_SetRenderer -1\n"
    "_SetRuntime true false 320 240\n"
    "set n 0\n"
    "to frame [ set n n + 1 _Print [\"frame \" n] ]\n"
    "_SetOnFrame @frame\n"
    "_CreateScene \"A\" \"a.logo\"\n"
    "_CreateScene \"B\" \"b.logo\"\n";

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A "VIDEO_DDS" file whose first frame carries the stream header given.
Bytes DdsFile(const Bytes& streamHeader, double firstTime = 0.0)
{
    PFF_BYTES file;
    file.Header({"VIDEO_DDS"}).Frame(firstTime, {{"VIDEO", streamHeader}}).Frame(firstTime + 0.04, {}).End();
    return file.bytes;
}

bool Has(const std::vector<std::string>& entries, const std::string& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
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

TEST_F(PffProgramTest, DamagedVideosAreRefusedWithMessagesNamingThemAndTheGameGoesOn)
{
    game.Write("Main.logo", kMain);
    game.Write("a.logo", "_Print \"a loads\"\n_LoadVideo \"wide.pff\"\n_Print \"a loaded\"\n");
    game.Write("b.logo", "_Print \"b loads\"\n_LoadVideo \"tall.pff\"\n_Print \"b loaded\"\n");
    // Sizes whose power-of-two texture side does not fit 32 bits.
    game.Write("wide.pff", Text(DdsFile(DdsStreamHeader(0x80000008u, 8, 64))));
    game.Write("tall.pff", Text(DdsFile(DdsStreamHeader(8, 0xFFFFFFFFu, 64))));

    const std::string lastMessage = "Warning : video tall.pff refused: a block cannot be decoded";
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, [this, &lastMessage] {
        const int at = IndexOf(lastMessage);
        // Frames go on after the refusals.
        return at >= 0 && int(Entries().size()) > at + 5;
    }, 60);
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    ASSERT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    const std::vector<std::string> entries = Entries();
    for (const char* file : {"wide.pff", "tall.pff"}) {
        EXPECT_TRUE(Has(entries, std::string("Warning : HEADER problem!!! (") + file + ")")) << log;
        EXPECT_TRUE(Has(entries, std::string("Warning : video ") + file + " refused: a block cannot be decoded"))
            << log;
    }
    // The failed native ends each scene's script there.
    EXPECT_TRUE(Has(entries, "a loads")) << log;
    EXPECT_TRUE(Has(entries, "b loads")) << log;
    EXPECT_FALSE(Has(entries, "a loaded")) << log;
    EXPECT_FALSE(Has(entries, "b loaded")) << log;
}
