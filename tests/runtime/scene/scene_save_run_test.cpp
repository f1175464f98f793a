// Whole-game saves across runs of the real program: the yard (a level,
// skinned characters, objects hung under a level node and a character's
// hand, a level camera) saves itself midway, by `_SaveData`, by a posted
// save written at the end of its frame, or by F8; a new run of zant loads
// the save and the scene comes back field by field and plays the frames
// the first run played after the save. A posted save that cannot be
// written keeps the earlier file. The whole game, drawn, with an interface
// showing a text, a bitmap and an object, comes back as a run that never
// saved reads it and draws it; its save damaged is refused or loaded,
// never half.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "engine/Halvek.h"

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/save_game_folder.h"
#include "tests/support/snapshot_pixel.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Entries that tell of a failure: script and load errors, missing files.
const char* const kFailureMarks[] = {"SCRIPT ERROR", "erreur", "missing", "refused", "failed", "hierachy"};

std::vector<std::string> Failures(const std::vector<std::string>& entries)
{
    std::vector<std::string> found;
    for (const std::string& entry : entries)
        if (std::any_of(std::begin(kFailureMarks), std::end(kFailureMarks),
                        [&entry](const char* mark) { return entry.find(mark) != std::string::npos; }))
            found.push_back(entry);
    return found;
}

// The frame number a "trace <frame> ..." line is of.
int TraceFrame(const std::string& line)
{
    std::istringstream words(line);
    std::string word;
    int frame = -1;
    words >> word >> frame;
    return frame;
}

// The trace lines of the frames from `first` on.
std::vector<std::string> TraceFrom(const std::vector<std::string>& entries, int first)
{
    std::vector<std::string> lines;
    for (const std::string& line : LinesStartingWith(entries, "trace "))
        if (TraceFrame(line) >= first)
            lines.push_back(line);
    return lines;
}

// Equal lists of lines; else each pair that differs, and what is missing.
void ExpectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& expected)
{
    EXPECT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
        EXPECT_EQ(got[i], expected[i]) << "line " << i;
}

// Whether the log holds an entry that starts with the text.
bool Holds(const std::vector<std::string>& entries, const std::string& start)
{
    return !LinesStartingWith(entries, start).empty();
}

} // namespace

class SceneSaveRunTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        WriteSaveGameFolder(game);
    }
    std::vector<std::string> Log() const { return LogEntries(ReadFile(game.File("ZANT_0.log"))); }
    // The names of the files at the top of the game folder, sorted.
    std::vector<std::string> TopFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(game.path()))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }
    // A run of zant on the yard, to its end; its log's entries.
    std::vector<std::string> Play(const std::vector<std::string>& environment = kHeadless,
                                  std::function<bool()> until = nullptr, std::function<void(int)> then = nullptr)
    {
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), environment, until, 120, then);
        EXPECT_FALSE(run.timedOut) << RawLog();
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        return Log();
    }
    // The run that loads the save: it must come back field by field as the
    // first run printed it at the save and play the same frames from there.
    void ExpectLoadedRunGoesOn(const std::string& save, const std::vector<std::string>& first, int savedFrame)
    {
        game.Write("load.txt", save);
        const std::vector<std::string> second = Play();
        EXPECT_EQ(Failures(second), std::vector<std::string>{}) << RawLog();
        EXPECT_TRUE(Holds(second, "main: loaded " + sceneName + ", scene there true")) << RawLog();
        // One field block in each run: the one written, the one read.
        const std::vector<std::string> written = LinesStartingWith(first, "field ");
        const std::vector<std::string> read = LinesStartingWith(second, "field ");
        ASSERT_FALSE(written.empty()) << RawLog();
        ExpectSameLines(read, written);
        EXPECT_EQ(written.front(), "field frame " + std::to_string(savedFrame));
        // The frames from the save on, the save's frame and the thirty
        // after it, printed by every member.
        const std::vector<std::string> played = TraceFrom(first, savedFrame);
        EXPECT_EQ(TraceFrame(played.back()), savedFrame + kTracedFrames);
        ExpectSameLines(TraceFrom(second, 0), played);
    }
    // Under Xvfb only (see below).
    int PlaySavedByF8(std::vector<std::string>& first);
    TempDir game;
    // The name the game gives its scene.
    std::string sceneName = "Yard.logo";
};

// `_SaveData` in the scene's frame: the state at the save is the state the
// frame found (members update after the scene's own scripts).
TEST_F(SceneSaveRunTest, AGameSavedBySaveDataGoesOnInANewRunOfTheProgram)
{
    game.Write("mode.txt", "data");
    const std::vector<std::string> first = Play();
    EXPECT_EQ(Failures(first), std::vector<std::string>{}) << RawLog();
    ASSERT_TRUE(Holds(first, "yard: saved true")) << RawLog();
    ASSERT_TRUE(Holds(first, "yard: done")) << RawLog();
    ExpectLoadedRunGoesOn("game.sav", first, kSaveFrame);
}

// `_PostSaveData`: the file is written at the end of the frame that posted
// it (under a temporary name, renamed once whole: nothing else is left),
// so the state saved is the one the next frame finds.
TEST_F(SceneSaveRunTest, APostedSaveIsWrittenAtTheEndOfItsFrameAndGoesOnInANewRun)
{
    game.Write("mode.txt", "post");
    const std::vector<std::string> first = Play();
    EXPECT_EQ(Failures(first), std::vector<std::string>{}) << RawLog();
    EXPECT_TRUE(Holds(first, "yard: save posted, file there false")) << RawLog();
    EXPECT_TRUE(Holds(first, "yard: a frame after the posted save, file there true")) << RawLog();
    EXPECT_EQ(TopFiles(), (std::vector<std::string>{"Main.logo", "ZANT_0.log", "game.sav", "mode.txt"}));
    ExpectLoadedRunGoesOn("game.sav", first, kSaveFrame + 1);
}

// A posted save whose scene cannot be written (a character hung under a
// node no load could find) says so and keeps the earlier save whole, which
// a new run still loads and plays.
TEST_F(SceneSaveRunTest, APostedSaveThatCannotBeWrittenKeepsTheEarlierFile)
{
    game.Write("mode.txt", "post");
    const std::vector<std::string> first = Play();
    ASSERT_TRUE(Holds(first, "yard: done")) << RawLog();
    const std::string earlier = game.Read("game.sav");
    ASSERT_FALSE(earlier.empty());

    game.Write("mode.txt", "broken");
    const std::vector<std::string> broken = Play();
    EXPECT_TRUE(Holds(broken, "yard: broken save posted")) << RawLog();
    // The failed save says why.
    EXPECT_EQ(Failures(broken),
              (std::vector<std::string>{"!!!! hierachy pb !!!! can't save!!!!",
                                        "Save failed, previous file kept : game.sav (a character hangs under the node "
                                        "\"stand\", which no load could find)"}))
        << RawLog();
    EXPECT_TRUE(Holds(broken, "yard: done")) << RawLog();
    EXPECT_EQ(game.Read("game.sav"), earlier);
    EXPECT_EQ(TopFiles(), (std::vector<std::string>{"Main.logo", "ZANT_0.log", "game.sav", "mode.txt"}));

    game.Write("mode.txt", "post");
    ExpectLoadedRunGoesOn("game.sav", first, kSaveFrame + 1);
}

// ---- the whole game: drawn, its scene named apart from its script

namespace {

constexpr int kWholeSaveFrame = 30;

// The pictures of the last three frames a whole run drew, by name, taken
// out of the folder so that the next run writes its own.
std::map<std::string, std::string> TakeShots(const TempDir& game)
{
    std::map<std::string, std::string> shots;
    for (int k = kWholeSaveFrame + 28; k <= kWholeSaveFrame + 30; ++k) {
        const std::string name = "shot" + std::to_string(k) + ".jpg";
        shots[name] = ReadFile(game.File(name));
        std::filesystem::remove(game.File(name));
    }
    return shots;
}

// Whether the last picture of a whole run shows the interface: inside the
// text panel (0.05, 0.05 to 0.35, 0.25), below its text, the bitmap's red;
// beside the panels, none.
void ExpectInterfaceDrawn(const std::string& path)
{
    const std::vector<int> inside = SnapshotPixel(path, 0.32f, 0.22f);
    ASSERT_EQ(inside.size(), 3u) << path;
    EXPECT_GT(inside[0], 200);
    EXPECT_LT(inside[1], 60);
    EXPECT_LT(inside[2], 60);
    const std::vector<int> beside = SnapshotPixel(path, 0.5f, 0.22f);
    ASSERT_EQ(beside.size(), 3u);
    EXPECT_FALSE(beside[0] > 200 && beside[1] < 60 && beside[2] < 60);
}

} // namespace

// The whole game: a scene named apart from its script with a level, a
// walking character, interactive objects, an interface whose panels show a
// text over a bitmap and an object, a looping tone, a dialogue speaking;
// saved by `_SaveData` at frame 30 and loaded by a new run of zant, which
// plays on to frame 60. What the scripts read, frame by frame and at the
// end, is what a run that never saved read, and so are the last three
// frames' pictures, pixel for pixel; the interface is drawn in them.
TEST_F(SceneSaveRunTest, AWholeGameSavedMidwayComesBackFieldByFieldAndPixelByPixel)
{
    game.Write("whole.txt", "");
    sceneName = "Courtyard";
    game.Write("mode.txt", "none");
    const std::vector<std::string> unsaved = Play();
    EXPECT_EQ(Failures(unsaved), std::vector<std::string>{}) << RawLog();
    ASSERT_TRUE(Holds(unsaved, "yard: done")) << RawLog();
    const std::map<std::string, std::string> unsavedShots = TakeShots(game);
    const std::vector<std::string> endFields = LinesStartingWith(unsaved, "field ");
    ASSERT_FALSE(endFields.empty());
    EXPECT_EQ(endFields.front(), "field frame " + std::to_string(kWholeSaveFrame + kTracedFrames));
    EXPECT_TRUE(Holds(unsaved, "field hud panels 2 text HUD bitmap hud.tga")) << RawLog();
    EXPECT_TRUE(Holds(unsaved, "field talk speaking true")) << RawLog();

    game.Write("mode.txt", "data");
    const std::vector<std::string> first = Play();
    EXPECT_EQ(Failures(first), std::vector<std::string>{}) << RawLog();
    ASSERT_TRUE(Holds(first, "yard: saved true")) << RawLog();
    EXPECT_EQ(TakeShots(game), unsavedShots);
    ExpectSameLines(TraceFrom(first, kWholeSaveFrame), TraceFrom(unsaved, kWholeSaveFrame));

    game.Write("load.txt", "game.sav");
    const std::vector<std::string> second = Play();
    EXPECT_EQ(Failures(second), std::vector<std::string>{}) << RawLog();
    EXPECT_TRUE(Holds(second, "main: loaded Courtyard, scene there true")) << RawLog();
    // The frames from the save on and the fields at the end.
    ExpectSameLines(TraceFrom(second, 0), TraceFrom(unsaved, kWholeSaveFrame));
    const std::vector<std::string> read = LinesStartingWith(second, "field ");
    ASSERT_GE(read.size(), endFields.size());
    ExpectSameLines(std::vector<std::string>(read.end() - long(endFields.size()), read.end()), endFields);
    for (const auto& [name, picture] : unsavedShots) {
        EXPECT_FALSE(picture.empty()) << name << RawLog();
        EXPECT_TRUE(ReadFile(game.File(name)) == picture) << name << " differs from the unsaved run's";
    }
    ExpectInterfaceDrawn(game.File("shot" + std::to_string(kWholeSaveFrame + 30) + ".jpg"));
}

// The whole game's save damaged: a byte flipped at 20 places spread over
// the whole save, or the save cut short at 10 lengths.
// Every run that loads it ends: the save refused (the scene is not there
// and the run says so), or loaded and played to its end, or, its script
// values changed (a frame counter flipped), stopped by the main script's
// watch; never a crash, a hang or a scene half there.
TEST_F(SceneSaveRunTest, AWholeGameSaveDamagedIsRefusedOrLoadedNeverHalfway)
{
    game.Write("whole.txt", "");
    sceneName = "Courtyard";
    game.Write("mode.txt", "data");
    const std::vector<std::string> first = Play();
    ASSERT_TRUE(Holds(first, "yard: saved true")) << RawLog();
    const std::string whole = ReadFile(game.File("game.sav"));
    ASSERT_GT(whole.size(), 100u);
    std::vector<std::pair<std::string, std::string>> damaged;
    for (size_t i = 0; i < 20; ++i) {
        const size_t at = (i * 2 + 1) * whole.size() / 40;
        std::string flipped = whole;
        flipped[at] = char(flipped[at] ^ 0xFF);
        damaged.emplace_back("a byte flipped at " + std::to_string(at), flipped);
    }
    for (size_t i = 0; i < 10; ++i) {
        const size_t length = i * whole.size() / 10;
        damaged.emplace_back("cut to " + std::to_string(length) + " bytes", whole.substr(0, length));
    }
    game.Write("load.txt", "bad.sav");
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        game.Write("bad.sav", bytes);
        const std::vector<std::string> run = Play();
        const bool refused = Holds(run, "main: loaded ") && Holds(run, "main: no scene");
        const bool there = Holds(run, "main: loaded " + sceneName + ", scene there true");
        const bool ended = Holds(run, "yard: done") || Holds(run, "main: the loaded game runs on");
        EXPECT_TRUE(refused != there) << RawLog();
        if (refused)
            EXPECT_FALSE(Holds(run, "yard: ")) << RawLog();
        if (there)
            EXPECT_TRUE(ended) << RawLog();
    }
}

#ifdef ZANT_SAVE_RUN_X11
// Last: the X headers define words (None, Bool, Status) others use.
#include "tests/support/x11_window.h"
#include <X11/keysym.h>

namespace {

// Gives the window the keyboard focus and sends it a press and a release
// of the key, as the X server delivers typing; false without the window.
bool TypeKeyOn(const char* windowName, KeySym key)
{
    return SendKeyTo(windowName, key, {KeyPress, KeyRelease}) != 0;
}

} // namespace

// The yard played in the edit mode's user window, F8 typed on it once the
// yard asks; its log's entries into `first`, and the frame the save was
// written at (-1 when none was).
int SceneSaveRunTest::PlaySavedByF8(std::vector<std::string>& first)
{
    game.Write("mode.txt", "key");
    bool typed = false;
    first = Play({"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, [this] { return Holds(Log(), "yard: press F8"); },
                 [&typed](int) { typed = TypeKeyOn("ZANT User window", XK_F8); });
    EXPECT_TRUE(typed);
    EXPECT_EQ(Failures(first), std::vector<std::string>{}) << RawLog();
    const std::vector<std::string> saved = LinesStartingWith(first, "yard: saved by F8 at ");
    EXPECT_EQ(saved.size(), 1u) << RawLog();
    return saved.size() == 1u ? std::stoi(saved.front().substr(std::string("yard: saved by F8 at ").size())) : -1;
}

// F8 with the developer keys on saves the active scene as "Save0.sav" at
// the start of a frame, whenever it is pressed; a new run loads that save
// and plays the frames the first run played from there.
TEST_F(SceneSaveRunTest, F8SavesTheActiveSceneAndANewRunGoesOnFromIt)
{
    if (!std::getenv("ZANT_TEST_X11"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    std::vector<std::string> first;
    const int frame = PlaySavedByF8(first);
    EXPECT_GE(frame, kSaveFrame);
    ASSERT_TRUE(Holds(first, "yard: done")) << RawLog();
    EXPECT_FALSE(std::filesystem::exists(game.File("Save1.sav")));
    ExpectLoadedRunGoesOn("Save0.sav", first, frame);
}

// The whole game saved by F8 on its window: the new run that loads the
// save comes back field by field, plays the frames the first run played
// from there, and draws its last frames as the first run drew them.
TEST_F(SceneSaveRunTest, AWholeGameSavedByF8ComesBackFieldByFieldAndPixelByPixel)
{
    if (!std::getenv("ZANT_TEST_X11"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    game.Write("whole.txt", "");
    sceneName = "Courtyard";
    std::vector<std::string> first;
    const int frame = PlaySavedByF8(first);
    ASSERT_GE(frame, kWholeSaveFrame);
    ASSERT_LE(frame, kWholeSaveFrame + 28) << "the pictures are of frames before the save";
    const std::map<std::string, std::string> firstShots = TakeShots(game);
    ExpectLoadedRunGoesOn("Save0.sav", first, frame);
    for (const auto& [name, picture] : firstShots) {
        EXPECT_FALSE(picture.empty()) << name;
        EXPECT_TRUE(ReadFile(game.File(name)) == picture) << name << " differs from the saving run's";
    }
    ExpectInterfaceDrawn(game.File("shot" + std::to_string(kWholeSaveFrame + 30) + ".jpg"));
}
#endif
