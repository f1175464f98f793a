// A cinematic file with two cameras, written by the engine's scene writer
// and played by a cinematic scene that the game's script makes, drawn
// headless by the fixed-function plug-in Quellin (renderer kind 0): first
// through camera 0, which sees a red quad, then, after `_SetCameraActive`,
// through the other camera, which sees a green quad far away. The frames
// read back through the renderer's screenshot are compared with the
// rectangles worked out here by perspective projection of the quads'
// corners (a field of view of 90 degrees across, y up on the screen) over
// the file's black background.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/Halvek.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/engine/game_engine.h"
#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/runtime/scene/cinematic_fixture.h"

namespace {

using Rgb = std::array<int, 3>;

constexpr int kWidth = 320, kHeight = 240;
const Rgb kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kGreen = {0, 255, 0};

struct QUAD {
    double x0, y0, x1, y1;  // at height 0
};
struct EYE {
    double x, y, height;
};

const QUAD kRedQuad = {-20, -5, 10, 15};
const QUAD kGreenQuad = {990, -20, 1030, 0};
const EYE kFirstEye = {0, 0, 50};
const EYE kSecondEye = {1000, 0, 80};

// The quad's pixel rectangle seen from the eye looking down -z with a
// field of view of 90 degrees across the window: x / depth spans [-1, 1]
// across, y / depth [-H / W, H / W] upwards.
struct PIXELS {
    double left, top, right, bottom;
};
PIXELS Project(const QUAD& q, const EYE& e)
{
    auto column = [&](double x) { return kWidth / 2.0 + kWidth / 2.0 * (x - e.x) / e.height; };
    auto row = [&](double y) { return kHeight / 2.0 - kWidth / 2.0 * (y - e.y) / e.height; };
    return {column(q.x0), row(q.y1), column(q.x1), row(q.y0)};
}

// 1 inside, 0 outside, -1 within a pixel of an edge (not checked).
int Covers(const PIXELS& r, int px, int py)
{
    const double x = px + 0.5, y = py + 0.5;
    if (x > r.left + 1 && x < r.right - 1 && y > r.top + 1 && y < r.bottom - 1)
        return 1;
    if (x < r.left - 1 || x > r.right + 1 || y < r.top - 1 || y > r.bottom + 1)
        return 0;
    return -1;
}

int Distance(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

class CinematicPictureTest : public CinematicTest {
protected:
    bool StartQuellin()
    {
        Engine().rendererKind = 0;
        qzsGfxInfo info;
        info.width = kWidth;
        info.height = kHeight;
        info.flags = 0;
        info.window = EDITOR_LINK::Get()->GetWindow();
        return Engine().StartRenderer(info);
    }
    static qzcMaterial* Unlit(float r, float g, float b)
    {
        auto* material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialStandard));
        material->SetDiffuse(qzsColor32(r, g, b));
        material->SetAmbient(qzsColor32(r, g, b));
        material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
        return material;
    }
    static void AddQuad(CINEMATIC_FILE& file, const char* name, const QUAD& q, qzcMaterial* material)
    {
        auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
        auto* object = static_cast<qzcObject*>(file.Add(qzCLASS_Object, name));
        object->SetMesh(reference_scene::FillQuadMesh(mesh, float(q.x0), float(q.y0), float(q.x1), float(q.y1)));
        object->GetMaterials().add(material);
        object->EnableVisibility(1);
    }
    static void AddCamera(CINEMATIC_FILE& file, const char* name, const EYE& e)
    {
        auto* camera = static_cast<qzcCamera*>(file.Add(qzCLASS_Camera, name));
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFlags(qzFlags(0));
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(float(kWidth) / float(kHeight));
        camera->SetClipNear(1.0f);
        camera->SetClipFar(10000.0f);
        qzsMatrix3x4 eye(1.0f);
        eye.setPosition(qzsPoint3f(float(e.x), float(e.y), float(e.height)));
        camera->SetXformTM(eye);
    }
    // Every pixel of the frame against the quad's colour inside its
    // rectangle and black elsewhere.
    void ExpectFrame(const PIXELS& quad, const Rgb& colour)
    {
        qzcGfx* gfx = qzGetGfxHandle();
        qztPtr<qzcBitmap> shot(gfx->ScreenShot(nullptr));
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->GetWidth(), kWidth);
        ASSERT_EQ(shot->GetHeight(), kHeight);
        ASSERT_EQ(shot->GetFormat(), qzFMT_A8R8G8B8);
        const uint8_t* bits = shot->GetBits(0);
        ASSERT_NE(bits, nullptr);
        int inside = 0, bad = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int cover = Covers(quad, x, y);
                if (cover < 0)
                    continue;
                const uint8_t* p = bits + (size_t(y) * kWidth + size_t(x)) * 4;
                const Rgb seen = {p[2], p[1], p[0]};
                const Rgb& expected = cover ? colour : kBlack;
                inside += cover;
                if (Distance(seen, expected) > 2 && ++bad <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << seen[0] << " " << seen[1] << " "
                                  << seen[2];
            }
        EXPECT_EQ(bad, 0);
        EXPECT_GT(inside, 100);
    }
};

} // namespace

TEST_F(CinematicPictureTest, TheFileIsDrawnThroughCameraZeroThenThroughTheActiveOne)
{
    ASSERT_TRUE(StartQuellin());
    ASSERT_STREQ(qzGetGfxHandle()->Class()->name, "DxnsGfx");

    CINEMATIC_FILE file(0.0f, 100.0f, 30.0f);
    file.Scene()->SetFlags(qzFlags(reference_scene::kEnabled | reference_scene::kClearColorAndDepth));
    file.Scene()->SetBackgroundColor(qzsColor8(0, 0, 0, 255));
    AddQuad(file, "red", kRedQuad, Unlit(1.0f, 0.0f, 0.0f));
    AddQuad(file, "green", kGreenQuad, Unlit(0.0f, 1.0f, 0.0f));
    AddCamera(file, "cam0", kFirstEye);
    AddCamera(file, "cam1", kSecondEye);
    ASSERT_TRUE(file.Save("two.qz"));

    WriteScript("film.logo", "_SetCinematic \"two.qz\"\n");
    ASSERT_TRUE(RunMain("_CreateSceneCinematic \"Film\" \"film.logo\"\n")) << RawOutput();
    auto* film = dynamic_cast<SCENE_CINEMATIC*>(Engine().GetActiveScene());
    ASSERT_NE(film, nullptr);
    ASSERT_EQ(film->cameras.size(), 2);
    Passes(3);
    ExpectFrame(Project(kRedQuad, kFirstEye), kRed);

    SCENE_ARGS args;
    args.Text(0, "cam1");
    ASSERT_TRUE(Row(film, "_SetCameraActive", args)) << RawOutput();
    Passes(2);
    ExpectFrame(Project(kGreenQuad, kSecondEye), kGreen);
}
