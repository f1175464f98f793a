// Whole sectors drawn headless through one camera twin: the colour at the
// middle of the picture computed here from the lighting formulas (ambient
// times the sector's ambient, plus light colour times diffuse times N·L
// times attenuation and cone factors), for flat faces under each light
// kind, lit per vertex and per pixel, alpha over opaque, glowing faces that
// ignore the lights, and lines.
#include <cmath>

#include "renderers/shader/dxs_lines.h"
#include "tests/renderers/shader/sector_fixture.h"

namespace {

using namespace sector_scene;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kAmbient{0.2, 0.1, 0.05};
constexpr Rgb kSky{0.5, 0.5, 0.5};
constexpr Rgb kDiffuse{0.6, 0.8, 0.4};
constexpr Rgb kLight{0.9, 0.7, 0.5};
constexpr float kHalfEdge = 20.0f;
constexpr float kLightHeight = 30.0f;

class SectorPixelsTest : public SectorSceneTest {
protected:
    void SetUp() override
    {
        SectorSceneTest::SetUp();
        sector = NewSector();
        sector->SetAmbient(qzsColor32(float(kSky.r), float(kSky.g), float(kSky.b)));
        camera = NewCamera(0.0f, 0.0f, 10.0f);
    }
    qzcMaterial* LitMaterial(uint32_t classId = kADST1)
    {
        qzcMaterial* material = NewMaterial(classId);
        material->SetAmbient(qzsColor32(float(kAmbient.r), float(kAmbient.g), float(kAmbient.b)));
        material->SetDiffuse(qzsColor32(float(kDiffuse.r), float(kDiffuse.g), float(kDiffuse.b), 1.0f));
        material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
        material->SetSpecularLevel(0.0f);
        return material;
    }
    // The vertex-lit colour of the material under a light whose factor
    // (N·L × attenuation × cone) is given.
    static Rgb Lit(double factor)
    {
        return {kAmbient.r * kSky.r + kLight.r * kDiffuse.r * factor, kAmbient.g * kSky.g + kLight.g * kDiffuse.g * factor,
                kAmbient.b * kSky.b + kLight.b * kDiffuse.b * factor};
    }
    std::array<int, 4> Middle() { return BackPixel(kWidth / 2, kHeight / 2); }
    qzsColor32 LightColour() const { return qzsColor32(float(kLight.r), float(kLight.g), float(kLight.b)); }

    qzcSector* sector = nullptr;
    qzcCamera* camera = nullptr;
};

} // namespace

#define EXPECT_COLOUR(actual, rgb) EXPECT_RGB_NEAR(actual, Byte((rgb).r), Byte((rgb).g), Byte((rgb).b), 2)

TEST_F(SectorPixelsTest, FlatFaceWithoutLightShowsTheAmbientOnly)
{
    NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    Frame(sector, camera);
    EXPECT_COLOUR(Middle(), Lit(0.0));
}

TEST_F(SectorPixelsTest, FlatFacesUnderDirectionalOmniAndSpotLights)
{
    // Point lights stand above the square's centre: every corner sees the
    // same distance and angle, so the face is evenly lit.
    const double corner = std::sqrt(2.0 * kHalfEdge * kHalfEdge + kLightHeight * kLightHeight);
    const double cosine = kLightHeight / corner;
    const double start = 10.0, end = 60.0;
    const double attenuation = end / (end - start) - corner / (end - start);
    const double hotspot = std::cos(1.0472 / 2.0), falloff = std::cos(2.0944 / 2.0);
    const double cone = std::min(1.0, std::max(0.0, cosine / (hotspot - falloff) + falloff / (falloff - hotspot)));
    const struct {
        const char* name;
        uint32_t kind;
        qzsPoint3f axis;
        bool attenuated;
        bool spot;
        double factor;
    } rows[] = {
        {"directional from above", kDirectional, {0.0f, 0.0f, 1.0f}, false, false, 1.0},
        {"directional slanted", kDirectional, {0.0f, 0.6f, 0.8f}, false, false, 0.8},
        {"omni", kOmni, {0.0f, 0.0f, 1.0f}, false, false, cosine},
        {"omni attenuated", kOmni, {0.0f, 0.0f, 1.0f}, true, false, cosine * attenuation},
        {"spot", kSpot, {0.0f, 0.0f, 1.0f}, false, true, cosine * cone},
    };
    qzcObject* face = NewObject(NewMesh({{kHalfEdge}}), {LitMaterial()}, sector);
    (void)face;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qzcLight* light = NewLight(row.kind, sector, qzsPoint3f(0.0f, 0.0f, kLightHeight), row.axis, LightColour());
        light->SetFlags(qzFlags(row.attenuated ? 0x5u : 0x1u));
        if (row.kind != kDirectional)
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(float(start), float(end)));
        if (row.spot)
            static_cast<qzcLightSpot*>(light)->SetSpot(qzsRange(1.0472f, 2.0944f));
        Frame(sector, camera);
        EXPECT_COLOUR(Middle(), Lit(row.factor));
        light->Unlink();
    }
}
