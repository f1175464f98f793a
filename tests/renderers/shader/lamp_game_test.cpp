// A small game run by the real program zant with the shader renderer
// Sorvane (renderer kind 2, headless): a floor and two raised bodies, still,
// under three lights of the level file: the "Sun" (directional, from
// straight above), the "Lamp" (omni, above the floor) and the "Spare"
// (directional from above, hidden in the file). One run hides and shows
// the Sun and the Lamp with `_SetNodeVisible`; another leaves them alone;
// both show the Spare at the same frame. Snapshots saved as TGA by the
// scene's script (`_SnapShotToTexture`, `_SaveTexture`) are decoded by
// ImageMagick and compared: with a light hidden each face shows the
// colour worked out here from the lighting rules (ambient × the scene's
// ambient, plus light colour × diffuse for a light from straight above),
// the Spare adds its colour × diffuse once shown, and the last frame of the
// run that toggled its lights is the untoggled run's, pixel for pixel.
//
// A second game, played by both renderers (Quellin, renderer kind 0, and
// Sorvane), hides the Lamp, or the sector "Alcove" that holds it, at frame
// 5 and shows it again at frame 10 while the camera looks away from the
// room (the "Away" camera, from frame 9); the camera comes back at frame
// 13. Its last frame is the untoggled run's, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Halvek.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/scene/image_magick.h"
#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kAmbient{0.2, 0.1, 0.05};  // the materials' ambient
constexpr Rgb kSky{0.5, 0.5, 0.5};       // the scene's ambient
constexpr Rgb kDiffuse{0.6, 0.8, 0.4};
constexpr Rgb kSun{0.4, 0.3, 0.2};
constexpr Rgb kLamp{0.3, 0.2, 0.4};
constexpr Rgb kSpare{0.2, 0.25, 0.3};

// The first script: the renderer, constant frame time, the scene.
std::string MainScript(const char* renderer)
{
    return std::string("~ The lamp game. ~\n"
                       "_SetConstantTime true\n"
                       "_SetScriptDirectory \"EXTDatasScript\"\n") +
           renderer +
           "\n_SetRuntime true false 160 120\n"
           "_CreateScene \"Lamp.logo\" \"Lamp.logo\"\n";
}

// The scene: its ambient, a black background, the level; snapshots saved
// at set frames, then the end.
const char* const kScene = R"(~ The scene of the lamp game. ~
set j 0
_SetAmbient 1 0.5 0.5 0.5
_SetBackgroundColor 0 0 0
_CreateLevel "Room.logo"
to shot name [
  _SnapShotToTexture "shot"
  _SaveTexture "shot" name
]
to frame [
  set j j + 1
  if j = 9 [ shot "lamp_hidden.tga" ]
  if j = 14 [ shot "both_hidden.tga" ]
  if j = 24 [ shot "before_spare.tga" ]
  if j = 30 [ shot "end.tga" _Quit ]
]
_SetOnFrame @frame
)";

// The level: its file, its camera; with "toggle.txt" in the folder the
// Lamp goes at frame 5, the Sun at 10, the Lamp comes back at 15 and the
// Sun at 20. The Spare, hidden in the file, is shown at frame 25.
const char* const kLevel = R"(~ The room of the lamp game. ~
set toggle _IsFileExist "toggle.txt"
set k 0
_SetMesh "lamp.qz"
_SetCameraActive "Camera"
to frame [
  set k k + 1
  if toggle [
    if k = 5 [ _SetNodeVisible "Lamp" false ]
    if k = 10 [ _SetNodeVisible "Sun" false ]
    if k = 15 [ _SetNodeVisible "Lamp" true ]
    if k = 20 [ _SetNodeVisible "Sun" true ]
  ]
  if k = 25 [ _SetNodeVisible "Spare" true ]
]
_SetOnFrame @frame
)";

// The scene of the second game: a shot while the light is hidden (frame
// 8), the end.
const char* const kAwayScene = R"(~ The scene of the lamp game seen away. ~
set j 0
_SetAmbient 1 0.5 0.5 0.5
_SetBackgroundColor 0 0 0
_CreateLevel "Room.logo"
to shot name [
  _SnapShotToTexture "shot"
  _SaveTexture "shot" name
]
to frame [
  set j j + 1
  if j = 8 [ shot "hidden.tga" ]
  if j = 18 [ shot "end.tga" _Quit ]
]
_SetOnFrame @frame
)";

// Its level: with "toggle.txt" in the folder the node NODE (the test puts
// the Lamp's or the Alcove's name there) goes at frame 5 and comes back at
// 10, while the "Away" camera looks up from the room (frames 9 to 12).
const char* const kAwayLevel = R"(~ The room of the lamp game seen away. ~
set toggle _IsFileExist "toggle.txt"
set k 0
_SetMesh "lamp.qz"
_SetCameraActive "Camera"
to frame [
  set k k + 1
  if k = 9 [ _SetCameraActive "Away" ]
  if k = 13 [ _SetCameraActive "Camera" ]
  if toggle [
    if k = 5 [ _SetNodeVisible "NODE" false ]
    if k = 10 [ _SetNodeVisible "NODE" true ]
  ]
]
_SetOnFrame @frame
)";

qzsMatrix3x4 At(float x, float y, float z)
{
    return qzsMatrix3x4(qzsPoint3f(1.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 1.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, 1.0f),
                        qzsPoint3f(x, y, z));
}

// A square of half-edge h facing +z as a stream mesh of stream type 0
// (normal, one texture coordinate pair).
qzcMeshStream* Square(float h)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    mesh->AllocVertices(4);
    mesh->AllocIndices(6);
    mesh->AllocNormals(4 * 12);
    mesh->AllocDatas(4 * 8);
    mesh->AllocSubMeshes(1);
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const float normal[3] = {0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        mesh->GetVertices()[i] = qzsPoint3f(corners[i][0], corners[i][1], 0.0f);
        std::memcpy(&mesh->GetNormals()[i * 12], normal, 12);
        std::memcpy(&mesh->GetDatas()[i * 8], uv[i], 8);
    }
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(&mesh->GetIndices()[0], order, sizeof(order));
    qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[0];
    submesh.declaration = 0;
    submesh.triangleCount = 2;
    submesh.vertexCount = 4;
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), h * std::sqrt(2.0f)));
    return mesh;
}

void Place(qzcNode* node, qzcNode* parent, const char* name, const qzsMatrix3x4& m)
{
    node->SetName(name);
    node->SetXformTM(m);
    node->Link(parent);
}

qzcLight* Light(uint32_t classId, qzcNode* parent, const char* name, const Rgb& colour, float height)
{
    auto* light = static_cast<qzcLight*>(qzCreate(classId));
    light->SetColor(qzsColor32(float(colour.r), float(colour.g), float(colour.b)));
    Place(light, parent, name, At(0.0f, 0.0f, height));  // its k axis points up: a light from above
    return light;
}

// The level file: the floor, two bodies 20 above it, the camera 300 above
// looking down (and the "Away" camera there looking up), the three
// lights; with `alcove` the Lamp in a sector of its own.
bool WriteLevel(const std::string& path, bool alcove = false)
{
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("lamp");
    auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST1));
    material->SetName("Paint");
    material->SetAmbient(qzsColor32(float(kAmbient.r), float(kAmbient.g), float(kAmbient.b)));
    material->SetDiffuse(qzsColor32(float(kDiffuse.r), float(kDiffuse.g), float(kDiffuse.b), 1.0f));
    material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
    material->SetSpecularLevel(0.0f);
    const struct {
        const char* name;
        float half, x, z;
    } bodies[] = {{"Floor", 400.0f, 0.0f, 0.0f}, {"Left", 40.0f, -80.0f, 20.0f}, {"Right", 40.0f, 80.0f, 20.0f}};
    for (const auto& body : bodies) {
        auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
        object->SetMesh(Square(body.half));
        object->GetMaterials().add(material);
        Place(object, scene, body.name, At(body.x, 0.0f, body.z));
    }
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetFov(60.0f * 3.14159265f / 180.0f);
    camera->SetAspectRatio(float(kWidth) / float(kHeight));
    camera->SetClipNear(10.0f);
    camera->SetClipFar(10000.0f);
    Place(camera, scene, "Camera", At(0.0f, 0.0f, 300.0f));
    auto* away = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    away->SetFov(camera->GetFov());
    away->SetAspectRatio(camera->GetAspectRatio());
    away->SetClipNear(10.0f);
    away->SetClipFar(10000.0f);
    Place(away, scene, "Away",
          qzsMatrix3x4(qzsPoint3f(1.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, -1.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, -1.0f),
                       qzsPoint3f(0.0f, 0.0f, 300.0f)));
    qzcNode* lampParent = scene;
    if (alcove) {
        auto* sector = static_cast<qzcSector*>(qzCreate(qzCLASS_Sector));
        Place(sector, scene, "Alcove", At(0.0f, 0.0f, 0.0f));
        lampParent = sector;
    }
    Light(qzCLASS_LightDirectional, scene, "Sun", kSun, 500.0f);
    Light(qzCLASS_LightOmni, lampParent, "Lamp", kLamp, 150.0f);
    Light(qzCLASS_LightDirectional, scene, "Spare", kSpare, 500.0f)->EnableVisibility(0);
    return qzSave(path.c_str(), scene, 3) == qzOK;
}

struct Picture {
    int width = -1, height = -1;
    std::string rgb;
    std::array<int, 3> At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2])};
    }
};

Picture Decode(const std::string& file)
{
    Picture p;
    if (!std::filesystem::exists(file))
        return p;
    std::tie(p.width, p.height) = image_magick::Identify(file);
    p.rgb = image_magick::Rgb(file);
    return p;
}

int Byte(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// The colour of a face lit from straight above by the lights given.
std::array<int, 3> Lit(const std::vector<Rgb>& lights)
{
    Rgb sum{kAmbient.r * kSky.r, kAmbient.g * kSky.g, kAmbient.b * kSky.b};
    for (const Rgb& light : lights) {
        sum.r += light.r * kDiffuse.r;
        sum.g += light.g * kDiffuse.g;
        sum.b += light.b * kDiffuse.b;
    }
    return {Byte(sum.r), Byte(sum.g), Byte(sum.b)};
}

// Points on the floor, on the left body and on the right body.
const int kPoints[3][2] = {{8, 8}, {kWidth / 2 - 30, kHeight / 2}, {kWidth / 2 + 30, kHeight / 2}};

void ExpectNear(const std::array<int, 3>& got, const std::array<int, 3>& expected, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[size_t(c)], expected[size_t(c)], 2) << what << " channel " << c;
}

size_t Differing(const Picture& a, const Picture& b)
{
    if (a.rgb.size() != b.rgb.size())
        return a.rgb.size() + b.rgb.size();
    size_t count = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
        count += a.rgb.compare(i, 3, b.rgb, i, 3) != 0;
    return count;
}

class LampGameTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!image_magick::Available())
            GTEST_SKIP() << "ImageMagick's convert and identify are needed";
    }
    // The game written into a fresh folder and played to its end; with
    // `toggle`, the run that hides and shows its lights.
    void Play(TempDir& game, bool toggle)
    {
        Play(game, toggle, {MainScript("_DirectxShaderRenderer"), kScene, kLevel, false},
             "Initializing DirectX Shader Renderer");
    }
    struct Game {
        std::string main, scene, level;
        bool alcove;
    };
    void Play(TempDir& game, bool toggle, const Game& scripts, const char* rendererLine)
    {
        for (const char* folder : {"EXTDatasScript", "EXTDataLevel"})
            std::filesystem::create_directories(game.File(folder));
        game.Write("Main.logo", scripts.main);
        game.Write("EXTDatasScript/Lamp.logo", scripts.scene);
        game.Write("EXTDatasScript/Room.logo", scripts.level);
        if (toggle)
            game.Write("toggle.txt", "yes");
        ASSERT_TRUE(WriteLevel(game.File("EXTDataLevel/lamp.qz"), scripts.alcove));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run =
            zant.Run(game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, nullptr, 120);
        EXPECT_FALSE(run.timedOut) << ReadFile(game.File("ZANT_0.log"));
        ASSERT_TRUE(std::filesystem::exists(game.File("end.tga")))
            << run.standardError << ReadFile(game.File("ZANT_0.log"));
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        EXPECT_NE(log.find(rendererLine), std::string::npos) << log;
    }
};

} // namespace

TEST_F(LampGameTest, LightsHiddenAndShownAgainLeaveTheLastFrameAsAnUntoggledRun)
{
    TempDir toggled, untoggled;
    Play(toggled, true);
    Play(untoggled, false);
    const Picture lampHidden = Decode(toggled.File("lamp_hidden.tga"));
    const Picture bothHidden = Decode(toggled.File("both_hidden.tga"));
    ASSERT_EQ(lampHidden.width, kWidth);
    ASSERT_EQ(lampHidden.height, kHeight);
    ASSERT_EQ(bothHidden.width, kWidth);
    for (const auto& point : kPoints) {
        SCOPED_TRACE(testing::Message() << point[0] << ", " << point[1]);
        ExpectNear(lampHidden.At(point[0], point[1]), Lit({kSun}), "the Sun alone");
        ExpectNear(bothHidden.At(point[0], point[1]), Lit({}), "no light");
    }
    // The Spare, shown at the same frame in both runs, adds its colour.
    for (TempDir* game : {&toggled, &untoggled}) {
        const Picture before = Decode(game->File("before_spare.tga"));
        const Picture end = Decode(game->File("end.tga"));
        ASSERT_EQ(end.width, kWidth);
        ASSERT_EQ(before.width, kWidth);
        for (const auto& point : kPoints) {
            const std::array<int, 3> was = before.At(point[0], point[1]);
            const Rgb added{kSpare.r * kDiffuse.r, kSpare.g * kDiffuse.g, kSpare.b * kDiffuse.b};
            ExpectNear(end.At(point[0], point[1]),
                       {std::min(255, was[0] + Byte(added.r)), std::min(255, was[1] + Byte(added.g)),
                        std::min(255, was[2] + Byte(added.b))},
                       "the Spare shown");
        }
    }
    EXPECT_EQ(Differing(Decode(toggled.File("before_spare.tga")), Decode(untoggled.File("before_spare.tga"))), 0u);
    EXPECT_EQ(Differing(Decode(toggled.File("end.tga")), Decode(untoggled.File("end.tga"))), 0u);
}

namespace {

struct AwayCase {
    const char* renderer;      // the script's native choosing it
    const char* rendererLine;  // the line its start logs
    const char* node;          // what is hidden and shown
};

void PrintTo(const AwayCase& c, std::ostream* out) { *out << c.renderer << " " << c.node; }

class LampSeenAwayTest : public LampGameTest, public testing::WithParamInterface<AwayCase> {};

std::string AwayLevel(const char* node)
{
    std::string level = kAwayLevel;
    for (size_t at = level.find("NODE"); at != std::string::npos; at = level.find("NODE", at))
        level.replace(at, 4, node);
    return level;
}

} // namespace

// A light shown again while the camera looks elsewhere lights the room
// when the camera comes back, as one never hidden does.
TEST_P(LampSeenAwayTest, ALightShownWhileTheCameraLooksAwayLightsTheRoomWhenItComesBack)
{
    const AwayCase& c = GetParam();
    const bool alcove = std::string(c.node) == "Alcove";
    const Game game{MainScript(c.renderer), kAwayScene, AwayLevel(c.node), alcove};
    TempDir toggled, untoggled;
    Play(toggled, true, game, c.rendererLine);
    Play(untoggled, false, game, c.rendererLine);
    // The light was out while hidden: the bodies show the Sun alone.
    const Picture hidden = Decode(toggled.File("hidden.tga"));
    ASSERT_EQ(hidden.width, kWidth);
    ASSERT_EQ(hidden.height, kHeight);
    for (const auto& point : kPoints) {
        SCOPED_TRACE(testing::Message() << point[0] << ", " << point[1]);
        ExpectNear(hidden.At(point[0], point[1]), Lit({kSun}), "the Sun alone");
    }
    const Picture end = Decode(toggled.File("end.tga"));
    ASSERT_EQ(end.width, kWidth);
    EXPECT_EQ(Differing(end, Decode(untoggled.File("end.tga"))), 0u);
    EXPECT_GT(Differing(end, hidden), 0u) << "the light adds nothing";
}

// The second game's last frame by each renderer, the Lamp hidden and shown
// again while the camera looked away: their peak
// signal-to-noise ratio, printed as a row of the renderers' table ("psnr |
// scene | dB"), above the floor of pictures that agree.
TEST_F(LampGameTest, BothRenderersDrawTheRoomAlike)
{
    const char* const renderers[2][2] = {{"_OldSchoolRenderer", "Initializing DirectX Oldschool Renderer"},
                                         {"_DirectxShaderRenderer", "Initializing DirectX Shader Renderer"}};
    Picture ends[2];
    for (int r = 0; r < 2; ++r) {
        TempDir game;
        Play(game, true, {MainScript(renderers[r][0]), kAwayScene, AwayLevel("Lamp"), false}, renderers[r][1]);
        ends[r] = Decode(game.File("end.tga"));
        ASSERT_EQ(ends[r].width, kWidth);
        ASSERT_EQ(ends[r].rgb.size(), size_t(kWidth) * kHeight * 3);
    }
    double sum = 0.0;
    for (size_t i = 0; i < ends[0].rgb.size(); ++i) {
        const double d = double(uint8_t(ends[0].rgb[i])) - double(uint8_t(ends[1].rgb[i]));
        sum += d * d;
    }
    const double mse = sum / double(ends[0].rgb.size());
    const double psnr = mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
    std::printf("psnr | lamp_shown_while_away_game | %.2f\n", psnr);
    RecordProperty("psnr", testing::PrintToString(psnr));
    EXPECT_GE(psnr, 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    BothRenderers, LampSeenAwayTest,
    testing::Values(AwayCase{"_OldSchoolRenderer", "Initializing DirectX Oldschool Renderer", "Lamp"},
                    AwayCase{"_OldSchoolRenderer", "Initializing DirectX Oldschool Renderer", "Alcove"},
                    AwayCase{"_DirectxShaderRenderer", "Initializing DirectX Shader Renderer", "Lamp"},
                    AwayCase{"_DirectxShaderRenderer", "Initializing DirectX Shader Renderer", "Alcove"}),
    [](const testing::TestParamInfo<AwayCase>& info) {
        return std::string(info.param.renderer[1] == 'O' ? "Quellin" : "Sorvane") + info.param.node;
    });
