// The dynamic classes ("DynamicMesh", "Terrain", "DynamicTexture",
// "TextureEditable") in games run by the real program zant:
//  - programs compiled before those classes closed the descriptor lists of
//    scene-reaching scripts (a level's and a character's, kept compiled in
//    tests/runtime/scene/data beside their source) still run, every call
//    reaching its row;
//  - a level's script makes a terrain (one tile raised by a brush, a hole
//    cut in it), fills a dynamic mesh with it, shows it on a level object
//    through `_SetDynamicMesh` and hands it to the scene's physics world: a
//    character with a collision shape lands on it and walks at its height,
//    one dropped over the hole falls through, and one without a shape falls
//    through the whole tile;
//  - the last frame of that game, as the scene's script takes it, drawn by
//    either renderer, shows the terrain lit by the level's sun where the
//    tile lies, and the background beside it and through its hole.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/image_magick.h"
#include "tests/runtime/scene/save_game_folder.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// ---- the old programs

const char* const kOldMain = R"(~ A scene that runs the old level and character programs. ~
_SetConstantTime true
_SetScriptDirectory "EXTDatasScript"
_SetRenderer -1
_SetRuntime true false 320 240
_CreateScene "Old" "Old.logo"
)";

const char* const kOldScene = R"(~ The old level, then the old character; a frame later, the end. ~
_CreateLevel "old_level"
_CreatePlayer "old_character" "old_character" false
set k 0
to frame [
  set k k + 1
  if k = 2 [ _Print "old: end" _Quit ]
]
_SetOnFrame @frame
)";

// ---- the terrain game

// The terrain: one tile of 3100 x 3100 whose centre is the origin, every
// sample raised to kGround, a hole of 500 cut around kHole; the walker's
// speed along x.
constexpr double kGround = 100.0;
constexpr double kHole[2] = {600.0, 600.0};
constexpr double kWalk = 150.0;
constexpr int kFrames = 46;

// The light of the picture: the scene's ambient, the grass's ambient and
// diffuse colours, the level's sun shining straight down, the background.
struct RGB_LIGHT {
    double r, g, b;
};
constexpr RGB_LIGHT kSky{0.5, 0.5, 0.5};
constexpr RGB_LIGHT kGrassAmbient{0.4, 0.2, 0.1};
constexpr RGB_LIGHT kGrassDiffuse{0.25, 0.5, 1.0};
constexpr RGB_LIGHT kSun{0.6, 0.6, 0.4};
constexpr RGB_LIGHT kBackground{0.2, 0.4, 0.6};
constexpr int kWidth = 320, kHeight = 240;

// The first script, with the row that chooses the renderer.
std::string TerrainMain(const char* rendererRow)
{
    return std::string("~ The terrain game: a scene whose level is a terrain. ~\n"
                       "_SetConstantTime true\n"
                       "_SetScriptDirectory \"EXTDatasScript\"\n") +
           rendererRow +
           "\n"
           "_SetRuntime true false 320 240\n"
           "_CreateScene \"Field\" \"Field.logo\"\n";
}

// The scene: its light and background, its level, the characters, a trace
// each frame; the last frame saved as a picture.
const char* const kField = R"(~ The field. ~
_SetBackgroundColor 0.2 0.4 0.6
_SetAmbient 1 0.5 0.5 0.5
_CreateLevel "Land.logo"
set walker _CreatePlayer "walker.logo" "walker.logo" false
set faller _CreatePlayer "faller.logo" "faller.logo" false
set sinker _CreatePlayer "sinker.logo" "sinker.logo" false
set k 0
to place p [ return toseparatedstring p "" " " ]
to frame [
  set k k + 1
  _Print ["trace " k " walker " place _GetPlayerPosition walker " faller " place _GetPlayerPosition faller
          " sinker " place _GetPlayerPosition sinker]
  if k = 46 [
    _SnapShotToTexture "last"
    _SaveTexture "last" "last.tga"
    _Print "field: end"
    _Quit
  ]
]
_SetOnFrame @frame
)";

// The level: the file (the object "ground" and the camera "eye"), the
// terrain, the dynamic mesh that draws it on "ground", the physics world.
const char* const kLand = R"(~ The land: a terrain made by the level's script. ~
_SetMesh "land.qz"
_SetCameraActive "eye"
set t new Terrain
t._SetNbHeighMaps 1 1
t._SetSize 3100 3100
t._SetPosition 0 0
~ Every sample lies within the brush's full effect: raised by 100. ~
t._Elevate ( using Point3 [0 0 0] ) ( using Point3 [8000 7000 0] ) 100
t._Hole ( using Point3 [600 600 0] ) 500 true
to test it [ return true ]
to vertices [ return t._GetNbVertices ]
to indices [ return t._GetNbIndices ]
to fill it [ t._Apply it ]
set dm using DynamicMesh [ @fill @vertices @indices @test ]
set modifier _GetNodeModifier
modifier._SelectNode "ground"
modifier._SetDynamicMesh dm
~ The scene is known by its name once its script has run: the terrain
  joins its physics world at the level's first frame. ~
set joined false
to frame [
  if not joined [
    t._SetPhysic ( _GetSceneProcessID "Field" ) true
    set joined true
    _Print "land: in the world"
  ]
]
_SetOnFrame @frame
~ The editable texture and the dynamic texture reach the level too. ~
set brush new TextureEditable
set paint new DynamicTexture
_Print ["land: ready " t._GetNbVertices " " t._GetNbIndices]
)";

// A character with a sphere of radius 40 as its shape, its feet at the
// sphere's bottom (or, `shaped` false, with no shape: the skin's alone);
// `walk` is its speed along x.
std::string Character(const char* name, double x, double y, double walk, bool shaped = true)
{
    std::ostringstream script;
    script << "~ A character of the field. ~\n"
              "_SetMesh \"skin.qzs\"\n"
           << (shaped ? "_SetShape \"SPHERE_TREE\" [[0 0 40] 40]\n" : "")
           << "~ A character's script reaches the terrain's class too. ~\n"
              "set probe new Terrain\n"
              "_SetPosition "
           << x << " " << y << " 300\n"
           << "to frame [ _SetSpeed " << walk << " 0 _GetSpeedZ ]\n"
           << "_SetOnFrame @frame\n"
           << "_Print \"" << name << ": ready\"\n";
    return script.str();
}

// One frame's line: "trace <frame> walker [ x y z ] faller [ x y z ]".
struct TRACE {
    int frame = 0;
    double walker[3] = {0, 0, 0};
    double faller[3] = {0, 0, 0};
    double sinker[3] = {0, 0, 0};
};

std::vector<TRACE> Traces(const std::vector<std::string>& entries)
{
    std::vector<TRACE> traces;
    for (const std::string& entry : entries) {
        if (entry.rfind("trace ", 0) != 0)
            continue;
        std::istringstream words(entry);
        std::string word;
        TRACE trace;
        words >> word >> trace.frame >> word >> word;
        for (double& c : trace.walker)
            words >> c;
        words >> word >> word >> word;
        for (double& c : trace.faller)
            words >> c;
        words >> word >> word >> word;
        for (double& c : trace.sinker)
            words >> c;
        traces.push_back(trace);
    }
    return traces;
}


void SaveLevelFile(qzcScene* file, const std::string& path)
{
    qztPtr<qzcScene> held(file);
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

// The level file: "ground" at the origin, the camera "eye" above it
// looking down (-k is -z), the "sun" shining straight down (its k axis up).
qzcScene* LandScene()
{
    auto* scene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    scene->SetName("land");
    auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST1));
    material->SetName("grass");
    material->SetAmbient(qzsColor32(float(kGrassAmbient.r), float(kGrassAmbient.g), float(kGrassAmbient.b)));
    material->SetDiffuse(qzsColor32(float(kGrassDiffuse.r), float(kGrassDiffuse.g), float(kGrassDiffuse.b), 1.0f));
    material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
    material->SetSpecularLevel(0.0f);
    auto* ground = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    ground->SetName("ground");
    ground->GetMaterials().add(material);
    ground->SetXformTM(qzsMatrix3x4(1.0f));
    ground->Link(scene);
    auto* eye = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    eye->SetName("eye");
    eye->SetFov(3.14159265f / 2.0f);
    eye->SetAspectRatio(4.0f / 3.0f);
    eye->SetClipNear(10.0f);
    eye->SetClipFar(100000.0f);
    qzsMatrix3x4 view(1.0f);
    view.setPosition(qzsPoint3f(0.0f, 0.0f, 2100.0f));
    eye->SetXformTM(view);
    eye->Link(scene);
    auto* sun = static_cast<qzcLight*>(qzCreate(qzCLASS_LightDirectional));
    sun->SetName("sun");
    sun->SetColor(qzsColor32(float(kSun.r), float(kSun.g), float(kSun.b)));
    qzsMatrix3x4 high(1.0f);
    high.setPosition(qzsPoint3f(0.0f, 0.0f, 5000.0f));
    sun->SetXformTM(high);
    sun->Link(scene);
    return scene;
}

int Byte(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The flat terrain's colour: the grass's ambient under the scene's, plus
// its diffuse under the sun, which falls on it square.
std::array<int, 3> Grass()
{
    return {Byte(kGrassAmbient.r * kSky.r + kGrassDiffuse.r * kSun.r),
            Byte(kGrassAmbient.g * kSky.g + kGrassDiffuse.g * kSun.g),
            Byte(kGrassAmbient.b * kSky.b + kGrassDiffuse.b * kSun.b)};
}

std::array<int, 3> Background() { return {Byte(kBackground.r), Byte(kBackground.g), Byte(kBackground.b)}; }

// A renderer as the first script chooses it, and the line its start logs.
struct RENDERER {
    const char* name;
    const char* row;
    const char* banner;
};

void PrintTo(const RENDERER& renderer, std::ostream* out) { *out << renderer.name; }

const RENDERER kRenderers[] = {
    {"Quellin", "_OldSchoolRenderer", "Initializing DirectX Oldschool Renderer"},
    {"Sorvane", "_DirectxShaderRenderer", "Initializing DirectX Shader Renderer"},
};

} // namespace

class DynamicClassesRunTest : public CharacterTest {
protected:
    std::vector<std::string> Log() const { return LogEntries(ReadFile(game.File("ZANT_0.log"))); }
    std::string RawLog() const { return ReadFile(game.File("ZANT_0.log")); }
    std::vector<std::string> Play()
    {
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        EXPECT_FALSE(run.timedOut) << RawLog();
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        return Log();
    }
    // The terrain game written into the folder and played with the
    // renderer the row chooses; the log.
    std::vector<std::string> PlayTerrainGame(const char* rendererRow)
    {
        for (const char* folder : {"EXTDatasScript", "EXTDataLevel", "EXTDataSkin"})
            std::filesystem::create_directories(game.File(folder));
        game.Write("Main.logo", TerrainMain(rendererRow));
        game.Write("EXTDatasScript/Field.logo", kField);
        game.Write("EXTDatasScript/Land.logo", kLand);
        game.Write("EXTDatasScript/walker.logo", Character("walker", -800.0, -300.0, kWalk));
        game.Write("EXTDatasScript/faller.logo", Character("faller", kHole[0], kHole[1], 0.0));
        game.Write("EXTDatasScript/sinker.logo", Character("sinker", 300.0, -300.0, 0.0, false));
        SaveLevelFile(LandScene(), game.File("EXTDataLevel/land.qz"));
        SaveLevelFile(NewNodeScene(kSkinNodes), game.File("EXTDataSkin/skin.qzs"));
        return Play();
    }
    TempDir game;
};

class TerrainPictureTest : public DynamicClassesRunTest, public testing::WithParamInterface<RENDERER> {
protected:
    void SetUp() override
    {
        DynamicClassesRunTest::SetUp();
        if (!image_magick::Available())
            GTEST_SKIP() << "ImageMagick's convert and identify are needed";
    }
};

// Programs compiled when the lists ended with the scene's, the level's and
// the character's own descriptors run unchanged: classes made and rows
// called at their old positions.
TEST_F(DynamicClassesRunTest, ProgramsCompiledBeforeTheDynamicClassesStillRun)
{
    std::filesystem::create_directories(game.File("EXTDatasScript"));
    std::filesystem::create_directories(game.File("EXTDataSkin"));
    game.Write("Main.logo", kOldMain);
    game.Write("EXTDatasScript/Old.logo", kOldScene);
    for (const char* name : {"old_level", "old_character"})
        game.Write(std::string("EXTDatasScript/") + name, ReadBytes(std::string(OLD_PROGRAMS) + "/" + name));
    const std::vector<std::string> log = Play();
    // (`toseparatedstring` of a list result prints it as a list.)
    const std::vector<std::string> expected = {"old level: point  [ 1.000000 2.000000 3.000000  ]  heading 45.000000",
                                               "old level: y 5.000000 players 0",
                                               "old level: done",
                                               "old character: players 0",
                                               "old character: at  [ 10.000000 20.000000 30.000000  ] ",
                                               "old character: done",
                                               "old: end"};
    EXPECT_EQ(LinesStartingWith(log, "old"), expected) << RawLog();
    for (const std::string& entry : log)
        EXPECT_EQ(entry.find("SCRIPT ERROR"), std::string::npos) << entry;
}

// The terrain game: the level's script reaches "Terrain", "DynamicMesh",
// "DynamicTexture" and "TextureEditable", a character's "Terrain"; the
// walker lands on the raised tile and walks along it at its height, the
// faller drops through the hole.
TEST_F(DynamicClassesRunTest, ALevelScriptMakesATerrainThatCharactersStandOn)
{
    const std::vector<std::string> log = PlayTerrainGame("_OldSchoolRenderer");
    for (const std::string& entry : log)
        EXPECT_EQ(entry.find("SCRIPT ERROR"), std::string::npos) << entry;
    EXPECT_EQ(LinesStartingWith(log, "field: "), std::vector<std::string>{"field: end"}) << RawLog();
    EXPECT_EQ(LinesStartingWith(log, "land: "), (std::vector<std::string>{"land: ready 1024 5766", "land: in the world"}))
        << RawLog();
    const std::vector<TRACE> traces = Traces(log);
    ASSERT_EQ(traces.size(), size_t(kFrames)) << RawLog();
    // The walker falls (gravity only) until its sphere's bottom meets the
    // raised tile, then stays at its height while it walks kWalk / 30 a
    // frame (a frame is 1/30 s); the faller, over the hole, never meets a
    // triangle and falls on, straight down.
    int landed = -1;
    for (size_t f = 1; f < traces.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(traces[f].frame));
        const TRACE& was = traces[f - 1];
        const TRACE& now = traces[f];
        EXPECT_EQ(now.walker[1], -300.0);
        // The frame of the landing moves only until the contact.
        const bool landing = landed < 0 && std::fabs(now.walker[2] - kGround) < 0.05;
        if (landing)
            landed = int(f);
        else
            EXPECT_NEAR(now.walker[0] - was.walker[0], kWalk / 30.0, kWalk / 30.0 * 0.01);
        if (landed >= 0)
            EXPECT_NEAR(now.walker[2], kGround, 0.05);
        else
            EXPECT_LT(now.walker[2], was.walker[2]);
        EXPECT_EQ(now.faller[0], kHole[0]);
        EXPECT_EQ(now.faller[1], kHole[1]);
        EXPECT_LT(now.faller[2], was.faller[2]);
        // Without a shape, the sinker meets no triangle even where the tile
        // is whole.
        EXPECT_LT(now.sinker[2], was.sinker[2]);
    }
    // From 300 under gravity (981 a second squared), the sphere's bottom
    // reaches 100 after sqrt(2 x 200 / 981) s, about 19 frames.
    const double fall = std::sqrt(2.0 * (300.0 - kGround) / 981.0) * 30.0;
    EXPECT_GE(landed, int(fall) - 2);
    EXPECT_LE(landed, int(fall) + 3);
    EXPECT_LT(traces.back().faller[2], kGround - 500.0);
    EXPECT_LT(traces.back().sinker[2], kGround - 500.0);
}

// The last frame of the terrain game, taken by the scene's script while
// the level's fill draws the terrain: the camera looks straight down from
// 2100 with a horizontal field of pi/2 on 320 x 240 pixels, so at the
// terrain's height (100, 2000 below the eye) a pixel spans 2000 / 160 =
// 12.5 units, the origin at the picture's centre, x to the right and y up.
// The drawn tile runs from -1600 to 1500 on both axes (its vertices at
// -(3100 + 100) / 2 + i x 100); every sample is raised alike, so the
// terrain is flat and lit square by the sun. Pixels within two of the
// tile's edges, and near the hole, whose rim cells are cut and whose
// normals lean, are not compared.
TEST_P(TerrainPictureTest, TheLastFrameShowsTheTerrainLitWhereItLies)
{
    const std::vector<std::string> log = PlayTerrainGame(GetParam().row);
    EXPECT_NE(RawLog().find(GetParam().banner), std::string::npos) << RawLog();
    EXPECT_EQ(LinesStartingWith(log, "field: end"), std::vector<std::string>{"field: end"}) << RawLog();
    const std::string picture = game.File("last.tga");
    ASSERT_EQ(image_magick::Identify(picture), std::make_pair(kWidth, kHeight)) << RawLog();
    const std::string rgb = image_magick::Rgb(picture);
    ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3);

    constexpr double kUnit = 12.5, kLow = -1600.0, kHigh = 1500.0, kMargin = 2 * kUnit;
    const std::array<int, 3> grass = Grass(), background = Background();
    int terrain = 0, beside = 0, hole = 0, wrong = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const double x = (px + 0.5 - kWidth / 2.0) * kUnit, y = (kHeight / 2.0 - py - 0.5) * kUnit;
            const double fromHole = std::hypot(x - kHole[0], y - kHole[1]);
            const bool onTile = x > kLow + kMargin && x < kHigh - kMargin && y > kLow + kMargin && y < kHigh - kMargin;
            const bool offTile = x < kLow - kMargin || x > kHigh + kMargin;
            const std::array<int, 3>* expected = nullptr;
            if (offTile)
                expected = &background, ++beside;
            else if (fromHole < 120.0)
                expected = &background, ++hole;
            else if (onTile && fromHole > 600.0)
                expected = &grass, ++terrain;
            if (!expected)
                continue;
            const size_t at = (size_t(py) * kWidth + size_t(px)) * 3;
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(uint8_t(rgb[at + size_t(c)]) - (*expected)[size_t(c)]) <= 2;
            if (!same && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << px << ", " << py << ") at (" << x << ", " << y << "): " << int(uint8_t(rgb[at]))
                              << " " << int(uint8_t(rgb[at + 1])) << " " << int(uint8_t(rgb[at + 2])) << ", not "
                              << (*expected)[0] << " " << (*expected)[1] << " " << (*expected)[2];
        }
    EXPECT_EQ(wrong, 0) << "of " << terrain << " terrain, " << beside << " beside and " << hole << " hole pixels";
    EXPECT_GT(terrain, kWidth * kHeight / 2);
    EXPECT_GT(beside, 2 * 20 * kHeight);
    EXPECT_GT(hole, 150);
}

INSTANTIATE_TEST_SUITE_P(BothRenderers, TerrainPictureTest, testing::ValuesIn(kRenderers),
                         [](const testing::TestParamInfo<RENDERER>& info) { return std::string(info.param.name); });
