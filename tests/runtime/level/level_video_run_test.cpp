// Videos with sound on a level's objects, played by a script in the real
// program: two Theora clips with Vorbis sound (0.6 s and 1.2 s) show on
// two triangles; the script plays both, sees both playing, and waits for
// each to end. Each video's clock is the sound it plays, so each ends
// after its own length: the shorter first, and the run lasts at least the
// longer one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A clip of one colour and a 440 Hz tone of that length.
bool MakeClip(const std::string& path, double seconds)
{
    const std::string length = std::to_string(seconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y"
                                " -f lavfi -i color=c=red:s=32x16:r=10:d=" + length +
                                " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + length +
                                " -ac 2 -pix_fmt yuv420p -c:v libtheora -c:a libvorbis \"" + path + "\"";
    return std::system(command.c_str()) == 0;
}

} // namespace

class LevelVideoRunTest : public LevelTest {};

TEST_F(LevelVideoRunTest, TwoVideosWithSoundPlayToTheirOwnEnds)
{
    TempDir game;
    ASSERT_TRUE(MakeClip(game.File("short.ogv"), 0.6));
    ASSERT_TRUE(MakeClip(game.File("long.ogv"), 1.2));
    qztPtr<qzcScene> file(NewEngineScene());
    AddVideoObject(file, "short.ogv", "short.ogv", -100);
    AddVideoObject(file, "long.ogv", "long.ogv", 0);
    ASSERT_TRUE(WriteLevelGame(game, file, qzsPoint3f(0.0f, 50.0f, 0.0f)));
    game.Write("EXTDatasScript/Game.logo",
               "_CreateLevel \"Room.logo\"\n"
               "set n 0\n"
               "set shortEnd 0\n"
               "set longEnd 0\n"
               "to frame [\n"
               "  set n n + 1\n"
               "  if n = 3 [ _Print \"start\" _PlayVideo \"short.ogv\" true _PlayVideo \"long.ogv\" true ]\n"
               "  if n = 4 [ _Print [\"playing\" _IsVideoPlaying \"short.ogv\" _IsVideoPlaying \"long.ogv\"] ]\n"
               "  if n > 4 [\n"
               "    if shortEnd = 0 [\n"
               "      if not _IsVideoPlaying \"short.ogv\" [ set shortEnd n _Print \"short ended\" ]\n"
               "    ]\n"
               "    if longEnd = 0 [\n"
               "      if not _IsVideoPlaying \"long.ogv\" [ set longEnd n _Print \"long ended\" ]\n"
               "    ]\n"
               "    if longEnd > 0 [ if shortEnd > 0 [ _Print [\"short first\" shortEnd < longEnd] _Quit ] ]\n"
               "  ]\n"
               "]\n"
               "_SetOnFrame @frame\n");
    PROGRAM_RUNNER zant;
    const auto begun = std::chrono::steady_clock::now();
    const PROGRAM_RUN run = zant.Run(game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    EXPECT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
    // A list prints its items side by side.
    EXPECT_NE(log.find("playingtruetrue"), std::string::npos) << log;
    EXPECT_NE(log.find("short ended"), std::string::npos) << log;
    EXPECT_NE(log.find("short firsttrue"), std::string::npos) << log;
    // The whole run, start-up included, lasts at least the longer clip.
    EXPECT_GE(seconds, 1.2) << log;
}
