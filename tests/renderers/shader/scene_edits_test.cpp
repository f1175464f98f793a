// Scenes edited between frames, drawn by both renderers frame after frame
// as a game's frames draw them (updated, synchronised, the scene twin's
// Render). The sector twins keep what they gathered while the scene
// edition stays (qzSceneEdition), so every edit a walk of the tree would
// see must move it: after each edit the picture shows what the rules give
// each cell of the scene, and it equals the picture of a frame drawn once
// more after the twins were made to gather afresh.
//
// The scene, seen as the reference scene is (160 x 120 from height 50
// looking down -z, 90 degrees across, the scene's ambient grey 0.1): a sun
// shining down -z and lit quads of material ambient 1 in a grid of six
// cells, two rows of three. A lit cell shows 0.1 + diffuse; with the sun
// hidden, 0.1; an empty cell, the background.
#include <functional>
#include <string>
#include <vector>

#include "tests/renderers/d3d9/reference_scene.h"
#include "tests/renderers/shader/fixed_comparison.h"

namespace scene_edits {

using reference_scene::kBackground;
using reference_scene::kH;
using reference_scene::kW;
using reference_scene::Rgb;

// The cells: top row y 10..35, bottom row y -35..-10; columns x -45..-20,
// -12..12, 20..45.
enum Cell { kTopLeft, kTopMiddle, kTopRight, kBottomLeft, kBottomMiddle, kBottomRight, kCells };
constexpr float kCellX[3][2] = {{-45, -20}, {-12, 12}, {20, 45}};
constexpr float kCellY[2][2] = {{10, 35}, {-35, -10}};

float X0(int cell) { return kCellX[cell % 3][0]; }
float X1(int cell) { return kCellX[cell % 3][1]; }
float Y0(int cell) { return kCellY[cell / 3][0]; }
float Y1(int cell) { return kCellY[cell / 3][1]; }

constexpr float kRed[3] = {0.8f, 0.2f, 0.2f};
constexpr float kGreen[3] = {0.2f, 0.8f, 0.2f};
constexpr float kBlue[3] = {0.2f, 0.2f, 0.8f};
constexpr float kYellow[3] = {0.8f, 0.8f, 0.2f};
constexpr float kSlate[3] = {0.2f, 0.5f, 0.7f};
constexpr double kSky = 0.1;

D3DCOLOR Lit(const float (&diffuse)[3])
{
    return Rgb(kSky + diffuse[0], kSky + diffuse[1], kSky + diffuse[2]);
}
D3DCOLOR Unlit() { return Rgb(kSky, kSky, kSky); }

class EditedScene : public reference_scene::Maker {
public:
    using Maker::Maker;

    // A (red) top left, B (green) top middle, C (blue) bottom left inside
    // a sub-sector; D (yellow, bottom middle) made but not linked; a
    // spare mesh on the bottom right and a spare material (slate).
    qzcScene* Build()
    {
        scene = NewScene(float(kSky));
        sun = Make<qzcLight>(kDirectionalLightClass);
        sun->SetXformTM(qzsMatrix3x4(1.0f));
        sun->SetFlags(qzFlags(0x1u));
        sun->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        sun->Link(scene);
        a = NewObject(scene, kTopLeft, kRed);
        b = NewObject(scene, kTopMiddle, kGreen);
        sector = Make<qzcSector>(kSectorClass);
        sector->Link(scene);
        c = NewObject(sector, kBottomLeft, kBlue);
        d = NewObject(nullptr, kBottomMiddle, kYellow);
        spareMesh = NewQuad(kBottomRight);
        spareMaterial = NewMaterial(kSlate);
        NewCamera(scene);
        return scene;
    }

    qzcScene* scene = nullptr;
    qzcLight* sun = nullptr;
    qzcSector* sector = nullptr;
    qzcObject *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    qzcMeshStream* spareMesh = nullptr;
    qzcMaterial* spareMaterial = nullptr;

private:
    static constexpr uint32_t kSectorClass = 7;
    static constexpr uint32_t kDirectionalLightClass = 32;

    qzcMeshStream* NewQuad(int cell)
    {
        return reference_scene::FillQuadMesh(Make<qzcMeshStream>(kMeshStreamClass), X0(cell), Y0(cell), X1(cell),
                                             Y1(cell));
    }
    qzcMaterial* NewMaterial(const float (&diffuse)[3])
    {
        auto* material = Make<qzcMaterial>(kADST1);
        material->SetDiffuse(qzsColor32(diffuse[0], diffuse[1], diffuse[2], 1.0f));
        material->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f));
        material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
        material->SetFlags(qzFlags(0u));
        return material;
    }
    qzcObject* NewObject(qzcNode* parent, int cell, const float (&diffuse)[3])
    {
        auto* object = Make<qzcObject>(kObjectClass);
        object->SetMesh(NewQuad(cell));
        object->GetMaterials().add(NewMaterial(diffuse));
        object->EnableVisibility(1);
        if (parent)
            object->Link(parent);
        return object;
    }
};

// One edit and the colour every cell shows after it.
struct Step {
    const char* what;
    std::function<void(EditedScene&)> edit;
    D3DCOLOR cells[kCells];
};

std::vector<Step> Steps()
{
    const D3DCOLOR bg = kBackground, red = Lit(kRed), green = Lit(kGreen), blue = Lit(kBlue),
                   yellow = Lit(kYellow), slate = Lit(kSlate), grey = Unlit();
    // Each edit as a game's natives make it.
    auto reopen = [](qzcObject* object, const std::function<void()>& change) {
        object->ReleaseGfx(1, nullptr);
        change();
        object->InitGfx(1, nullptr);
    };
    return {
        {"no edit", [](EditedScene&) {}, {red, green, bg, blue, bg, bg}},
        {"A moved to the top right",
         [](EditedScene& s) {
             qzsMatrix3x4 moved(1.0f);
             moved.setPosition(qzsPoint3f(65.0f, 0.0f, 0.0f));
             s.a->SetXformTM(moved);
         },
         {bg, green, red, blue, bg, bg}},
        {"B hidden", [](EditedScene& s) { s.b->EnableVisibility(0); }, {bg, bg, red, blue, bg, bg}},
        {"B shown", [](EditedScene& s) { s.b->EnableVisibility(1); }, {bg, green, red, blue, bg, bg}},
        {"A's material turned yellow",
         [](EditedScene& s) {
             // A material's new colours are taken up once it is marked dirty.
             qzcMaterial* material = s.a->GetMaterials()[0];
             material->SetDiffuse(qzsColor32(kYellow[0], kYellow[1], kYellow[2], 1.0f));
             material->Dirty();
         },
         {bg, green, yellow, blue, bg, bg}},
        {"B given the slate material",
         [reopen](EditedScene& s) {
             reopen(s.b, [&s] { s.b->GetMaterials().set(0, s.spareMaterial); });
         },
         {bg, slate, yellow, blue, bg, bg}},
        {"D added",
         [](EditedScene& s) {
             s.d->Link(s.scene);
             s.d->InitGfx(1, nullptr);
         },
         {bg, slate, yellow, blue, yellow, bg}},
        {"D removed", [](EditedScene& s) { s.d->Unlink(); }, {bg, slate, yellow, blue, bg, bg}},
        {"the sun hidden", [](EditedScene& s) { s.sun->EnableVisibility(0); }, {bg, grey, grey, grey, bg, bg}},
        {"the sun shown", [](EditedScene& s) { s.sun->EnableVisibility(1); }, {bg, slate, yellow, blue, bg, bg}},
        {"the sub-sector hidden", [](EditedScene& s) { s.sector->EnableVisibility(0); },
         {bg, slate, yellow, bg, bg, bg}},
        {"the sub-sector shown", [](EditedScene& s) { s.sector->EnableVisibility(1); },
         {bg, slate, yellow, blue, bg, bg}},
        {"B's mesh set to the bottom right quad",
         [reopen](EditedScene& s) { reopen(s.b, [&s] { s.b->SetMesh(s.spareMesh); }); },
         {bg, bg, yellow, blue, bg, slate}},
    };
}

// One frame of the running renderer, as a game's frame draws it (the
// frame counter advanced, which dates material edits).
std::vector<uint32_t> Frame(qzcScene* scene)
{
    scene->Update(0);
    qzcDxGfx* gfx = qzGetDxGfx();
    EXPECT_EQ(gfx->Render(scene, nullptr), qzOK);
    return ReadColorSurface(gfx->GetDevice(), gfx->GetBackBufferSurface());
}

// Every step drawn by the running renderer, judged cell by cell and
// against a frame drawn again after a forced gathering.
void DrawSteps(const std::string& renderer, const fixed_comparison::Hold& hold)
{
    EditedScene built(hold);
    qzcScene* scene = built.Build();
    ASSERT_EQ(scene->InitGfxRT(1, nullptr), qzOK);
    Frame(scene);
    // Frames without an edit leave the edition as it was: the twins keep
    // their lists.
    const uint64_t before = qzSceneEdition();
    Frame(scene);
    EXPECT_EQ(qzSceneEdition(), before) << renderer << ": a frame without an edit moved the scene edition";
    for (const Step& step : Steps()) {
        step.edit(built);
        const std::vector<uint32_t> picture = Frame(scene);
        ASSERT_EQ(picture.size(), size_t(kW) * kH);
        for (int cell = 0; cell < kCells; ++cell) {
            const int column = int(reference_scene::Column((X0(cell) + X1(cell)) / 2.0, 0.0));
            const int row = int(reference_scene::Row((Y0(cell) + Y1(cell)) / 2.0, 0.0));
            const uint32_t got = fixed_comparison::At(picture, kW, column, row);
            EXPECT_TRUE(fixed_comparison::Near(got, step.cells[cell], 2))
                << renderer << ", " << step.what << ", cell " << cell << ": " << std::hex << got << " not "
                << step.cells[cell];
        }
        qzNoteSceneEdit();
        const std::vector<uint32_t> gathered = Frame(scene);
        EXPECT_TRUE(picture == gathered) << renderer << ", " << step.what
                                         << ": the picture differs from a frame gathered afresh";
    }
    built.d->Link(scene);
    scene->ReleaseGfxRT(1, nullptr);
}

} // namespace scene_edits

namespace {

class SceneEditsTest : public FixedComparisonTest {};

} // namespace

TEST_F(SceneEditsTest, EachEditBetweenFramesShowsInTheNextPictureOfBothRenderers)
{
    {
        std::vector<qzcReference*> kept;
        ASSERT_EQ(qzDxnsInitRenderer(Settings(scene_edits::kW, scene_edits::kH)), qzOK);
        scene_edits::DrawSteps("fixed-function", [&kept](qzcReference* object) {
            object->AddRef();
            kept.push_back(object);
        });
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            (*it)->Release();
        qzDxnsReleaseRenderer();
    }
    ASSERT_NE(Start(scene_edits::kW, scene_edits::kH), nullptr);
    scene_edits::DrawSteps("shader", Holder());
}
