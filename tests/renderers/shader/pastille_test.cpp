// Pastilles laid by the shader renderer's shadow-map pass on the stream
// meshes in view: the decal's texture over the floor inside the pastille's
// square, the floor's own colour where the clamped border is transparent,
// two objects of one mesh each showing their part, a second camera of the
// same frame showing it again, and skins receiving none.
#include "tests/renderers/shader/scene_fixture.h"

namespace {

using namespace sector_scene;

constexpr uint32_t kPastilleClass = 71;
constexpr float kCameraHeight = 30.0f;
constexpr double kFloor = 0.2;

class ShaderPastilleTest : public SceneTwinTest {
protected:
    void SetUp() override
    {
        SceneTwinTest::SetUp();
        sector = NewSector();
        camera = NewCamera(0.0f, 0.0f, kCameraHeight);
    }
    // A 4 x 4 texture: opaque red inside, transparent at the border, so
    // that the clamped coordinates outside the square show the floor.
    qzcTexture* DecalTexture()
    {
        std::vector<uint32_t> pixels(16, 0x00000000u);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 3; ++x)
                pixels[size_t(y * 4 + x)] = 0xFFFF0000u;
        auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzcBitmap::StaticClass()->id));
        bitmap->SetWidth(4);
        bitmap->SetHeight(4);
        bitmap->SetMipmapCount(1);
        bitmap->SetFormat(qzFMT_A8R8G8B8);
        bitmap->SetBits(reinterpret_cast<const uint8_t*>(pixels.data()), int32_t(pixels.size() * 4));
        auto* texture = New<qzcTexture>(18);
        texture->SetBitmap(bitmap);
        texture->SetName("decal");
        EXPECT_EQ(texture->InitGfxRT(0, nullptr), qzOK);
        return texture;
    }
    qzcPastille* NewPastille(float radius)
    {
        auto* pastille = New<qzcPastille>(kPastilleClass);
        pastille->SetRadius(radius);
        pastille->SetTexture(DecalTexture());
        pastille->EnableVisibility(1);
        pastille->SetXformTM(At(0, 0, 0));
        pastille->Link(sector);
        pastille->Update(1);
        EXPECT_EQ(pastille->InitGfxRT(0, nullptr), qzOK);
        return pastille;
    }
    // The pixel where a point of the floor (z = 0) shows.
    std::array<int, 4> PixelAt(double x, double y)
    {
        const double t = std::tan(0.7853982 / 2.0), aspect = double(kWidth) / kHeight;
        const double ndcX = x / (kCameraHeight * t), ndcY = y / (kCameraHeight * t / aspect);
        return BackPixel(int(std::floor((ndcX + 1.0) * kWidth / 2.0)), int(std::floor((1.0 - ndcY) * kHeight / 2.0)));
    }

    qzcSector* sector = nullptr;
    qzcCamera* camera = nullptr;
};

TEST_F(ShaderPastilleTest, TwoObjectsOfOneMeshAndTwoCamerasEachShowTheDecal)
{
    // Two floors of one mesh, left and right of the pastille's centre; its
    // square (edge 24) covers both, red from -6 to 6 and transparent past
    // the last texel centres (u beyond 7/8).
    qzcMeshStream* mesh = NewMesh({{10.0f}});
    const float grey = float(kFloor);
    NewObject(mesh, {Glowing(grey, grey, grey)}, sector, At(-10, 0, 0));
    NewObject(mesh, {Glowing(grey, grey, grey)}, sector, At(10, 0, 0));
    ASSERT_NE(static_cast<qzcDxsMeshStream*>(mesh->GetRender())->GetOctree(), nullptr);
    NewPastille(12.0f);
    for (int view = 0; view < 2; ++view) {
        SCOPED_TRACE(view);
        Frame(sector, camera);  // the same device frame both times
        for (double x : {-1.5, 1.5})
            EXPECT_PIXEL_NEAR(PixelAt(x, 0.0), 255, 0, 0, 2);
        for (double x : {-10.5, 10.5})
            EXPECT_PIXEL_NEAR(PixelAt(x, 0.0), Byte(kFloor), Byte(kFloor), Byte(kFloor), 2);
    }
}

TEST_F(ShaderPastilleTest, SkinsAndHiddenPastillesLayNothing)
{
    qzcMeshStream* mesh = NewMesh({{10.0f}});
    const float grey = float(kFloor);
    NewObject(mesh, {Glowing(grey, grey, grey)}, sector, At(0, 0, 0), 30);  // a skin of no bones
    qzcPastille* pastille = NewPastille(12.0f);
    Frame(sector, camera);
    EXPECT_PIXEL_NEAR(PixelAt(0.0, 0.0), Byte(kFloor), Byte(kFloor), Byte(kFloor), 2);
    // A plain object, but the pastille hidden.
    NewObject(mesh, {Glowing(grey, grey, grey)}, sector, At(0, 0, 0));
    pastille->EnableVisibility(0);
    Frame(sector, camera);
    EXPECT_PIXEL_NEAR(PixelAt(0.0, 0.0), Byte(kFloor), Byte(kFloor), Byte(kFloor), 2);
    pastille->EnableVisibility(1);
    Frame(sector, camera);
    EXPECT_PIXEL_NEAR(PixelAt(0.0, 0.0), 255, 0, 0, 2);
}

} // namespace
