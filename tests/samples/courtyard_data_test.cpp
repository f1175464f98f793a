// The data tool's output read back by the program's own readers: the level
// file by the engine's chunk reader and by a level of the scene, the
// pictures by the engine's PNG reader, the chime by the sound's WAV reader.
// Expected values come from what the pictures, meshes and sound are said to
// be (tiles and grout, planks and frame, boxes with outward faces, a camera
// looking at the crates, a fading two-tone chime), worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/base/files/io_file.h"
#include "runtime/sound/buffers/riff_wave.h"
#include "tests/samples/courtyard_fixture.h"
#include "tools/sample_data/courtyard_data.h"

namespace {

using Rgb = std::array<int, 3>;

qzcNode* Child(qzcNode* parent, const char* name)
{
    for (int32_t i = 0; i < parent->GetChildCount(); ++i)
        if (std::string(parent->GetChild(i)->GetName()) == name)
            return parent->GetChild(i);
    return nullptr;
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every triangle of a stream mesh faces the way its vertices' normals point,
// and every normal has length 1.
void ExpectOutwardUnitNormals(qzcMeshStream* mesh)
{
    const qztArray<uint16_t>& indices = mesh->GetIndices();
    ASSERT_EQ(indices.size() % 3, 0);
    for (int32_t t = 0; t < indices.size(); t += 3) {
        double p[3][3], n[3];
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a)
                p[c][a] = mesh->GetVertices()[indices[t + c]][a];
        const float* stored = reinterpret_cast<const float*>(&mesh->GetNormals()[indices[t] * 12]);
        for (int a = 0; a < 3; ++a)
            n[a] = stored[a];
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        EXPECT_GT(Dot(face, n), 0.0) << "triangle " << t / 3;
        EXPECT_NEAR(Dot(n, n), 1.0, 1e-6);
    }
}

// The picture of a material's first map record of kind 1.
std::string PictureOf(qzcNode* node)
{
    auto* object = static_cast<qzcObject*>(node);
    if (object->GetMaterials().size() != 1)
        return "<materials>";
    auto* material = static_cast<qzcMaterialStandard*>(object->GetMaterials()[0]);
    if (!qzIsKindOf(material->Class(), qzCLASS_MaterialStandard) || material->GetMapInfo().size() != 1 ||
        material->GetMapInfo()[0].kind != 1 || material->GetTextureCount() != 1)
        return "<map>";
    auto* texture = static_cast<qzcTexture*>(material->GetTexture(0));
    if (!texture || !texture->GetBitmap())
        return "<texture>";
    return texture->GetBitmap()->GetName();
}

} // namespace

class CourtyardDataTest : public CourtyardTest {};

TEST_F(CourtyardDataTest, TheLevelFileHoldsTheNodesTheScriptsUse)
{
    qztPtr<qzcReference> top(qzLoad(GameFile(courtyard::kLevelFile).c_str(), nullptr, nullptr));
    ASSERT_TRUE(top);
    ASSERT_TRUE(qzIsKindOf(top->Class(), qzCLASS_Scene));
    auto* scene = static_cast<qzcScene*>(top.get());
    std::vector<std::string> names;
    for (int32_t i = 0; i < scene->GetChildCount(); ++i)
        names.push_back(scene->GetChild(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Ground", "CrateA", "CrateB", "Spinner", "Pillar", "Camera", "Sun",
                                                "Lamp"}));
    for (const char* name : {"Ground", "CrateA", "CrateB", "Spinner", "Pillar"})
        EXPECT_TRUE(qzIsKindOf(Child(scene, name)->Class(), qzCLASS_Object)) << name;
    EXPECT_TRUE(qzIsKindOf(Child(scene, "Camera")->Class(), qzCLASS_Camera));
    EXPECT_TRUE(qzIsKindOf(Child(scene, "Sun")->Class(), qzCLASS_LightDirectional));
    ASSERT_TRUE(qzIsKindOf(Child(scene, "Lamp")->Class(), qzCLASS_LightOmni));
    auto* lamp = static_cast<qzcLightOmni*>(Child(scene, "Lamp"));
    EXPECT_TRUE(lamp->IsUsingAttenuation());
    EXPECT_FLOAT_EQ(lamp->GetAttenuation().start, 100.0f);
    EXPECT_FLOAT_EQ(lamp->GetAttenuation().end, 700.0f);

    // The camera stands at the eye and looks (along -k) at the crates, its
    // right-hand axis level with the ground.
    auto* camera = static_cast<qzcCamera*>(Child(scene, "Camera"));
    const qzsMatrix3x4& view = camera->GetXformTM();
    const double eye[3] = {0, -800, 250}, target[3] = {0, 0, 50};
    double look[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double length = std::sqrt(Dot(look, look));
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(view.o()[a], eye[a], 1e-3);
        EXPECT_NEAR(-view.k()[a], look[a] / length, 1e-5) << a;
    }
    EXPECT_NEAR(view.i()[2], 0.0, 1e-6);
    EXPECT_GT(view.j()[2], 0.0f);
    EXPECT_NEAR(camera->GetFov(), 60.0 * M_PI / 180.0, 1e-5);

    // The ground: one quad of 20 x 20 m facing up, its picture repeated.
    auto* ground = static_cast<qzcObject*>(Child(scene, "Ground"));
    ASSERT_TRUE(qzIsKindOf(ground->GetMesh()->Class(), qzCLASS_MeshStream));
    auto* plane = static_cast<qzcMeshStream*>(ground->GetMesh());
    EXPECT_EQ(plane->GetVertexCount(), 4);
    EXPECT_EQ(plane->GetIndexCount(), 6);
    ASSERT_EQ(plane->GetSubmeshCount(), 1);
    EXPECT_EQ(plane->GetSubMeshesInfo()[0].declaration, 0u);
    EXPECT_EQ(plane->GetSubMeshesInfo()[0].triangleCount, 2u);
    for (int32_t v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(std::fabs(plane->GetVertices()[v][0]), 1000.0f);
        EXPECT_FLOAT_EQ(std::fabs(plane->GetVertices()[v][1]), 1000.0f);
        EXPECT_FLOAT_EQ(plane->GetVertices()[v][2], 0.0f);
    }
    ExpectOutwardUnitNormals(plane);
    EXPECT_NEAR(plane->GetBoundingSphere().radius, 1000.0 * std::sqrt(2.0), 1e-2);
    EXPECT_EQ(PictureOf(ground), courtyard::kGroundPicture);

    // A crate: a 100 cm cube standing on the ground, every face outward.
    auto* spinner = static_cast<qzcObject*>(Child(scene, "Spinner"));
    auto* cube = static_cast<qzcMeshStream*>(spinner->GetMesh());
    ASSERT_TRUE(qzIsKindOf(cube->Class(), qzCLASS_MeshStream));
    EXPECT_EQ(cube->GetVertexCount(), 24);
    EXPECT_EQ(cube->GetIndexCount(), 36);
    EXPECT_EQ(cube->GetDataSize(), 24 * 8);
    for (int32_t v = 0; v < 24; ++v) {
        EXPECT_FLOAT_EQ(std::fabs(cube->GetVertices()[v][0]), 50.0f);
        EXPECT_FLOAT_EQ(std::fabs(cube->GetVertices()[v][1]), 50.0f);
        EXPECT_TRUE(cube->GetVertices()[v][2] == 0.0f || cube->GetVertices()[v][2] == 100.0f);
    }
    ExpectOutwardUnitNormals(cube);
    EXPECT_NEAR(cube->GetBoundingSphere().center[2], 50.0, 1e-4);
    EXPECT_NEAR(cube->GetBoundingSphere().radius, 50.0 * std::sqrt(3.0), 1e-3);
    EXPECT_NEAR(spinner->GetXformTM().o()[0], 220.0, 1e-4);
    EXPECT_NEAR(spinner->GetXformTM().o()[1], 100.0, 1e-4);
    for (const char* crate : {"CrateA", "CrateB", "Spinner"})
        EXPECT_EQ(PictureOf(Child(scene, crate)), courtyard::kCratePicture) << crate;
}

TEST_F(CourtyardDataTest, ALevelOfTheSceneLoadsTheFileAndRegistersItsNodes)
{
    LEVEL* level = MakeLevel("_SetMesh \"courtyard.qz\"\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    for (const char* name : {"Ground", "CrateA", "CrateB", "Spinner", "Pillar", "Camera", "Sun", "Lamp"}) {
        qzcNode* node = level->FindMesh(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->GetParent(), scene->GetEngineScene()) << name;
    }
}

TEST_F(CourtyardDataTest, ThePicturesReadBackAsTilesAndPlanks)
{
    // Flagstones: 32-pixel tiles, light where the tile's column and row
    // add up to an even number, parted by 2-pixel grout on each tile's top
    // and left edge. A crate side: a 4-pixel frame, planks of 16 rows with
    // a dark seam on the first.
    auto flagstone = [](int x, int y) -> Rgb {
        if (x % 32 <= 1 || y % 32 <= 1)
            return {70, 68, 62};
        return ((x / 32 + y / 32) % 2 == 0) ? Rgb{150, 146, 128} : Rgb{118, 122, 104};
    };
    auto plank = [](int x, int y) -> Rgb {
        if (std::min(x, y) < 4 || std::max(x, y) > 59)
            return {96, 64, 36};
        return (y % 16 == 0) ? Rgb{80, 52, 28} : Rgb{168, 120, 70};
    };
    struct PICTURE {
        const char* file;
        int side;
        std::function<Rgb(int, int)> expected;
    };
    for (const PICTURE& picture : {PICTURE{courtyard::kGroundPicture, 128, flagstone},
                                   PICTURE{courtyard::kCratePicture, 64, plank}}) {
        qztPtr<qzcFile> file;
        ASSERT_TRUE(file.New());
        ASSERT_EQ(file->Open(GameFile(picture.file).c_str(), qzOPEN_READ), qzOK);
        qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
        ASSERT_EQ(bitmap->LoadPNG(file), qzOK) << picture.file;
        ASSERT_EQ(bitmap->GetWidth(), picture.side);
        ASSERT_EQ(bitmap->GetHeight(), picture.side);
        ASSERT_EQ(bitmap->GetFormat(), qzFMT_A8R8G8B8);
        const uint8_t* bits = bitmap->GetBits(0);
        ASSERT_NE(bits, nullptr);
        int wrong = 0;
        for (int y = 0; y < picture.side; ++y)
            for (int x = 0; x < picture.side; ++x) {
                const uint8_t* p = bits + (size_t(y) * picture.side + x) * 4;  // blue, green, red, alpha
                const Rgb want = picture.expected(x, y);
                wrong += (p[2] != want[0] || p[1] != want[1] || p[0] != want[2] || p[3] != 255);
            }
        EXPECT_EQ(wrong, 0) << picture.file;
    }
}

TEST_F(CourtyardDataTest, TheChimeReadsBackAsAFadingTwoToneWave)
{
    IO_FILE file(GameFile(courtyard::kChimeSound).c_str(), false);
    ASSERT_TRUE(file.IsOpen());
    WAVE_FORMAT format;
    ASSERT_TRUE(RiffWaveParse(file, format));
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.sampleRate, 22050u);
    ASSERT_EQ(format.dataSize, 11025u * 2);
    std::vector<int16_t> samples(11025);
    for (int16_t& sample : samples)
        ASSERT_TRUE(file.ReadShort(sample));
    // 12000 x exp(-6 t) x (0.6 sin(2 pi 880 t) + 0.4 sin(2 pi 1320 t)).
    double peak = 0.0;
    for (int n = 0; n < 11025; ++n) {
        const double t = n / 22050.0;
        const double want = 12000.0 * std::exp(-6.0 * t) *
                            (0.6 * std::sin(2 * M_PI * 880 * t) + 0.4 * std::sin(2 * M_PI * 1320 * t));
        ASSERT_NEAR(samples[size_t(n)], want, 0.51) << n;
        peak = std::max(peak, std::fabs(double(samples[size_t(n)])));
    }
    EXPECT_GT(peak, 8000.0);  // loud at the start
    EXPECT_LT(std::fabs(double(samples.back())), 12000.0 * std::exp(-3.0));  // faded by the end
}
