// A sector of stream-mesh objects (lit with varying normals, unlit and
// tinted, blended, and a skin placed by its bone) under a directional and
// an omni light, drawn through the sector's own drawing (one camera,
// identity view and projection) once with hardware lighting and once, in a
// renderer started with software lighting, with colours lit on the
// processor: the two pictures agree within what the processor's rsqrt
// approximation may take off an omni light's N.L (4.4 % of its colour), and
// the unlit colours equal the diffuse colours worked out here.
#include <cmath>

#include "renderers/fixed/dxns_sector.h"
#include "renderers/fixed/dxns_skin.h"
#include "tests/renderers/fixed/lit_mesh_fixture.h"
#include "tests/renderers/fixed/sector_fixture.h"

namespace {

using namespace lit_mesh;

constexpr D3DCOLOR kClear = 0xFF000000u;

class CpuLitSceneTest : public LitMeshTest {
protected:
    // The object of the mesh and its materials below the sector.
    qzcObject* Place(qzcSector* sector, qzcObject* object, qzcBaseMesh* mesh, const std::vector<RefMaterial>& looks)
    {
        object->SetMesh(mesh);
        for (const RefMaterial& look : looks) {
            qzcMaterial* material = NewMaterial(look);
            if (look.diffuse[3] < 1.0)
                material->EnableTransparency(1);
            object->GetMaterials().add(material);
        }
        object->EnableVisibility(1);
        object->Link(sector);
        EXPECT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        return object;
    }
    std::vector<uint32_t> Draw(bool cpu)
    {
        Begin(cpu ? uint32_t(qzGFX_SOFTWARE_LIGHTING) : 0u);
        auto* sector = New<qzcSector>(7);
        sector->EnableVisibility(1);
        sector->SetAmbient(qzsColor32(0.3f, 0.25f, 0.2f));

        // Lit: a quad at the top left whose corners face four ways.
        const Part quad{{{-0.95, 0.05, 0.5}, {-0.05, 0.05, 0.5}, {-0.05, 0.95, 0.5}, {-0.95, 0.95, 0.5}},
                        {Unit(Vec{-0.3, 0.1, 1}), Unit(Vec{0.5, -0.2, 0.8}), Unit(Vec{0.1, 0.6, 0.7}), Vec{0, 0, 1}},
                        {0, 1, 2, 0, 2, 3}};
        Place(sector, New<qzcObject>(qzCLASS_Object), NewMesh({quad}), {lit});
        // Unlit and tinted: a triangle at the top right.
        const Part unlitPart = Triangle({0.05, 0.05, 0.5}, {0.95, 0.05, 0.5}, {0.5, 0.95, 0.5}, {0, 0, 1},
                                        {0, 0, 1}, {0, 0, 1});
        Place(sector, New<qzcObject>(qzCLASS_Object), NewMesh({unlitPart}), {unlit});
        // Blended (unlit, half transparent) over the lit quad's lower part.
        const Part glass = Triangle({-0.9, 0.1, 0.5}, {-0.1, 0.1, 0.5}, {-0.5, 0.5, 0.5}, {0, 0, 1}, {0, 0, 1},
                                    {0, 0, 1});
        Place(sector, New<qzcObject>(qzCLASS_Object), NewMesh({glass}), {blended});
        // A skin at the bottom, moved right by its bone, lit in world space.
        const Part body = Triangle({-0.95, -0.95, 0.5}, {-0.25, -0.95, 0.5}, {-0.6, -0.1, 0.5},
                                   Unit(Vec{-0.4, 0, 1}), Unit(Vec{0.4, 0.2, 1}), Unit(Vec{0, -0.5, 1}));
        qzcMeshSkinStream* mesh = NewSkinnedMesh({body});
        auto* bone = New<qzcNode>(6);
        bone->SetNodeTM(At(1.0f, 0.0f, 0.0f));
        auto* skin = New<qzcSkin>(30);
        skin->AddBone(bone);
        Place(sector, skin, mesh, {lit});

        for (const RefLight& ref : {sun, lamp}) {
            qzcLight* light = NewLight(ref);
            light->SetXformTM(light->GetNodeTM());
            light->Link(sector);
        }
        sector->Update(1);
        sector->Synchronize();
        auto* twin = static_cast<qzcDxnsSector*>(sector->GetRender());
        for (int32_t i = 0; i < twin->GetLights().size(); ++i)
            static_cast<qzcDxnsLight*>(twin->GetLights()[i]->GetRender())->Synchronize(twin->GetLights()[i]);
        for (int32_t i = 0; i < twin->GetObjects().size(); ++i)
            qzDxnsObjectOf(twin->GetObjects()[i])->Synchronize(twin->GetObjects()[i]);
        BeginFrame();
        twin->RenderSector(SeeAll());
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer();
        End();
        return pixels;
    }

    RefMaterial lit{true, {0.5, 0.6, 0.7, 0.0}, {0.9, 0.7, 0.5, 1.0}, {0, 0, 0, 0}};
    RefMaterial unlit{false, {1, 1, 1, 0.0}, {0.2, 0.6, 0.9, 1.0}, {0, 0, 0, 0}};
    RefMaterial blended{false, {1, 1, 1, 0.0}, {1.0, 0.2, 0.4, 0.5}, {0, 0, 0, 0}};
    RefLight sun{qzCLASS_LightDirectional, false, Unit(Vec{0.2, 0.3, 0.93}), {0, 0, 0}, {0.8, 0.8, 0.7}, 0, 0};
    RefLight lamp{qzCLASS_LightOmni, false, {0, 0, 1}, {0.5, 0.5, 3.0}, {0.4, 0.3, 0.5}, 0, 0};
};

TEST_F(CpuLitSceneTest, SectorLitOnTheProcessorMatchesTheHardwareLitPicture)
{
    const std::vector<uint32_t> hardware = Draw(false);
    const std::vector<uint32_t> cpu = Draw(true);
    ASSERT_EQ(hardware.size(), cpu.size());
    // The omni light's N.L may lose up to 4.4 % of its colour (0.5 at most)
    // on the processor; two more levels for rounding.
    const int tolerance = 2 + int(std::ceil(0.044 * 0.5 * 255.0));
    int different = 0, drawn = 0;
    for (size_t i = 0; i < cpu.size(); ++i) {
        drawn += cpu[i] != kClear;
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((cpu[i] >> shift) & 0xFF) - int((hardware[i] >> shift) & 0xFF)) > tolerance &&
                different++ < 5)
                ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << cpu[i] << " vs "
                              << hardware[i];
    }
    EXPECT_EQ(different, 0);
    EXPECT_GT(drawn, kWidth * kHeight / 3);
    // The unlit triangle shows its diffuse colour in both; the blended one
    // half its colour over the lit quad (compared above) and over nothing
    // else here.
    const size_t inUnlit = size_t(kHeight / 4) * kWidth + size_t(kWidth * 3 / 4);
    for (const std::vector<uint32_t>* picture : {&hardware, &cpu})
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(int(((*picture)[inUnlit] >> (16 - 8 * k)) & 0xFF), int(std::lround(unlit.diffuse[k] * 255.0)),
                        1)
                << k;
    // The skin drew moved right by its bone: lit pixels at the bottom right
    // half, none where the mesh stands unplaced.
    const size_t placed = size_t(kHeight * 7 / 8) * kWidth + size_t(kWidth * 5 / 8);
    const size_t unplaced = size_t(kHeight * 7 / 8) * kWidth + size_t(kWidth / 8);
    EXPECT_NE(cpu[placed], kClear);
    EXPECT_EQ(cpu[unplaced], kClear);
}

} // namespace
