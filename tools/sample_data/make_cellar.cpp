// make_cellar: writes the data of the sample game "cellar" into a game
// folder: its level (a walled room whose floor and walls are the one
// object named "static", and a camera), the hero's skin (the nodes
// "_root_perso" and "_head_perso" a character needs, a body and a nose),
// the coin's mesh (its node "_root_object" and a flat box), their pictures
// (PNG) and two sounds (16-bit PCM WAV), through the writers the sample
// games share (sample_writers.h). Everything is computed here, so the
// repository holds no binary data; the build runs this tool.
//
//   make_cellar GAME_FOLDER
//
// Nothing in the level is lit: every material's ambient colour is its
// diffuse colour and the playable scene's ambient light is white, so each
// surface shows its picture's own colours.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sample_data/cellar_data.h"
#include "tools/sample_data/sample_writers.h"

namespace {

using namespace sample_data;

RGB Colour(const unsigned char (&c)[3]) { return {c[0], c[1], c[2]}; }

// ---- pictures

RGB StonePixel(int x, int y)
{
    using namespace cellar;
    if (x < kStoneWidth / 2) {
        if (x % kFlagstone == 0 || y % kFlagstone == 0)
            return Colour(kJoint);
        return ((x / kFlagstone + y / kFlagstone) % 2 == 0) ? Colour(kFlagstoneLight) : Colour(kFlagstoneDark);
    }
    const int row = y / kBrickHeight;
    const int shifted = x + (row % 2) * (kBrickLength / 2);
    if (y % kBrickHeight == 0 || shifted % kBrickLength == 0)
        return Colour(kJoint);
    return Colour(kBrick);
}

RGB HeroPixel(int x, int y)
{
    using namespace cellar;
    const int hem = 2;
    if (x < hem || y < hem || x >= kSmallPicture - hem || y >= kSmallPicture - hem)
        return Colour(kHem);
    return Colour(kTunic);
}

RGB GoldPixel(int, int) { return Colour(cellar::kGold); }

// ---- sounds

constexpr double kPi = 3.14159265358979323846;

// The coin: 1568 Hz then 2093 Hz, 0.12 s each, fading.
std::vector<int16_t> CoinSound()
{
    std::vector<int16_t> samples(size_t(cellar::kSoundRate * 0.24));
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / cellar::kSoundRate;
        const double f = t < 0.12 ? 1568.0 : 2093.0;
        samples[n] = int16_t(std::lround(10000.0 * std::exp(-8.0 * t) * std::sin(2 * kPi * f * t)));
    }
    return samples;
}

// The spoken line: 1.5 s of a voice-like buzz, the first eight harmonics of
// 140 Hz weighted around 700 Hz, rising and falling in loudness.
std::vector<int16_t> LineSound()
{
    std::vector<int16_t> samples(size_t(cellar::kSoundRate * 1.5));
    for (size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / cellar::kSoundRate;
        double s = 0.0;
        for (int h = 1; h <= 8; ++h)
            s += std::exp(-std::pow((140.0 * h - 700.0) / 400.0, 2)) * std::sin(2 * kPi * 140.0 * h * t);
        const double loudness = std::sin(kPi * t / 1.5) * (0.7 + 0.3 * std::sin(2 * kPi * 3.0 * t));
        samples[n] = int16_t(std::lround(5000.0 * loudness * s));
    }
    return samples;
}

// ---- scenes

qzcMaterialStandard* Unlit(const char* name, const char* picture)
{
    return MakeMaterial(name, picture, qzsColor32(1.0f, 1.0f, 1.0f), 1.0f);
}

qzsPoint3f Cross(const qzsPoint3f& a, const qzsPoint3f& b)
{
    return qzsPoint3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A wall standing on the floor, centred at `base`, `halfLength` to each
// side, facing `normal` (horizontal); it shows the right half of the stone
// picture once.
void Wall(Geometry& g, const qzsPoint3f& base, float halfLength, const qzsPoint3f& normal)
{
    const qzsPoint3f up(0.0f, 0.0f, 1.0f);
    const qzsPoint3f right = Cross(normal * -1.0f, up) * halfLength;
    const qzsPoint3f top = up * cellar::kWallHeight;
    g.Quad({base - right, base + right, base + right + top, base - right + top}, normal,
           {{0.5f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.5f, 0.0f}});
}

bool WriteLevel(const std::string& path)
{
    using namespace cellar;
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("cellar");
    const float hx = kRoomHalfX, hy = kRoomHalfY;
    Geometry room;
    // The floor shows the left half of the picture once, v down from the
    // north edge.
    room.Quad({qzsPoint3f(-hx, -hy, 0.0f), qzsPoint3f(hx, -hy, 0.0f), qzsPoint3f(hx, hy, 0.0f), qzsPoint3f(-hx, hy, 0.0f)},
              qzsPoint3f(0.0f, 0.0f, 1.0f), {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.0f, 0.0f}});
    Wall(room, qzsPoint3f(0.0f, hy, 0.0f), hx, qzsPoint3f(0.0f, -1.0f, 0.0f));   // north
    Wall(room, qzsPoint3f(0.0f, -hy, 0.0f), hx, qzsPoint3f(0.0f, 1.0f, 0.0f));   // south
    Wall(room, qzsPoint3f(hx, 0.0f, 0.0f), hy, qzsPoint3f(-1.0f, 0.0f, 0.0f));   // east
    Wall(room, qzsPoint3f(-hx, 0.0f, 0.0f), hy, qzsPoint3f(1.0f, 0.0f, 0.0f));   // west
    AddObject(scene, kStatic, room, Unlit("Stone", kStonePicture), At(0, 0, 0));
    AddCamera(scene, kCamera, kCameraFovDegrees, kCameraEye, kCameraTarget);
    return qzSave(path.c_str(), scene, 3) == qzOK;
}

qzcNode* AddNode(qzcNode* parent, const char* name, float x, float y, float z)
{
    auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    Place(node, parent, name, At(x, y, z));
    return node;
}

bool WriteHero(const std::string& path)
{
    using namespace cellar;
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("hero");
    qzcNode* root = AddNode(scene, "_root_perso", 0.0f, 0.0f, 0.0f);
    AddNode(root, "_head_perso", 0.0f, 0.0f, kHeroHeight);
    AddObject(root, kBody, Box(kHeroHalf, kHeroHalf, kHeroHeight, 1.0f), Unlit("Tunic", kHeroPicture), At(0, 0, 0));
    AddObject(root, kNose, Box(kNoseHalf, kNoseHalf, 2 * kNoseHalf, 1.0f), Unlit("Nose", kCoinPicture),
              At(kNoseAt[0], kNoseAt[1], kNoseAt[2] - kNoseHalf));
    return qzSave(path.c_str(), scene, 3) == qzOK;
}

bool WriteCoin(const std::string& path)
{
    using namespace cellar;
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("coin");
    qzcNode* root = AddNode(scene, "_root_object", 0.0f, 0.0f, 0.0f);
    AddObject(root, kCoinMesh, Box(kCoinHalf, kCoinHalf, kCoinThickness, 1.0f), Unlit("Gold", kCoinPicture),
              At(0, 0, kCoinRaise));
    return qzSave(path.c_str(), scene, 3) == qzOK;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cellar GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    for (const char* sub : {cellar::kLevelFile, cellar::kHeroFile, cellar::kCoinFile, cellar::kCoinSound})
        std::filesystem::create_directories((folder / sub).parent_path(), error);
    ConsoleLog log;
    if (qzInitSDK(&log) != qzOK) {
        std::fprintf(stderr, "make_cellar: the engine did not start\n");
        return 1;
    }
    auto at = [&folder](const char* file) { return (folder / file).string(); };
    using namespace cellar;
    struct Step {
        const char* file;
        bool ok;
    };
    const Step steps[] = {
        {kStonePicture, WritePNG(at(kStonePicture), kStoneWidth, kStoneHeight, StonePixel)},
        {kHeroPicture, WritePNG(at(kHeroPicture), kSmallPicture, kSmallPicture, HeroPixel)},
        {kCoinPicture, WritePNG(at(kCoinPicture), kSmallPicture, kSmallPicture, GoldPixel)},
        {kCoinSound, WriteWAV(at(kCoinSound), kSoundRate, CoinSound())},
        {kLineSound, WriteWAV(at(kLineSound), kSoundRate, LineSound())},
        {kLevelFile, WriteLevel(at(kLevelFile))},
        {kHeroFile, WriteHero(at(kHeroFile))},
        {kCoinFile, WriteCoin(at(kCoinFile))},
    };
    int status = 0;
    for (const Step& step : steps)
        if (!step.ok) {
            std::fprintf(stderr, "make_cellar: cannot write %s\n", at(step.file).c_str());
            status = 1;
        }
    qzReleaseSDK();
    return status;
}
