// The writers a game reaches through the "GameEngine" table, run by the real
// program zant: a video encoded, a program compiled, a folder of pictures
// converted and a posted save, each into a place it cannot write (a full
// disk, a folder that is not there) or from an input that is not there.
// What holds: a failure is a failed native with a line naming the file and
// the system's reason, the earlier file of that name stays whole, nothing
// half-written is left, and the game goes on to its end.
//
// The full disk is a small tmpfs mounted for the test (the test runs as
// root, or the test is skipped where mounting is refused).
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga_picture.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Fills the file system holding `folder` to its last byte.
void Fill(const std::string& folder)
{
    std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    // What is left of a last page.
    filler = std::fopen((folder + "/filler-end").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    while (std::fputc('x', filler) != EOF && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
}

class WritersRunTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_mounted)
            umount2(game.File("disk").c_str(), MNT_DETACH);
    }

    // A tmpfs of 64 KB at "disk" in the game folder holding `files` (name,
    // bytes), then filled; false where mounting is refused.
    bool MountFullDisk(const std::vector<std::pair<std::string, std::string>>& files)
    {
        const std::string disk = game.File("disk");
        std::filesystem::create_directories(disk);
        m_mounted = mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!m_mounted)
            return false;
        for (const auto& [name, bytes] : files)
            std::ofstream(disk + "/" + name, std::ios::binary) << bytes;
        Fill(disk);
        return true;
    }

    // Runs the game: its main script makes the scene "Yard.logo", whose
    // script is given (it must print "done" and quit); the log's entries.
    std::vector<std::string> Play(const std::string& sceneScript)
    {
        game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\n_CreateScene \"Yard.logo\" \"yard.logo\"\n");
        game.Write("yard.logo", sceneScript);
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        const std::string log = RawLog();
        EXPECT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
        const std::vector<std::string> entries = LogEntries(log);
        EXPECT_NE(std::find(entries.begin(), entries.end(), "done"), entries.end()) << log;
        return entries;
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }
    static bool Holds(const std::vector<std::string>& entries, const std::string& entry)
    {
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    // The names in a folder, sorted.
    static std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir game;
    bool m_mounted = false;
};

// A scene script that runs one step a frame after its prelude (a failing
// native ends the run of the script it is in), then prints "done" and
// quits.
std::string Steps(const std::vector<std::string>& steps, const std::string& prelude = "")
{
    std::string script = prelude + "set k 0\nto frame [\n  set k k + 1\n";
    for (size_t i = 0; i < steps.size(); ++i)
        script += "  if k = " + std::to_string(i + 1) + " [ " + steps[i] + " ]\n";
    script += "  if k = " + std::to_string(steps.size() + 1) + " [ _Print \"done\" _Quit ]\n]\n_SetOnFrame @frame\n";
    return script;
}

const std::string kSystemFull = std::strerror(ENOSPC);
const std::string kSystemMissing = std::strerror(ENOENT);

} // namespace

// A video encoded onto a full disk, or into a folder that is not there,
// fails with the reason; the earlier video of that name is kept whole.
TEST_F(WritersRunTest, AVideoThatCannotBeWrittenFailsWithTheReasonAndKeepsTheEarlierOne)
{
    std::filesystem::create_directories(game.File("frames"));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(std::system(("convert -size 64x64 xc:red -define dds:compression=dxt1 -define dds:mipmaps=0 " +
                               game.File("frames/f" + std::to_string(i) + ".dds"))
                                  .c_str()),
                  0);
    const std::string earlier = "an earlier video, kept whole";
    if (!MountFullDisk({{"v.pff", earlier}}))
        GTEST_SKIP() << "mounting a tmpfs is refused here";
    // (The row declares no result: the call is a statement.)
    const std::string encode = R"(_PFFEncode ["VIDEO_DDS" "frames"] [] [] [NAME 25] _Print ["encoded " NAME])";
    auto Encoding = [&](const std::string& name) {
        std::string step = encode;
        for (size_t at = step.find("NAME"); at != std::string::npos; at = step.find("NAME"))
            step.replace(at, 4, "\"" + name + "\"");
        return step;
    };
    const std::vector<std::string> log =
        Play(Steps({Encoding("disk/v.pff"), Encoding("nowhere/v.pff"), Encoding("v.pff")}));
    const std::string all = ::testing::PrintToString(log);
    EXPECT_TRUE(Holds(log, "_PFFEncode: cannot write \"disk/v.pff\" (" + kSystemFull + ")")) << all;
    EXPECT_TRUE(Holds(log, "_PFFEncode: cannot write \"nowhere/v.pff\" (" + kSystemMissing + ")")) << all;
    // The two failures are the script's errors; the third writes its file.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.rfind("SCRIPT ERROR!!! : _PFFEncode", 0) == 0; }),
              2)
        << all;
    EXPECT_TRUE(Holds(log, "encoded v.pff")) << all;
    EXPECT_FALSE(Holds(log, "encoded disk/v.pff")) << all;
    EXPECT_FALSE(Holds(log, "encoded nowhere/v.pff")) << all;
    EXPECT_EQ(game.Read("disk/v.pff"), earlier);
    EXPECT_EQ(Names(game.File("disk")), (std::vector<std::string>{"filler", "filler-end", "v.pff"}));
    EXPECT_EQ(game.Read("v.pff").substr(0, 17), std::string("PFF0.0\0VIDEO_DDS\0", 17));
    EXPECT_FALSE(std::filesystem::exists(game.File("nowhere")));
}

// A compile that fails (a missing script, a full disk) leaves the program
// compiled earlier under that name as it was.
TEST_F(WritersRunTest, AFailedCompileKeepsTheProgramCompiledEarlier)
{
    game.Write("tool.logo", "_Print \"tool runs\"\n");
    if (!MountFullDisk({}))
        GTEST_SKIP() << "mounting a tmpfs is refused here";
    const std::vector<std::string> log = Play(Steps({
        R"(_Print ["compiled " _Compile "GameEngine" "tool.logo" "tool.bin" false])",
        R"(_Compile "GameEngine" "missing.logo" "tool.bin" false)",
        R"(_Compile "Game" "missing.logo" "tool.bin" false)",
        R"(_Print ["compiled " _Compile "GameEngine" "tool.logo" "disk/tool.bin" false])",
    }));
    const std::string all = ::testing::PrintToString(log);
    ASSERT_TRUE(Holds(log, "compiled true")) << all;
    EXPECT_TRUE(Holds(log, "compiled false")) << all;
    EXPECT_TRUE(Holds(log, "_Compile: cannot write \"disk/tool.bin\" (" + kSystemFull + ")")) << all;
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.rfind("SCRIPT ERROR!!! : _Compile", 0) == 0; }),
              2)
        << all;
    // The program written by the first step is what stands there: a new
    // compile of the same script writes the same bytes.
    const std::string first = game.Read("tool.bin");
    ASSERT_GT(first.size(), 16u);
    std::filesystem::remove(game.File("ZANT_0.log"));
    Play(Steps({R"(_Compile "GameEngine" "tool.logo" "again.bin" false)"}));
    EXPECT_EQ(game.Read("again.bin"), first);
    EXPECT_EQ(Names(game.File("disk")), (std::vector<std::string>{"filler", "filler-end"}));
}

// A folder of pictures converted from a folder that is not there, or into
// one that is not there, fails with the reason.
TEST_F(WritersRunTest, AFolderConversionThatCannotBeDoneFailsWithTheReason)
{
    std::filesystem::create_directories(game.File("pics"));
    std::filesystem::create_directories(game.File("out"));
    std::filesystem::create_directories(game.File("empty"));
    game.Write("pics/a.tga", TgaPicture(8, 8, 10, 20, 30, 255));
    const std::vector<std::string> log = Play(Steps({
        R"(_TGADirToDDS "missing" "out")",
        R"(_TGADirToDDS "pics" "nowhere")",
        R"(_TGADirToDDS "empty" "out" _Print "empty converted")",
        R"(_TGADirToDDS "pics" "out" _Print "pics converted")",
    }));
    const std::string all = ::testing::PrintToString(log);
    EXPECT_TRUE(Holds(log, "_TGADirToDDS: cannot read the folder \"missing\" (" + kSystemMissing + ")")) << all;
    EXPECT_TRUE(Holds(log, "_TGADirToDDS: cannot write \"nowhere/a.tga.dds\" (" + kSystemMissing + ")")) << all;
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& e) { return e.rfind("SCRIPT ERROR!!! : _TGADirToDDS", 0) == 0; }),
              2)
        << all;
    EXPECT_TRUE(Holds(log, "empty converted")) << all;
    EXPECT_TRUE(Holds(log, "pics converted")) << all;
    EXPECT_EQ(Names(game.File("out")), std::vector<std::string>{"a.tga.dds"});
}

// A save posted onto a full disk says the system's reason, as `_SaveData`
// does, and keeps the earlier save.
TEST_F(WritersRunTest, APostedSaveOnAFullDiskSaysTheSystemsReason)
{
    const std::string earlier = "an earlier save, kept whole";
    if (!MountFullDisk({{"game.sav", earlier}}))
        GTEST_SKIP() << "mounting a tmpfs is refused here";
    game.Write("l.logo", "set here 1\n");
    const std::string prelude =
        "set L []\nrepeat 2000 [ set L lastput \"0123456789012345678901234567890123456789\" L ]\n"
        "_CreateLevel \"l.logo\"\n";
    const std::vector<std::string> log = Play(Steps({
        R"(_PostSaveData "disk/game.sav" processid _Print "posted")",
        R"(_Print "a frame later")",
    }, prelude));
    const std::string all = ::testing::PrintToString(log);
    ASSERT_TRUE(Holds(log, "posted")) << all;
    EXPECT_TRUE(Holds(log, "Save failed, previous file kept : disk/game.sav (" + kSystemFull + ")")) << all;
    EXPECT_EQ(game.Read("disk/game.sav"), earlier);
    EXPECT_EQ(Names(game.File("disk")), (std::vector<std::string>{"filler", "filler-end", "game.sav"}));
}
