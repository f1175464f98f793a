// The sample game cellar, run headless by the real program zant on a copy
// of the built game folder with its scripted input (autoplay): the hero
// stands on the floor, walks east through the coin into the east wall and
// stops there, turns and walks north into the north wall; the coin is
// picked up once (score 1); the scene saves itself at the end of frame
// 100. A second
// run, a NEW process on the same folder, loads that save and plays the same
// frames on to the same end. Each run's last frame (and a frame showing
// the subtitle), written by the game as TGA pictures, is checked pixel by
// pixel where this test works the colours out on its own: casting rays
// from the level's camera onto the floor, the north wall and the hero,
// with the pictures painted as the data tool paints them (nothing is lit:
// each surface shows its picture's own colours), and the interface's
// panels where the interface script places them.
//
// The frames are kept as build/Testing/cellar_*.tga for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/silent_log.h"
#include "tests/support/temp_dir.h"
#include "tests/samples/picture_math.h"
#include "tests/samples/tga_frame.h"
#include "tests/samples/log_marks.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
constexpr int kWidth = 800, kHeight = 600;  // the window Main.logo asks for

// ---- what the game is, as its scripts and data tool make it

// The room: floor at z = 0 over x in [-400, 400], y in [-300, 300], walls
// 150 high all round. The hero: a sphere of radius 40 standing on its
// feet; its body box 60 wide and 120 high. The world pushes a body that
// meets a surface 0.01 back out of it.
constexpr double kHalfX = 400.0, kHalfY = 300.0, kWallHeight = 150.0;
constexpr double kRadius = 40.0, kPushOut = 0.01;
constexpr double kBodyHalf = 30.0, kBodyHeight = 120.0;
// Where the walk ends: against the east wall, then in the north-east
// corner.
constexpr double kEastStop = kHalfX - kRadius - kPushOut;
constexpr double kNorthStop = kHalfY - kRadius - kPushOut;
// The hero starts at x = -250 and walks 300 cm a second (10 cm a frame);
// the coin's box (half 25 in x) lies at x = 100.
constexpr double kStartX = -250.0, kStep = 10.0, kCoinX = 100.0, kCoinHalf = 25.0;

// Colours of the pictures: the floor's flagstones (16-texel tiles, two
// tones, a 1-texel joint on the top and left of each tile), the walls'
// bricks (rows 8 texels high, bricks 16 long, every other row shifted 8,
// 1-texel joints), the tunic inside its 2-texel hem; the score panel's
// tint and its text colour; the subtitles' white.
constexpr Rgb kJoint = {60, 56, 52}, kLight = {150, 142, 124}, kDark = {118, 112, 98}, kBrick = {140, 74, 52};
constexpr Rgb kTunic = {196, 40, 36}, kScoreBox = {32, 28, 40}, kScoreText = {255, 214, 64};
constexpr Rgb kBlack = {0, 0, 0};

// ---- the camera's rays

// The level's camera: at (0, -650, 800) looking at (0, -40, 0) with z kept
// up, a horizontal field of view of 60 degrees, aspect 4 / 3.
struct CAMERA {
    VEC eye{0.0, -650.0, 800.0};
    VEC forward = (VEC{0.0, -40.0, 0.0} - eye).Unit();
    VEC right = forward.Cross({0.0, 0.0, 1.0}).Unit();
    VEC up = right.Cross(forward);
    VEC Ray(int px, int py) const
    {
        const double t = std::tan(30.0 * M_PI / 180.0);
        const double nx = 2.0 * (px + 0.5) / kWidth - 1.0, ny = 1.0 - 2.0 * (py + 0.5) / kHeight;
        return (forward + right * (nx * t) + up * (ny * t * 3.0 / 4.0)).Unit();
    }
    // Where the ray meets the plane coordinate[axis] = value, or a
    // negative distance.
    double Meet(const VEC& ray, int axis, double value) const
    {
        const double e[3] = {eye.x, eye.y, eye.z}, d[3] = {ray.x, ray.y, ray.z};
        return d[axis] == 0.0 ? -1.0 : (value - e[axis]) / d[axis];
    }
};

// True when the ray meets the hero's body box before the distance.
bool BehindTheHero(const CAMERA& camera, const VEC& ray, const VEC& hero, double distance)
{
    const double low[3] = {hero.x - kBodyHalf - 2, hero.y - kBodyHalf - 2, 0.0};
    const double high[3] = {hero.x + kBodyHalf + 2, hero.y + kBodyHalf + 2, kBodyHeight + 2};
    const double e[3] = {camera.eye.x, camera.eye.y, camera.eye.z}, d[3] = {ray.x, ray.y, ray.z};
    double enter = 0.0, leave = distance;
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0.0) {
            if (e[a] < low[a] || e[a] > high[a])
                return false;
            continue;
        }
        double t0 = (low[a] - e[a]) / d[a], t1 = (high[a] - e[a]) / d[a];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    return enter <= leave;
}

// A texel coordinate at least `margin` texels inside a run of one colour
// that repeats every `period` texels after a 1-texel joint.
bool Inside(double texel, double period, double margin)
{
    const double f = std::fmod(texel, period);
    return f > 1.0 + margin && f < period - margin;
}

// The floor: the left half of the 128 x 64 stone picture once over the
// room, u along +x, v along -y (from the north edge).
int CheckTheFloor(const PICTURE& frame, const CAMERA& camera, const VEC& hero)
{
    int checked = 0;
    for (int py = 0; py < kHeight; py += 3)
        for (int px = 0; px < kWidth; px += 3) {
            const VEC ray = camera.Ray(px, py);
            const double t = camera.Meet(ray, 2, 0.0);
            if (t <= 0.0)
                continue;
            const VEC hit = camera.eye + ray * t;
            // Away from the walls (the south wall's back is not drawn,
            // and this keeps clear of it as well).
            if (std::fabs(hit.x) > kHalfX - 20 || hit.y > kHalfY - 20 || hit.y < -150.0 ||
                BehindTheHero(camera, ray, hero, t))
                continue;
            const double u = (hit.x + kHalfX) / (2 * kHalfX) * 64.0, v = (kHalfY - hit.y) / (2 * kHalfY) * 64.0;
            if (!Inside(u, 16.0, 1.0) || !Inside(v, 16.0, 1.0))
                continue;
            const Rgb want = ((int(u) / 16 + int(v) / 16) % 2 == 0) ? kLight : kDark;
            EXPECT_LE(Distance(frame.At(px, py), want), 4) << "floor at " << px << "," << py;
            ++checked;
        }
    return checked;
}

// The north wall's inner face: the right half of the picture once, u along
// +x, v down from its top edge.
int CheckTheNorthWall(const PICTURE& frame, const CAMERA& camera, const VEC& hero)
{
    int checked = 0;
    for (int py = 0; py < kHeight; py += 2)
        for (int px = 0; px < kWidth; px += 2) {
            const VEC ray = camera.Ray(px, py);
            const double t = camera.Meet(ray, 1, kHalfY);
            if (t <= 0.0)
                continue;
            const VEC hit = camera.eye + ray * t;
            if (std::fabs(hit.x) > kHalfX - 20 || hit.z < 5 || hit.z > kWallHeight - 5 ||
                BehindTheHero(camera, ray, hero, t))
                continue;
            const double u = (hit.x + kHalfX) / (2 * kHalfX) * 64.0, v = (kWallHeight - hit.z) / kWallHeight * 64.0;
            const int row = int(v) / 8;
            if (!Inside(v, 8.0, 0.8) || !Inside(u + (row % 2) * 8.0, 16.0, 0.8))
                continue;
            EXPECT_LE(Distance(frame.At(px, py), kBrick), 4) << "wall at " << px << "," << py;
            ++checked;
        }
    return checked;
}

// The hero's top face: the tunic picture once over it; its middle, well
// inside the hem, is the tunic's red.
int CheckTheHerosTop(const PICTURE& frame, const CAMERA& camera, const VEC& hero)
{
    int checked = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const VEC ray = camera.Ray(px, py);
            const double t = camera.Meet(ray, 2, kBodyHeight);
            if (t <= 0.0)
                continue;
            const VEC hit = camera.eye + ray * t;
            if (std::fabs(hit.x - hero.x) > 0.6 * kBodyHalf || std::fabs(hit.y - hero.y) > 0.6 * kBodyHalf)
                continue;
            EXPECT_LE(Distance(frame.At(px, py), kTunic), 4) << "hero at " << px << "," << py;
            ++checked;
        }
    return checked;
}

// The rectangle of a panel placed at (x, y) with size (w, h) in screen
// fractions, `inset` pixels in from its edges: every pixel `colour`.
int CountDifferent(const PICTURE& frame, double x, double y, double w, double h, int inset, const Rgb& colour)
{
    int different = 0;
    for (int py = int(y * kHeight) + inset; py < int((y + h) * kHeight) - inset; ++py)
        for (int px = int(x * kWidth) + inset; px < int((x + w) * kWidth) - inset; ++px)
            different += Distance(frame.At(px, py), colour) > 3;
    return different;
}

// Pixels of that rectangle near the colour.
int CountNear(const PICTURE& frame, double x, double y, double w, double h, const Rgb& colour, int within)
{
    int near = 0;
    for (int py = int(y * kHeight); py < int((y + h) * kHeight); ++py)
        for (int px = int(x * kWidth); px < int((x + w) * kWidth); ++px)
            near += Distance(frame.At(px, py), colour) <= within;
    return near;
}

// ---- the log

struct HERO_LINE {
    int frame = 0;
    VEC at{};
    double heading = 0;
    bool onFloor = false;
};

// "cellar: hero at  [ x y z  ]  heading h on floor b", printed every 30
// frames of the hero's own count.
std::vector<HERO_LINE> HeroLines(const std::vector<std::string>& entries)
{
    const std::regex line(R"(^cellar: hero at +\[ ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) +\] +heading ([-0-9.e]+) on floor (true|false))");
    std::vector<HERO_LINE> out;
    int count = 0;
    for (const std::string& entry : entries) {
        std::smatch m;
        if (!std::regex_search(entry, m, line))
            continue;
        HERO_LINE h;
        h.frame = 30 * ++count;
        h.at = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
        h.heading = std::stod(m[4]);
        h.onFloor = m[5] == "true";
        out.push_back(h);
    }
    return out;
}

// "cellar: state at frame F: score S, hero at  [ x y z  ]"
struct STATE {
    int frame = -1, score = -1;
    VEC at{};
};
std::vector<STATE> States(const std::vector<std::string>& entries)
{
    const std::regex line(R"(^cellar: state at frame ([0-9]+): score ([0-9]+), hero at +\[ ([-0-9.e]+) ([-0-9.e]+) ([-0-9.e]+) )");
    std::vector<STATE> out;
    for (const std::string& entry : entries) {
        std::smatch m;
        if (std::regex_search(entry, m, line))
            out.push_back({std::stoi(m[1]), std::stoi(m[2]), {std::stod(m[3]), std::stod(m[4]), std::stod(m[5])}});
    }
    return out;
}

std::vector<std::string> Starting(const std::vector<std::string>& entries, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& entry : entries)
        if (entry.rfind(prefix, 0) == 0)
            out.push_back(entry);
    return out;
}

// Lines that mark something gone wrong: failed natives, compile and run
// errors, the engine's load errors, missing nodes and files.
std::vector<std::string> ErrorLines(const std::vector<std::string>& entries)
{
    return LinesMarked(entries, {"ERR", "rror", "doesn't exist", "not available", "refused", "!!!", "OBSOLETE"});
}

void ExpectNear(const VEC& got, const VEC& want, double within, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, within) << what;
    EXPECT_NEAR(got.y, want.y, within) << what;
    EXPECT_NEAR(got.z, want.z, within) << what;
}

class CellarRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(CELLAR_GAME_FOLDER, game.path(), std::filesystem::copy_options::recursive);
        std::filesystem::remove(game.File("cellar.sav"));
        game.Write("autoplay.txt", "");
    }

    // One run of zant on the folder; answers the log's entries and keeps
    // the run's pictures under the name given.
    std::vector<std::string> Run(const std::string& name)
    {
        for (const char* picture : {"last_frame.tga", "subtitle_frame.tga"})
            std::filesystem::remove(game.File(picture));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
        const std::string log = ReadFile(game.File("ZANT_0.log"));
        EXPECT_FALSE(run.timedOut) << log;
        EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
        const std::vector<std::string> entries = LogEntries(log);
        EXPECT_EQ(ErrorLines(entries), std::vector<std::string>{}) << log;
        EXPECT_EQ(Starting(entries, "cellar: autoplay done after 150 frames").size(), 1u) << log;
        std::error_code error;
        std::filesystem::create_directories(TESTING_OUTPUT, error);
        for (const char* picture : {"last_frame.tga", "subtitle_frame.tga"})
            std::filesystem::copy_file(game.File(picture), std::string(TESTING_OUTPUT) + "/cellar_" + name + "_" + picture,
                                       std::filesystem::copy_options::overwrite_existing, error);
        return entries;
    }

    // The last frame with the hero where the walk ends: the floor, the
    // north wall, the hero's top, the score panel (its tinted box and its
    // text), no subtitle box, the background black above the room.
    void CheckTheLastFrame(const std::string& name)
    {
        PICTURE frame;
        ASSERT_TRUE(ReadTga(game.File("last_frame.tga"), frame)) << name;
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
        const CAMERA camera;
        const VEC hero{kEastStop, kNorthStop, 0.0};
        EXPECT_GT(CheckTheFloor(frame, camera, hero), 3000) << name;
        EXPECT_GT(CheckTheNorthWall(frame, camera, hero), 1000) << name;
        EXPECT_GT(CheckTheHerosTop(frame, camera, hero), 200) << name;
        // The score panel: at (0.02, 0.02), 0.24 x 0.07, tinted; its text,
        // left, in its colour; its right part only the box.
        EXPECT_EQ(CountDifferent(frame, 0.17, 0.02, 0.09, 0.07, 3, kScoreBox), 0) << name;
        EXPECT_GT(CountNear(frame, 0.02, 0.02, 0.15, 0.07, kScoreText, 40), 20) << name;
        // No subtitle now, and its panel draws no box.
        EXPECT_EQ(CountDifferent(frame, 0.05, 0.86, 0.9, 0.08, 0, kBlack), 0) << name;
        // The background above the walls, right of the score panel.
        EXPECT_EQ(CountDifferent(frame, 0.3, 0.0, 0.7, 0.08, 0, kBlack), 0) << name;
    }

    TempDir game;
};

} // namespace

TEST_F(CellarRunTest, TheHeroStandsOnTheFloorPicksUpTheCoinAndStopsAtTheWalls)
{
    const std::vector<std::string> log = Run("first");
    if (HasFailure())
        return;
    // On the floor every time it says where it is.
    const std::vector<HERO_LINE> hero = HeroLines(log);
    ASSERT_EQ(hero.size(), 5u);
    for (const HERO_LINE& h : hero) {
        EXPECT_NEAR(h.at.z, kPushOut, 0.005) << "frame " << h.frame;
        EXPECT_TRUE(h.onFloor) << "frame " << h.frame;
    }
    // Frames 30 and 60: walking east, 10 cm a frame (less a frame or two
    // at the start, while it lands).
    for (int i : {0, 1}) {
        EXPECT_LE(hero[i].at.x, kStartX + kStep * hero[i].frame) << hero[i].frame;
        EXPECT_GE(hero[i].at.x, kStartX + kStep * (hero[i].frame - 2)) << hero[i].frame;
        EXPECT_NEAR(hero[i].at.y, 0.0, 0.01);
    }
    // Frame 90: stopped by the east wall however long Up is held; 120:
    // turned a quarter (90 degrees a second for 30 frames) where it stood;
    // 150: walked north into the north wall, stopped there. The heading
    // printed is the script's own: 270 east, a quarter turn left makes it
    // 360, north (a heading h faces (-sin h, cos h)).
    ExpectNear(hero[2].at, {kEastStop, 0.0, kPushOut}, 0.01, "at the east wall");
    EXPECT_NEAR(hero[2].heading, 270.0, 1e-3);
    ExpectNear(hero[3].at, {kEastStop, 0.0, kPushOut}, 0.01, "turned");
    EXPECT_NEAR(hero[3].heading, 360.0, 1e-3);
    ExpectNear(hero[4].at, {kEastStop, kNorthStop, kPushOut}, 0.01, "in the north-east corner");

    // The coin, once, when the hero's box (40 each side of it) first
    // reaches the coin's: after (100 - 25 - 40 + 250) / 10 frames of
    // walking, or a frame or two more.
    const std::vector<std::string> picked = Starting(log, "cellar: coin picked up at frame ");
    ASSERT_EQ(picked.size(), 1u);
    const int at = std::stoi(picked[0].substr(std::string("cellar: coin picked up at frame ").size()));
    const int reached = int(std::ceil((kCoinX - kCoinHalf - kRadius - kStartX) / kStep));
    EXPECT_GE(at, reached);
    EXPECT_LE(at, reached + 2);
    EXPECT_NE(picked[0].find(", score 1"), std::string::npos) << picked[0];

    // The save posted at frame 100, written at its end, and the end.
    EXPECT_EQ(Starting(log, "cellar: save posted at frame 100").size(), 1u);
    EXPECT_EQ(Starting(log, "cellar: going on after the save at frame 101, save there true").size(), 1u);
    const std::vector<STATE> states = States(log);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].frame, 100);
    EXPECT_EQ(states[0].score, 1);
    ExpectNear(states[0].at, {kEastStop, 0.0, kPushOut}, 0.01, "saved");
    EXPECT_EQ(states[1].frame, 150);
    EXPECT_EQ(states[1].score, 1);
    ExpectNear(states[1].at, {kEastStop, kNorthStop, kPushOut}, 0.01, "the end");

    CheckTheLastFrame("first run");
    // Frame 45: the subtitle, white text centred in its panel, and no box.
    PICTURE frame;
    ASSERT_TRUE(ReadTga(game.File("subtitle_frame.tga"), frame));
    EXPECT_GT(CountNear(frame, 0.3, 0.86, 0.4, 0.08, {255, 255, 255}, 30), 40) << "the subtitle";
    EXPECT_EQ(CountDifferent(frame, 0.05, 0.86, 0.2, 0.08, 0, kBlack), 0) << "centred, with no box around it";
}

TEST_F(CellarRunTest, TheSaveLoadsBackInANewProcessAndPlaysOnToTheSameEnd)
{
    const std::vector<std::string> first = Run("first");
    if (HasFailure())
        return;
    ASSERT_TRUE(std::filesystem::exists(game.File("cellar.sav")));
    const std::vector<std::string> second = Run("loaded");
    if (HasFailure())
        return;
    // The second process loaded the save (Main.logo finds "cellar.sav")
    // and went on from the frame after it: no new scene, no second coin.
    EXPECT_EQ(Starting(second, "cellar: loading cellar.sav: ").size(), 1u);
    EXPECT_EQ(Starting(second, "cellar: going on after the save at frame 101").size(), 1u);
    EXPECT_EQ(Starting(second, "cellar: scene ready").size(), 0u);
    EXPECT_EQ(Starting(second, "cellar: coin picked up").size(), 0u);
    // The same state at the end as the run that saved.
    const std::vector<STATE> saved = States(first), loaded = States(second);
    ASSERT_EQ(saved.size(), 2u);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].frame, 150);
    EXPECT_EQ(loaded[0].score, saved[1].score);
    ExpectNear(loaded[0].at, saved[1].at, 0.01, "the end after the load");
    // The hero's own count went on from the save too: its lines at 120
    // and 150 (the fourth and fifth of the first run) are the same.
    const std::vector<HERO_LINE> before = HeroLines(first), after = HeroLines(second);
    ASSERT_EQ(before.size(), 5u);
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        ExpectNear(after[i].at, before[3 + i].at, 0.01, "hero line " + std::to_string(i));
        EXPECT_NEAR(after[i].heading, before[3 + i].heading, 1e-3);
    }
    CheckTheLastFrame("loaded run");
}

namespace {

// The level file with its object "static" renamed, written by the engine
// library into the game folder in its place: the level has no collision
// geometry left.
void RenameTheStaticObject(const std::string& levelFile)
{
    SilentLog log;
    ASSERT_EQ(qzInitSDK(&log), qzOK);
    {
        qztPtr<qzcReference> top(qzLoad(levelFile.c_str(), nullptr, nullptr));
        ASSERT_TRUE(top && qzIsKindOf(top->Class(), qzCLASS_Scene));
        auto* scene = static_cast<qzcScene*>(top.get());
        qzcNode* found = scene->Find("static");
        ASSERT_NE(found, nullptr);
        found->SetName("room");
        EXPECT_EQ(qzSave(levelFile.c_str(), scene, 3), qzOK);
    }
    qzReleaseSDK();
}

} // namespace

// The traps of collision, in the game itself: a hero whose script gives it
// no shape, or gives it one before its skin (the first skin a character
// loads leaves its body with no collision shape), or a level whose file has
// no object named "static": the hero falls through the floor and walks
// through the walls.
TEST_F(CellarRunTest, WithNoShapeAfterTheSkinOrNoStaticObjectTheHeroFallsThroughTheFloorAndTheWalls)
{
    const std::string shape = "_SetShape \"SPHERE_TREE\" [[0 0 40] 40]\n", skin = "_SetMesh \"hero.qzs\"\n";
    const struct {
        const char* name;
        std::string from, to;
        bool noStatic;
    } cases[] = {
        {"no shape", shape, "", false},
        {"the shape before the skin", skin + shape, shape + skin, false},
        {"no static object", "", "", true},
    };
    const std::string hero = ReadFile(game.File("EXTDatasScript/hero.logo"));
    const std::string level = ReadFile(game.File("EXTDataLevel/cellar.qz"));
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string changed = hero;
        const size_t at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, c.from.size(), c.to);
        game.Write("EXTDatasScript/hero.logo", changed);
        game.Write("EXTDataLevel/cellar.qz", level);
        if (c.noStatic)
            RenameTheStaticObject(game.File("EXTDataLevel/cellar.qz"));
        if (HasFatalFailure())
            return;
        std::filesystem::remove(game.File("cellar.sav"));
        const std::vector<HERO_LINE> lines = HeroLines(Run("trap" + std::to_string(++run)));
        ASSERT_EQ(lines.size(), 5u);
        // Falling from frame 1: half of 981 cm/s² times a second squared,
        // less what the last frame has not fallen yet.
        EXPECT_LT(lines[0].at.z, -400.0);
        EXPECT_FALSE(lines[0].onFloor);
        // Walking on east past the wall's plane (Up held for 90 frames).
        EXPECT_GT(lines[2].at.x, kHalfX);
    }
}
