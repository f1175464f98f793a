// The real zant, run on a temporary game folder: a "Main.logo" that prints
// and runs frames until the system asks the program to quit, a compiled
// "Main" doing the same, a script that fails at run time (the game goes
// on), an editor's stop request, a second instance refused by the editor,
// a game folder that cannot be entered, and a save game written by one run
// and loaded by the next. The program's exit status is 0 after a normal
// shut-down; under the sanitizer build any leak fails the run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "runtime/base/files/io_mem.h"
#include "runtime/script/program/program.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen"};

const std::vector<std::string> kBanner = {
    "***********************************************************",
    "*                       ZANT                              *",
};

const char* const kFramesScript =
    "_Print \"hello\"\n"
    "_SetRenderer -1\n"
    "_SetRuntime true false 320 240\n"
    "set n 0\n"
    "to frame [ set n n + 1 _Print [\"frame \" n] ]\n"
    "to bye [ _Print \"bye\" ]\n"
    "_SetOnFrame @frame\n"
    "_SetOnEnd @bye\n";

// The lines that end a headless game whose first script starts no renderer.
const char* const kWaitsForARenderer =
    "the game waits for a renderer, and frames run scripts only once one runs: _SetRuntime starts one in "
    "run-time mode; in edit mode one starts once a window is open (_CreateUserWindow or the editor's)";
const char* const kNothingCanRun = "nothing can run without a display or an editor: the program ends";

bool Has(const std::vector<std::string>& entries, const std::string& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// The log after the banner's four lines: what the game itself printed.
std::vector<std::string> GameLines(const std::string& log)
{
    std::vector<std::string> entries = LogEntries(log);
    if (entries.size() < 4 || entries[0] != kBanner[0] || entries[1] != kBanner[1])
        return {"<no banner>"};
    return std::vector<std::string>(entries.begin() + 4, entries.end());
}

// Checks "hello", "frame 1" .. "frame k" (k at least 3), then "bye".
void ExpectFramesThenBye(const std::vector<std::string>& lines)
{
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "hello");
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], "frame " + std::to_string(i));
    EXPECT_EQ(lines.back(), "bye");
}

} // namespace

class ProgramTest : public ::testing::Test {
protected:
    std::string Log(int number = 0) const { return ReadFile(game.File("ZANT_" + std::to_string(number) + ".log")); }
    std::function<bool()> LogHas(const std::string& entry) const
    {
        return [this, entry] { return Has(LogEntries(Log()), entry); };
    }
    TempDir game;
};

TEST_F(ProgramTest, MainLogoRunsFramesUntilTheSystemAsksToQuit)
{
    game.Write("Main.logo", kFramesScript);
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("frame 3"));
    ASSERT_FALSE(run.timedOut) << Log();
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    ExpectFramesThenBye(GameLines(Log()));
    // The same text went to standard error, the debugger output's stand-in.
    EXPECT_NE(run.standardError.find("DEBUG \\*hello"), std::string::npos);
    // Nothing else was left behind but the log (and the script).
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(game.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST_F(ProgramTest, AScriptThatFailsAtRunTimeIsReportedAndTheGameGoesOn)
{
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\nset n 0\n"
                            "to frame [ set n n + 1 _Print [\"frame \" n] if n = 2 [ _SetRenderer \"x\" ] ]\n"
                            "_SetOnFrame @frame\n");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("frame 4"));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    // The failed call's box, answered for the user without a display
    // (Cancel), its text in the log, with the line naming the function,
    // the script and the line of the call; then the row name, as a failed
    // call reports it, the run's failure report, what happened in plain
    // words and that line again; frames go on.
    const std::vector<std::string> entries = LogEntries(Log());
    const auto box = std::find(entries.begin(), entries.end(),
                               "SCRIPT ERROR!!! : _SetRenderer : x,  ?\nframe\n"
                               "VM : in function frame, file Main.logo, line 4\n");
    ASSERT_NE(box, entries.end()) << Log();
    ASSERT_LT(box + 1, entries.end());
    EXPECT_TRUE(std::regex_match(*(box + 1), std::regex("_SetRenderer\nCallNative nSP = [0-9]+ nPC = [0-9]+\n"
                                                        "what happened: a native failed[^\n]*\n"
                                                        "VM : in function frame, file Main.logo, line 4")))
        << *(box + 1);
    EXPECT_NE(std::find(box, entries.end(), "frame 3"), entries.end());
}

// A frame function that fails the same way every frame: its box and its
// report once, then the count of the repeats, never a box per frame.
TEST_F(ProgramTest, AFrameFunctionThatFailsEveryFrameIsReportedOnceThenCounted)
{
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\nset n 0\n"
                            "to frame [ set n n + 1 _SetRenderer \"x\" ]\n"
                            "_SetOnFrame @frame\n");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("... repeated 10 times"));
    ASSERT_FALSE(run.timedOut) << Log();
    const std::vector<std::string> entries = LogEntries(Log());
    EXPECT_EQ(std::count(entries.begin(), entries.end(),
                         "SCRIPT ERROR!!! : _SetRenderer : x,  ?\nframe\nVM : in function frame, file Main.logo, line 4\n"),
              1)
        << Log();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& entry) { return entry.find("CallNative nSP") != std::string::npos; }),
              1)
        << Log();
    EXPECT_TRUE(Has(entries, "... repeated 1 times"));
}

// The renderer device's own reports reach the game's log: on a software
// rasteriser the anisotropy limit is said in ZANT_0.log, not only on
// standard error (where every log line also goes).
TEST_F(ProgramTest, TheRendererDevicesReportsGoToTheLog)
{
    game.Write("Main.logo", "_OldSchoolRenderer\n_SetRuntime true false 320 240\nset n 0\n"
                            "to frame [ set n n + 1 _Print [\"frame \" n] ]\n_SetOnFrame @frame\n");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("frame 2"));
    ASSERT_FALSE(run.timedOut) << Log();
    const char* const kLimited = "anisotropic filtering limited to 1 on the software rasteriser";
    if (run.standardError.find(kLimited) == std::string::npos)
        GTEST_SKIP() << "no software rasteriser: " << run.standardError;
    EXPECT_NE(Log().find(kLimited), std::string::npos) << Log();
}

// A missing folder, or a file given as the folder: the message, then
// status 2.
TEST_F(ProgramTest, AGameFolderThatCannotBeEnteredEndsAtOnceWithStatus2)
{
    game.Write("a_file", "not a folder");
    for (const char* name : {"missing", "a_file"}) {
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.File(name), kHeadless);
        EXPECT_EQ(run.exitStatus, 2) << name;
        EXPECT_NE(run.standardError.find("zant: cannot enter the game folder " + game.File(name)), std::string::npos)
            << name << ": " << run.standardError;
    }
}

// A native of another kind of script is the usual unknown word: the
// compiler's message says which kinds have it (the level's table and the
// character's hold `_SetMesh`; the first script's does not), and says
// nothing more of a word no table holds.
TEST_F(ProgramTest, AnUnknownWordThatIsANativeOfOtherScriptsSaysWhichHaveIt)
{
    const struct {
        const char* word;
        const char* said;  // the line after the "unknown word" line, or none
    } cases[] = {
        {"_SetMesh", "\"_SetMesh\" is a native of these kinds of script only: Level, Character"},
        {"_NoSuchNative", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        game.Write("Main.logo", std::string("_Print \"before\"\n") + c.word + " \"room.qz\"\n");
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless);
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        const std::vector<std::string> entries = LogEntries(Log());
        const auto unknown =
            std::find(entries.begin(), entries.end(), std::string("unknown word \"") + c.word + "\" in Main.logo, line 2");
        ASSERT_NE(unknown, entries.end()) << Log();
        ASSERT_LT(unknown + 1, entries.end());
        if (c.said)
            EXPECT_EQ(*(unknown + 1), c.said);
        else
            EXPECT_EQ((unknown + 1)->find("is a native"), std::string::npos) << *(unknown + 1);
    }
}

// Asked for its usage, the program prints it and ends (status 0) without
// taking the words for a folder; another option is refused with the usage
// (status 2). A folder whose name starts with "-" is still a folder.
TEST_F(ProgramTest, TheUsageIsPrintedAndOptionsAreNotTakenForFolders)
{
    PROGRAM_RUNNER zant;
    const auto run = [&](const std::string& arguments, std::string& out) {
        const std::string outFile = game.File("out.txt");
        const int status = std::system(("cd \"" + game.path() + "\" && SDL_VIDEODRIVER=offscreen \"" +
                                        zant.ProgramPath() + "\" " + arguments + " > out.txt 2>&1")
                                           .c_str());
        out = ReadFile(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    for (const char* help : {"--help", "-h"}) {
        EXPECT_EQ(run(help, out), 0) << help;
        EXPECT_EQ(out.rfind("usage: zant [GAME_FOLDER]\n", 0), 0u) << out;
        EXPECT_EQ(out.find("cannot enter"), std::string::npos) << out;
    }
    EXPECT_EQ(run("--verbose", out), 2);
    EXPECT_EQ(out.rfind("zant: unknown option --verbose\nusage: zant [GAME_FOLDER]\n", 0), 0u) << out;
    // A game folder named like an option: entered as any folder (it has no
    // first script, so the headless program says so and ends with status 2).
    std::filesystem::create_directory(game.File("-game"));
    EXPECT_EQ(run("./-game", out), 2);
    EXPECT_EQ(out.find("unknown option"), std::string::npos) << out;
    EXPECT_EQ(out.find("cannot enter"), std::string::npos) << out;
}

// Without a display or an editor nothing could ever run when the first
// script is missing, empty, does not compile or fails: one line names what
// is missing or failed (with the game folder or the script's full path)
// and the program ends with status 2.
TEST_F(ProgramTest, WithoutAFirstScriptThatRunsAHeadlessProgramSaysWhyAndEnds)
{
    const std::string folder = std::filesystem::canonical(game.path()).string();
    struct CASE {
        const char* what;
        const char* file;  // null: no first script
        const char* text;
        std::string line;
    };
    const CASE cases[] = {
        {"none", nullptr, "",
         "no first script: neither \"Main\" nor \"Main.logo\" is in the game folder \"" + folder + "\""},
        {"empty", "Main.logo", " \n", "the first script \"" + folder + "/Main.logo\" is empty"},
        {"not compiling", "Main.logo", "set [", "the first script \"" + folder + "/Main.logo\" does not compile"},
        {"failing", "Main.logo", "_Print 1 / 0\n", "the first script \"" + folder + "/Main.logo\" failed at run time"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(game.File("Main.logo"));
        std::filesystem::remove(game.File("ZANT_0.log"));
        if (c.file)
            game.Write(c.file, c.text);
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless);
        ASSERT_FALSE(run.timedOut) << Log();
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        const std::vector<std::string> entries = LogEntries(Log());
        EXPECT_EQ(std::count(entries.begin(), entries.end(), c.line), 1) << Log();
    }
}

TEST_F(ProgramTest, TheEditorsStopRequestEndsTheGame)
{
    game.Write("Main.logo", "_Print \"hello\"\nto bye [ _Print \"bye\" ]\n_SetOnEnd @bye\n");
    game.Write("editor.cfg", "stop_after_pumps 5\n");
    PROGRAM_RUNNER zant(true);
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> lines = GameLines(ReadFile(game.File("editor_output.txt")));
    EXPECT_EQ(lines, (std::vector<std::string>{"hello", "bye"}));
    EXPECT_EQ(Log(), "");  // attached: the log file stays empty
}

TEST_F(ProgramTest, ASecondInstanceIsRefusedByTheEditor)
{
    game.Write("Main.logo", "_Print \"never\"\n");
    game.Write("editor.cfg", "refuse\n");
    PROGRAM_RUNNER zant(true);
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless);
    EXPECT_EQ(run.exitStatus, 255);
    EXPECT_EQ(Log(), "ZANT.EXE ERROR : ZANT.EXE ALREADY LAUNCHED AND ATTACHED TO ZANT EDITOR\n");
}

TEST_F(ProgramTest, AnEditorOfAnotherVersionLeavesTheGameStandAlone)
{
    game.Write("Main.logo", kFramesScript);
    game.Write("editor.cfg", "version 3\n");
    PROGRAM_RUNNER zant(true);
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("frame 3"));
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    ExpectFramesThenBye(GameLines(Log()));
    EXPECT_FALSE(std::filesystem::exists(game.File("editor_output.txt")));
}

// An endless loop in a script, at the first script's top or in a frame
// function, is stopped by an interrupt (SIGINT or SIGTERM) with one report
// naming it and the scripts that called it (a level's in a scene's in
// Main's: each named once, in one report); the end functions run and the
// program ends normally. (The runner's time-out only detects a program
// that never ends.)
TEST_F(ProgramTest, AnInterruptStopsAnEndlessLoopAndRunsTheEndFunctions)
{
    struct CASE {
        const char* place;
        const char* script;
        int signal;
        const char* name;
    };
    const char* const kEnd = "to bye [ _Print \"bye\" ]\n_SetOnEnd @bye\n";
    const std::string mainLoop = std::string(kEnd) + "_Print \"looping\"\nwhile true [ ]\n_Print \"after\"\n";
    const std::string frameLoop = std::string(kEnd) +
                                  "_SetRenderer -1\n_SetRuntime true false 320 240\n"
                                  "to frame [ _Print \"looping\" while true [ ] ]\n_SetOnFrame @frame\n";
    // A level's top level, run by the scene's script that Main's call made:
    // the level's loop, the scene's script and Main all stop.
    const std::string levelLoop = std::string(kEnd) +
                                  "_SetRenderer -1\n_SetRuntime true false 320 240\n"
                                  "_CreateScene \"S\" \"s.logo\"\n_Print \"after\"\n";
    game.Write("s.logo", "_CreateLevel \"l.logo\"\n_Print \"after\"\n");
    game.Write("l.logo", "_Print \"looping\"\nwhile true [ ]\n_Print \"after\"\n");
    const CASE cases[] = {
        {"main", mainLoop.c_str(), SIGINT, "SIGINT"},
        {"main", mainLoop.c_str(), SIGTERM, "SIGTERM"},
        {"frame", frameLoop.c_str(), SIGINT, "SIGINT"},
        {"frame", frameLoop.c_str(), SIGTERM, "SIGTERM"},
        {"level", levelLoop.c_str(), SIGINT, "SIGINT"},
        {"level", levelLoop.c_str(), SIGTERM, "SIGTERM"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.place) + " " + c.name);
        std::filesystem::remove(game.File("ZANT_0.log"));
        game.Write("Main.logo", c.script);
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run =
            zant.Run(game.path(), kHeadless, LogHas("looping"), 60, [&c](int id) { kill(id, c.signal); });
        ASSERT_FALSE(run.timedOut) << Log();
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        const std::string log = Log();
        EXPECT_NE(log.find(std::string("VM : interrupted by ") + c.name), std::string::npos) << log;
        const std::vector<std::string> entries = LogEntries(log);
        const auto report = [](const std::string& entry) { return entry.rfind("VM : interrupted by ", 0) == 0; };
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(), report), 1) << log;
        if (std::string(c.place) == "level") {
            const auto found = std::find_if(entries.begin(), entries.end(), report);
            ASSERT_NE(found, entries.end());
            EXPECT_NE(found->find("file " + game.File("s.logo") + ", line 1\nVM : in the code outside functions, "
                                  "file Main.logo, line 5"),
                      std::string::npos)
                << *found;
        }
        const std::vector<std::string> lines = GameLines(log);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "bye"), 1) << log;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "after"), 0) << log;
    }
}

// Frame functions of several scripts (a scene's and a level's, each
// called every frame): an interrupt that comes while one of them loops is
// told once, naming it; those the frame still calls after it stop at once
// and are not told again.
TEST_F(ProgramTest, AnInterruptIsToldOnceWhateverTheFrameStillCalls)
{
    game.Write("Main.logo", "to bye [ _Print \"bye\" ]\n_SetOnEnd @bye\n_SetRenderer -1\n"
                            "_SetRuntime true false 320 240\n_CreateScene \"S\" \"s.logo\"\n");
    game.Write("s.logo", "set n 0\nto scene_frame [ set n n + 1 if n = 3 [ _Print \"looping\" while true [ ] ] ]\n"
                         "_SetOnFrame @scene_frame\n_CreateLevel \"l.logo\"\n");
    game.Write("l.logo", "to level_frame [ _Print \"level\" ]\n_SetOnFrame @level_frame\n");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("looping"));
    ASSERT_FALSE(run.timedOut) << Log();
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> entries = LogEntries(Log());
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& entry) { return entry.rfind("VM : ", 0) == 0; }),
              1)
        << Log();
    // (The line follows when the program's source map holds one for the
    // instruction the loop stands at.)
    const std::string report = "VM : interrupted by SIGINT\nVM : in function scene_frame, file " + game.File("s.logo");
    EXPECT_TRUE(Has(entries, report) || Has(entries, report + ", line 2")) << Log();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "bye"), 1) << Log();
}

// A frame function asleep in a native when the interrupt comes (a sleep,
// a wait on the frame clock): the sleep is cut, the script stops, and the
// game ends through its end functions at once, well within the 3 s that a
// frame which does not come back is given.
TEST_F(ProgramTest, AnInterruptDuringASleepingFrameEndsTheGameThroughItsEndFunctions)
{
    for (const char* sleep : {"_Sleep 20000", "_Wait 20"}) {
        SCOPED_TRACE(sleep);
        std::filesystem::remove(game.File("ZANT_0.log"));
        game.Write("Main.logo", std::string("to bye [ _Print \"bye\" ]\n_SetOnEnd @bye\n"
                                            "_SetRenderer -1\n_SetRuntime true false 320 240\n"
                                            "to frame [ _Print \"sleeping\" ") +
                                    sleep + " _Print \"after\" ]\n_SetOnFrame @frame\n");
        PROGRAM_RUNNER zant;
        std::chrono::steady_clock::time_point sent;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("sleeping"), 60, [&sent](int id) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the sleep
            sent = std::chrono::steady_clock::now();
            kill(id, SIGINT);
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        ASSERT_FALSE(run.timedOut) << Log();
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        EXPECT_LT(seconds, 3.0) << Log();
        const std::string log = Log();
        EXPECT_NE(log.find("VM : interrupted by SIGINT"), std::string::npos) << log;
        const std::vector<std::string> lines = GameLines(log);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "bye"), 1) << log;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "after"), 0) << log;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "sleeping"), 1) << log;
    }
}

// Texts and lists that grow without end meet the limit the game folder's
// settings file sets (16 MB here): the growth fails as a run error naming
// "script memory full", the function, the file and the line; the frames go
// on and the game ends normally, end functions included.
TEST_F(ProgramTest, TextsAndListsThatGrowWithoutEndFailAtTheGameFoldersLimit)
{
    struct CASE {
        const char* what;
        const char* grow;
    } cases[] = {
        {"a list holding itself", "to grow [ set L [1] while true [ set L lastput L L ] ]\n"},
        {"a text doubled", "to grow [ set T \"ab\" while true [ set T tostring [T T] ] ]\n"},
    };
    game.Write("zant.ini", "; the memory of texts and lists\nscript_memory_mb = 16\n");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(game.File("ZANT_0.log"));
        game.Write("Main.logo", std::string("to bye [ _Print \"bye\" ]\n_SetOnEnd @bye\n"
                                            "_SetRenderer -1\n_SetRuntime true false 320 240\nset n 0\n") +
                                    c.grow +
                                    "to frame [ set n n + 1 _Print [\"frame \" n] if n = 2 [ grow ] ]\n"
                                    "_SetOnFrame @frame\n");
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("frame 5"), 60);
        const std::string log = Log();
        ASSERT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        const std::vector<std::string> entries = LogEntries(log);
        const auto full = std::find_if(entries.begin(), entries.end(), [](const std::string& entry) {
            return entry.rfind("script memory full: texts and lists hold ", 0) == 0;
        });
        ASSERT_NE(full, entries.end()) << log;
        EXPECT_TRUE(std::regex_search(*full, std::regex(" of 16777216 bytes\n")) ) << *full;
        EXPECT_TRUE(std::regex_search(*full, std::regex("\nVM : in function grow, file Main.logo, line 6$"))) << *full;
        const std::vector<std::string> lines = GameLines(log);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "frame 5"), lines.end()) << log;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "bye"), 1) << log;
    }
}

// Lines of the settings file that the program does not understand are
// named with the file and their line, and left out: the game runs on the
// defaults.
TEST_F(ProgramTest, SettingsLinesThatAreNotUnderstoodAreNamedAndLeftOut)
{
    game.Write("zant.ini", "# settings\nscript_memory_mb = lots\ncolour = red\nno equals sign\nSCRIPT_MEMORY_MB = 64\n");
    game.Write("Main.logo", kFramesScript);
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("frame 3"));
    ASSERT_FALSE(run.timedOut) << Log();
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::string file = "game settings \"" + game.File("zant.ini") + "\", line ";
    const std::vector<std::string> entries = LogEntries(Log());
    for (const std::string& line :
         {file + "2: script_memory_mb takes a whole number of 1 to 1048576, left out",
          file + "3: unknown setting \"colour\", left out", file + "4: no \"name = value\", left out"})
        EXPECT_TRUE(Has(entries, line)) << line << "\n" << Log();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& entry) { return entry.rfind("game settings ", 0) == 0; }),
              3)
        << Log();
}

// An end function that never ends is left by a second interrupt, at once.
TEST_F(ProgramTest, ASecondInterruptEndsTheProgramAtOnce)
{
    game.Write("Main.logo", "to bye [ _Print \"bye\" while true [ ] ]\n_SetOnEnd @bye\n"
                            "_Print \"looping\"\nwhile true [ ]\n");
    PROGRAM_RUNNER zant;
    const auto logHasBye = LogHas("bye");
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas("looping"), 60, [&logHasBye](int id) {
        kill(id, SIGINT);
        for (int wait = 0; wait < 1500 && !logHasBye(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(id, SIGINT);
    });
    ASSERT_FALSE(run.timedOut) << Log();
    EXPECT_EQ(run.exitStatus, 130) << run.standardError;
    EXPECT_TRUE(logHasBye()) << Log();
}

// A frame function that never returns: the main loop's stall line comes
// after 5 s as for a native that does not come back, naming the script
// function and where it runs, once; an interrupt still ends the game.
TEST_F(ProgramTest, AFrameFunctionThatDoesNotReturnIsNamedAfter5Seconds)
{
    // The innermost function is named: the one that loops, on line 4.
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\nset n 0\n"
                            "to spin [ while true [ set n n + 1 ] ]\n"
                            "to frame [ set n n + 1 if n = 2 [ _Print \"looping\" spin ] ]\n"
                            "_SetOnFrame @frame\n");
    // (The line follows when the program's source map holds one for the
    // instruction the loop stands at.)
    const std::string line = "the main loop has not finished a frame for 5 s: a script does not return, "
                             "in function spin, file Main.logo";
    PROGRAM_RUNNER zant;
    const auto stalled = [this] {
        return Log().find("the main loop has not finished a frame") != std::string::npos;
    };
    const auto started = std::chrono::steady_clock::now();
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, stalled, 30);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(run.timedOut) << Log();
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> entries = LogEntries(Log());
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const std::string& entry) {
                                return entry.rfind(line, 0) == 0 &&
                                       (entry.size() == line.size() || entry.substr(line.size()) == ", line 4");
                            }),
              1)
        << Log();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& entry) { return entry.find("main loop") != std::string::npos; }),
              1)
        << Log();
    EXPECT_NE(Log().find("VM : interrupted by SIGINT"), std::string::npos) << Log();
    // Not before 5 s of the loop, and not much after.
    EXPECT_GE(seconds, 5.0);
    EXPECT_LT(seconds, 15.0);
}

// A game that does nothing says once what it waits for. A first script
// that starts no renderer waits for one (frames run no script before);
// without a display or an editor nothing can ever start one: the line,
// then the end with status 2. A renderer that runs with no script left to
// run (the scene's script failed): the line once, and the game goes on
// until it is ended.
TEST_F(ProgramTest, AGameThatCanRunNoScriptSaysOnceWhatItWaitsFor)
{
    const std::string noRenderer = kWaitsForARenderer;
    const std::string noScript =
        "the game has run no script for 2 s: no frame function, event or scene script is left to run, and it "
        "waits for input, Esc, the window's close or an interrupt";
    {
        SCOPED_TRACE("no renderer");
        game.Write("Main.logo", "_Print \"hello\"\n");
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 30);
        ASSERT_FALSE(run.timedOut) << Log();
        EXPECT_EQ(run.exitStatus, 2) << run.standardError;
        EXPECT_EQ(GameLines(Log()), (std::vector<std::string>{"hello", noRenderer, kNothingCanRun})) << Log();
    }
    {
        SCOPED_TRACE("a failed scene script");
        std::filesystem::remove(game.File("ZANT_0.log"));
        game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\n_CreateScene \"S\" \"s.logo\"\n"
                                "_Print \"after\"\n");
        game.Write("s.logo", "set x 1 / 0\n");
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, LogHas(noScript), 30);
        ASSERT_FALSE(run.timedOut) << Log();
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        const std::vector<std::string> entries = LogEntries(Log());
        EXPECT_EQ(std::count(entries.begin(), entries.end(), noScript), 1) << Log();
        EXPECT_EQ(std::count(entries.begin(), entries.end(), noRenderer), 0) << Log();
    }
}

// A save game across two runs: the first writes a value holding the game
// engine's process, a function value and an instance of a script class;
// the second, a new process of the program, reads it back and uses it.
TEST_F(ProgramTest, ASaveGameIsLoadedBackByTheNextRun)
{
    const std::string common =
        "class Hero set level 1\n to describe : return [\"hero level \" me.level] end\nend\n"
        "to greet who [ return [\"hello \" who] ]\n";
    game.Write("Main.logo", common +
                                "set h new Hero\nset h.level 7\n"
                                "_Print [\"saved \" _Save \"game.sav\" [processid @greet h]]\n");
    // Each run starts no renderer: headless, it ends by itself once its
    // first script has run (status 2).
    PROGRAM_RUNNER zant;
    PROGRAM_RUN run = zant.Run(game.path(), kHeadless);
    ASSERT_EQ(run.exitStatus, 2) << Log() << run.standardError;
    ASSERT_TRUE(Has(LogEntries(Log()), "saved true")) << Log();
    ASSERT_TRUE(std::filesystem::exists(game.File("game.sav")));

    game.Write("Main.logo", common +
                                "set saved _Load \"game.sav\"\n"
                                "_Print [\"process \" equal item 0 saved processid]\n"
                                "set f item 1 saved\n_Print call f \"again\" end\n"
                                "to show h using Hero [ _Print h.describe: ]\n"
                                "show item 2 saved\n"
                                "_Print \"loaded\"\n");
    std::filesystem::remove(game.File("ZANT_0.log"));
    run = zant.Run(game.path(), kHeadless);
    EXPECT_EQ(run.exitStatus, 2) << run.standardError;
    EXPECT_EQ(GameLines(Log()), (std::vector<std::string>{"process true", "hello again", "hero level 7", "loaded",
                                                           kWaitsForARenderer, kNothingCanRun}))
        << Log();
}

// A compiled "Main" runs exactly as its source does.
class CompiledMainTest : public GameEngineTest {};

TEST_F(CompiledMainTest, ACompiledMainRunsLikeItsSource)
{
    // Compiled against the engine's natives, as the developer tools compile.
    std::unique_ptr<SCRIPT> program(CreateScriptFromData(reinterpret_cast<const uint8_t*>(kFramesScript),
                                                         uint32_t(std::strlen(kFramesScript)), nullptr));
    ASSERT_NE(program, nullptr);
    Engine().RegisterNatives(program->natives);
    IO_MEM compiled;
    ASSERT_TRUE(program->SaveCompiledProgram(compiled, false));
    program.reset();
    TempDir game;
    game.Write("Main", std::string(reinterpret_cast<const char*>(compiled.GetData()), compiled.GetSize()));
    ASSERT_EQ(game.Read("Main").substr(0, 4), "1VMV");
    PROGRAM_RUNNER zant;
    const auto log = [&] { return ReadFile(game.File("ZANT_0.log")); };
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, [&] { return Has(LogEntries(log()), "frame 3"); });
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    ExpectFramesThenBye(GameLines(log()));
}
