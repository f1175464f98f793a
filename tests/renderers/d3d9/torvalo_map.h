// A small Torvalo map both renderers draw, built from engine objects alone
// (no renderer class is named), and the colour each pixel must show, traced
// in double precision. The map: 6 x 4 cells of 3600, x from -10800 to 10800
// and y from 0 to 14400, a checkerboard of red and yellow unlit tiles (each
// a flat quad object placed by its own transform) under a Torvalo scene,
// seen at 160 x 120 by a camera standing 2100 above the origin looking
// along +y, pitched down 20 degrees (field of view 90 degrees across,
// aspect 4 / 3). The camera is an ordinary one, or a Torvalo camera whose
// planet (radius 20000, its centre 20000 below the origin) bends the map
// in the renderers that bend it.
//
// What always holds: every object the builder makes is handed to the
// caller's hold function, which keeps it for the test (reference_scene's
// maker).
#pragma once

#include <cmath>
#include <functional>

#include "engine/Halvek.h"
#include "tests/renderers/d3d9/reference_scene.h"

namespace torvalo_map {

constexpr int kW = 160;
constexpr int kH = 120;
constexpr double kCell = 3600.0;
constexpr double kRadius = 20000.0;
constexpr double kEyeHeight = 2100.0;
constexpr double kPitch = 0.3490658503988659;  // 20 degrees
constexpr int kFirstColumn = -3, kColumns = 6, kRows = 4;
constexpr D3DCOLOR kSky = 0xFF204080u;
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kYellow = 0xFFFFFF00u;

inline D3DCOLOR CellColor(int i, int j) { return ((i + j) % 2 + 2) % 2 == 0 ? kRed : kYellow; }

// The colour seen along the ray through the point (px, py) of the picture
// (pixel centres on whole coordinates plus one half): against the ground
// plane z = 0, or, bent, against the planet sphere with the hit taken back
// to the flat world.
inline D3DCOLOR Traced(double px, double py, bool bent)
{
    const double c = std::cos(kPitch), s = std::sin(kPitch);
    const double nx = 2.0 * px / kW - 1.0, ny = 1.0 - 2.0 * py / kH;
    // right (1, 0, 0), up (0, s, c), forward (0, c, -s)
    const double d[3] = {nx, ny * 0.75 * s + c, ny * 0.75 * c - s};
    double x = 0.0, y = 0.0;
    if (bent) {
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const double u[3] = {d[0] / length, d[1] / length, d[2] / length};
        const double m[3] = {0.0, 0.0, kEyeHeight + kRadius};  // eye - centre
        const double b = m[2] * u[2];
        const double disc = b * b - (m[2] * m[2] - kRadius * kRadius);
        if (disc < 0.0)
            return kSky;
        const double t = -b - std::sqrt(disc);
        const double hit[3] = {u[0] * t, u[1] * t, m[2] + u[2] * t};  // from the centre
        if (hit[2] <= 0.0)
            return kSky;
        x = hit[0] * kRadius / hit[2];
        y = hit[1] * kRadius / hit[2];
    } else {
        if (d[2] >= 0.0)
            return kSky;
        const double t = -kEyeHeight / d[2];
        x = d[0] * t;
        y = d[1] * t;
    }
    const int i = int(std::floor(x / kCell)), j = int(std::floor(y / kCell));
    if (i < kFirstColumn || i >= kFirstColumn + kColumns || j < 0 || j >= kRows)
        return kSky;
    return CellColor(i, j);
}

// The colour pixel (x, y) must show: false when the rays through its
// centre and through points 0.6 of a pixel around it disagree (an edge,
// where each rasteriser decides).
inline bool Expected(int x, int y, bool bent, D3DCOLOR* color)
{
    const D3DCOLOR centre = Traced(x + 0.5, y + 0.5, bent);
    for (double dy : {-0.6, 0.0, 0.6})
        for (double dx : {-0.6, 0.0, 0.6})
            if (Traced(x + 0.5 + dx, y + 0.5 + dy, bent) != centre)
                return false;
    *color = centre;
    return true;
}

class Builder : public reference_scene::Maker {
public:
    using Maker::Maker;

    // The map under a Torvalo scene cleared to the sky, seen by an ordinary
    // camera or a Torvalo camera on the planet; the scene's renderer data
    // is left for the caller to open.
    qzcScene* Build(bool torvaloCamera)
    {
        auto* scene = Make<qzcTorvaloScene>(kTorvaloSceneClass);
        scene->SetFlags(qzFlags(reference_scene::kEnabled | reference_scene::kClearColorAndDepth));
        scene->SetBackgroundColor(qzsColor8(uint32_t(kSky)));
        auto* map = Make<qzcTorvaloMap>(kTorvaloMapClass);
        map->EnableVisibility(1);
        scene->SetMap(map);
        qzcMeshStream* mesh = reference_scene::FillQuadMesh(Make<qzcMeshStream>(kMeshStreamClass), 0.0f, 0.0f,
                                                           float(kCell), float(kCell));
        qzcMaterial* red = NewUnlitMaterial(1.0f, 0.0f, 0.0f);
        qzcMaterial* yellow = NewUnlitMaterial(1.0f, 1.0f, 0.0f);
        for (int i = kFirstColumn; i < kFirstColumn + kColumns; ++i)
            for (int j = 0; j < kRows; ++j) {
                auto* object = Make<qzcObject>(kObjectClass);
                object->SetMesh(mesh);
                object->GetMaterials().add(CellColor(i, j) == kRed ? red : yellow);
                object->EnableVisibility(1);
                qzsMatrix3x4 place(1.0f);
                place.setPosition(qzsPoint3f(float(i * kCell), float(j * kCell), 0.0f));
                object->SetXformTM(place);
                object->Link(map);
            }
        camera = Make<qzcCamera>(torvaloCamera ? kTorvaloCameraClass : kCameraClass);
        if (torvaloCamera)
            static_cast<qzcTorvaloCamera*>(camera)->SetPath(
                qzsSphere{qzsPoint3f(0.0f, 0.0f, float(-kRadius)), float(kRadius)});
        camera->SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetFlags(qzFlags(0));
        camera->SetFov(1.5707964f);
        camera->SetAspectRatio(4.0f / 3.0f);
        camera->SetClipNear(10.0f);
        camera->SetClipFar(100000.0f);
        qzsMatrix3x4 world(1.0f);
        const double c = std::cos(kPitch), s = std::sin(kPitch);
        world.setRow(0, qzsPoint3f(1.0f, 0.0f, 0.0f));
        world.setRow(1, qzsPoint3f(0.0f, float(s), float(c)));
        world.setRow(2, qzsPoint3f(0.0f, float(-c), float(s)));
        world.setPosition(qzsPoint3f(0.0f, 0.0f, float(kEyeHeight)));
        camera->SetNodeTM(world);
        scene->AddCamera(camera);
        return scene;
    }

    qzcCamera* camera = nullptr;

private:
    static constexpr uint32_t kTorvaloSceneClass = 0x400;
    static constexpr uint32_t kTorvaloMapClass = 0x402;
    static constexpr uint32_t kTorvaloCameraClass = 0x403;
    // Unlit, its diffuse colour as it is (no texture: the device's white).
    qzcMaterial* NewUnlitMaterial(float r, float g, float b)
    {
        auto* material = Make<qzcMaterial>(kADST1);
        material->SetDiffuse(qzsColor32(r, g, b));
        material->SetAmbient(qzsColor32(r, g, b));
        material->SetFlags(qzFlags(qzMATERIAL_UNLIT));
        return material;
    }
};

} // namespace torvalo_map
