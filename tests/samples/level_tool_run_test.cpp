// The lit room of docs/level-tool.md: the level tool make_lit_room
// (samples/level_tool/) writes the room into a game folder holding the
// game of samples/level_tool/game/, the real program zant draws it with the
// fixed-function renderer and writes its fifth frame. The floor and the
// north wall are checked pixel by pixel against the light worked out here
// from the fixed-function lighting rule (texel x (material ambient x the
// scene's white ambient + material diffuse x sun colour x max(0, N.L))):
// lit, the wall is darker than the floor; written without lights, the wall
// takes exactly the floor's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/samples/picture_math.h"
#include "tests/samples/tga_frame.h"
#include "tests/samples/log_marks.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
constexpr int kWidth = 800, kHeight = 600;  // the window Main.logo asks for

// The room as make_lit_room writes it: the floor spans +-400 in x and +-300
// in y, the walls are 200 high; the picture repeats 4 times across the
// floor and the north wall; the picture's two tones alternate in squares
// of half the picture; the camera at (0, -250, 180) looks at (0, 150, 60)
// with a horizontal field of view of 60 degrees; the sun shines from
// (-300, -500, 800) toward the origin; the material's diffuse is 0.8 and
// its ambient 0.2.
constexpr double kHalfX = 400, kHalfY = 300, kWallHeight = 200, kRepeat = 4;
constexpr Rgb kLightTone = {200, 190, 170}, kDarkTone = {184, 174, 156};
constexpr double kDiffuse = 0.8, kAmbient = 0.2;
const VEC kSunFrom{-300, -500, 800};

struct CAMERA {
    VEC eye{0.0, -250.0, 180.0};
    VEC forward = (VEC{0.0, 150.0, 60.0} - eye).Unit();
    VEC right = forward.Cross({0.0, 0.0, 1.0}).Unit();
    VEC up = right.Cross(forward);
    VEC Ray(int px, int py) const
    {
        const double t = std::tan(30.0 * M_PI / 180.0);
        const double nx = 2.0 * (px + 0.5) / kWidth - 1.0, ny = 1.0 - 2.0 * (py + 0.5) / kHeight;
        return (forward + right * (nx * t) + up * (ny * t * 3.0 / 4.0)).Unit();
    }
};

// The tone of the picture at texture coordinates (u, v), or false within
// `margin` (in squares) of an edge between tones, where filtering mixes them.
bool ToneAt(double u, double v, double margin, Rgb& tone)
{
    const double su = 2.0 * u, sv = 2.0 * v;  // squares
    const double du = su - std::floor(su), dv = sv - std::floor(sv);
    if (du < margin || du > 1 - margin || dv < margin || dv > 1 - margin)
        return false;
    tone = (long(std::floor(su)) + long(std::floor(sv))) % 2 == 0 ? kLightTone : kDarkTone;
    return true;
}

Rgb Lit(const Rgb& tone, double light)
{
    const double factor = std::min(1.0, kAmbient + kDiffuse * std::max(0.0, light));
    return {int(std::lround(tone[0] * factor)), int(std::lround(tone[1] * factor)), int(std::lround(tone[2] * factor))};
}

struct SURFACES {
    int floor = 0, wall = 0;  // pixels checked
};

// Every fourth pixel whose ray meets the floor or the north wall first, away
// from the tones' edges and the corner between them: its colour as the
// light makes it (`lit` false: the ambient alone).
SURFACES CheckTheRoom(const PICTURE& frame, bool lit)
{
    const CAMERA camera;
    const VEC toSun = kSunFrom.Unit();
    const double floorLight = lit ? toSun.Dot({0, 0, 1}) : 0.0, wallLight = lit ? toSun.Dot({0, -1, 0}) : 0.0;
    SURFACES checked;
    for (int py = 0; py < kHeight; py += 4)
        for (int px = 0; px < kWidth; px += 4) {
            const VEC ray = camera.Ray(px, py);
            const double toFloor = ray.z < 0 ? -camera.eye.z / ray.z : -1;
            const double toWall = ray.y > 0 ? (kHalfY - camera.eye.y) / ray.y : -1;
            Rgb tone;
            if (toFloor > 0 && (toWall < 0 || toFloor < toWall)) {
                const VEC hit = camera.eye + ray * toFloor;
                if (std::fabs(hit.x) > kHalfX - 20 || hit.y > kHalfY - 20 ||
                    !ToneAt(kRepeat * (hit.x + kHalfX) / (2 * kHalfX), kRepeat * (kHalfY - hit.y) / (2 * kHalfY), 0.08,
                            tone))
                    continue;
                EXPECT_LE(Distance(frame.At(px, py), Lit(tone, floorLight)), 2) << "floor at " << px << "," << py;
                ++checked.floor;
            } else if (toWall > 0) {
                const VEC hit = camera.eye + ray * toWall;
                if (std::fabs(hit.x) > kHalfX - 20 || hit.z < 20 || hit.z > kWallHeight ||
                    !ToneAt(kRepeat * (hit.x + kHalfX) / (2 * kHalfX), kRepeat * (kWallHeight - hit.z) / kWallHeight,
                            0.08, tone))
                    continue;
                EXPECT_LE(Distance(frame.At(px, py), Lit(tone, wallLight)), 2) << "wall at " << px << "," << py;
                ++checked.wall;
            }
        }
    return checked;
}

// Lines that mark something gone wrong: failed natives, compile and run
// errors, the engine's load errors and warnings, missing files.
std::vector<std::string> ErrorLines(const std::vector<std::string>& entries)
{
    return LinesMarked(entries, {"ERR", "rror", "arning", "doesn't exist", "not available", "refused", "!!!"});
}

// The game of samples/level_tool/game with the room the tool writes (with
// its arguments after the folder), run until it has written its frame.
class LevelToolRunTest : public ::testing::Test {
protected:
    void Play(const std::string& toolArguments)
    {
        std::filesystem::copy(LEVEL_TOOL_GAME, game.path(), std::filesystem::copy_options::recursive);
        game.Write("autoplay.txt", "");
        const std::string tool = std::string(MAKE_LIT_ROOM_PATH) + " " + game.path() + toolArguments + " 2>&1";
        FILE* pipe = popen(tool.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            said += buffer;
        EXPECT_EQ(pclose(pipe), 0) << said;
        EXPECT_EQ(said, "") << "the tool writes the level without a word";
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        ASSERT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        EXPECT_EQ(ErrorLines(LogEntries(log)), std::vector<std::string>{}) << log;
        ASSERT_TRUE(ReadTga(game.File("frame.tga"), frame)) << log;
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
    }

    TempDir game;
    PICTURE frame;
};

} // namespace

TEST_F(LevelToolRunTest, TheSunLightsTheFloorAndTheWallEachAtItsOwnAngle)
{
    ASSERT_NO_FATAL_FAILURE(Play(""));
    const SURFACES checked = CheckTheRoom(frame, true);
    EXPECT_GT(checked.floor, 2000);
    EXPECT_GT(checked.wall, 2000);
    // What a player sees: the same tone is darker on the wall than on the
    // floor (the sun meets the floor more steeply).
    const Rgb floor = Lit(kLightTone, kSunFrom.Unit().Dot({0, 0, 1}));
    const Rgb wall = Lit(kLightTone, kSunFrom.Unit().Dot({0, -1, 0}));
    EXPECT_GE(Distance(floor, wall), 40);
}

TEST_F(LevelToolRunTest, WithoutLightsTheWallTakesTheFloorsColour)
{
    ASSERT_NO_FATAL_FAILURE(Play(" --no-lights"));
    const SURFACES checked = CheckTheRoom(frame, false);
    EXPECT_GT(checked.floor, 2000);
    EXPECT_GT(checked.wall, 2000);
}
