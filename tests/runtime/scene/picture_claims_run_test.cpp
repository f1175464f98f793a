// Pictures whose header claims more than their bytes hold, used by a game
// run by the real program zant and drawn by the fixed-function plug-in: a
// TGA of 18 bytes whose image type carries no pixel data and whose header
// says 16384 x 16384, used as a scene texture, a background and a panel's
// bitmap. Each use is refused with a line naming the file; the game goes
// on to its end and the program never holds the gigabyte a picture of
// that size would take.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// An 18-byte TGA header of the image type and depth, claiming w x h.
std::string TgaHeaderOnly(int type, int depth, int w, int h)
{
    std::string header(18, '\0');
    header[2] = char(type);
    header[12] = char(w & 0xFF);
    header[13] = char(w >> 8);
    header[14] = char(h & 0xFF);
    header[15] = char(h >> 8);
    header[16] = char(depth);
    return header;
}

} // namespace

TEST(PictureClaimsRunTest, AHeaderThatClaimsPixelsItDoesNotHoldIsRefusedAndTheGameGoesOn)
{
    TempDir game;
    std::filesystem::create_directories(game.File("EXTDatasTexture"));
    // Image types 99 and 174 carry no pixel data.
    game.Write("EXTDatasTexture/t99.tga", TgaHeaderOnly(99, 32, 16384, 16384));
    game.Write("EXTDatasTexture/t174.tga", TgaHeaderOnly(174, 32, 16384, 16384));
    game.Write("t99.tga", TgaHeaderOnly(99, 32, 16384, 16384));
    game.Write("Main.logo", "_SetRenderer 0\n_SetRuntime true false 320 240\n_CreateScene \"S\" \"s.logo\"\n");
    game.Write("s.logo", R"(set k 0
_CreateInterface "i.logo"
to frame [
  set k k + 1
  if k = 1 [ _LoadTexture "claimed" "t99.tga" false _Print "texture loaded" ]
  if k = 2 [ _SetBackgroundImage "t174.tga" _Print "background set" ]
  if k = 8 [ _Print "done" _Quit ]
]
_SetOnFrame @frame
)");
    game.Write("i.logo", "_CreatePanel\n_SetCurrentPanel 0\n_SetSize 0.5 0.5\n_SetBitmap _GetBitmap \"t99.tga\"\n"
                         "_Print \"panel shown\"\n");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    EXPECT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
    const std::vector<std::string> entries = LogEntries(log);
    for (const char* line : {"texture loaded", "background set", "panel shown", "done"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), line), entries.end()) << line << "\n" << log;
    // One refusal for each file, naming it.
    for (const char* file : {"t99.tga", "t174.tga"}) {
        const auto said = std::find_if(entries.begin(), entries.end(), [file](const std::string& entry) {
            return entry.find("qzcBitmap::LoadTGA -> \"") != std::string::npos && entry.find(file) != std::string::npos &&
                   entry.find("no pixel data for 16384x16384") != std::string::npos;
        });
        EXPECT_NE(said, entries.end()) << file << "\n" << log;
    }
    // The most memory the program held: far below one such picture (1 GB).
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "KB";
}
