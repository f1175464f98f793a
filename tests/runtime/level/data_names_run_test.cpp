// A level file that names videos outside the game folder, played by the real
// program: the videos (an Ogg Theora clip for the engine's decoder, an AVI
// for the renderer's player) lie beside the game folder, and a watch on
// their folder shows that nothing opens them while the level is drawn; the
// log names each name refused.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/support/temp_dir.h"

class DataNamesRunTest : public LevelTest {};

TEST_F(DataNamesRunTest, ALevelFileOpensNoVideoOutsideTheGameFolder)
{
    TempDir game;
    const std::filesystem::path outside = std::filesystem::path(game.path()).parent_path() /
                                          (std::filesystem::path(game.path()).filename().string() + "-outside");
    std::filesystem::create_directories(outside);
    const std::string clip = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                             "color=c=red:s=32x16:r=10:d=0.3 -pix_fmt yuv420p ";
    ASSERT_EQ(std::system((clip + "-c:v libtheora \"" + (outside / "red.ogv").string() + "\"").c_str()), 0);
    ASSERT_EQ(std::system((clip + "-c:v mpeg4 \"" + (outside / "red.avi").string() + "\"").c_str()), 0);
    const std::string climbing = "../" + outside.filename().string() + "/red.ogv";
    const std::string absolute = (outside / "red.avi").string();

    qztPtr<qzcScene> file(NewEngineScene());
    AddVideoObject(file, "climbing", climbing, -100);
    AddVideoObject(file, "absolute", absolute, 0);
    ASSERT_TRUE(WriteLevelGame(game, file, qzsPoint3f(0.0f, 50.0f, 0.0f)));

    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, outside.c_str(), IN_OPEN | IN_ACCESS), 0);
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    char events[4096];
    const ssize_t seen = read(watch, events, sizeof events);
    close(watch);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    EXPECT_LE(seen, 0) << "a file beside the game folder was opened";
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    for (const std::string& name : {climbing, absolute})
        EXPECT_NE(log.find("Video : name refused (outside the data folder) : " + name), std::string::npos)
            << name << "\n" << log;
    std::filesystem::remove_all(outside);
}
