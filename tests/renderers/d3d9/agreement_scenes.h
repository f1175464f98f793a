// Small scenes both renderers draw, built from engine objects alone (no
// renderer class is named), each with the colours its pixels must show by
// the rules, for the cases where the two renderers once disagreed. Seen as
// the reference scene is (tests/renderers/d3d9/reference_scene.h): 160 x
// 120 through a camera at height 50 looking down -z, 90 degrees across,
// the scene's ambient grey 0.1; lit materials have ambient 1.
// - A spot whose hotspot (2 radians across) is wider than its falloff (1
//   radian) shines as one whose two angles are the falloff: a hard edge.
// - Two-texture materials: the second texture over the first by its own
//   alpha, times the diffuse colour (lit or glowing).
// - A red | blue texture on a tangent stream (stream type 3: the tangent
//   is the first coordinate set, the texture's pair the second) shows red
//   on the left and blue on the right, glowing and lit.
//
// What always holds: every object a builder makes is handed to the
// caller's hold function, which keeps it for the test.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/renderers/d3d9/reference_scene.h"

namespace agreement_scenes {

using reference_scene::Column;
using reference_scene::kH;
using reference_scene::kW;
using reference_scene::Rgb;
using reference_scene::Row;

constexpr double kSky = 0.1;  // the scene's ambient

// A point of a scene and the colour the rules give it.
struct Expected {
    const char* what;
    double x, y, z;
    D3DCOLOR colour;
    int Column() const { return int(std::floor(reference_scene::Column(x, z))); }
    int Row() const { return int(std::floor(reference_scene::Row(y, z))); }
};

class Scenes : public reference_scene::Maker {
public:
    using Maker::Maker;

    // A lit floor (-45..45 by -35..35) and a lit tile of half-edge 3 at
    // height 1, under a spot at height 30 shining down with a hotspot of 2
    // radians across and a falloff of 1. The tile's corners lie 8 degrees
    // off the spot's axis, inside the falloff's cone: lit in full, times
    // N·L; the floor's corners lie beyond it, so the floor, lit per vertex,
    // shows the ambient only.
    qzcScene* SpotWiderHotspot(std::vector<Expected>* expected)
    {
        qzcScene* scene = NewScene(float(kSky));
        const qzsColor32 diffuse(0.8f, 0.6f, 0.4f);
        NewObject(scene, Quad(-45, -35, 45, 35, 0, qzSTREAM_NORMAL_T2), Material(kADST1, diffuse, 0));
        NewObject(scene, Quad(-3, -3, 3, 3, 1, qzSTREAM_NORMAL_T2), Material(kADST1, diffuse, 0));
        auto* spot = Make<qzcLightSpot>(kSpotClass);
        qzsMatrix3x4 above(1.0f);
        above.setPosition(qzsPoint3f(0.0f, 0.0f, 30.0f));
        spot->SetXformTM(above);
        spot->SetFlags(qzFlags(0x1u));
        spot->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        spot->SetSpot(qzsRange(2.0f, 1.0f));
        spot->Link(scene);
        NewCamera(scene);
        const double height = 29.0, cosine = height / std::sqrt(height * height + 2.0 * 3.0 * 3.0);
        *expected = {
            {"the tile, inside the cone", 0, 0, 1, Lit(diffuse, cosine)},
            {"the floor, left below", -35, -25, 0, Lit(diffuse, 0.0)},
            {"the floor, right above", 35, 25, 0, Lit(diffuse, 0.0)},
            {"the floor beside the tile", 10, 0, 0, Lit(diffuse, 0.0)},
        };
        return scene;
    }

    // Three tiles of two-texture materials whose first texture is (200,
    // 120, 40): glowing under an opaque white second texture (white),
    // glowing and lit (under a directional light from above) under a blue
    // second texture of alpha 128 (the mix by 128/255).
    qzcScene* TwoTextures(std::vector<Expected>* expected)
    {
        qzcScene* scene = NewScene(float(kSky));
        qzcTexture* first = Texture(0xFFC87828u, "first");
        const qzsColor32 white(1.0f, 1.0f, 1.0f), diffuse(0.8f, 0.6f, 0.4f);
        const struct {
            float x0, x1;
            uint32_t second;
            const char* name;
            bool lit;
        } tiles[] = {{-45, -17, 0xFFFFFFFFu, "opaque white", false},
                     {-14, 14, 0x800000FFu, "half-clear blue", false},
                     {17, 45, 0x800000FFu, "half-clear blue", true}};
        for (const auto& tile : tiles) {
            qzcMaterial* material = Material(kADST2, tile.lit ? diffuse : white, tile.lit ? 0u : uint32_t(qzMATERIAL_UNLIT));
            material->SetTexture(first, 0);
            material->SetTexture(Texture(tile.second, tile.name), 1);
            NewObject(scene, Quad(tile.x0, -20, tile.x1, 20, 0, qzSTREAM_NORMAL_T2x2), material);
        }
        NewSun(scene);
        NewCamera(scene);
        const double a = 128.0 / 255.0;
        const double mixed[3] = {200.0 / 255.0 * (1 - a), 120.0 / 255.0 * (1 - a), 40.0 / 255.0 * (1 - a) + a};
        const double light[3] = {kSky + diffuse.r, kSky + diffuse.g, kSky + diffuse.b};
        *expected = {
            {"glowing, opaque white over", -31, 0, 0, Rgb(1.0, 1.0, 1.0)},
            {"glowing, half-clear blue over", 0, 0, 0, Rgb(mixed[0], mixed[1], mixed[2])},
            {"lit, half-clear blue over", 31, 0, 0,
             Rgb(mixed[0] * light[0], mixed[1] * light[1], mixed[2] * light[2])},
        };
        return scene;
    }

    // Two tiles on a tangent stream with a texture red on its left half
    // and blue on its right: glowing (left tile) and lit from above (right
    // tile). Each half of a tile shows its colour.
    qzcScene* TangentStreamTexture(std::vector<Expected>* expected)
    {
        qzcScene* scene = NewScene(float(kSky));
        const uint32_t redBlue[8] = {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu,
                                     0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
        qzcTexture* texture = Texture(redBlue, 4, 2, "red-blue");
        const qzsColor32 white(1.0f, 1.0f, 1.0f), diffuse(0.8f, 0.6f, 0.4f);
        qzcMaterial* glowing = Material(kADST1, white, qzMATERIAL_UNLIT);
        glowing->SetTexture(texture, 0);
        qzcMaterial* lit = Material(kADST1, diffuse, 0);
        lit->SetTexture(texture, 0);
        NewObject(scene, Quad(-45, -20, -5, 20, 0, qzSTREAM_NORMAL_T4_T2), glowing);
        NewObject(scene, Quad(5, -20, 45, 20, 0, qzSTREAM_NORMAL_T4_T2), lit);
        NewSun(scene);
        NewCamera(scene);
        // A quarter in from each side: the middle of two texels of one colour.
        *expected = {
            {"glowing, left half", -35, 0, 0, Rgb(1.0, 0.0, 0.0)},
            {"glowing, right half", -15, 0, 0, Rgb(0.0, 0.0, 1.0)},
            {"lit, left half", 15, 0, 0, Rgb(kSky + diffuse.r, 0.0, 0.0)},
            {"lit, right half", 35, 0, 0, Rgb(0.0, 0.0, kSky + diffuse.b)},
        };
        return scene;
    }

private:
    static constexpr uint32_t kBitmapClass = 17;
    static constexpr uint32_t kTextureClass = 18;
    static constexpr uint32_t kDirectionalLightClass = 32;
    static constexpr uint32_t kSpotClass = 34;
    static constexpr uint32_t kADST2 = 57;

    // Material ambient 1 × the scene's ambient + diffuse × the light's
    // factor (white light).
    static D3DCOLOR Lit(const qzsColor32& diffuse, double factor)
    {
        return Rgb(kSky + diffuse.r * factor, kSky + diffuse.g * factor, kSky + diffuse.b * factor);
    }
    // A quad x0..x1 by y0..y1 at height z facing +z on that stream type,
    // its texture coordinates (u to the right, v down) in every pair and,
    // on a tangent stream, the tangent along +x.
    qzcMeshStream* Quad(float x0, float y0, float x1, float y1, float z, qzStreamType type)
    {
        auto* mesh = Make<qzcMeshStream>(kMeshStreamClass);
        const size_t normalStride = size_t(qzcGfx::GetStreamNormalStride(type));
        const size_t dataStride = size_t(qzcGfx::GetStreamDataStride(type));
        mesh->AllocVertices(4);
        mesh->AllocIndices(6);
        mesh->AllocNormals(int32_t(4 * normalStride));
        mesh->AllocDatas(int32_t(4 * dataStride));
        mesh->AllocSubMeshes(1);
        const qzsPoint3f corners[4] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int v = 0; v < 4; ++v) {
            mesh->GetVertices()[v] = corners[v];
            uint8_t* n = mesh->GetNormals().data() + size_t(v) * normalStride;
            const float normal[3] = {0.0f, 0.0f, 1.0f}, tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            std::memcpy(n, normal, 12);
            if (normalStride >= 28)
                std::memcpy(n + 12, tangent, 16);
            for (size_t pair = 0; pair * 8 < dataStride; ++pair)
                std::memcpy(mesh->GetDatas().data() + size_t(v) * dataStride + pair * 8, uv[v], 8);
        }
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            mesh->GetIndices()[i] = indices[i];
        qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[0];
        submesh = qzsSubmeshInfo{};
        submesh.declaration = uint32_t(type);
        submesh.triangleCount = 2;
        submesh.vertexCount = 4;
        const float hx = (x1 - x0) / 2.0f, hy = (y1 - y0) / 2.0f;
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(x0 + hx, y0 + hy, z), std::sqrt(hx * hx + hy * hy)});
        return mesh;
    }
    qzcObject* NewObject(qzcNode* parent, qzcBaseMesh* mesh, qzcMaterial* material)
    {
        auto* object = Make<qzcObject>(kObjectClass);
        object->SetMesh(mesh);
        object->GetMaterials().add(material);
        object->EnableVisibility(1);
        object->Link(parent);
        return object;
    }
    qzcMaterial* Material(uint32_t classId, const qzsColor32& diffuse, uint32_t flags)
    {
        auto* material = Make<qzcMaterial>(classId);
        material->SetDiffuse(qzsColor32(diffuse.r, diffuse.g, diffuse.b, 1.0f));
        material->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
        material->SetFlags(qzFlags(flags));
        return material;
    }
    // A texture of those pixels (A8R8G8B8, rows top first).
    qzcTexture* Texture(const uint32_t* pixels, int32_t width, int32_t height, const char* name)
    {
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
        bitmap->SetWidth(width);
        bitmap->SetHeight(height);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels), width * height * 4);
        auto* texture = Make<qzcTexture>(kTextureClass);
        texture->SetBitmap(bitmap);
        texture->SetName(name);
        return texture;
    }
    qzcTexture* Texture(uint32_t colour, const char* name)
    {
        const uint32_t pixels[4] = {colour, colour, colour, colour};
        return Texture(pixels, 2, 2, name);
    }
    // A white directional light shining down -z.
    void NewSun(qzcScene* scene)
    {
        auto* light = Make<qzcLight>(kDirectionalLightClass);
        light->SetXformTM(qzsMatrix3x4(1.0f));
        light->SetFlags(qzFlags(0x1u));
        light->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        light->Link(scene);
    }
};

} // namespace agreement_scenes
