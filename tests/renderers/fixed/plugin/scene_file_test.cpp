// A whole engine scene read from a scene file, drawn by the plug-in Quellin
// through the engine's own frame (the scene's Render, the device's
// hand-over) headless: the sample game's courtyard, through its camera.
// Pixels are worked out here: the sky is the scene's background colour;
// the flagstones in front of the crates, inside their tiles, are the picture's texel (the tool's pattern, re-derived) lit by
// the sun alone (the lamp's range ends before every corner of the ground,
// and the ground is lit per vertex).
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tests/renderers/fixed/ray_math.h"
#include "tests/support/capture_log.h"

namespace {

using QuellinSceneFileTest = EngineTest;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

using namespace ray_math;

// The sample's flagstones: 32-texel tiles of two tones parted by 2-texel
// grout lines on the top and left of each tile, 128 texels square; the
// ground (2000 wide) repeats it 8 times, u along +x, v along -y.
struct Texel {
    double r, g, b;
    bool nearEdge;
};
Texel GroundTexel(double x, double y, double margin)
{
    const double u = (x + 1000.0) / 2000.0 * 8.0 * 128.0;
    const double v = (1000.0 - y) / 2000.0 * 8.0 * 128.0;
    const double tu = std::fmod(u, 128.0), tv = std::fmod(v, 128.0);
    const int ix = int(tu), iy = int(tv);
    // Within the margin of a tone change the filtered colour is not judged.
    const double fx = std::fmod(tu, 32.0), fy = std::fmod(tv, 32.0);
    const bool nearEdge = fx < 2.0 + margin || fx > 32.0 - margin || fy < 2.0 + margin || fy > 32.0 - margin;
    if (ix % 32 < 2 || iy % 32 < 2)
        return {70, 68, 62, nearEdge};
    return ((ix / 32 + iy / 32) % 2 == 0) ? Texel{150, 146, 128, nearEdge} : Texel{118, 122, 104, nearEdge};
}

TEST_F(QuellinSceneFileTest, CourtyardLevelDrawsThroughTheEngineFrame)
{
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(COURTYARD_GAME_FOLDER), 0) << COURTYARD_GAME_FOLDER;

    qzsGfxInfo settings;
    settings.flags = 0;
    settings.width = kWidth;
    settings.height = kHeight;
    ASSERT_EQ(qzInitRenderer(qzRENDERER_QUELLIN, settings), qzOK);
    qzcGfx* gfx = qzGetGfxHandle();
    ASSERT_NE(gfx, nullptr);

    qzcReference* loaded = qzLoad("EXTDataLevel/courtyard.qz", nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    loaded->AddRef();
    ASSERT_TRUE(qzIsKindOf(loaded->Class(), 8));
    auto* scene = static_cast<qzcScene*>(loaded);
    auto* camera = static_cast<qzcCamera*>(scene->Find("Camera"));
    ASSERT_NE(camera, nullptr);
    scene->AddCamera(camera);
    ASSERT_EQ(scene->InitGfx(1, nullptr), qzOK);
    scene->Animate(0.0f);
    scene->Update(1);
    qzsGfxStat stat{};
    ASSERT_EQ(scene->Render(&stat), qzOK);
    gfx->WaitWhileRendering();
    qztPtr<qzcBitmap> shot(gfx->ScreenShot(nullptr));
    ASSERT_NE(shot.get(), nullptr);
    ASSERT_EQ(shot->GetWidth(), kWidth);
    const uint8_t* bits = shot->GetBits(0);
    ASSERT_NE(bits, nullptr);
    const int pitch = shot->GetPitch(0);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = bits + size_t(y) * size_t(pitch) + size_t(x) * 4;
        return Vec{double(p[2]), double(p[1]), double(p[0])};
    };

    // The camera of the file: eye (0, -800, 250) looking at (0, 0, 50), a
    // horizontal field of view of 60 degrees, aspect 4 / 3.
    const Vec eye{0, -800, 250};
    const Vec forward = Unit(Vec{0, 0, 50} - eye);
    const Vec right = Unit(Cross(forward, Vec{0, 0, 1}));
    const Vec up = Cross(right, forward);
    const double t = std::tan(30.0 * 3.14159265358979 / 180.0);
    const Vec sun = Unit(Vec{600, -400, 1000});
    const double sunColor[3] = {1.0, 0.95, 0.85};
    auto rayOf = [&](double px, double py) {
        const double nx = 2.0 * px / kWidth - 1.0, ny = 1.0 - 2.0 * py / kHeight;
        return Unit(forward + right * (nx * t) + up * (ny * t * 3.0 / 4.0));
    };
    auto groundOf = [&](const Vec& ray) { return eye + ray * (-eye.z / ray.z); };
    int sky = 0, ground = 0;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px) {
            const Vec ray = rayOf(px, py);
            const Vec got = pixel(px, py);
            if (ray.z >= 0.0) {
                // Up into the sky, clear of the pillar: the background.
                if (std::fabs(2.0 * px / kWidth - 1.0) > 0.3) {
                    EXPECT_EQ(got.x + got.y + got.z, 0.0) << px << "," << py;
                    ++sky;
                }
                continue;
            }
            const Vec hit = groundOf(ray);
            // The ground in front of every crate, clear of the lamp's reach,
            // where a pixel covers at most four texels, away from tone
            // changes by twice that and one (mipmaps blend no further).
            if (hit.y > -50.0 || std::fabs(hit.x) > 1000.0 || hit.y < -1000.0)
                continue;
            const Vec below = groundOf(rayOf(px, py + 1.0)) - hit;
            const double footprint = std::sqrt(Dot(below, below)) * 8.0 * 128.0 / 2000.0;
            if (footprint > 4.0)
                continue;
            const Texel texel = GroundTexel(hit.x, hit.y, 2.0 * footprint + 1.0);
            if (texel.nearEdge)
                continue;
            const double light = Dot(sun, Vec{0, 0, 1});
            const double expected[3] = {texel.r * light * sunColor[0], texel.g * light * sunColor[1],
                                        texel.b * light * sunColor[2]};
            EXPECT_NEAR(got.x, expected[0], 4.0) << px << "," << py;
            EXPECT_NEAR(got.y, expected[1], 4.0) << px << "," << py;
            EXPECT_NEAR(got.z, expected[2], 4.0) << px << "," << py;
            ++ground;
        }
    EXPECT_GT(sky, 1000);
    EXPECT_GT(ground, 200);
    // The frame was counted: the five objects, drawn.
    qzsGfxStat next{};
    ASSERT_EQ(scene->Render(&next), qzOK);
    gfx->WaitWhileRendering();
    EXPECT_EQ(next.objects, 5u);
    EXPECT_GE(next.drawCalls, 5u);

    shot = nullptr;
    scene->Release();
    qzReleaseRenderer();
    EXPECT_EQ(chdir(previous), 0);
}

} // namespace
