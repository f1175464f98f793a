// make_courtyard: writes the data of the sample game "courtyard" into a game
// folder: its level (an engine scene file written by the engine's own chunk
// writer), its two pictures (PNG through libpng) and its sound (a 16-bit
// PCM WAV file). Everything is computed here, so the repository holds no
// binary data; the build runs this tool.
//
//   make_courtyard GAME_FOLDER
//
// The level: a flagstone ground of 20 x 20 m, three wooden crates (one of
// them, "Spinner", for the level script to turn), a stone pillar, a camera,
// a directional sun and an omni lamp. Meshes are stream meshes of layout 0
// (normal, one texture coordinate pair) with one standard material each,
// whose first map record (kind 1) names the picture.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tools/sample_data/courtyard_data.h"

namespace {

class ConsoleLog : public qzcLog {
public:
    void Print(const char*) override {}
    void Error(const char* text) override { std::fputs(text, stderr); }
    void Warning(const char* text) override { std::fputs(text, stderr); }
};

struct RGB {
    uint8_t r, g, b;
};

// ---- pictures

// Flagstones: 32-pixel tiles in two tones like a chequer board, parted by
// 2-pixel grout lines along the top and left edge of every tile.
RGB GroundPixel(int x, int y)
{
    using namespace courtyard;
    if (x % kTile < kGrout || y % kTile < kGrout)
        return {70, 68, 62};
    return ((x / kTile + y / kTile) % 2 == 0) ? RGB{150, 146, 128} : RGB{118, 122, 104};
}

// A crate side: a 4-pixel frame around planks 16 pixels high with a dark
// seam on each plank's first row.
RGB CratePixel(int x, int y)
{
    using namespace courtyard;
    if (x < kFrame || y < kFrame || x >= kCrateSide - kFrame || y >= kCrateSide - kFrame)
        return {96, 64, 36};
    if (y % kPlank == 0)
        return {80, 52, 28};
    return {168, 120, 70};
}

bool WritePNG(const std::string& path, int side, RGB (*pixel)(int, int))
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    std::vector<uint8_t> row(size_t(side) * 3);
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const RGB c = pixel(x, y);
                row[size_t(x) * 3] = c.r;
                row[size_t(x) * 3 + 1] = c.g;
                row[size_t(x) * 3 + 2] = c.b;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && written;
}

// ---- sound

// A chime: 880 Hz and 1320 Hz (0.6 and 0.4 of 12000) fading as exp(-6 t).
int16_t ChimeSample(int n)
{
    const double t = double(n) / courtyard::kChimeRate;
    const double pi = 3.14159265358979323846;
    const double s = 12000.0 * std::exp(-6.0 * t) * (0.6 * std::sin(2 * pi * 880 * t) + 0.4 * std::sin(2 * pi * 1320 * t));
    return int16_t(std::lround(s));
}

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

bool WriteWAV(const std::string& path)
{
    using namespace courtyard;
    const uint32_t dataBytes = uint32_t(kChimeFrames) * 2;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLE(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);               // PCM
    PutLE(out, 1, 2);               // mono
    PutLE(out, kChimeRate, 4);
    PutLE(out, kChimeRate * 2, 4);  // bytes a second
    PutLE(out, 2, 2);               // bytes a frame
    PutLE(out, 16, 2);              // bits a sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLE(out, dataBytes, 4);
    for (int n = 0; n < kChimeFrames; ++n)
        PutLE(out, uint16_t(ChimeSample(n)), 2);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

// ---- scene

// Geometry gathered as the stream mesh stores it: positions, then a normal
// (12 bytes) and a texture coordinate pair (8 bytes) per vertex.
struct Geometry {
    std::vector<qzsPoint3f> positions;
    std::vector<qzsPoint3f> normals;
    std::vector<float> uvs;  // u, v per vertex
    std::vector<uint16_t> indices;

    // A quad from four corners in counter-clockwise order seen from the
    // side its normal points to; the picture repeats `repeat` times.
    void Quad(const qzsPoint3f (&c)[4], const qzsPoint3f& normal, float repeat)
    {
        const uint16_t first = uint16_t(positions.size());
        const float corners[4][2] = {{0, repeat}, {repeat, repeat}, {repeat, 0}, {0, 0}};
        for (int i = 0; i < 4; ++i) {
            positions.push_back(c[i]);
            normals.push_back(normal);
            uvs.push_back(corners[i][0]);
            uvs.push_back(corners[i][1]);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(first + i));
    }
};

// An axis-aligned box around the origin with its bottom at z = 0.
Geometry Box(float hx, float hy, float height, float repeat)
{
    Geometry g;
    const float z0 = 0.0f, z1 = height;
    auto p = [](float x, float y, float z) { return qzsPoint3f(x, y, z); };
    g.Quad({p(-hx, -hy, z1), p(hx, -hy, z1), p(hx, hy, z1), p(-hx, hy, z1)}, p(0, 0, 1), repeat);      // top
    g.Quad({p(-hx, -hy, z0), p(hx, -hy, z0), p(hx, -hy, z1), p(-hx, -hy, z1)}, p(0, -1, 0), repeat);   // front
    g.Quad({p(hx, -hy, z0), p(hx, hy, z0), p(hx, hy, z1), p(hx, -hy, z1)}, p(1, 0, 0), repeat);        // right
    g.Quad({p(hx, hy, z0), p(-hx, hy, z0), p(-hx, hy, z1), p(hx, hy, z1)}, p(0, 1, 0), repeat);        // back
    g.Quad({p(-hx, hy, z0), p(-hx, -hy, z0), p(-hx, -hy, z1), p(-hx, hy, z1)}, p(-1, 0, 0), repeat);   // left
    g.Quad({p(-hx, hy, z0), p(hx, hy, z0), p(hx, -hy, z0), p(-hx, -hy, z0)}, p(0, 0, -1), repeat);     // bottom
    return g;
}

qzcMeshStream* MakeMesh(const Geometry& g)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    const int32_t count = int32_t(g.positions.size());
    mesh->AllocVertices(count);
    mesh->AllocIndices(int32_t(g.indices.size()));
    mesh->AllocNormals(count * 12);
    mesh->AllocDatas(count * 8);
    mesh->AllocSubMeshes(1);
    qzsPoint3f low = g.positions[0], high = g.positions[0];
    for (int32_t i = 0; i < count; ++i) {
        mesh->GetVertices()[i] = g.positions[size_t(i)];
        std::memcpy(&mesh->GetNormals()[i * 12], &g.normals[size_t(i)], 12);
        std::memcpy(&mesh->GetDatas()[i * 8], &g.uvs[size_t(i) * 2], 8);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::fmin(low[a], g.positions[size_t(i)][a]);
            high[a] = std::fmax(high[a], g.positions[size_t(i)][a]);
        }
    }
    std::memcpy(&mesh->GetIndices()[0], g.indices.data(), g.indices.size() * 2);
    qzsSubmeshInfo& sub = mesh->GetSubMeshesInfo()[0];
    sub.declaration = 0;
    sub.triangleCount = uint32_t(g.indices.size() / 3);
    sub.vertexCount = uint32_t(count);
    const qzsPoint3f centre((low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2);
    float radius = 0.0f;
    for (const qzsPoint3f& q : g.positions)
        radius = std::fmax(radius, (q - centre).norm());
    mesh->SetBoundingSphere(qzsSphere(centre, radius));
    return mesh;
}

// A standard material whose first map record (kind 1, channel 0, wrapped
// in u and v) shows the texture of that picture.
qzcMaterialStandard* MakeMaterial(const char* name, const char* picture, const qzsColor32& diffuse)
{
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    bitmap->SetName(picture);  // read from the game folder on first use
    auto* texture = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    texture->SetName(std::filesystem::path(picture).filename().string().c_str());
    texture->SetBitmap(bitmap);
    auto* material = static_cast<qzcMaterialStandard*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetName(name);
    material->SetDiffuse(diffuse);
    material->SetAmbient(qzsColor32(diffuse.r * 0.4f, diffuse.g * 0.4f, diffuse.b * 0.4f));
    material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
    material->GetMapInfo().add(qzsMapInfoV2{1, 0, qzTexAddr(1), qzTexAddr(1)});
    material->GetTextures().add(texture);
    return material;
}

void Place(qzcNode* node, qzcNode* parent, const char* name, const qzsMatrix3x4& m)
{
    node->SetName(name);
    node->SetXformTM(m);
    node->Link(parent);
}

qzsMatrix3x4 At(float x, float y, float z, float turnDegrees = 0.0f)
{
    const float a = turnDegrees * 3.14159265f / 180.0f;
    return qzsMatrix3x4(qzsPoint3f(std::cos(a), std::sin(a), 0.0f), qzsPoint3f(-std::sin(a), std::cos(a), 0.0f),
                        qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(x, y, z));
}

void AddObject(qzcNode* parent, const char* name, const Geometry& g, qzcMaterial* material, const qzsMatrix3x4& m)
{
    auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    object->SetMesh(MakeMesh(g));
    object->GetMaterials().add(material);
    Place(object, parent, name, m);
}

bool WriteLevel(const std::string& path)
{
    using namespace courtyard;
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("courtyard");
    qzcMaterialStandard* stone = MakeMaterial("Flagstones", kGroundPicture, qzsColor32(1.0f, 1.0f, 1.0f));
    qzcMaterialStandard* wood = MakeMaterial("Crate", kCratePicture, qzsColor32(1.0f, 1.0f, 1.0f));
    qzcMaterialStandard* pillar = MakeMaterial("Pillar", kGroundPicture, qzsColor32(0.8f, 0.8f, 0.9f));

    Geometry ground;
    const float h = kGroundHalf;
    ground.Quad({qzsPoint3f(-h, -h, 0.0f), qzsPoint3f(h, -h, 0.0f), qzsPoint3f(h, h, 0.0f), qzsPoint3f(-h, h, 0.0f)},
                qzsPoint3f(0.0f, 0.0f, 1.0f), 8.0f);
    AddObject(scene, kGround, ground, stone, At(0, 0, 0));
    const Geometry crate = Box(kCrateHalf, kCrateHalf, 2 * kCrateHalf, 1.0f);
    AddObject(scene, kCrateA, crate, wood, At(-250, 150, 0, 20));
    AddObject(scene, kCrateB, crate, wood, At(-170, 260, 0, -10));
    AddObject(scene, kSpinner, crate, wood, At(220, 100, 0));
    AddObject(scene, kPillar, Box(40, 40, 400, 2.0f), pillar, At(0, 450, 0));

    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetFov(60.0f * 3.14159265f / 180.0f);
    camera->SetAspectRatio(4.0f / 3.0f);
    camera->SetClipNear(10.0f);
    camera->SetClipFar(100000.0f);
    qzsMatrix3x4 view;
    view.lookat(qzsPoint3f(kCameraEye[0], kCameraEye[1], kCameraEye[2]),
                qzsPoint3f(kCameraTarget[0], kCameraTarget[1], kCameraTarget[2]), qzAXIS_Z);
    Place(camera, scene, kCamera, view);

    auto* sun = static_cast<qzcLightDirectional*>(qzCreate(qzCLASS_LightDirectional));
    sun->SetColor(qzsColor32(1.0f, 0.95f, 0.85f));
    qzsMatrix3x4 sunFrame;
    sunFrame.lookat(qzsPoint3f(600.0f, -400.0f, 1000.0f), qzsPoint3f(0.0f, 0.0f, 0.0f), qzAXIS_Z);  // shines along -k
    Place(sun, scene, kSun, sunFrame);

    auto* lamp = static_cast<qzcLightOmni*>(qzCreate(qzCLASS_LightOmni));
    lamp->SetColor(qzsColor32(0.9f, 0.6f, 0.3f));
    lamp->SetAttenuation(qzsRange(100.0f, 700.0f));
    lamp->EnableAttenuation(1);
    Place(lamp, scene, kLamp, At(-200, 200, 250));

    return qzSave(path.c_str(), scene, 3) == qzOK;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_courtyard GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    for (const char* sub : {courtyard::kLevelFile, courtyard::kChimeSound})
        std::filesystem::create_directories((folder / sub).parent_path(), error);
    ConsoleLog log;
    if (qzInitSDK(&log) != qzOK) {
        std::fprintf(stderr, "make_courtyard: the engine did not start\n");
        return 1;
    }
    struct Step {
        const char* file;
        bool ok;
    };
    const Step steps[] = {
        {courtyard::kGroundPicture,
         WritePNG((folder / courtyard::kGroundPicture).string(), courtyard::kGroundSide, GroundPixel)},
        {courtyard::kCratePicture,
         WritePNG((folder / courtyard::kCratePicture).string(), courtyard::kCrateSide, CratePixel)},
        {courtyard::kChimeSound, WriteWAV((folder / courtyard::kChimeSound).string())},
        {courtyard::kLevelFile, WriteLevel((folder / courtyard::kLevelFile).string())},
    };
    int status = 0;
    for (const Step& step : steps)
        if (!step.ok) {
            std::fprintf(stderr, "make_courtyard: cannot write %s\n", (folder / step.file).string().c_str());
            status = 1;
        }
    qzReleaseSDK();
    return status;
}
