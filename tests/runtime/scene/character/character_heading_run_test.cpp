// Headings in a game run by the real program: one convention for what a
// script sets and what the natives answer. A heading h is the horizontal
// direction (-sin h, cos h): 0 towards +y, 90 towards -x, 180 towards -y,
// 270 towards +x (docs/game-folder.md, "Units and axes"). Five characters
// on a level's static floor, one per heading of a table, each turned by
// `_SetOrientation h` and walked for a while by the walking line that page
// gives (read from the page, so the page shows what is run), then
// stopped. Where the scene's `_GetPlayerPosition` puts each one must lie
// from its start along that direction, and the character's own answers
// must name the same heading: `_GetPointOrientation` from its start (at
// the body's own height: that native measures the direction with its
// height difference),
// `_GetPathPointOrientation` towards a point of its path placed further
// along the walk, `_GetOrientation`, and `_GetNodeOrientation` of its
// skin's root (the body's local +y turned by the heading).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/physics/physic_world_fixture.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The headings walked, and where each walker starts: far enough apart on
// x that no two meet, well inside the floor ([-2000, 2000] on x and y).
struct WALKER {
    double heading;
    double x, y;
};
const WALKER kWalkers[] = {
    {0.0, -1200.0, 0.0}, {90.0, -600.0, 0.0}, {180.0, 0.0, 0.0}, {270.0, 600.0, 0.0}, {45.0, 1200.0, 0.0},
};
// Walked at 300 cm/s for 20 frames of 1/30 s: about 200 cm.
constexpr int kWalkFrames = 20;
constexpr double kSpeed = 300.0;
// The frame on which each walker, stopped, gives its answers, and the
// frame on which the scene prints where they are and ends the game.
constexpr int kAnswerFrame = 25;
constexpr int kEndFrame = 30;

constexpr double kPi = 3.14159265358979323846;

const char* const kMain = R"(~ Characters walked along their headings. ~
_SetConstantTime true
_SetScriptDirectory "EXTDatasScript"
_SetRenderer -1
_SetRuntime true false 320 240
_CreateScene "Walk.logo" "Walk.logo"
)";

// The walking line of docs/game-folder.md: its one `_SetSpeed ...` in
// backquotes, for a speed v along a heading h.
std::string DocumentedWalk()
{
    std::ifstream file(GAME_FOLDER_PAGE);
    std::ostringstream page;
    page << file.rdbuf();
    const std::string text = page.str();
    std::smatch found;
    if (!std::regex_search(text, found, std::regex("`(_SetSpeed [^`]*)`")))
        return "";
    return found[1];
}

// A walker: its skin and shape, its start on the floor, its heading; its
// internal path runs from 1000 to 1200 beyond its start along the heading
// (the direction computed in the test), so `_GetPathPointOrientation 0`
// names the heading from wherever it stands on the way.
std::string WalkerScript(const WALKER& w, int index, const std::string& walkLine)
{
    const double r = w.heading * kPi / 180.0;
    std::ostringstream out;
    out << std::fixed;
    out.precision(3);
    out << "~ A character walked along its heading. ~\n"
        << "set h " << w.heading << "\n"
        << "set v " << kSpeed << "\n"
        << "set frames 0\n"
           "_SetMesh \"skin.qzs\"\n"
           "_SetShape \"SPHERE_TREE\" [[0 0 40] 40]\n"
        << "_SetPosition " << w.x << " " << w.y << " 5\n"
        << "_SetOrientation h\n"
        << "_SetInternalPathPoints [" << (w.x - 1000.0 * std::sin(r)) << " " << (w.y + 1000.0 * std::cos(r))
        << " 40 " << (w.x - 1200.0 * std::sin(r)) << " " << (w.y + 1200.0 * std::cos(r)) << " 40]\n"
           "to walk [\n"
           "  set frames frames + 1\n"
        << "  if frames <= " << kWalkFrames << " [\n"
        << "    " << walkLine << "\n"
           "  ] [\n"
           "    _SetSpeed 0 0 _GetSpeedZ\n"
           "  ]\n"
        << "  if frames = " << kAnswerFrame << " [\n"
        << "    _Print [\"answers " << index << " \" (_GetPointOrientation " << w.x << " " << w.y
        << " (item 2 _GetPosition ) ) \" \" (_GetPathPointOrientation 0 ) \" \" _GetOrientation \" \" (_GetNodeOrientation "
           "\"_root_perso\" )]\n"
           "  ]\n"
           "]\n"
           "_SetOnFrame @walk\n";
    return out.str();
}

// The scene: the level, the walkers; at the end a line
// "at <index> [ <x> <y> <z> ]" per walker from `_GetPlayerPosition`.
std::string SceneScript()
{
    std::ostringstream out;
    out << "~ The walk. ~\n"
           "set k 0\n"
           "_CreateLevel \"floor.logo\"\n"
           "set walkers []\n";
    for (size_t i = 0; i < std::size(kWalkers); ++i)
        out << "set walkers lastput (_CreatePlayer \"walker" << i << "\" \"walker" << i
            << ".logo\" false ) walkers\n";
    out << "to frame [\n"
           "  set k k + 1\n"
        << "  if k = " << kEndFrame << " [\n"
        << "    set i 0\n"
           "    foreach one in walkers [\n"
           "      _Print [\"at \" i \" \" toseparatedstring _GetPlayerPosition one \"\" \" \"]\n"
           "      set i i + 1\n"
           "    ]\n"
           "    _Print \"walk: done\"\n"
           "    _Quit\n"
           "  ]\n"
           "]\n"
           "_SetOnFrame @frame\n";
    return out.str();
}

void SaveEngineScene(qzcScene* file, const std::string& path)
{
    qztPtr<qzcScene> held(file);
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

// The numbers of the log's lines that start with `prefix`, by the index
// that follows it (brackets read as spaces).
std::map<int, std::vector<double>> Numbers(const std::vector<std::string>& entries, const std::string& prefix)
{
    std::map<int, std::vector<double>> out;
    for (const std::string& entry : entries) {
        if (entry.rfind(prefix, 0) != 0)
            continue;
        std::string line = entry.substr(prefix.size());
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '[' || c == ']'; }, ' ');
        std::istringstream words(line);
        int index = -1;
        words >> index;
        std::vector<double>& numbers = out[index];
        for (double n; words >> n;)
            numbers.push_back(n);
    }
    return out;
}

// How far apart two headings are, in degrees (0 to 180).
double HeadingGap(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

class CharacterHeadingRunTest : public CharacterTest {
protected:
    void WriteGame()
    {
        const std::string walkLine = DocumentedWalk();
        ASSERT_NE(walkLine, "") << GAME_FOLDER_PAGE << " shows no `_SetSpeed ...` line";
        for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDataSkin"})
            std::filesystem::create_directories(game.File(folder));
        game.Write("Main.logo", kMain);
        game.Write("EXTDatasScript/Walk.logo", SceneScript());
        game.Write("EXTDatasScript/floor.logo", "~ The floor. ~\n_SetMesh \"floor.qz\"\n");
        for (size_t i = 0; i < std::size(kWalkers); ++i)
            game.Write("EXTDatasScript/walker" + std::to_string(i) + ".logo", WalkerScript(kWalkers[i], int(i), walkLine));
        qzcScene* floor = NewEngineScene();
        const QUAD quad = {qzsPoint3f(-2000.0f, -2000.0f, 0.0f), qzsPoint3f(2000.0f, -2000.0f, 0.0f),
                           qzsPoint3f(2000.0f, 2000.0f, 0.0f), qzsPoint3f(-2000.0f, 2000.0f, 0.0f)};
        qztPtr<qzcMeshStream> mesh = QuadStreamMesh({quad});
        AddObject(floor, "static")->SetMesh(mesh.get());
        SaveEngineScene(floor, game.File("EXTDataLevel/floor.qz"));
        SaveEngineScene(NewNodeScene(kSkinNodes), game.File("EXTDataSkin/skin.qzs"));
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }

    TempDir game;
};

} // namespace

TEST_F(CharacterHeadingRunTest, ACharacterWalkedByItsHeadingGoesAlongMinusSinCosAndTheNativesNameThatHeading)
{
    WriteGame();
    if (HasFatalFailure())
        return;
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
    ASSERT_FALSE(run.timedOut) << RawLog();
    const std::vector<std::string> log = LogEntries(RawLog());
    ASSERT_NE(std::find(log.begin(), log.end(), "walk: done"), log.end()) << RawLog() << run.standardError;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus);

    const std::map<int, std::vector<double>> at = Numbers(log, "at ");
    const std::map<int, std::vector<double>> answers = Numbers(log, "answers ");
    for (size_t i = 0; i < std::size(kWalkers); ++i) {
        const WALKER& w = kWalkers[i];
        SCOPED_TRACE("heading " + std::to_string(w.heading));
        ASSERT_EQ(at.count(int(i)), 1u) << RawLog();
        ASSERT_EQ(at.at(int(i)).size(), 3u) << RawLog();
        ASSERT_EQ(answers.count(int(i)), 1u) << RawLog();
        ASSERT_EQ(answers.at(int(i)).size(), 4u) << RawLog();

        // Where it went: about 200 cm from its start, along
        // (-sin h, cos h) to within half a degree, standing on the floor.
        const double r = w.heading * kPi / 180.0;
        const double dx = at.at(int(i))[0] - w.x, dy = at.at(int(i))[1] - w.y;
        const double walked = std::hypot(dx, dy);
        EXPECT_GT(walked, 0.8 * kSpeed * kWalkFrames / 30.0) << dx << " " << dy;
        EXPECT_LT(walked, 1.2 * kSpeed * kWalkFrames / 30.0) << dx << " " << dy;
        const double along = (dx * -std::sin(r) + dy * std::cos(r)) / walked;
        EXPECT_GT(along, std::cos(0.5 * kPi / 180.0)) << "walked " << dx << " " << dy;
        EXPECT_NEAR(at.at(int(i))[2], 0.01, 1e-2);

        // What the natives answer: the same heading, from its start, to
        // its path's point ahead, as set, and as its skin's root faces.
        const std::vector<double>& a = answers.at(int(i));
        const char* const names[] = {"_GetPointOrientation", "_GetPathPointOrientation", "_GetOrientation",
                                     "_GetNodeOrientation \"_root_perso\""};
        for (int n = 0; n < 4; ++n) {
            EXPECT_LT(HeadingGap(a[n], w.heading), 0.5) << names[n] << " answered " << a[n];
            EXPECT_GE(a[n], 0.0) << names[n];
            EXPECT_LE(a[n], 360.0) << names[n];
        }
    }
}
