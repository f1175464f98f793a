// Sectors drawn headless through one camera (identity view and
// projection): objects of different buckets in their materials under the
// sector's ambient and hardware lights, and each object lit only by the
// lights chosen for it. Expected colours follow the Direct3D lighting rule
// (material ambient x global ambient + material diffuse x light colour x
// N.L x attenuation, clamped) worked out here.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/gfx.h"
#include "renderers/d3d9/dx_pastille.h"
#include "tests/renderers/fixed/light_frame.h"
#include "tests/renderers/fixed/sector_fixture.h"
#include "tests/renderers/fixed/two_triangles.h"

namespace {

// Corners x, y of a triangle at depth 0.5, counter-clockwise on screen.
using Triangle = std::array<float, 6>;

class SectorDrawTest : public SectorTest {
protected:
    // A plain mesh of one triangle (20-byte records, 16-bit indices), its
    // bounding sphere where the light choice should see it.
    qzcMesh* NewTriangleMesh(const Triangle& t, const qzsSphere& sphere, float depth = 0.5f)
    {
        auto* mesh = New<qzcMesh>(75);
        for (int c = 0; c < 3; ++c) {
            const float record[5] = {t[size_t(c) * 2], t[size_t(c) * 2 + 1], depth, 0.0f, 0.0f};
            const auto* bytes = reinterpret_cast<const uint8_t*>(record);
            for (int k = 0; k < 20; ++k)
                mesh->GetVertexBuffer().add(bytes[k]);
            mesh->GetIndexBuffer().add(uint8_t(c));
            mesh->GetIndexBuffer().add(0);
        }
        mesh->GetSubmeshBuffer().add(qzsSubmesh{0, 1, 0, 0, 20});
        mesh->SetBoundingSphere(sphere);
        return mesh;
    }
    // An ADST1 material (white texture) of that diffuse and ambient.
    qzcMaterial* NewMaterial(qzsColor32 diffuse, qzsColor32 ambient, bool lit)
    {
        auto* material = New<qzcMaterial>(50);
        material->SetDiffuse(diffuse);
        material->SetAmbient(ambient);
        material->SetFlags(qzFlags(lit ? 0u : qzMATERIAL_UNLIT));
        return material;
    }
    // An unlit material of white diffuse showing a 2 x 2 texture of one
    // colour: drawn, the texel's colour.
    qzcMaterial* NewTexturedMaterial(uint32_t pixel, const char* name)
    {
        const uint32_t pixels[4] = {pixel, pixel, pixel, pixel};
        qzcTexture* texture = NewTexture(pixels, name);
        EXPECT_EQ(texture->InitGfxRT(0, nullptr), qzOK);
        qzcMaterial* material = NewMaterial(qzsColor32(1.0f, 1.0f, 1.0f), qzsColor32(0.0f, 0.0f, 0.0f), false);
        material->SetTexture(texture, 0);
        return material;
    }
    static Triangle Moved(const Triangle& t, float x, float y)
    {
        Triangle moved = t;
        for (size_t c = 0; c < 3; ++c) {
            moved[c * 2] += x;
            moved[c * 2 + 1] += y;
        }
        return moved;
    }
    qzcObject* NewTriangleObject(qzcSector* sector, const Triangle& t, const qzsSphere& sphere,
                                 qzcMaterial* material, float depth = 0.5f)
    {
        auto* object = New<qzcObject>(12);
        object->SetMesh(NewTriangleMesh(t, sphere, depth));
        object->GetMaterials().add(material);
        object->EnableVisibility(1);
        object->Link(sector);
        EXPECT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        return object;
    }
    // A stream mesh of one triangle (layout row 0: normal (0, 0, 1), one
    // coordinate set), its sphere taking in the whole view.
    qzcMeshStream* NewStreamTriangle(const Triangle& t) { return NewStreamTriangles({t}); }
    // The same with one submesh per triangle: submesh k, triangle k, shows
    // the object's material k.
    qzcMeshStream* NewStreamTriangles(const std::vector<Triangle>& triangles)
    {
        const auto count = int32_t(triangles.size());
        auto* mesh = New<qzcMeshStream>(49);
        mesh->AllocVertices(3 * count);
        mesh->AllocIndices(3 * count);
        mesh->AllocNormals(3 * count * 12);
        mesh->AllocDatas(3 * count * 8);
        mesh->AllocSubMeshes(count);
        for (int32_t k = 0; k < count; ++k) {
            const Triangle& t = triangles[size_t(k)];
            for (int c = 0; c < 3; ++c) {
                const int v = 3 * k + c;
                mesh->GetVertices()[v] = qzsPoint3f(t[size_t(c) * 2], t[size_t(c) * 2 + 1], 0.5f);
                mesh->GetIndices()[v] = uint16_t(c);
                const float normal[3] = {0.0f, 0.0f, 1.0f};
                std::memcpy(mesh->GetNormals().data() + v * 12, normal, 12);
                const float uv[2] = {0.5f, 0.5f};
                std::memcpy(mesh->GetDatas().data() + v * 8, uv, 8);
            }
            qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[k];
            submesh = qzsSubmeshInfo{};
            submesh.declaration = qzSTREAM_NORMAL_T2;
            submesh.firstIndex = uint32_t(3 * k);
            submesh.triangleCount = 1;
            submesh.vertexOffset = uint32_t(3 * k * 12);
            submesh.vertexCount = 3;
            submesh.normalOffset = uint32_t(3 * k * 12);
            submesh.dataOffset = uint32_t(3 * k * 8);
        }
        mesh->SetBoundingSphere(qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f});
        return mesh;
    }
    qzcObject* NewObject(qzcSector* sector, uint32_t classId, qzcBaseMesh* mesh, qzcMaterial* material)
    {
        auto* object = New<qzcObject>(classId);
        object->SetMesh(mesh);
        object->GetMaterials().add(material);
        object->EnableVisibility(1);
        object->Link(sector);
        EXPECT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        return object;
    }
    // A pastille of radius 0.05 at (0.5, -0.2, 0.5) whose 2 x 2 texture is
    // red in its left column and blue in its right one.
    qzcPastille* NewPastille(qzcSector* sector)
    {
        const uint32_t pixels[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu};
        qzcTexture* texture = NewTexture(pixels, "decal");
        auto* pastille = New<qzcPastille>(71);
        pastille->SetTexture(texture);
        pastille->SetRadius(0.05f);
        pastille->SetXformTM(At(0.5f, -0.2f, 0.5f));
        pastille->EnableVisibility(1);
        pastille->Link(sector);
        EXPECT_EQ(texture->InitGfxRT(0, nullptr), qzOK);
        return pastille;
    }
    // Draws a green stream floor shown by an object of that class under a
    // visible pastille, and checks the floor keeps its colour.
    void ExpectFloorWithoutDecal(uint32_t objectClass)
    {
        qzcSector* sector = NewSector();
        const qzsColor32 green(0.0f, 1.0f, 0.0f);
        NewObject(sector, objectClass, NewStreamTriangle(two_triangles::kRight), NewMaterial(green, green, false));
        qzcPastille* pastille = NewPastille(sector);
        const std::vector<uint32_t> pixels = Draw(sector, pastille);
        const auto floor = Inside(pixels, two_triangles::kRight, two_triangles::Color(0.0, 1.0, 0.0));
        EXPECT_GT(floor.first, 200);
        EXPECT_EQ(floor.second, floor.first);
        EXPECT_TRUE(qzDxPastilleOf(pastille)->IsInView());
    }
    // A particle emitter of the sector with one living particle of size 0.5
    // at (0, 0, 0.5), white and at full life, showing the decal's texture
    // (red in its left column, blue in its right one).
    qzcParticleEmitter* NewEmitter(qzcSector* sector)
    {
        const uint32_t pixels[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu};
        qzcTexture* texture = NewTexture(pixels, "spark");
        EXPECT_EQ(texture->InitGfxRT(0, nullptr), qzOK);
        auto* emitter = New<qzcParticleEmitter>(82);
        emitter->SetParticleLifeTime(1000.0f, 0.0f);
        emitter->SetEmitRate(1e9f);
        emitter->EnableVisibility(1);
        emitter->Link(sector);
        EXPECT_EQ(emitter->InitGfxRT(0, nullptr), qzOK);
        // Its material is made when it is opened.
        EXPECT_EQ(emitter->GetMaterials().size(), 1);
        if (emitter->GetMaterials().size() > 0)
            emitter->GetMaterials()[0]->SetTexture(texture, 0);
        emitter->EmitParticles(1, qzsColor8(255, 255, 255));
        qzsParticleVertex& particle = emitter->GetParticleArray()[0];
        particle.position = qzsPoint3f(0.0f, 0.0f, 0.5f);
        particle.size = 0.5f;
        particle.life = 1000.0f;
        particle.angle = 0;
        const uint32_t white = 0xFFFFFFFFu;
        std::memcpy(&particle.color, &white, 4);
        emitter->Synchronize();
        return emitter;
    }
    qzcLight* NewLight(qzcSector* sector, uint32_t classId, qzsPoint3f position, qzsColor32 color, float end = 0.0f)
    {
        auto* light = New<qzcLight>(classId);
        light->SetXformTM(LightFrame(qzsPoint3f(0.0f, 0.0f, 1.0f), position));
        light->SetFlags(qzFlags(end > 0.0f ? 0x5u : 0x1u));
        if (end > 0.0f)
            static_cast<qzcLightOmni*>(light)->SetAttenuation(qzsRange(end / 2.0f, end));
        light->SetColor(color);
        light->Link(sector);
        return light;
    }
    // One camera through the sector: identity view and projection, no
    // depth test (or with it: less-or-equal, the depth cleared to 1), the
    // target cleared.
    std::vector<uint32_t> Draw(qzcSector* sector, qzcPastille* pastille = nullptr, bool depthTest = false)
    {
        sector->Update(1);
        sector->Synchronize();
        if (pastille)
            pastille->Synchronize();
        D3DMATRIX identity{};
        identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_PROJECTION, &identity);
        IDirect3DSurface9* depth = nullptr;
        if (depthTest) {
            EXPECT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                        &depth, nullptr),
                      D3D_OK);
            device->SetDepthStencilSurface(depth);
        }
        device->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | (depthTest ? D3DCLEAR_ZBUFFER : 0), two_triangles::kClear, 1.0f, 0);
        device->BeginScene();
        SectorTwin(sector)->RenderSector(SeeAll());
        device->EndScene();
        if (depth) {
            device->SetDepthStencilSurface(nullptr);
            depth->Release();
        }
        return ReadBackBuffer();
    }
    // How far the pixel's centre lies inside the triangle, in pixels
    // (negative outside).
    static double InsideBy(const Triangle& t, int x, int y)
    {
        double sx[3], sy[3];
        for (int c = 0; c < 3; ++c) {
            sx[c] = (t[size_t(c) * 2] + 1.0) / 2.0 * kWidth;
            sy[c] = (1.0 - t[size_t(c) * 2 + 1]) / 2.0 * kHeight;
        }
        double nearest = 1e9;
        for (int c = 0; c < 3; ++c) {
            const int n = (c + 1) % 3;
            const double cross = (sx[n] - sx[c]) * (y + 0.5 - sy[c]) - (sy[n] - sy[c]) * (x + 0.5 - sx[c]);
            nearest = std::fmin(nearest, -cross / std::hypot(sx[n] - sx[c], sy[n] - sy[c]));
        }
        return nearest;
    }
    // Pixels well inside the triangle (three pixels from every edge), and
    // how many of them show the colour.
    static std::pair<int, int> Inside(const std::vector<uint32_t>& pixels, const Triangle& t, D3DCOLOR color)
    {
        return Inside(pixels, t, [color](int, int) { return color; });
    }
    // The same with the colour expected at each pixel (0: not compared).
    template <class EXPECTED>
    static std::pair<int, int> Inside(const std::vector<uint32_t>& pixels, const Triangle& t, EXPECTED expected)
    {
        int inside = 0, matching = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const D3DCOLOR color = expected(x, y);
                if (InsideBy(t, x, y) > 3.0 && color) {
                    ++inside;
                    matching += two_triangles::Near(pixels[size_t(y) * kWidth + size_t(x)], color);
                }
            }
        return {inside, matching};
    }
};


TEST_F(SectorDrawTest, UnlitAndLitBucketsDrawInTheirMaterialsUnderTheSectorsLight)
{
    qzcSector* sector = NewSector();
    sector->SetAmbient(qzsColor32(0.2f, 0.2f, 0.2f));
    const qzsSphere everywhere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f};
    // Unlit: its diffuse colour, under the white ambient of unlit buckets.
    NewTriangleObject(sector, two_triangles::kLeft, everywhere,
                      NewMaterial(qzsColor32(1.0f, 0.5f, 0.25f), qzsColor32(0.0f, 0.0f, 0.0f), false));
    // Lit: ambient 0.5 x sector ambient 0.2, plus diffuse x light colour
    // x N.L (the face normal (0, 0, 1) against the light's z axis: 1).
    NewTriangleObject(sector, two_triangles::kRight, everywhere,
                      NewMaterial(qzsColor32(0.6f, 0.4f, 0.2f), qzsColor32(0.5f, 0.5f, 0.5f), true));
    NewLight(sector, 32, qzsPoint3f(0.0f, 0.0f, 0.0f), qzsColor32(1.0f, 0.5f, 1.0f));

    const std::vector<uint32_t> pixels = Draw(sector);
    const auto unlit = Inside(pixels, two_triangles::kLeft, two_triangles::Color(1.0, 0.5, 0.25));
    EXPECT_GT(unlit.first, 200);
    EXPECT_EQ(unlit.second, unlit.first);
    const auto lit =
        Inside(pixels, two_triangles::kRight, two_triangles::Color(0.1 + 0.6 * 1.0, 0.1 + 0.4 * 0.5, 0.1 + 0.2 * 1.0));
    EXPECT_GT(lit.first, 200);
    EXPECT_EQ(lit.second, lit.first);
    // Nothing else is drawn: a corner keeps the clear colour.
    EXPECT_EQ(pixels[0], two_triangles::kClear);
    // The drawing leaves lighting off and the buckets empty.
    DWORD lighting = 1;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 0u);
    EXPECT_TRUE(AllBucketsEmpty(SectorTwin(sector)));
}

// Overlapping unlit triangles of two materials, queued red, blue, red,
// blue at different depths. With the depth test deciding, the bucket is
// drawn grouped by material and every pixel shows its nearest triangle, as
// in queueing order; with the depth test off nothing is regrouped and every
// pixel shows the last triangle queued over it.
TEST_F(SectorDrawTest, AnOpaqueBucketDrawnGroupedShowsWhatQueueingOrderShows)
{
    struct Layer {
        Triangle corners;
        float depth;
        D3DCOLOR color;
    };
    const D3DCOLOR red = two_triangles::Color(1.0, 0.0, 0.0), blue = two_triangles::Color(0.0, 0.0, 1.0);
    const Layer layers[4] = {
        {{-0.9f, -0.9f, 0.9f, -0.9f, 0.0f, 0.9f}, 0.7f, red},
        {{-0.6f, -0.5f, 0.5f, -0.5f, -0.05f, 0.6f}, 0.5f, blue},
        {{-0.2f, -0.8f, 0.7f, -0.8f, 0.25f, 0.4f}, 0.3f, red},
        {{-0.8f, -0.2f, 0.2f, -0.2f, -0.3f, 0.8f}, 0.6f, blue},
    };
    const qzsSphere everywhere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f};
    for (bool depthTest : {true, false}) {
        SCOPED_TRACE(depthTest ? "depth test on" : "depth test off");
        qzcSector* sector = NewSector();
        qzcMaterial* materials[2] = {NewMaterial(qzsColor32(1.0f, 0.0f, 0.0f), qzsColor32(0.0f, 0.0f, 0.0f), false),
                                     NewMaterial(qzsColor32(0.0f, 0.0f, 1.0f), qzsColor32(0.0f, 0.0f, 0.0f), false)};
        for (int i = 0; i < 4; ++i)
            NewTriangleObject(sector, layers[i].corners, everywhere, materials[i % 2], layers[i].depth);
        const std::vector<uint32_t> pixels = Draw(sector, nullptr, depthTest);
        // The colour each pixel should show, away from every edge.
        const auto expected = [&](int x, int y) -> D3DCOLOR {
            D3DCOLOR color = 0;
            float nearest = 2.0f;
            for (const Layer& layer : layers) {
                const double inside = InsideBy(layer.corners, x, y);
                if (std::fabs(inside) < 3.0)
                    return 0;
                if (inside > 0.0 && (!depthTest || layer.depth < nearest)) {
                    nearest = layer.depth;
                    color = layer.color;
                }
            }
            return color;
        };
        const auto shown = Inside(pixels, layers[0].corners, expected);
        EXPECT_GT(shown.first, 100);
        EXPECT_EQ(shown.second, shown.first);
        // Where the third triangle lies over the second and the fourth is
        // not, queueing order and material order differ without the depth
        // test: the case is in the picture.
        int overlap = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                overlap += InsideBy(layers[1].corners, x, y) > 3.0 && InsideBy(layers[2].corners, x, y) > 3.0 &&
                           InsideBy(layers[3].corners, x, y) < -3.0;
        EXPECT_GT(overlap, 5);
    }
}

// Objects sharing stream meshes, queued in one unlit bucket (no depth
// test: drawn in queueing order) so that a draw follows one of the same
// mesh and material, of the same mesh and another material, and of
// another mesh and the same material: each shows its own mesh at its own
// place in its own material's texture (white diffuse: the texel's colour).
TEST_F(SectorDrawTest, ObjectsSharingMeshesAndMaterialsShowEachTheirOwn)
{
    qzcSector* sector = NewSector();
    qzcMaterial* materials[2] = {NewTexturedMaterial(0xFFFF0000u, "shared red"),
                                 NewTexturedMaterial(0xFF0000FFu, "shared blue")};
    // Pointing up and pointing down, about the origin.
    const Triangle up = {-0.25f, -0.25f, 0.25f, -0.25f, 0.0f, 0.25f};
    const Triangle down = {-0.25f, 0.25f, 0.0f, -0.25f, 0.25f, 0.25f};
    qzcMeshStream* meshes[2] = {NewStreamTriangle(up), NewStreamTriangle(down)};
    struct Placed {
        int mesh;
        int material;
        float x, y;
    };
    const Placed placed[5] = {
        {0, 0, -0.6f, 0.5f}, {0, 0, 0.0f, 0.5f}, {0, 1, 0.6f, 0.5f}, {1, 1, -0.6f, -0.5f}, {0, 0, 0.6f, -0.5f},
    };
    for (const Placed& p : placed) {
        qzcObject* object = NewObject(sector, 12, meshes[p.mesh], materials[p.material]);
        object->SetXformTM(At(p.x, p.y, 0.0f));
    }
    const std::vector<uint32_t> pixels = Draw(sector);
    const D3DCOLOR colors[2] = {two_triangles::Color(1.0, 0.0, 0.0), two_triangles::Color(0.0, 0.0, 1.0)};
    for (const Placed& p : placed) {
        SCOPED_TRACE(testing::Message() << "object at " << p.x << ", " << p.y);
        const auto shown = Inside(pixels, Moved(p.mesh == 0 ? up : down, p.x, p.y), colors[p.material]);
        EXPECT_GT(shown.first, 5);
        EXPECT_EQ(shown.second, shown.first);
    }
    // The object of the other mesh is not drawn with the first mesh's
    // triangle: where only that one would cover, the target keeps the
    // clear colour.
    const Triangle first = Moved(up, -0.6f, -0.5f), own = Moved(down, -0.6f, -0.5f);
    int outside = 0, clear = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (InsideBy(first, x, y) > 1.0 && InsideBy(own, x, y) < -1.0) {
                ++outside;
                clear += pixels[size_t(y) * kWidth + size_t(x)] == two_triangles::kClear;
            }
    EXPECT_GT(outside, 5);
    EXPECT_EQ(clear, outside);
}

// Objects drawn in one frame, then moved and given each the other
// material: the next frame (depth test on, so drawn grouped by material)
// shows each at its new place in its new material's texture, and nothing
// is left at the places they were.
TEST_F(SectorDrawTest, ObjectsMovedAndGivenAnotherMaterialDrawWithTheirNewOnes)
{
    qzcSector* sector = NewSector();
    qzcMaterial* materials[2] = {NewTexturedMaterial(0xFFFF0000u, "swapped red"),
                                 NewTexturedMaterial(0xFF0000FFu, "swapped blue")};
    const D3DCOLOR colors[2] = {two_triangles::Color(1.0, 0.0, 0.0), two_triangles::Color(0.0, 0.0, 1.0)};
    const Triangle up = {-0.25f, -0.25f, 0.25f, -0.25f, 0.0f, 0.25f};
    qzcMeshStream* mesh = NewStreamTriangle(up);
    // Alternately red and blue along the top half, then along the bottom
    // half with the colours swapped.
    const float columns[4] = {-0.75f, -0.25f, 0.25f, 0.75f};
    const float rows[2] = {0.5f, -0.5f};
    qzcObject* objects[4];
    for (int i = 0; i < 4; ++i) {
        objects[i] = NewObject(sector, 12, mesh, materials[i % 2]);
        objects[i]->SetXformTM(At(columns[i], rows[0], 0.0f));
    }
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "first frame" : "moved, materials swapped");
        const std::vector<uint32_t> pixels = Draw(sector, nullptr, true);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "object " << i);
            const auto shown = Inside(pixels, Moved(up, columns[i], rows[frame]), colors[(i + frame) % 2]);
            EXPECT_GT(shown.first, 5);
            EXPECT_EQ(shown.second, shown.first);
            const auto left = Inside(pixels, Moved(up, columns[i], rows[1 - frame]), two_triangles::kClear);
            EXPECT_GT(left.first, 5);
            EXPECT_EQ(left.second, left.first);
        }
        for (int i = 0; i < 4; ++i) {
            objects[i]->GetMaterials().set(0, materials[(i + 1) % 2]);
            objects[i]->SetXformTM(At(columns[i], rows[1], 0.0f));
        }
    }
}

// What each frame's hand-over gathers is that frame's own: objects whose
// lists of materials change (one shrinks, so that every object after it
// finds its materials at other places; a submesh whose material index
// then lies beyond the list shows the first), one shown and one hidden
// between frames, and the sector's objects drawn from the new lists.
TEST_F(SectorDrawTest, ObjectsGivenOtherMaterialListsOrShownOrHiddenDrawAsTheyNowAre)
{
    qzcSector* sector = NewSector();
    qzcMaterial* red = NewTexturedMaterial(0xFFFF0000u, "list red");
    qzcMaterial* green = NewTexturedMaterial(0xFF00FF00u, "list green");
    qzcMaterial* blue = NewTexturedMaterial(0xFF0000FFu, "list blue");
    const Triangle up = {-0.25f, -0.25f, 0.25f, -0.25f, 0.0f, 0.25f};
    const Triangle left = Moved(up, -0.6f, 0.5f), right = Moved(up, 0.0f, 0.5f);
    // Object 0 shows its materials 0 and 1 on two triangles of the top row;
    // objects 1-3 one triangle each on the bottom row.
    qzcObject* pair = NewObject(sector, 12, NewStreamTriangles({left, right}), red);
    pair->GetMaterials().add(blue);
    const Triangle bottom[3] = {Moved(up, -0.6f, -0.5f), Moved(up, 0.0f, -0.5f), Moved(up, 0.6f, -0.5f)};
    qzcObject* single[3];
    for (int i = 0; i < 3; ++i)
        single[i] = NewObject(sector, 12, NewStreamTriangle(bottom[i]), i == 0 ? green : blue);
    single[2]->EnableVisibility(0);
    const D3DCOLOR kRed = two_triangles::Color(1.0, 0.0, 0.0), kGreen = two_triangles::Color(0.0, 1.0, 0.0),
                   kBlue = two_triangles::Color(0.0, 0.0, 1.0), kClear = two_triangles::kClear;
    struct Shown {
        const Triangle* triangle;
        D3DCOLOR colour[2];  // in frames 0 and 1
    };
    const Shown shown[] = {
        {&left, {kRed, kGreen}},      // the list [red, blue] becomes [green]
        {&right, {kBlue, kGreen}},    // index 1 beyond [green]: the first
        {&bottom[0], {kGreen, kRed}}, // [green] becomes [red, blue]
        {&bottom[1], {kBlue, kClear}},// hidden
        {&bottom[2], {kClear, kBlue}},// shown
    };
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "first frame" : "lists changed, one shown, one hidden");
        const std::vector<uint32_t> pixels = Draw(sector, nullptr, true);
        for (const Shown& s : shown) {
            SCOPED_TRACE(testing::Message() << "triangle at " << (*s.triangle)[0] << ", " << (*s.triangle)[1]);
            const auto inside = Inside(pixels, *s.triangle, s.colour[frame]);
            EXPECT_GT(inside.first, 5);
            EXPECT_EQ(inside.second, inside.first);
        }
        pair->GetMaterials().clear();
        pair->GetMaterials().add(green);
        single[0]->GetMaterials().set(0, red);
        single[0]->GetMaterials().add(blue);
        single[1]->EnableVisibility(0);
        single[2]->EnableVisibility(1);
    }
}

// Three half-transparent triangles over one another, queued red, green,
// red, each nearer than the last: the blended bucket keeps its queueing
// order (grouped by material, both reds would come first and the green
// would lie on top).
TEST_F(SectorDrawTest, TheBlendedBucketKeepsItsQueueingOrder)
{
    qzcSector* sector = NewSector();
    auto transparent = [&](qzsColor32 colour) {
        qzcMaterial* material = NewMaterial(colour, qzsColor32(0.0f, 0.0f, 0.0f), false);
        material->SetFlags(qzFlags(qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT));
        return material;
    };
    qzcMaterial* red = transparent(qzsColor32(1.0f, 0.0f, 0.0f, 0.5f));
    qzcMaterial* green = transparent(qzsColor32(0.0f, 1.0f, 0.0f, 0.5f));
    const qzsSphere everywhere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f};
    NewTriangleObject(sector, two_triangles::kLeft, everywhere, red, 0.7f);
    NewTriangleObject(sector, two_triangles::kLeft, everywhere, green, 0.6f);
    NewTriangleObject(sector, two_triangles::kLeft, everywhere, red, 0.5f);
    const std::vector<uint32_t> pixels = Draw(sector, nullptr, true);
    // Source alpha over the inverse: each layer halves what lies below.
    double colour[3] = {((two_triangles::kClear >> 16) & 0xFF) / 255.0, ((two_triangles::kClear >> 8) & 0xFF) / 255.0,
                        (two_triangles::kClear & 0xFF) / 255.0};
    const double layers[3][3] = {{1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    for (const auto& layer : layers)
        for (int k = 0; k < 3; ++k)
            colour[k] = 0.5 * layer[k] + 0.5 * colour[k];
    const auto shown = Inside(pixels, two_triangles::kLeft, two_triangles::Color(colour[0], colour[1], colour[2]));
    EXPECT_GT(shown.first, 200);
    EXPECT_EQ(shown.second, shown.first);
}

TEST_F(SectorDrawTest, EachObjectIsLitOnlyByTheLightsChosenForIt)
{
    qzcSector* sector = NewSector();
    sector->SetAmbient(qzsColor32(0.0f, 0.0f, 0.0f));
    const Triangle left = {-0.95f, -0.6f, -0.45f, -0.6f, -0.7f, 0.6f};
    const Triangle right = {0.45f, -0.6f, 0.95f, -0.6f, 0.7f, 0.6f};
    // Two omni lights of range 5 over the triangles, a red one on the left
    // and a green one on the right, both reaching every vertex of both
    // triangles in hardware. Each object's sphere lies 4.83 from its own
    // light (in: 4.83^2 < 5^2) and 6.22 from the other (out): the left
    // object takes only the red light, the right one only the green.
    NewLight(sector, 33, qzsPoint3f(-0.7f, 0.0f, 1.0f), qzsColor32(20.0f, 0.0f, 0.0f), 5.0f);
    NewLight(sector, 33, qzsPoint3f(0.7f, 0.0f, 1.0f), qzsColor32(0.0f, 20.0f, 0.0f), 5.0f);
    const qzsColor32 white(1.0f, 1.0f, 1.0f);
    const qzsColor32 black(0.0f, 0.0f, 0.0f);
    qzcObject* a = NewTriangleObject(sector, left, qzsSphere{qzsPoint3f(-5.5f, 0.0f, 0.5f), 0.01f},
                                     NewMaterial(white, black, true));
    qzcObject* b = NewTriangleObject(sector, right, qzsSphere{qzsPoint3f(5.5f, 0.0f, 0.5f), 0.01f},
                                     NewMaterial(white, black, true));

    const std::vector<uint32_t> pixels = Draw(sector);
    EXPECT_EQ(std::vector<int32_t>(qzDxnsObjectOf(a)->lightEnabled, qzDxnsObjectOf(a)->lightEnabled + 2),
              (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(std::vector<int32_t>(qzDxnsObjectOf(b)->lightEnabled, qzDxnsObjectOf(b)->lightEnabled + 2),
              (std::vector<int32_t>{0, 1}));
    // At the farthest vertex (0.82 from its light): attenuation 1 / (10 / 5
    // x 0.82) = 0.61, N.L = 0.5 / 0.82 = 0.61, x 20: far above 1, so the
    // lit channel saturates and the other stays 0. Both lights on both
    // objects would show yellow.
    const auto red = Inside(pixels, left, two_triangles::Color(1.0, 0.0, 0.0));
    const auto green = Inside(pixels, right, two_triangles::Color(0.0, 1.0, 0.0));
    EXPECT_GT(red.first, 10);
    EXPECT_EQ(red.second, red.first);
    EXPECT_GT(green.first, 10);
    EXPECT_EQ(green.second, green.first);
}

// The decal over the floor triangle kRight: u = 0.5 + (x - 0.5) / 0.1, so
// red (clamped) left of x = 0.45 (screen column 46.4) and blue right of
// x = 0.55 (column 49.6); the columns between, where the two texels are
// filtered together, are not compared.
D3DCOLOR DecalAt(int x, int)
{
    if (x < 46)
        return 0xFFFF0000u;
    return x > 50 ? 0xFF0000FFu : 0u;
}

constexpr uint32_t kADSEnv = 52;

// The pastille step reads the decal's own coordinates even after a bucket
// whose material generated sphere-map coordinates on stage 0.
TEST_F(SectorDrawTest, DecalIsLaidAfterASphereMappedBucket)
{
    qzcSector* sector = NewSector();
    const qzsColor32 white(1.0f, 1.0f, 1.0f);
    // Bucket 1: the floor; bucket 2: a sphere-mapped triangle, drawn after.
    NewObject(sector, 12, NewStreamTriangle(two_triangles::kRight), NewMaterial(white, white, false));
    auto* shiny = New<qzcMaterial>(kADSEnv);
    shiny->SetDiffuse(white);
    shiny->SetFlags(qzFlags(qzMATERIAL_UNLIT));
    NewTriangleObject(sector, two_triangles::kLeft, qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f}, shiny);
    qzcPastille* pastille = NewPastille(sector);

    const std::vector<uint32_t> pixels = Draw(sector, pastille);
    const auto red = Inside(pixels, two_triangles::kRight, [](int x, int y) { return x < 48 ? DecalAt(x, y) : 0u; });
    const auto blue = Inside(pixels, two_triangles::kRight, [](int x, int y) { return x > 48 ? DecalAt(x, y) : 0u; });
    EXPECT_GT(red.first, 30);
    EXPECT_EQ(red.second, red.first);
    EXPECT_GT(blue.first, 30);
    EXPECT_EQ(blue.second, blue.first);
    DWORD index = 9, flags = 9;
    device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &index);
    device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(flags, DWORD(D3DTTFF_DISABLE));
}

// The particle's square covers x and y from -0.25 to 0.25 (columns 24 to
// 39, rows 18 to 29), u running 0 to 1 from its left edge: red left of
// u = 0.25 (column 27), blue right of u = 0.75 (column 36); the columns
// between, where the two texels are filtered together, are not compared.
// 1 red, 2 blue, 0 not compared.
int SparkAt(int x, int y)
{
    if (y < 20 || y > 27 || x < 25 || x > 38)
        return 0;
    if (x <= 26)
        return 1;
    return x >= 37 ? 2 : 0;
}

// The emitter step reads the particles' own coordinates even after a
// bucket whose material generated sphere-map coordinates on stage 0, also
// when the pastille step before it draws nothing (its declaration was
// refused) and so sets none of the states both steps need.
TEST_F(SectorDrawTest, ParticlesAreDrawnAfterASphereMappedBucket)
{
    gfx::RefuseVertexDeclarations(device, 1);
    gfx->RequestDataReset();
    gfx->CheckDatas();
    ASSERT_EQ(gfx->GetPastilleDeclaration(), nullptr);
    qzcSector* sector = NewSector();
    auto* shiny = New<qzcMaterial>(kADSEnv);
    shiny->SetDiffuse(qzsColor32(1.0f, 1.0f, 1.0f));
    shiny->SetFlags(qzFlags(qzMATERIAL_UNLIT));
    NewTriangleObject(sector, two_triangles::kLeft, qzsSphere{qzsPoint3f(0.0f, 0.0f, 0.5f), 2.0f}, shiny);
    qzcParticleEmitter* emitter = NewEmitter(sector);

    const std::vector<uint32_t> pixels = Draw(sector);
    // Blended over the clear colour by the alpha of the life the particle
    // has left after the sector's update (of 1000 ms).
    const double alpha = std::floor(emitter->GetParticleArray()[0].life / 1000.0 * 255.0) / 255.0;
    EXPECT_GT(alpha, 0.5);
    auto over = [alpha](double r, double g, double b) {
        return two_triangles::Color(r * alpha + 0x10 / 255.0 * (1.0 - alpha), g * alpha + 0x20 / 255.0 * (1.0 - alpha),
                     b * alpha + 0x30 / 255.0 * (1.0 - alpha));
    };
    const D3DCOLOR red = over(1.0, 0.0, 0.0), blue = over(0.0, 0.0, 1.0);
    int compared = 0, matching = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (const int which = SparkAt(x, y)) {
                ++compared;
                matching += two_triangles::Near(pixels[size_t(y) * kWidth + size_t(x)], which == 1 ? red : blue);
            }
    EXPECT_EQ(compared, 2 * 8 * 2);
    EXPECT_EQ(matching, compared);
    DWORD index = 9, flags = 9;
    device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &index);
    device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(flags, DWORD(D3DTTFF_DISABLE));
}

class CpuLitSectorDrawTest : public SectorDrawTest {
protected:
    uint32_t StartFlags() const override { return qzGFX_SOFTWARE_LIGHTING; }
};

// A green stream floor under a visible pastille keeps its own colour: only
// plain objects receive pastilles (not skins), and only on the hardware
// path.
TEST_F(SectorDrawTest, SkinnedObjectNeverReceivesPastilles) { ExpectFloorWithoutDecal(30); }
TEST_F(CpuLitSectorDrawTest, PastillesAreNotDrawnWithSoftwareLighting) { ExpectFloorWithoutDecal(12); }

// With software lighting the sector draws no particles: the square keeps
// the clear colour.
TEST_F(CpuLitSectorDrawTest, ParticlesAreNotDrawnWithSoftwareLighting)
{
    qzcSector* sector = NewSector();
    NewEmitter(sector);
    const std::vector<uint32_t> pixels = Draw(sector);
    for (int y = 18; y <= 29; ++y)
        for (int x = 24; x <= 39; ++x)
            EXPECT_EQ(pixels[size_t(y) * kWidth + size_t(x)], two_triangles::kClear) << x << "," << y;
}

} // namespace
