// Characters held up by the built-in physics world in a game run by the
// real program: a game folder whose scene drops two characters on the
// level's static mesh and two on a colliding zone of the level, each
// shaped by
// `_SetShape "SPHERE_TREE"` as a column of two leaves under the sphere that
// bounds them snugly (its lowest leaf touches where the root does). The
// scene prints every character's position every frame for 300 frames; no
// character may go below its floor, and each must rest on it where it
// landed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/physics/physic_world_fixture.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
constexpr int kFrames = 300;
// Every floor is at this height.
constexpr float kFloor = 0.0f;

struct CHARACTER {
    const char* name;
    const char* floor;
    float x, y, z;  // where it is dropped from
};

// Two characters over each floor, 200 apart, dropped from different
// heights: the static floor spans [-1000, 1000] on x and y, the zone
// [-3000, -2000] x [-500, 500].
const CHARACTER kCharacters[] = {
    {"mesh1", "static mesh", -100.0f, 0.0f, 200.0f},
    {"mesh2", "static mesh", 100.0f, 0.0f, 150.0f},
    {"zone1", "zone", -2600.0f, 0.0f, 200.0f},
    {"zone2", "zone", -2400.0f, 0.0f, 150.0f},
};

const char* const kMain = R"(~ Characters dropped on the floors of a game. ~
_SetConstantTime true
_SetScriptDirectory "EXTDatasScript"
_SetRenderer -1
_SetRuntime true false 320 240
_CreateScene "Drop.logo" "Drop.logo"
)";

// The level: its static floor, and a colliding zone (its polygon alone,
// facing up as its points run).
const char* const kLevel = R"(~ The floors. ~
_SetMesh "floor.qz"
_NewZone "pad"
_AddZonePoint "pad" -3000 -500 0
_AddZonePoint "pad" -2000 -500 0
_AddZonePoint "pad" -2000 500 0
_AddZonePoint "pad" -3000 500 0
_SetZoneDepth "pad" 50
_ZoneCollide "pad" true
)";

// A character: its skin, its sphere tree, where it is dropped from.
std::string CharacterScript(const CHARACTER& c)
{
    std::ostringstream out;
    out << "~ A character dropped on a floor. ~\n"
           "_SetMesh \"skin.qzs\"\n"
           "_SetShape \"SPHERE_TREE\" [ [0 0 30] 30 [ [0 0 -15] 15 ] [ [0 0 15] 15 ] ]\n"
        << "_SetPosition " << c.x << " " << c.y << " " << c.z << "\n";
    return out.str();
}

// The scene: the level, the characters; each frame a line
// "at <frame> <name> [ <x> <y> <z> ]" per character, and the end after
// kFrames frames.
std::string SceneScript()
{
    std::ostringstream out;
    out << "~ The drop. ~\n"
           "set k 0\n"
           "_CreateLevel \"floors.logo\"\n"
           "set everyone []\n";
    for (const CHARACTER& c : kCharacters)
        out << "set everyone lastput [\"" << c.name << "\" _CreatePlayer \"" << c.name << ".logo\" \"" << c.name
            << ".logo\" false] everyone\n";
    out << "to frame [\n"
           "  set k k + 1\n"
           "  foreach one in everyone [\n"
           "    _Print [\"at \" k \" \" one.0 \" \" toseparatedstring _GetPlayerPosition one.1 \"\" \" \"]\n"
           "  ]\n"
        << "  if k = " << kFrames << " [ _Print \"drop: done\" _Quit ]\n"
        << "]\n"
           "_SetOnFrame @frame\n";
    return out.str();
}

void SaveEngineScene(qzcScene* file, const std::string& path)
{
    qztPtr<qzcScene> held(file);
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

struct AT {
    int frame;
    std::string name;
    qzsPoint3f position;
};

std::vector<AT> Positions(const std::vector<std::string>& entries)
{
    std::vector<AT> out;
    for (const std::string& entry : entries) {
        if (entry.rfind("at ", 0) != 0)
            continue;
        // "at <frame> <name> [ <x> <y> <z> ]"
        std::string line = entry.substr(3);
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '[' || c == ']'; }, ' ');
        std::istringstream words(line);
        AT at;
        words >> at.frame >> at.name >> at.position.x >> at.position.y >> at.position.z;
        if (words)
            out.push_back(at);
    }
    return out;
}

class CharacterPhysicsRunTest : public CharacterTest {
protected:
    void WriteGame()
    {
        for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDataSkin"})
            std::filesystem::create_directories(game.File(folder));
        game.Write("Main.logo", kMain);
        game.Write("EXTDatasScript/Drop.logo", SceneScript());
        game.Write("EXTDatasScript/floors.logo", kLevel);
        for (const CHARACTER& c : kCharacters)
            game.Write(std::string("EXTDatasScript/") + c.name + ".logo", CharacterScript(c));
        qzcScene* floors = NewEngineScene();
        const QUAD floor = {qzsPoint3f(-1000.0f, -1000.0f, kFloor), qzsPoint3f(1000.0f, -1000.0f, kFloor),
                            qzsPoint3f(1000.0f, 1000.0f, kFloor), qzsPoint3f(-1000.0f, 1000.0f, kFloor)};
        qztPtr<qzcMeshStream> mesh = QuadStreamMesh({floor});
        AddObject(floors, "static")->SetMesh(mesh.get());
        SaveEngineScene(floors, game.File("EXTDataLevel/floor.qz"));
        SaveEngineScene(NewNodeScene(kSkinNodes), game.File("EXTDataSkin/skin.qzs"));
    }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }

    TempDir game;
};

} // namespace

TEST_F(CharacterPhysicsRunTest, TwoCharactersOnAStaticFloorAndTwoOnAZoneRestThereFor300Frames)
{
    WriteGame();
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
    ASSERT_FALSE(run.timedOut) << RawLog();
    const std::vector<std::string> log = LogEntries(RawLog());
    ASSERT_NE(std::find(log.begin(), log.end(), "drop: done"), log.end()) << RawLog() << run.standardError;

    // The first frame each character went below its floor, and where each
    // was last.
    std::map<std::string, int> fell;
    std::map<std::string, AT> last;
    for (const AT& at : Positions(log)) {
        if (at.position.z < kFloor - 1e-3f && !fell.count(at.name))
            fell[at.name] = at.frame;
        last[at.name] = at;
    }
    for (const CHARACTER& c : kCharacters) {
        SCOPED_TRACE(std::string(c.name) + " on the " + c.floor);
        EXPECT_EQ(fell.count(c.name), 0u) << "below its floor on frame " << fell[c.name];
        ASSERT_EQ(last.count(c.name), 1u) << RawLog();
        const AT& at = last[c.name];
        EXPECT_EQ(at.frame, kFrames);
        // Resting 0.01 above its floor, where it was dropped.
        EXPECT_NEAR(at.position.z, kFloor + 0.01f, 1e-3f);
        EXPECT_NEAR(at.position.x, c.x, 1e-3f);
        EXPECT_NEAR(at.position.y, c.y, 1e-3f);
    }
}

// The shapes `_SetShape` accepts but the built-in physics never makes
// ("SPHERE", "BOX", "VEHICLE") leave a character colliding with nothing:
// the log says so once per character, however often its script asks; a
// "SPHERE_TREE" says nothing.
TEST_F(CharacterPhysicsRunTest, AShapeThatCollidesWithNothingIsNamedInTheLogOncePerCharacter)
{
    WriteGame();
    struct SHAPED {
        const char* name;
        const char* shape;
        const char* line;  // null: nothing logged
    };
    const SHAPED shaped[] = {
        {"ball", "SPHERE",
         "_SetShape \"SPHERE\": the character \"ball\" collides with nothing (the built-in physics makes a shape of "
         "\"SPHERE_TREE\" only)"},
        {"crate", "BOX",
         "_SetShape \"BOX\": the character \"crate\" collides with nothing (the built-in physics makes a shape of "
         "\"SPHERE_TREE\" only)"},
        {"tree", "SPHERE_TREE", nullptr},
    };
    std::ostringstream scene;
    scene << "_CreateLevel \"floors.logo\"\nset k 0\n";
    for (const SHAPED& s : shaped) {
        // Asked twice: the second ask says nothing more.
        game.Write(std::string("EXTDatasScript/") + s.name + ".logo",
                   std::string("_SetMesh \"skin.qzs\"\n") + "_SetShape \"" + s.shape + "\" [ [0 0 30] 30 ]\n" +
                       "_SetShape \"" + s.shape + "\" [ [0 0 30] 30 ]\n_SetPosition 0 0 100\n");
        scene << "_CreatePlayer \"" << s.name << "\" \"" << s.name << ".logo\" false\n";
    }
    scene << "to frame [ set k k + 1 if k = 3 [ _Print \"shapes: done\" _Quit ] ]\n_SetOnFrame @frame\n";
    game.Write("EXTDatasScript/Drop.logo", scene.str());
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 60);
    ASSERT_FALSE(run.timedOut) << RawLog();
    const std::vector<std::string> log = LogEntries(RawLog());
    ASSERT_NE(std::find(log.begin(), log.end(), "shapes: done"), log.end()) << RawLog() << run.standardError;
    for (const SHAPED& s : shaped) {
        SCOPED_TRACE(s.name);
        const auto about = std::count_if(log.begin(), log.end(), [&](const std::string& entry) {
            return entry.find(std::string("\"") + s.name + "\"") != std::string::npos;
        });
        if (!s.line) {
            EXPECT_EQ(about, 0) << RawLog();
            continue;
        }
        EXPECT_EQ(about, 1) << RawLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), s.line), 1) << RawLog();
    }
}
