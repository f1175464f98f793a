// A scene built from engine objects alone drawn by both renderers in one
// process: through the fixed-function renderer, started and released for
// the drawing, and through the running shader renderer, as each one's frame
// draws it (opened, updated, synchronised, the scene twin's Render); and
// the two pictures compared away from the edges of geometry, where each
// rasteriser decides.
//
// What always holds: the fixed-function renderer is released before the
// shader renderer is started; a scene drawn by the shader renderer is
// handed back still opened (the caller releases it) or released here.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "renderers/d3d9/dx_gfx.h"
#include "renderers/fixed/dxns_sdk.h"
#include "tests/renderers/d3d9/texture_pixels.h"
#include "tests/renderers/shader/shader_fixture.h"

namespace fixed_comparison {

using Hold = std::function<void(qzcReference*)>;
using Build = std::function<qzcScene*(const Hold&)>;

inline bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The scene drawn through the running renderer's scene twin; when drawn is
// given the scene is handed back still opened, else released.
inline std::vector<uint32_t> DrawWithRunningRenderer(qzcScene* scene, qzcScene** drawn = nullptr)
{
    EXPECT_EQ(scene->InitGfxRT(1, nullptr), qzOK);
    scene->Update(1);
    scene->qzcBaseNode::Synchronize();
    qzcDxGfx* gfx = qzGetDxGfx();
    gfx->SetRenderTarget(nullptr);
    scene->GetRender()->Render(static_cast<qzcBaseNode*>(scene));
    std::vector<uint32_t> pixels = ReadColorSurface(gfx->GetDevice(), gfx->GetBackBufferSurface());
    if (drawn)
        *drawn = scene;
    else
        scene->ReleaseGfxRT(1, nullptr);
    return pixels;
}

// The scene build makes, drawn by the fixed-function renderer started with
// those settings and released afterwards with everything build made.
inline std::vector<uint32_t> DrawWithFixedRenderer(const qzsGfxInfo& settings, const Build& build)
{
    std::vector<uint32_t> pixels;
    EXPECT_EQ(qzDxnsInitRenderer(settings), qzOK);
    std::vector<qzcReference*> kept;
    pixels = DrawWithRunningRenderer(build([&kept](qzcReference* object) {
        object->AddRef();
        kept.push_back(object);
    }));
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        (*it)->Release();
    qzDxnsReleaseRenderer();
    return pixels;
}

// The peak signal-to-noise ratio of two pictures of one size over their
// colour channels, in decibels (peak 255); infinite for equal pictures.
inline double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
            sum += d * d;
        }
    const double mse = sum / (3.0 * double(a.size()));
    return mse == 0.0 ? std::numeric_limits<double>::infinity() : 10.0 * std::log10(255.0 * 255.0 / mse);
}

inline uint32_t At(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    return pixels[size_t(y) * size_t(width) + size_t(x)] | 0xFF000000u;
}

// Compares the two pictures pixel by pixel within the tolerance, leaving
// out the pixels skip names and those on an edge of either picture (a
// pixel whose neighbours are not all its colour); reports the first
// differing pixels. Returns how many pixels were compared.
inline int ExpectEqualAwayFromEdges(const std::vector<uint32_t>& shader, const std::vector<uint32_t>& fixed,
                                    int width, int height, int tolerance,
                                    const std::function<bool(int, int)>& skip = nullptr)
{
    auto onEdge = [&](const std::vector<uint32_t>& p, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
                    !Near(At(p, width, nx, ny), At(p, width, x, y), tolerance))
                    return true;
            }
        return false;
    };
    int compared = 0, differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if ((skip && skip(x, y)) || onEdge(fixed, x, y) || onEdge(shader, x, y))
                continue;
            ++compared;
            if (!Near(At(shader, width, x, y), At(fixed, width, x, y), tolerance) && differing++ < 10)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << At(shader, width, x, y) << " not "
                              << At(fixed, width, x, y);
        }
    EXPECT_EQ(differing, 0);
    return compared;
}

} // namespace fixed_comparison

// The shader renderer's side of a comparison: the objects a builder makes
// are held for the test, and the scene drawn is released at its end.
class FixedComparisonTest : public ShaderRendererTest {
protected:
    fixed_comparison::Hold Holder()
    {
        return [this](qzcReference* object) { Hold(object); };
    }
    void TearDown() override
    {
        if (scene)
            scene->ReleaseGfxRT(1, nullptr);
        ShaderRendererTest::TearDown();
    }

    qzcScene* scene = nullptr;  // drawn by the shader renderer, still opened
};
