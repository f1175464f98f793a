// The sector twin's walk and what it draws after the passes: which nodes
// become lights, objects, pastilles and emitters; particle emitters drawn
// with the fixed-function pipeline (alpha by remaining life, blend modes,
// never culled); lines twins (buffer growth, nothing queued changes
// nothing); and a camera drawing into a texture, whose emitters stay there
// while its lines land in the back buffer.
#include <algorithm>

#include "renderers/d3d9/dx_pastille.h"
#include "renderers/shader/dxs_lines.h"
#include "tests/renderers/shader/sector_fixture.h"

namespace {

using namespace sector_scene;

constexpr uint32_t kMeshClass = 75;
constexpr uint32_t kPastilleClass = 71;
constexpr uint32_t kEmitterClass = 82;
constexpr uint32_t kRenderTextureClass = 46;

template <class T>
bool Holds(const qztPtrArray<T>& list, const T* item)
{
    for (int32_t i = 0; i < list.size(); ++i)
        if (list[i] == item)
            return true;
    return false;
}

class SectorTwinTest : public SectorSceneTest {
protected:
    // An emitter with one living white particle of that remaining life at
    // the origin, emitting none of its own (Place it again after a Sync: an
    // update ages it).
    qzcParticleEmitter* NewEmitter(qzcNode* parent, uint32_t blendMode, float remaining)
    {
        auto* emitter = New<qzcParticleEmitter>(kEmitterClass);
        emitter->EnableVisibility(1);
        emitter->SetParticleLifeTime(1000.0f, 0.0f);
        emitter->SetBlendMode(blendMode);
        // No emission of its own: on a loaded machine more than one emission
        // period passes before the next update, which would add particles
        // over the one the test places.
        emitter->SetEmitRate(1.0e9f);
        emitter->Link(parent);
        emitter->Update(1);
        EXPECT_EQ(emitter->InitGfxRT(0, nullptr), qzOK);
        emitter->EmitParticles(1, qzsColor8(255, 255, 255));
        Place(emitter, remaining);
        return emitter;
    }
    static void Place(qzcParticleEmitter* emitter, float remaining)
    {
        qzsParticleVertex& particle = emitter->GetParticleArray()[0];
        particle.position = qzsPoint3f(0.0f, 0.0f, 0.0f);
        particle.size = 20.0f;
        particle.life = remaining;
        particle.angle = 0;
        const uint32_t white = 0xFFFFFFFFu;
        std::memcpy(&particle.color, &white, 4);
        emitter->Synchronize();
    }
    qzcLines* NewLines(qzcNode* parent, int segments, qzsColor8 colour)
    {
        auto* lines = New<qzcLines>(kLinesClass);
        lines->EnableVisibility(1);
        for (int i = 0; i < segments; ++i)
            lines->AddLine(qzsPoint3f(-3.0f, float(i) * 0.01f, 0.0f), qzsPoint3f(3.0f, float(i) * 0.01f, 0.0f),
                           colour);
        if (parent)
            lines->Link(parent);
        lines->Update(1);
        EXPECT_EQ(lines->InitGfxRT(0, nullptr), qzOK);
        return lines;
    }
    static qzcDxsLines* LinesTwin(qzcLines* lines) { return static_cast<qzcDxsLines*>(lines->GetRender()); }
    std::array<int, 4> Middle() { return BackPixel(kWidth / 2, kHeight / 2); }
    // The line's colour on one of the two rows around the middle.
    std::array<int, 4> LineRow(const std::vector<uint32_t>& pixels, int width, int height)
    {
        const uint32_t a = pixels[size_t(height / 2 - 1) * size_t(width) + size_t(width / 2)];
        const uint32_t b = pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
        const uint32_t p = ((a >> 8) & 0xFF) == 255 ? a : b;
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
    }
};

TEST_F(SectorTwinTest, WalkSortsTheNodesBelowTheSector)
{
    qzcSector* sector = NewSector();
    qzcMaterial* shared = NewMaterial();
    qzcObject* drawn = NewObject(NewMesh({{1.0f}}), {shared}, sector);
    qzcObject* twice = NewObject(NewMesh({{1.0f}}), {shared}, sector);
    auto* plainMesh = New<qzcMesh>(kMeshClass);
    auto* plain = New<qzcObject>(kObjectClass);
    plain->SetMesh(plainMesh);
    plain->EnableVisibility(1);
    plain->Link(sector);
    qzcLight* visible = NewLight(kOmni, sector, qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
    qzcLight* hiddenLight = NewLight(kOmni, sector, qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(0.0f, 0.0f, 1.0f));
    hiddenLight->EnableVisibility(0);
    qzcObject* belowHiddenLight = NewObject(NewMesh({{1.0f}}), {NewMaterial()}, hiddenLight);
    auto* hiddenSector = New<qzcSector>(kSectorClass);
    hiddenSector->EnableVisibility(0);
    hiddenSector->Link(sector);
    qzcLight* lightInHidden = NewLight(kDirectional, hiddenSector, qzsPoint3f(0.0f, 0.0f, 1.0f),
                                       qzsPoint3f(0.0f, 0.0f, 1.0f));
    qzcObject* objectInHidden = NewObject(NewMesh({{1.0f}}), {NewMaterial()}, hiddenSector);
    auto* pastille = New<qzcPastille>(kPastilleClass);
    pastille->Link(sector);
    qzcParticleEmitter* emitter = NewEmitter(sector, 0, 500.0f);
    Sync(sector);
    const qzcDxsSector* twin = SectorTwin(sector);
    EXPECT_TRUE(Holds(twin->GetLights(), visible));
    EXPECT_FALSE(Holds(twin->GetLights(), hiddenLight));
    EXPECT_FALSE(Holds(twin->GetLights(), lightInHidden));
    EXPECT_TRUE(Holds(twin->GetObjects(), drawn));
    EXPECT_TRUE(Holds(twin->GetObjects(), twice));
    EXPECT_TRUE(Holds(twin->GetObjects(), belowHiddenLight));
    EXPECT_FALSE(Holds(twin->GetObjects(), plain));
    EXPECT_FALSE(Holds(twin->GetObjects(), objectInHidden));
    EXPECT_FALSE(Holds(twin->GetObjects(), static_cast<qzcObject*>(pastille)));
    EXPECT_FALSE(Holds(twin->GetObjects(), static_cast<qzcObject*>(emitter)));
    EXPECT_TRUE(Holds(twin->GetPastilles(), pastille));
    EXPECT_TRUE(Holds(twin->GetEmitters(), emitter));
    EXPECT_EQ(twin->GetObjects().size(), 3);
    EXPECT_EQ(twin->GetMaterials().size(), 2);  // the shared one once
}

// One white particle filling the view over black: alpha by remaining life
// under blend mode 0, added whatever its alpha under mode 1; the emitter's
// node behind the camera changes nothing.
TEST_F(SectorTwinTest, EmittersDrawTheirParticlesFacingTheCamera)
{
    const struct {
        uint32_t mode;
        float remaining;
        float nodeZ;
        int expected;
    } rows[] = {
        {0, 1000.0f, 0.0f, 255},
        {0, 500.0f, 0.0f, 127},
        {1, 500.0f, 0.0f, 255},
        {0, 500.0f, 50.0f, 127},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << " " << row.remaining << " " << row.nodeZ);
        qzcSector* sector = NewSector();
        qzcParticleEmitter* emitter = NewEmitter(sector, row.mode, row.remaining);
        emitter->SetXformTM(At(0.0f, 0.0f, row.nodeZ));
        qzcCamera* camera = NewCamera(0.0f, 0.0f, 10.0f);
        Sync(sector, camera);
        Place(emitter, row.remaining);
        Draw(sector, camera);
        EXPECT_PIXEL_NEAR(Middle(), row.expected, row.expected, row.expected, 1);
    }
}

TEST_F(SectorTwinTest, LinesBufferGrowsToTheSegmentsAndStaysWhenEmptied)
{
    qzcSector* sector = NewSector();
    qzcLines* lines = NewLines(sector, 10, qzsColor8(255, 0, 0));
    qzcCamera* camera = NewCamera(0.0f, 0.0f, 10.0f);
    Frame(sector, camera);
    EXPECT_EQ(LinesTwin(lines)->GetLineBuffer().GetCapacity(), 10);
    lines->AddLine(qzsPoint3f(-3.0f, 1.0f, 0.0f), qzsPoint3f(3.0f, 1.0f, 0.0f), qzsColor8(255, 0, 0));
    Frame(sector, camera);
    EXPECT_EQ(LinesTwin(lines)->GetLineBuffer().GetCapacity(), 11);
    IDirect3DVertexBuffer9* buffer = LinesTwin(lines)->GetLineBuffer().GetBuffer();
    lines->RemoveAllLines();
    Frame(sector, camera);
    EXPECT_EQ(LinesTwin(lines)->GetLineBuffer().GetBuffer(), buffer);
    EXPECT_EQ(LinesTwin(lines)->GetLineBuffer().GetSegments().size(), 0u);
    EXPECT_PIXEL_NEAR(LineRow(ReadColorSurface(device, gfx->GetBackBufferSurface()), kWidth, kHeight), 0, 0, 0, 0);
}

TEST_F(SectorTwinTest, LinesPassWithNothingQueuedChangesNothing)
{
    qzcSector* sector = NewSector();
    IDirect3DSurface9* other = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &other, nullptr),
              D3D_OK);
    device->SetRenderTarget(0, other);
    Sync(sector);
    qzcDxsLinesPass pass;
    device->BeginScene();
    pass.Render(SectorTwin(sector), SeeAll());
    IDirect3DSurface9* current = nullptr;
    device->GetRenderTarget(0, &current);
    EXPECT_EQ(current, other);
    // Still inside the scene: a second BeginScene is refused.
    EXPECT_TRUE(FAILED(device->BeginScene()));
    device->EndScene();
    if (current)
        current->Release();
    device->SetRenderTarget(0, gfx->GetBackBufferSurface());
    other->Release();
}

// A camera drawing into a texture: its particles land there, its lines in
// the back buffer, and the texture is drawn into again afterwards.
TEST_F(SectorTwinTest, CameraIntoATextureKeepsItsEmittersThereAndItsLinesInTheBackBuffer)
{
    auto* target = New<qzcTextureRender>(kRenderTextureClass);
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    ASSERT_EQ(target->InitGfxRT(0, nullptr), qzOK);
    qzcSector* sector = NewSector();
    qzcParticleEmitter* emitter = NewEmitter(sector, 0, 1000.0f);
    NewLines(sector, 1, qzsColor8(0, 255, 0));
    qzcCamera* camera = NewCamera(0.0f, 0.0f, 10.0f);
    camera->SetRenderTarget(target);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000080u, 1.0f, 0);
    Sync(sector, camera);
    Place(emitter, 1000.0f);
    Draw(sector, camera);
    EXPECT_EQ(gfx->GetRenderTarget(), target);
    // The next draw lands in the texture: a clear of a colour of its own.
    IDirect3DSurface9* current = nullptr;
    device->GetRenderTarget(0, &current);
    EXPECT_NE(current, gfx->GetBackBufferSurface());
    if (current)
        current->Release();
    qztPtr<qzcBitmap> picture(gfx->ScreenShot(target));
    ASSERT_NE(picture.get(), nullptr);
    const uint8_t* middle = picture->GetBits(0) + size_t(kHeight / 4) * size_t(picture->GetPitch(0)) + size_t(kWidth / 4) * 4;
    EXPECT_EQ(middle[0], 255);  // the particle: white
    EXPECT_EQ(middle[1], 255);
    EXPECT_EQ(middle[2], 255);
    const std::vector<uint32_t> back = ReadColorSurface(device, gfx->GetBackBufferSurface());
    EXPECT_PIXEL_NEAR(LineRow(back, kWidth, kHeight), 0, 255, 0, 0);
    EXPECT_EQ(back[size_t(4) * kWidth + 4], 0xFF000080u);  // the back buffer's own colour elsewhere
}

} // namespace

namespace {

// Pastilles are in view only while visible and inside the camera's volume;
// hidden objects still file themselves as shadow casters.
TEST_F(SectorTwinTest, PastillesCullAndHiddenObjectsStillCastShadows)
{
    qzcSector* sector = NewSector();
    auto* seen = New<qzcPastille>(kPastilleClass);
    seen->EnableVisibility(1);
    seen->Link(sector);
    auto* hidden = New<qzcPastille>(kPastilleClass);
    hidden->EnableVisibility(0);
    hidden->Link(sector);
    qzcCamera* camera = NewCamera(0.0f, 0.0f, 10.0f);
    ASSERT_EQ(seen->InitGfxRT(0, nullptr), qzOK);
    ASSERT_EQ(hidden->InitGfxRT(0, nullptr), qzOK);
    Frame(sector, camera);
    EXPECT_TRUE(qzDxPastilleOf(seen)->IsInView());
    EXPECT_FALSE(qzDxPastilleOf(hidden)->IsInView());

    qzcObject* caster = NewObject(NewMesh({{1.0f}}), {NewMaterial()}, sector);
    caster->SetFlags(qzFlags(qzNODE_CAST_SHADOWS));  // hidden, casting
    Frame(sector, camera);
    qzcDxsObject* twin = ObjectTwin(caster);
    EXPECT_EQ(twin->GetFlags() & qzcDxsObject::kQueued, 0u);
    qzcDxsObject* head = nullptr;
    twin->AddShadowCaster(&head, SeeAll());
    EXPECT_EQ(head, twin);
    caster->SetFlags(qzFlags(0x1u));  // visible, casting nothing
    Frame(sector, camera);
    qzcDxsObject* none = nullptr;
    twin->AddShadowCaster(&none, SeeAll());
    EXPECT_EQ(none, nullptr);
}

} // namespace
