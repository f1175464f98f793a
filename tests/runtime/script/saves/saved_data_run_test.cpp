// "_SaveData" and "_LoadData" as a game uses them: a scene (a level, an
// object, an interface among its members) saves itself, and a new run of
// the real program zant loads the save, whole or damaged. A damaged save
// loads nothing, leaves one line naming the file and why, and the game
// ends normally (status 0), never by a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The first script: without saves to load it makes the scene, which
// saves itself to "s.sav" and quits; with them, it loads each in turn,
// prints what each gave, and the game ends.
std::string MainScript(const std::vector<std::string>& saves)
{
    std::string names;
    for (const std::string& name : saves)
        names += " \"" + name + "\"";
    return R"(_SetRenderer -1
_SetRuntime true false 320 240
set names [)" + names + R"(]
set ticks 0
to watch [
  set ticks ticks + 1
  if ticks = 1 [
    if 0 < count names [
      set i 0
      while i < count names [
        set name item i names
        set saved _LoadData name
        _Print ["main: " name " loaded " saved]
        set i i + 1
      ]
      _CreateScene "Bye" "bye.logo"
      _SetActiveScene "Bye"
    ] [ _CreateScene "S" "s.logo" ]
  ]
]
_SetOnFrame @watch
)";
}

const char* const kScene = R"(set x 5
_CreateLevel "l.logo"
set crate _CreateObject "o.logo"
_CreateInterface "g.logo"
set k 0
to frame [
  set k k + 1
  if k = 2 [ _Print ["saved " _SaveData "s.sav" processid] _Quit ]
]
_SetOnFrame @frame
)";

class SavedDataRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.Write("s.logo", kScene);
        game.Write("l.logo", "set y 1\n");
        game.Write("o.logo", "set z 2\n");
        game.Write("g.logo", "set w 3\n");
        game.Write("bye.logo", "to frame [ _Quit ]\n_SetOnFrame @frame\n");
    }
    // Runs the game, which must end normally; its log entries.
    std::vector<std::string> Run()
    {
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        EXPECT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
        return LogEntries(log);
    }
    // The whole save the scene writes of itself.
    std::string MakeSave()
    {
        game.Write("Main.logo", MainScript({}));
        const std::vector<std::string> log = Run();
        EXPECT_NE(std::find(log.begin(), log.end(), "saved true"), log.end()) << ::testing::PrintToString(log);
        return game.Read("s.sav");
    }
    // Loads the saves named, in a new run.
    std::vector<std::string> Load(const std::vector<std::string>& names)
    {
        game.Write("Main.logo", MainScript(names));
        return Run();
    }
    static bool HasEntryStarting(const std::vector<std::string>& log, const std::string& start)
    {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& entry) { return entry.compare(0, start.size(), start) == 0; });
    }
    TempDir game;
};

struct DAMAGE {
    const char* name;
    // The damaged bytes made of the whole save.
    std::string (*make)(const std::string& whole);
};

std::string Flipped(const std::string& whole, size_t at)
{
    std::string bytes = whole;
    if (at < bytes.size())
        bytes[at] = char(bytes[at] ^ 0x5A);
    return bytes;
}

} // namespace

// The whole save loads the scene; one missing its last 1 to 8 bytes loads
// nothing, and the refusal names the file and says it ends early.
TEST_F(SavedDataRunTest, ASaveCutShortIsRefusedByName)
{
    const std::string whole = MakeSave();
    ASSERT_GT(whole.size(), 100u);
    std::vector<std::string> names = {"whole.sav"};
    game.Write("whole.sav", whole);
    for (size_t cut = 1; cut <= 8; ++cut) {
        const std::string name = "cut" + std::to_string(cut) + ".sav";
        game.Write(name, whole.substr(0, whole.size() - cut));
        names.push_back(name);
    }
    const std::vector<std::string> log = Load(names);
    const std::string all = ::testing::PrintToString(log);
    EXPECT_TRUE(HasEntryStarting(log, "main: whole.sav loaded S")) << all;
    for (size_t cut = 1; cut <= 8; ++cut) {
        const std::string name = "cut" + std::to_string(cut) + ".sav";
        EXPECT_TRUE(HasEntryStarting(log, "main: " + name + " loaded NONE")) << name << all;
        EXPECT_TRUE(HasEntryStarting(log, "_LoadData: cannot read \"" + name + "\" (it ends early)")) << name << all;
    }
}

// Every damaged save is refused, the refusal naming the file and a reason.
TEST_F(SavedDataRunTest, EveryDamagedSaveIsRefusedByName)
{
    const std::string whole = MakeSave();
    ASSERT_GT(whole.size(), 100u);
    const std::vector<DAMAGE> damages = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"one-byte", [](const std::string& w) { return w.substr(0, 1); }},
        {"header-only", [](const std::string& w) { return w.substr(0, 13); }},
        {"half", [](const std::string& w) { return w.substr(0, w.size() / 2); }},
        {"wrong-type", [](const std::string& w) { return Flipped(w, 0); }},
        {"wrong-magic", [](const std::string& w) { return Flipped(w, 1); }},
        {"wrong-process-tag", [](const std::string& w) { return Flipped(w, w.find("AD_O")); }},
        {"wrong-class", [](const std::string& w) { return Flipped(w, w.find("SCENE")); }},
        {"wrong-script-name", [](const std::string& w) { return Flipped(w, w.find("SCENE") - 2); }},
        {"huge-name-length", [](const std::string& w) { return Flipped(w, w.find("SCENE") - 9); }},
        {"wrong-last-tag", [](const std::string& w) { return Flipped(w, w.size() - 2); }},
        {"noise", [](const std::string& w) {
             std::string bytes(w.size(), '\0');
             uint32_t state = 12345;
             for (char& c : bytes) {
                 state = state * 1103515245u + 12345u;
                 c = char(state >> 24);
             }
             return bytes;
         }},
    };
    std::vector<std::string> names;
    for (const DAMAGE& damage : damages) {
        names.push_back(std::string(damage.name) + ".sav");
        game.Write(names.back(), damage.make(whole));
    }
    names.push_back("missing.sav");
    const std::vector<std::string> log = Load(names);
    const std::string all = ::testing::PrintToString(log);
    for (const std::string& name : names) {
        EXPECT_TRUE(HasEntryStarting(log, "main: " + name + " loaded NONE")) << name << all;
        EXPECT_TRUE(HasEntryStarting(log, "_LoadData: cannot read \"" + name + "\" (")) << name << all;
    }
    EXPECT_TRUE(HasEntryStarting(log, "_LoadData: cannot read \"empty.sav\" (it is empty)")) << all;
    EXPECT_TRUE(HasEntryStarting(log, "_LoadData: cannot read \"missing.sav\" (it cannot be opened)")) << all;
}

// A scene whose value holds one of its sound effects: the sound effect
// read with the scene's save is the loaded scene's again (listed there, it
// goes with the scene instead of living on after it).
TEST_F(SavedDataRunTest, ASoundEffectReadWithItsSceneIsListedThere)
{
    game.Write("s.logo", R"(set fx _CreateSFX "fx.logo"
set k 0
to frame [
  set k k + 1
  if k = 2 [ _Print ["saved " _SaveData "s.sav" processid] _Quit ]
  if k = 3 [ _Print ["fx listed " _IsExist fx] _Quit ]
]
_SetOnFrame @frame
)");
    game.Write("fx.logo", "set spark 1\n");
    ASSERT_FALSE(MakeSave().empty());
    game.Write("Main.logo", R"(_SetRenderer -1
_SetRuntime true false 320 240
set ticks 0
to watch [
  set ticks ticks + 1
  if ticks = 1 [ _Print ["main: loaded " _LoadData "s.sav"] _SetActiveScene "S" ]
]
_SetOnFrame @watch
)");
    const std::vector<std::string> log = Run();
    const std::string all = ::testing::PrintToString(log);
    EXPECT_TRUE(HasEntryStarting(log, "main: loaded S")) << all;
    EXPECT_TRUE(HasEntryStarting(log, "fx listed true")) << all;
}

// A level's script uses its scene's natives, so a level saved without its
// scene could never load: the save is refused when it is written, with a
// line saying why, and nothing is left for a new run to load. Its scene's
// save (the level in it) writes and loads in a new run.
TEST_F(SavedDataRunTest, ALevelIsSavedOnlyWithItsScene)
{
    game.Write("l.logo", "set pads _GetPadNamed \"nobody\"\n");
    game.Write("s.logo", R"(_CreateLevel "l.logo"
set k 0
to frame [
  set k k + 1
  if k = 2 [
    _Print ["level saved " _SaveData "level.sav" _GetLevel]
    _Print ["saved " _SaveData "s.sav" processid]
    _Quit
  ]
]
_SetOnFrame @frame
)");
    game.Write("Main.logo", MainScript({}));
    std::vector<std::string> log = Run();
    std::string all = ::testing::PrintToString(log);
    EXPECT_TRUE(HasEntryStarting(log, "level saved false")) << all;
    EXPECT_TRUE(HasEntryStarting(log, "_SaveData: cannot write \"level.sav\" (Level \"l.logo\" without its scene"))
        << all;
    EXPECT_TRUE(HasEntryStarting(log, "saved true")) << all;

    log = Load({"level.sav", "s.sav"});
    all = ::testing::PrintToString(log);
    EXPECT_TRUE(HasEntryStarting(log, "_LoadData: cannot read \"level.sav\" (it cannot be opened)")) << all;
    EXPECT_TRUE(HasEntryStarting(log, "main: s.sav loaded S")) << all;
    for (const std::string& entry : log)
        EXPECT_EQ(entry.find("unknown word"), std::string::npos) << all;
}

namespace {

// The text as the save writes a script name: 16-bit units, in either byte
// order (the first found in the save is the one used).
std::string Units(const std::string& text, bool bigEndian)
{
    std::string units;
    for (char c : text)
        units += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return units;
}

} // namespace

// A save whose member's script name leaves the data folder, or holds a
// control character, is refused, and the refusal says why, as those of
// skins and sounds do.
TEST_F(SavedDataRunTest, AScriptNameOutsideTheFolderIsRefusedSayingWhy)
{
    game.Write("level.logo", "set y 1\n");
    std::string scene = kScene;
    scene.replace(scene.find("\"l.logo\""), 8, "\"level.logo\"");
    game.Write("s.logo", scene);
    const std::string whole = MakeSave();
    struct RENAMED {
        const char* file;
        std::string name;   // as saved, as long as "level.logo"
        std::string shown;  // as the refusal shows it
    } const renamed[] = {{"outside.sav", "../el.logo", "../el.logo"},
                         {"rooted.sav", "/tmp/level", "/tmp/level"},
                         {"control.sav", std::string("lev\nl.logo"), "lev\\nl.logo"}};
    std::vector<std::string> names;
    for (const RENAMED& r : renamed) {
        std::string bytes = whole;
        bool found = false;
        for (bool bigEndian : {false, true}) {
            const size_t at = bytes.find(Units("level.logo", bigEndian));
            if (at != std::string::npos && !found) {
                bytes.replace(at, 20, Units(r.name, bigEndian));
                found = true;
            }
        }
        ASSERT_TRUE(found);
        game.Write(r.file, bytes);
        names.push_back(r.file);
    }
    const std::vector<std::string> log = Load(names);
    const std::string all = ::testing::PrintToString(log);
    for (const RENAMED& r : renamed) {
        const std::string why = "(the script name \"" + r.shown + "\" is not a name inside the data folder)";
        EXPECT_TRUE(HasEntryStarting(log, std::string("main: ") + r.file + " loaded NONE")) << r.file << all;
        EXPECT_TRUE(HasEntryStarting(log, "SCENE : member not found in the save : level " + why)) << r.file << all;
        EXPECT_TRUE(HasEntryStarting(log, std::string("_LoadData: cannot read \"") + r.file + "\" " + why))
            << r.file << all;
    }
}
