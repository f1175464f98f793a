// Characters stacked on each other in a game run by the real program zant:
// four characters of the two-leaf shape a game gives its characters,
// placed 100 apart above the level's static floor and four more above a
// colliding zone, beside a character walking at 200 cm/s and a ball
// dropped from 3,000. The scene prints every character's position every
// frame for 600 frames. The stacks rest in their order, each character
// within 1 cm of the top of the one below; the walker and the ball move as
// they do in the same game without the stacks. A character resting on the
// zone for 20 s falls from rest when the level stops the zone colliding.
// A crowd of characters resting on the floor leaves a falling probe its
// free fall. Terrains eroded at strengths 1 to 8 keep every height
// (none wraps into a hole).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "runtime/physics/terrain_file.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/physics/physic_world_fixture.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kStackHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
constexpr const char* kCharacterShape = "[ [0 0 30] 30 [ [0 0 -15] 15 ] [ [0 0 15] 15 ] ]";
constexpr float kCharacterHeight = 60.0f;
constexpr int kStackFrames = 600;
// The static floor spans [-3000, 3000] on x and y at z = 0; the zone
// [-6000, -4000] x [-1000, 1000], at z = 0 too.
constexpr float kZoneX = -5000.0f;

struct BODY {
    std::string name;
    float x, y, z;
    const char* shape;
    float walk;  // speed along x, kept each frame; 0: none
};

const char* const kStackMain = R"(~ Stacked characters. ~
_SetConstantTime true
_SetScriptDirectory "EXTDatasScript"
_SetRenderer -1
_SetRuntime true false 320 240
_CreateScene "Stack.logo" "Stack.logo"
)";

// The level: the static floor and the zone, which stops colliding on the
// level's frame `zoneOff` (0: never), saying "pad: off".
std::string StackLevel(int zoneOff)
{
    std::ostringstream out;
    out << "~ The floors. ~\n"
           "_SetMesh \"floor.qz\"\n"
           "_NewZone \"pad\"\n"
           "_AddZonePoint \"pad\" -6000 -1000 0\n"
           "_AddZonePoint \"pad\" -4000 -1000 0\n"
           "_AddZonePoint \"pad\" -4000 1000 0\n"
           "_AddZonePoint \"pad\" -6000 1000 0\n"
           "_SetZoneDepth \"pad\" 50\n"
           "_ZoneCollide \"pad\" true\n";
    if (zoneOff > 0)
        out << "set n 0\n"
               "to frame [\n"
               "  set n n + 1\n"
               "  if n = "
            << zoneOff
            << " [ _ZoneCollide \"pad\" false _Print \"pad: off\" ]\n"
               "]\n"
               "_SetOnFrame @frame\n";
    return out.str();
}

std::string BodyScript(const BODY& b)
{
    std::ostringstream out;
    out << "~ A character. ~\n"
           "_SetMesh \"skin.qzs\"\n"
           "_SetShape \"SPHERE_TREE\" "
        << b.shape << "\n_SetPosition " << b.x << " " << b.y << " " << b.z << "\n";
    if (b.walk != 0.0f)
        out << "to frame [ _SetSpeed " << b.walk << " 0 _GetSpeedZ ]\n_SetOnFrame @frame\n";
    return out.str();
}

// The scene: the level, the characters; each frame "at <frame> <name>
// [ x y z ]" for the characters named in `traced` (all when empty), and
// the end after `frames` frames.
std::string StackScene(const std::vector<BODY>& bodies, const std::vector<std::string>& traced, int frames)
{
    std::ostringstream out;
    out << "~ The stacks. ~\n"
           "set k 0\n"
           "_CreateLevel \"floors.logo\"\n"
           "set everyone []\n";
    for (const BODY& b : bodies) {
        const bool trace = traced.empty() || std::count(traced.begin(), traced.end(), b.name) > 0;
        out << (trace ? "set everyone lastput [\"" + b.name + "\" " : "") << "_CreatePlayer \"" << b.name << "\" \""
            << b.name << ".logo\" false" << (trace ? "] everyone" : "") << "\n";
    }
    out << "to frame [\n"
           "  set k k + 1\n"
           "  foreach one in everyone [\n"
           "    _Print [\"at \" k \" \" one.0 \" \" toseparatedstring _GetPlayerPosition one.1 \"\" \" \"]\n"
           "  ]\n"
        << "  if k = " << frames << " [ _Print \"stack: done\" _Quit ]\n"
        << "]\n"
           "_SetOnFrame @frame\n";
    return out.str();
}

void SaveStackScene(qzcScene* file, const std::string& path)
{
    qztPtr<qzcScene> held(file);
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

// Where each character was on each frame, and the frame on which the zone
// went off (0: never).
struct TRAJECTORIES {
    std::map<std::string, std::map<int, qzsPoint3f>> at;
    int zoneOffAfter = 0;
};

TRAJECTORIES Parse(const std::vector<std::string>& entries)
{
    TRAJECTORIES out;
    int lastFrame = 0;
    for (const std::string& entry : entries) {
        if (entry == "pad: off") {
            out.zoneOffAfter = lastFrame;
            continue;
        }
        if (entry.rfind("at ", 0) != 0)
            continue;
        std::string line = entry.substr(3);
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '[' || c == ']'; }, ' ');
        std::istringstream words(line);
        int frame;
        std::string name;
        qzsPoint3f p;
        words >> frame >> name >> p.x >> p.y >> p.z;
        if (!words)
            continue;
        out.at[name][frame] = p;
        lastFrame = frame;
    }
    return out;
}

class CharacterStackRunTest : public CharacterTest {
protected:
    // The game written and played; the trajectories.
    TRAJECTORIES Play(const std::vector<BODY>& bodies, int zoneOff, int frames,
                      const std::vector<std::string>& traced = {}, int seconds = 300)
    {
        for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDataSkin"})
            std::filesystem::create_directories(game.File(folder));
        game.Write("Main.logo", kStackMain);
        game.Write("EXTDatasScript/Stack.logo", StackScene(bodies, traced, frames));
        game.Write("EXTDatasScript/floors.logo", StackLevel(zoneOff));
        for (const BODY& b : bodies)
            game.Write("EXTDatasScript/" + b.name + ".logo", BodyScript(b));
        qzcScene* floors = NewEngineScene();
        const QUAD floor = {qzsPoint3f(-3000.0f, -3000.0f, 0.0f), qzsPoint3f(3000.0f, -3000.0f, 0.0f),
                            qzsPoint3f(3000.0f, 3000.0f, 0.0f), qzsPoint3f(-3000.0f, 3000.0f, 0.0f)};
        qztPtr<qzcMeshStream> mesh = QuadStreamMesh({floor});
        AddObject(floors, "static")->SetMesh(mesh.get());
        SaveStackScene(floors, game.File("EXTDataLevel/floor.qz"));
        SaveStackScene(NewNodeScene(kSkinNodes), game.File("EXTDataSkin/skin.qzs"));
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kStackHeadless, nullptr, seconds);
        EXPECT_FALSE(run.timedOut) << RawLog();
        const std::vector<std::string> log = LogEntries(RawLog());
        EXPECT_NE(std::find(log.begin(), log.end(), "stack: done"), log.end()) << run.standardError;
        return Parse(log);
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }

    TempDir game;
};

// Four characters 100 apart over a floor at (x, y), the lowest 100 up.
std::vector<BODY> StackAt(const std::string& prefix, float x, float y)
{
    std::vector<BODY> out;
    for (int i = 0; i < 4; ++i)
        out.push_back({prefix + std::to_string(i), x, y, 100.0f + 100.0f * float(i), kCharacterShape, 0.0f});
    return out;
}

const BODY kWalker = {"walker", -2500.0f, 1500.0f, 0.01f, kCharacterShape, 200.0f};
const BODY kBall = {"ball", 1500.0f, -1500.0f, 3000.0f, "[ [0 0 15] 15 ]", 0.0f};

} // namespace

TEST_F(CharacterStackRunTest, StacksRestInTheirOrderAndLeaveAWalkerAndAFallingBallTheirMotion)
{
    std::vector<BODY> bodies = StackAt("floor", 0.0f, 0.0f);
    for (const BODY& b : StackAt("zone", kZoneX, 0.0f))
        bodies.push_back(b);
    bodies.push_back(kWalker);
    bodies.push_back(kBall);
    const TRAJECTORIES with = Play(bodies, 0, kStackFrames);
    const TRAJECTORIES without = Play({kWalker, kBall}, 0, kStackFrames);

    for (const char* prefix : {"floor", "zone"}) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = prefix + std::to_string(i);
            SCOPED_TRACE(name);
            ASSERT_EQ(with.at.count(name), 1u) << RawLog();
            const auto& path = with.at.at(name);
            ASSERT_EQ(path.size(), size_t(kStackFrames));
            int firstOff = 0, firstOutOfOrder = 0;
            for (const auto& [frame, p] : path) {
                if (i > 0 && !firstOutOfOrder &&
                    !(p.z > with.at.at(prefix + std::to_string(i - 1)).at(frame).z))
                    firstOutOfOrder = frame;
                // Landed by frame 100: the highest falls 400, 0.545 n (n + 1)
                // reaching it by frame 27.
                if (frame >= 100 && !firstOff && std::fabs(p.z - kCharacterHeight * float(i)) > 1.0f)
                    firstOff = frame;
            }
            EXPECT_EQ(firstOutOfOrder, 0) << "the stack's order changed on that frame";
            EXPECT_EQ(firstOff, 0) << "not at rest on that frame: z " << path.at(firstOff ? firstOff : 1).z;
        }
    }
    for (const BODY& b : {kWalker, kBall}) {
        SCOPED_TRACE(b.name);
        ASSERT_EQ(with.at.count(b.name), 1u);
        ASSERT_EQ(without.at.count(b.name), 1u);
        const auto& mine = with.at.at(b.name);
        const auto& alone = without.at.at(b.name);
        ASSERT_EQ(mine.size(), alone.size());
        // Alike within 1 % of the way made: a body sliding on after a
        // contact goes on with its remaining motion scaled by 1 - t once
        // more, t the contact's time in its sub-step, and the stacks'
        // contacts cut the frame into other sub-steps.
        const qzsPoint3f start = alone.begin()->second;
        for (const auto& [frame, p] : mine) {
            const qzsPoint3f q = alone.at(frame);
            const float allowed = 0.1f + 0.01f * (q - start).norm();
            ASSERT_NEAR(p.x, q.x, allowed) << "frame " << frame;
            ASSERT_NEAR(p.y, q.y, allowed) << "frame " << frame;
            ASSERT_NEAR(p.z, q.z, allowed) << "frame " << frame;
        }
    }
    // The walker crossed most of 200 cm/s x 20 s; the ball landed (its
    // sphere's bottom 0.01 above the floor) by frame 100.
    EXPECT_GT(with.at.at("walker").at(kStackFrames).x - kWalker.x, 3900.0f);
    EXPECT_NEAR(with.at.at("ball").at(100).z, 0.01f, 1e-2f);
}

TEST_F(CharacterStackRunTest, ACharacterRestingOnAZoneFor20SecondsFallsFromRestWhenItStopsColliding)
{
    const BODY rester = {"rester", kZoneX, 0.0f, 50.0f, kCharacterShape, 0.0f};
    const TRAJECTORIES run = Play({rester}, kStackFrames, kStackFrames + 30);
    ASSERT_GT(run.zoneOffAfter, 0) << RawLog();
    const auto& path = run.at.at("rester");
    const int off = run.zoneOffAfter;
    // At rest on the zone until then.
    EXPECT_NEAR(path.at(off).z, 0.01f, 1e-2f);
    // Then a free fall from rest: 0.545 n (n + 1) after n frames, give or
    // take the frame on which the level's switch took effect.
    for (int n = 1; n <= 20; ++n) {
        const float fell = path.at(off).z - path.at(off + n).z;
        EXPECT_LE(fell, 0.545f * float(n + 1) * float(n + 2) + 0.1f) << n;
        EXPECT_GE(fell, 0.545f * float(n - 1) * float(n) - 0.1f) << n;
    }
}

// A crowd of characters resting on the floor (as many as a game makes in
// a few seconds; the step's own test holds 1,024 bodies) and a probe
// falling beside them: the probe falls freely.
TEST_F(CharacterStackRunTest, ACrowdOfRestingCharactersLeavesAFallingProbeItsFreeFall)
{
    std::vector<BODY> bodies;
    for (int i = 0; i < 100; ++i)
        bodies.push_back({"rest" + std::to_string(i), -1000.0f + 100.0f * float(i % 10),
                          -1000.0f + 100.0f * float(i / 10), 0.01f, "[ [0 0 20] 20 ]", 0.0f});
    bodies.push_back({"probe", 2500.0f, 2500.0f, 2000.0f, "[ [0 0 15] 15 ]", 0.0f});
    const TRAJECTORIES run = Play(bodies, 0, 40, {"probe", "rest0", "rest99"});
    ASSERT_EQ(run.at.count("probe"), 1u) << RawLog();
    const auto& probe = run.at.at("probe");
    // Free fall: 0.545 n (n + 1) below its start after n frames, give or
    // take the frame on which the scene's count starts.
    for (int n = 2; n <= 40; ++n) {
        const float fell = 2000.0f - probe.at(n).z;
        EXPECT_LE(fell, 0.545f * float(n + 1) * float(n + 2) + 0.1f) << n;
        EXPECT_GE(fell, 0.545f * float(n - 1) * float(n) - 0.1f) << n;
    }
    for (const char* name : {"rest0", "rest99"})
        EXPECT_NEAR(run.at.at(name).at(40).z, 0.01f, 1e-2f) << name;
}

TEST_F(CharacterStackRunTest, ErodingATerrainAtStrengthsOneToEightWrapsNoHeight)
{
    // A terrain of ridges 100 to 300 high, eroded at each strength over
    // its middle and saved: eroding blends a height with its neighbours'
    // mean by the strength, past the mean when it is above 1, so that
    // heights leave the ridges' range on both sides; none may wrap into a
    // hole (below 0).
    std::ostringstream level;
    level << "~ Eroded terrains. ~\n";
    for (int s = 1; s <= 8; ++s)
        level << "set t" << s << " new Terrain\n"
              << "t" << s << "._SetNbHeighMaps 1 1\n"
              << "t" << s << "._SetSize 3100 3100\n"
              << "t" << s << "._SetPosition 0 0\n"
              << "t" << s << "._Elevate ( using Point3 [0 0 0] ) ( using Point3 [8000 7000 0] ) 100\n"
              << "t" << s << "._Elevate ( using Point3 [-700 -700 0] ) ( using Point3 [900 300 0] ) 200\n"
              << "t" << s << "._Elevate ( using Point3 [500 300 0] ) ( using Point3 [700 100 0] ) 200\n"
              << "t" << s << "._Erode ( using Point3 [0 0 0] ) ( using Point3 [2400 1200 0] ) " << s << "\n"
              << "t" << s << "._Save \"eroded" << s << ".ter\"\n";
    level << "_Print \"erode: saved\"\n";
    for (const char* folder : {"EXTDatasScript", "EXTDataLevel"})
        std::filesystem::create_directories(game.File(folder));
    game.Write("Main.logo", kStackMain);
    game.Write("EXTDatasScript/Stack.logo",
               "_CreateLevel \"land.logo\"\nset k 0\n"
               "to frame [ set k k + 1 if k = 2 [ _Print \"stack: done\" _Quit ] ]\n_SetOnFrame @frame\n");
    game.Write("EXTDatasScript/land.logo", level.str());
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kStackHeadless, nullptr, 120);
    ASSERT_FALSE(run.timedOut) << RawLog();
    const std::vector<std::string> log = LogEntries(RawLog());
    ASSERT_NE(std::find(log.begin(), log.end(), "erode: saved"), log.end()) << RawLog() << run.standardError;
    for (int s = 1; s <= 8; ++s) {
        SCOPED_TRACE("strength " + std::to_string(s));
        std::string found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game.path()))
            if (entry.path().filename() == "eroded" + std::to_string(s) + ".ter")
                found = entry.path().string();
        ASSERT_FALSE(found.empty()) << RawLog();
        const std::string bytes = ReadFile(found);
        TERRAIN_FILE file;
        ASSERT_EQ(ReadTerrainFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file), nullptr);
        int changed = 0;
        for (int16_t h : file.samples) {
            ASSERT_GE(h, 0) << "a height wrapped into a hole";
            changed += h != 100 && h != 300 ? 1 : 0;
        }
        EXPECT_GT(changed, 0);
    }
}
