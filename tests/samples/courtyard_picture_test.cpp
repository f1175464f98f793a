// The sample game's last frame, drawn by the fixed-function renderer: the
// game folder, with its scripted input switched on, runs through the
// program's own steps in the test host (the first script, then main-loop
// passes until the game asks to quit) with the renderer plug-in Quellin
// (renderer kind 0, headless through EGL); the frame is read back through
// the renderer's screenshot call and compared with the reference picture
// tests/samples/data/courtyard_last_frame.png within a tolerance. Spot
// checks work colours out on their own, by casting rays from the camera
// where the walk left it: the clear colour in the corners, the flagstones
// near the camera, and the lamp-lit face of the spinning crate. The same
// game asking for the shader renderer Sorvane is checked by the same spot
// checks where the two renderers' rules agree.
//
// The frames are written to build/Testing/courtyard_last_frame.png and
// courtyard_last_frame_shader.png for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "platform/gfx/gfx.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/level/level.h"
#include "runtime/scene/scene.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/samples/picture_math.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;  // the window Main.logo asks for
constexpr int kMostFrames = 400;            // the game quits itself after 150

// A picture read back as rows of blue, green, red, alpha bytes.
struct PICTURE {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
    Rgb At(int x, int y) const
    {
        const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

bool Take(qzcBitmap* bitmap, PICTURE& picture)
{
    if (!bitmap || bitmap->GetFormat() != qzFMT_A8R8G8B8)
        return false;
    const uint8_t* bits = bitmap->GetBits(0);
    if (!bits)
        return false;
    picture.width = bitmap->GetWidth();
    picture.height = bitmap->GetHeight();
    picture.bytes.assign(bits, bits + size_t(picture.width) * picture.height * 4);
    return true;
}

bool ReadReference(const std::string& path, PICTURE& picture)
{
    qztPtr<qzcFile> file;
    if (!file.New() || file->Open(path.c_str(), qzOPEN_READ) != qzOK)
        return false;
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    return bitmap->LoadPNG(file) == qzOK && Take(bitmap, picture);
}


constexpr double kDegree = M_PI / 180.0;

// The camera of the last frame, where the scripted input walked it (see
// the walk's own test): at (-300, -400, 250) after walking 400 cm north and
// 300 cm west, heading -24 degrees (90 left, then 114 right), tilted 14
// degrees down; a horizontal field of view of 60 degrees, aspect 4 / 3.
struct LAST_FRAME_CAMERA {
    VEC eye{-300.0, -400.0, 250.0};
    double yaw = -24.0 * kDegree, pitch = -14.0 * kDegree;
    // The ray through the centre of pixel (px, py).
    VEC Ray(int px, int py) const
    {
        const VEC forward{-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch)};
        const VEC right{std::cos(yaw), std::sin(yaw), 0.0};
        const VEC up{-std::sin(pitch) * -std::sin(yaw), -std::sin(pitch) * std::cos(yaw), std::cos(pitch)};
        const double t = std::tan(30.0 * kDegree);
        const double nx = 2.0 * (px + 0.5) / kWidth - 1.0, ny = 1.0 - 2.0 * (py + 0.5) / kHeight;
        return (forward + right * (nx * t) + up * (ny * t * 3.0 / 4.0)).Unit();
    }
};

// The lights of the scene file: the sun, colour (1, 0.95, 0.85), shining
// from (600, -400, 1000) towards the origin; the lamp, colour
// (0.9, 0.6, 0.3), at (-200, 200, 250), reaching 700 cm, its light
// falling as 1 / (10 d / 700). The playable scene's ambient light is white.
const VEC kToSun = VEC{600.0, -400.0, 1000.0}.Unit();
const std::array<double, 3> kSun = {1.0, 0.95, 0.85}, kLamp = {0.9, 0.6, 0.3};
const VEC kLampAt{-200.0, 200.0, 250.0};
constexpr double kLampReach = 700.0;

// A vertex's colour by the fixed-function rule for a material of diffuse
// colour d and ambient 0.4 d: 0.4 d x white ambient + d x each light x N.L
// (x the lamp's fall), each channel clamped to 1.
std::array<double, 3> VertexColour(const VEC& at, const VEC& normal, const std::array<double, 3>& diffuse)
{
    std::array<double, 3> colour{};
    const double sun = std::max(0.0, normal.Dot(kToSun));
    const VEC toLamp = kLampAt - at;
    const double d = std::sqrt(toLamp.Dot(toLamp));
    const double lamp = d < kLampReach ? std::max(0.0, normal.Dot(toLamp.Unit())) * kLampReach / (10.0 * d) : 0.0;
    for (int c = 0; c < 3; ++c)
        colour[c] = std::min(1.0, diffuse[c] * (0.4 + kSun[c] * sun + kLamp[c] * lamp));
    return colour;
}

// The pictures' pixels, as the data tool paints them: flagstones of 32
// texels in two tones with 2-texel grout on the top and left of each, and
// the crate's 4-texel frame around planks with a seam row every 16.
Rgb Flagstone(int x, int y)
{
    if (x % 32 < 2 || y % 32 < 2)
        return {70, 68, 62};
    return ((x / 32 + y / 32) % 2 == 0) ? Rgb{150, 146, 128} : Rgb{118, 122, 104};
}
// True when texel (u, v) of the 64-texel crate picture lies inside a plank,
// at least `margin` texels from any change of colour.
bool InsidePlank(double u, double v, double margin)
{
    if (u < 4.0 + margin || u > 60.0 - margin || v < 4.0 + margin || v > 60.0 - margin)
        return false;
    const double inRow = std::fmod(v, 16.0);  // the seam is row 0 of each 16
    return inRow > 1.0 + margin && inRow < 16.0 - margin;
}
const Rgb kPlank = {168, 120, 70};

// Checks every pixel of a crate's face, seen by the camera, that shows the
// inside of a plank; answers how many. The crate (100 cm, its picture once
// on each face, white material) stands at `centre` with its axes; the face
// is the one whose normal is `facing`, its corners laid out as the data
// tool lays them (bottom edge first, then the top edge back; u along the
// bottom edge, v down from the top).
// With a difference record given, a renderer lighting by another rule for
// the lamp's fall is measured against the fixed-function colours instead:
// each pixel only no darker than the ambient light alone gives it.
struct DIFFERENCE {
    long total = 0;
    int largest = 0;
    long brighter = 0;  // the sum over pixels of the channels' mean signed difference
};

int CheckCrateFace(const PICTURE& frame, const LAST_FRAME_CAMERA& camera, const VEC& centre, const VEC& xAxis, const VEC& yAxis,
                   const VEC& facing, DIFFERENCE* difference = nullptr)
{
    constexpr double half = 50.0, height = 100.0;
    const VEC local[4][4] = {
        {{-half, -half, 0}, {half, -half, 0}, {half, -half, height}, {-half, -half, height}},  // normal -y
        {{half, -half, 0}, {half, half, 0}, {half, half, height}, {half, -half, height}},      // +x
        {{half, half, 0}, {-half, half, 0}, {-half, half, height}, {half, half, height}},      // +y
        {{-half, half, 0}, {-half, -half, 0}, {-half, -half, height}, {-half, half, height}},  // -x
    };
    const VEC localNormals[4] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    int face = -1;
    for (int f = 0; f < 4; ++f)
        if ((xAxis * localNormals[f].x + yAxis * localNormals[f].y).Dot(facing) > 0.999)
            face = f;
    EXPECT_NE(face, -1);
    if (face < 0)
        return 0;
    VEC corners[4];
    std::array<double, 3> colours[4];
    for (int c = 0; c < 4; ++c) {
        corners[c] = centre + xAxis * local[face][c].x + yAxis * local[face][c].y + VEC{0, 0, local[face][c].z};
        colours[c] = VertexColour(corners[c], facing, {1.0, 1.0, 1.0});
    }
    const VEC e1 = corners[1] - corners[0], e2 = corners[3] - corners[0];
    int checked = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const VEC ray = camera.Ray(px, py);
            const double toward = facing.Dot(ray);
            if (toward >= 0.0)
                continue;
            const VEC hit = camera.eye + ray * (facing.Dot(corners[0] - camera.eye) / toward);
            const double s = (hit - corners[0]).Dot(e1) / e1.Dot(e1), t = (hit - corners[0]).Dot(e2) / e2.Dot(e2);
            if (s <= 0.0 || s >= 1.0 || t <= 0.0 || t >= 1.0 || !InsidePlank(s * 64.0, (1.0 - t) * 64.0, 2.0))
                continue;
            // Corners 0 1 2 where s >= t, else 0 2 3.
            const double w0 = s >= t ? 1.0 - s : 1.0 - t, w1 = s >= t ? s - t : 0.0, w2 = s >= t ? t : s,
                         w3 = s >= t ? 0.0 : t - s;
            Rgb want{};
            for (int c = 0; c < 3; ++c)
                want[c] = int(std::lround(kPlank[c] * (w0 * colours[0][c] + w1 * colours[1][c] + w2 * colours[2][c] +
                                                       w3 * colours[3][c])));
            const Rgb got = frame.At(px, py);
            if (difference) {
                for (int c = 0; c < 3; ++c)
                    EXPECT_GE(got[c], int(std::lround(kPlank[c] * 0.4)) - 4) << px << "," << py;
                difference->total += Distance(got, want);
                difference->largest = std::max(difference->largest, Distance(got, want));
                difference->brighter += (got[0] - want[0] + got[1] - want[1] + got[2] - want[2]) / 3;
            } else {
                EXPECT_LE(Distance(got, want), 4)
                    << px << "," << py << " want " << want[0] << " " << want[1] << " " << want[2];
            }
            ++checked;
        }
    return checked;
}

// The sky: the playable scene clears to its background colour, black.
// The flagstones within 4.5 m of the camera (nothing stands there), inside
// their tiles: the ground faces the sun (N.L about 0.81), so the white
// ambient light x 0.4 and the sun saturate whatever the lamp adds: the
// texel itself. The ground repeats the picture 8 times, u along +x, v
// along -y.
void ExpectTheSkyAndTheSunLitFlagstones(const PICTURE& frame)
{
    for (const auto& corner : {std::array<int, 2>{0, 0}, std::array<int, 2>{kWidth - 1, 0}})
        EXPECT_EQ(frame.At(corner[0], corner[1]), (Rgb{0, 0, 0})) << corner[0] << " " << corner[1];
    const LAST_FRAME_CAMERA camera;
    int ground = 0;
    for (int py = kHeight / 2; py < kHeight; py += 3)
        for (int px = 0; px < kWidth; px += 3) {
            const VEC ray = camera.Ray(px, py);
            if (ray.z >= 0.0)
                continue;
            const VEC hit = camera.eye + ray * (-camera.eye.z / ray.z);
            const VEC flat = hit - camera.eye;
            if (flat.x * flat.x + flat.y * flat.y > 450.0 * 450.0)
                continue;
            const double u = std::fmod((hit.x + 1000.0) / 2000.0 * 8.0 * 128.0, 128.0);
            const double v = std::fmod((1000.0 - hit.y) / 2000.0 * 8.0 * 128.0, 128.0);
            const double fu = std::fmod(u, 32.0), fv = std::fmod(v, 32.0);
            if (fu < 4.0 || fu > 30.0 || fv < 4.0 || fv > 30.0)
                continue;  // near a change of colour
            const Rgb want = Flagstone(int(u), int(v));
            EXPECT_LE(Distance(frame.At(px, py), want), 4) << px << "," << py;
            ++ground;
        }
    EXPECT_GT(ground, 500);
}

} // namespace

class CourtyardPictureTest : public GameEngineTest {
protected:
    void SetUp() override
    {
        GameEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::copy(COURTYARD_GAME_FOLDER, Root().path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        WriteFile("autoplay.txt", "");
        // The reference was drawn with the 4x anisotropic filtering the
        // game asks for, which software rasterisers are otherwise held to 1.
        setenv(gfx::kKeepSoftwareAnisotropy, "1", 1);
    }

    void TearDown() override
    {
        GameEngineTest::TearDown();
        unsetenv(gfx::kKeepSoftwareAnisotropy);
    }

    // The game's first script asks for that renderer instead of the
    // fixed-function one.
    void AskForRenderer(const std::string& call)
    {
        const std::string path = Root().path() + "/Main.logo";
        std::ifstream in(path);
        std::string main((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = main.find("_OldSchoolRenderer");
        ASSERT_NE(at, std::string::npos);
        main.replace(at, std::string("_OldSchoolRenderer").size(), call);
        WriteFile("Main.logo", main);
    }
    // The last frame through the running renderer's screenshot call, kept
    // under that name for a look whatever the outcome.
    void TakeTheLastFrame(const char* renderer, const std::string& name, PICTURE& frame)
    {
        qzcGfx* gfx = qzGetGfxHandle();
        ASSERT_NE(gfx, nullptr);
        EXPECT_STREQ(gfx->Class()->name, renderer);
        qztPtr<qzcBitmap> shot(gfx->ScreenShot(nullptr));
        ASSERT_NE(shot, nullptr);
        shot->SaveAsPNG((std::string(TESTING_OUTPUT) + "/" + name).c_str());
        ASSERT_TRUE(Take(shot, frame));
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
    }
    // The spinning crate, where the game turned it by the last frame.
    qzcNode* Spinner()
    {
        auto* courtyard = static_cast<SCENE*>(Engine().GetActiveScene());
        auto* yard = courtyard ? static_cast<LEVEL*>(courtyard->GetLevel()) : nullptr;
        return yard ? yard->FindMesh("Spinner") : nullptr;
    }

    // As the program runs a game folder: the first script ("Main", else
    // "Main.logo"), then main-loop passes until the game asks to quit.
    int RunTheGame()
    {
        SCRIPT* script = Engine().LoadMainScript("Main");
        if (!script)
            script = Engine().LoadMainScript("Main.logo");
        if (!script || !script->Run(MainVMThread))
            return -1;
        int frames = 0;
        while (!Engine().IsQuitRequested() && frames < kMostFrames) {
            Pass();
            ++frames;
        }
        return frames;
    }
};

TEST_F(CourtyardPictureTest, TheLastFrameMatchesTheReferencePicture)
{
    ASSERT_EQ(RunTheGame(), 150) << RawOutput();
    PICTURE frame;
    TakeTheLastFrame("DxnsGfx", "courtyard_last_frame.png", frame);  // the fixed-function renderer
    if (HasFatalFailure())
        return;

    // Spot checks, worked out from the scene's data.
    ExpectTheSkyAndTheSunLitFlagstones(frame);
    const LAST_FRAME_CAMERA camera;
    // Two crate faces, their colours blended over each face's two
    // triangles (corners 0 1 2 and 0 2 3, from the bottom corner where the
    // face's first edge starts) and laid over the planks. CrateA stands at
    // (-250, 150) turned 20 degrees: its front faces the sun (N.L about
    // 0.47) and turns its back on the lamp. The spinning crate, at
    // (220, 100), turned 225 degrees by now (either way round, a square
    // crate shows a face to (-1, -1, 0)): away from the sun, lit by the
    // ambient light and a little by the lamp, each vertex by its distance.
    qzcNode* spinner = Spinner();
    ASSERT_NE(spinner, nullptr);
    const qzsMatrix3x4& m = spinner->GetXformTM();
    const VEC spinX{m.i()[0], m.i()[1], m.i()[2]}, spinY{m.j()[0], m.j()[1], m.j()[2]};
    ASSERT_NEAR(spinX.x, std::cos(225.0 * kDegree), 1e-3);
    ASSERT_NEAR(std::fabs(spinX.y), std::sin(45.0 * kDegree), 1e-3);
    ASSERT_NEAR(m.o()[0], 220.0, 1e-3);
    ASSERT_NEAR(m.o()[1], 100.0, 1e-3);
    const double a = 20.0 * kDegree;
    EXPECT_GT(CheckCrateFace(frame, camera, {-250.0, 150.0, 0.0}, {std::cos(a), std::sin(a), 0.0},
                             {-std::sin(a), std::cos(a), 0.0}, VEC{std::sin(a), -std::cos(a), 0.0}),
              2000);
    EXPECT_GT(CheckCrateFace(frame, camera, {220.0, 100.0, 0.0}, spinX, spinY, VEC{-1.0, -1.0, 0.0}.Unit()), 1000);

    // The whole frame against the reference: small differences of the
    // rasteriser's rounding pass, a misplaced or differently lit object
    // does not.
    PICTURE reference;
    ASSERT_TRUE(ReadReference(REFERENCE_PICTURES "/courtyard_last_frame.png", reference));
    ASSERT_EQ(reference.width, kWidth);
    ASSERT_EQ(reference.height, kHeight);
    long total = 0;
    int far = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int d = Distance(frame.At(x, y), reference.At(x, y));
            total += d;
            far += d > 24;
        }
    const double mean = double(total) / (kWidth * kHeight);
    EXPECT_LE(mean, 1.5);
    EXPECT_LE(far, kWidth * kHeight / 200);  // 0.5 % of the pixels
}

// The same last frame drawn by the shader renderer Sorvane (renderer kind
// 2): the sky and the sun-lit flagstones as the rules give them, and the
// front of the first crate, lit by the sun and the ambient light alone
// (its back to the lamp), as the fixed-function rule gives it. The
// spinning crate's face is lit by the lamp, whose fall this renderer
// works out by its own rule (linear from the light's start to its end,
// where the fixed-function renderer divides by 10 d / range): it is only
// held to be no darker than the ambient light alone gives it, and how far
// it lies from the fixed-function colours is written to the test's record
// ("lamp_mean", "lamp_largest", "lamp_brighter"), with the whole frame's
// mean distance from the fixed-function reference picture ("frame_mean").
TEST_F(CourtyardPictureTest, TheShaderRenderersLastFrameShowsTheSkyAndTheSunLitFlagstones)
{
    AskForRenderer("_DirectxShaderRenderer");
    if (HasFatalFailure())
        return;
    ASSERT_EQ(RunTheGame(), 150) << RawOutput();
    PICTURE frame;
    TakeTheLastFrame("DxsGfx", "courtyard_last_frame_shader.png", frame);
    if (HasFatalFailure())
        return;
    ExpectTheSkyAndTheSunLitFlagstones(frame);
    const LAST_FRAME_CAMERA camera;
    const double a = 20.0 * kDegree;
    EXPECT_GT(CheckCrateFace(frame, camera, {-250.0, 150.0, 0.0}, {std::cos(a), std::sin(a), 0.0},
                             {-std::sin(a), std::cos(a), 0.0}, VEC{std::sin(a), -std::cos(a), 0.0}),
              2000);
    qzcNode* spinner = Spinner();
    ASSERT_NE(spinner, nullptr);
    const qzsMatrix3x4& m = spinner->GetXformTM();
    const VEC spinX{m.i()[0], m.i()[1], m.i()[2]}, spinY{m.j()[0], m.j()[1], m.j()[2]};
    DIFFERENCE lamp;
    const int lit =
        CheckCrateFace(frame, camera, {220.0, 100.0, 0.0}, spinX, spinY, VEC{-1.0, -1.0, 0.0}.Unit(), &lamp);
    EXPECT_GT(lit, 1000);

    PICTURE reference;
    ASSERT_TRUE(ReadReference(REFERENCE_PICTURES "/courtyard_last_frame.png", reference));
    long total = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            total += Distance(frame.At(x, y), reference.At(x, y));
    const double lampMean = lit ? double(lamp.total) / lit : 0.0;
    const double frameMean = double(total) / (kWidth * kHeight);
    const double lampBrighter = lit ? double(lamp.brighter) / lit : 0.0;
    RecordProperty("lamp_mean", std::to_string(lampMean));
    RecordProperty("lamp_brighter", std::to_string(lampBrighter));
    RecordProperty("lamp_largest", lamp.largest);
    RecordProperty("frame_mean", std::to_string(frameMean));
    std::cout << "where the lamp reaches the spinning crate: mean distance " << lampMean << ", largest "
              << lamp.largest << " of 255 from the fixed-function colours (" << lampBrighter
              << " brighter on average); whole frame: mean " << frameMean
              << " from the fixed-function reference\n";
}
