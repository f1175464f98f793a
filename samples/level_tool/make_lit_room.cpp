// make_lit_room: the level tool of docs/level-tool.md, built against the
// installed engine library. Writes a lit, textured room into a game folder:
// its picture EXTDataLevel/room_stone.png (made and saved by the engine) and
// its level EXTDataLevel/lit_room.qz: a floor and four walls facing in, one
// object named "static" (what the level's characters stand on and bump
// into) showing the picture through one material, the camera "Camera" and
// the directional light "Sun". With --no-lights the level has no light, to
// show what such a level looks like: every surface in one flat colour.
//
//   make_lit_room GAME_FOLDER [--no-lights]
//
// Lengths are centimetres, z points up.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"

namespace {

class ConsoleLog : public qzcLog {
public:
    void Print(const char*) override {}
    void Error(const char* text) override { std::fputs(text, stderr); }
    void Warning(const char* text) override { std::fputs(text, stderr); }
};

constexpr float kHalfX = 400.0f, kHalfY = 300.0f, kWallHeight = 200.0f;
constexpr const char kPicture[] = "EXTDataLevel/room_stone.png";  // relative to the game folder
constexpr int kPictureSide = 64;

// The picture: squares of 32 pixels in two tones of stone (bytes blue,
// green, red as the engine keeps R8G8B8), saved as PNG by the engine.
bool WritePicture(const std::string& path)
{
    qztPtr<qzcBitmap> bitmap(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    bitmap->SetWidth(kPictureSide);
    bitmap->SetHeight(kPictureSide);
    bitmap->SetFormat(qzFMT_R8G8B8);
    bitmap->SetMipmapCount(1);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kPictureSide; ++y)
        for (int x = 0; x < kPictureSide; ++x) {
            const bool light = (x / 32 + y / 32) % 2 == 0;
            const uint8_t bgr[3] = {uint8_t(light ? 170 : 156), uint8_t(light ? 190 : 174), uint8_t(light ? 200 : 184)};
            pixels.insert(pixels.end(), bgr, bgr + 3);
        }
    bitmap->SetBits(pixels.data(), int32_t(pixels.size()));
    return bitmap->SaveAsPNG(path.c_str()) == qzOK;
}

// Gathers quads for one stream mesh of layout 0: per vertex a position, a
// normal (12 bytes) and a texture coordinate pair (8 bytes).
struct Quads {
    std::vector<qzsPoint3f> positions, normals;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;

    // Corners counter-clockwise seen from the side the normal points to:
    // the physics takes a triangle's front from its corner order, the light
    // from its normal, and the two must agree (the engine warns when they
    // do not). The picture repeats `repeat` times across.
    void Add(const qzsPoint3f (&c)[4], const qzsPoint3f& normal, float repeat)
    {
        const float uv[4][2] = {{0, repeat}, {repeat, repeat}, {repeat, 0}, {0, 0}};
        const uint16_t first = uint16_t(positions.size());
        for (int i = 0; i < 4; ++i) {
            positions.push_back(c[i]);
            normals.push_back(normal);
            uvs.insert(uvs.end(), uv[i], uv[i] + 2);
        }
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(first + i));
    }
};

qzcMeshStream* MakeMesh(const Quads& q)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    const int32_t n = int32_t(q.positions.size());
    mesh->AllocVertices(n);
    mesh->AllocIndices(int32_t(q.indices.size()));
    mesh->AllocNormals(n * 12);
    mesh->AllocDatas(n * 8);
    mesh->AllocSubMeshes(1);
    for (int32_t i = 0; i < n; ++i) {
        mesh->GetVertices()[i] = q.positions[size_t(i)];
        std::memcpy(&mesh->GetNormals()[i * 12], &q.normals[size_t(i)], 12);
        std::memcpy(&mesh->GetDatas()[i * 8], &q.uvs[size_t(i) * 2], 8);
    }
    std::memcpy(&mesh->GetIndices()[0], q.indices.data(), q.indices.size() * 2);
    qzsSubmeshInfo& sub = mesh->GetSubMeshesInfo()[0];
    sub.declaration = 0;
    sub.triangleCount = uint32_t(q.indices.size() / 3);
    sub.vertexCount = uint32_t(n);
    const qzsPoint3f centre(0, 0, kWallHeight / 2);
    mesh->SetBoundingSphere(qzsSphere(centre, (qzsPoint3f(kHalfX, kHalfY, kWallHeight) - centre).norm()));
    return mesh;
}

// The floor and four walls facing into the room.
Quads Room()
{
    const float x = kHalfX, y = kHalfY, h = kWallHeight;
    Quads q;
    q.Add({qzsPoint3f(-x, -y, 0), qzsPoint3f(x, -y, 0), qzsPoint3f(x, y, 0), qzsPoint3f(-x, y, 0)},
          qzsPoint3f(0, 0, 1), 4.0f);                                                                // floor
    q.Add({qzsPoint3f(-x, y, 0), qzsPoint3f(x, y, 0), qzsPoint3f(x, y, h), qzsPoint3f(-x, y, h)},
          qzsPoint3f(0, -1, 0), 4.0f);                                                               // north
    q.Add({qzsPoint3f(x, -y, 0), qzsPoint3f(-x, -y, 0), qzsPoint3f(-x, -y, h), qzsPoint3f(x, -y, h)},
          qzsPoint3f(0, 1, 0), 4.0f);                                                                // south
    q.Add({qzsPoint3f(x, y, 0), qzsPoint3f(x, -y, 0), qzsPoint3f(x, -y, h), qzsPoint3f(x, y, h)},
          qzsPoint3f(-1, 0, 0), 3.0f);                                                               // east
    q.Add({qzsPoint3f(-x, -y, 0), qzsPoint3f(-x, y, 0), qzsPoint3f(-x, y, h), qzsPoint3f(-x, -y, h)},
          qzsPoint3f(1, 0, 0), 3.0f);                                                                // west
    return q;
}

// A lit material showing the picture: the light's share is the diffuse
// colour, what is left without light the ambient colour.
qzcMaterialStandard* MakeStone()
{
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    bitmap->SetName(kPicture);  // read from the game folder when first drawn
    auto* texture = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    texture->SetName("room_stone.png");
    texture->SetBitmap(bitmap);
    auto* material = static_cast<qzcMaterialStandard*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetName("Stone");
    material->SetDiffuse(qzsColor32(0.8f, 0.8f, 0.8f));
    material->SetAmbient(qzsColor32(0.2f, 0.2f, 0.2f));
    material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
    // First map record: kind 1 (the diffuse picture), texture coordinate
    // channel 0, wrapped in u and v.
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

bool WriteLevel(const std::string& path, bool lights)
{
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("lit_room");

    auto* room = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    room->SetMesh(MakeMesh(Room()));
    room->GetMaterials().add(MakeStone());
    qzsMatrix3x4 identity;
    identity.setIdentity();
    Place(room, scene, "static", identity);

    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetFov(60.0f * 3.14159265f / 180.0f);  // horizontal, radians
    camera->SetAspectRatio(4.0f / 3.0f);
    camera->SetClipNear(10.0f);
    camera->SetClipFar(10000.0f);
    qzsMatrix3x4 view;
    view.lookat(qzsPoint3f(0, -250, 180), qzsPoint3f(0, 150, 60), qzAXIS_Z);
    Place(camera, scene, "Camera", view);

    if (lights) {
        // The sun shines along its -k axis: from (-300, -500, 800) toward
        // the room's centre, so the floor, the north, east and west walls
        // each meet it at their own angle.
        auto* sun = static_cast<qzcLightDirectional*>(qzCreate(qzCLASS_LightDirectional));
        sun->SetColor(qzsColor32(1.0f, 1.0f, 1.0f));
        qzsMatrix3x4 frame;
        frame.lookat(qzsPoint3f(-300, -500, 800), qzsPoint3f(0, 0, 0), qzAXIS_Z);
        Place(sun, scene, "Sun", frame);
    }
    return qzSave(path.c_str(), scene, 3) == qzOK;
}

} // namespace

int main(int argc, char** argv)
{
    const bool lights = !(argc == 3 && std::strcmp(argv[2], "--no-lights") == 0);
    if (argc != 2 && lights) {
        std::fprintf(stderr, "usage: make_lit_room GAME_FOLDER [--no-lights]\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder / "EXTDataLevel", error);
    ConsoleLog log;
    if (qzInitSDK(&log) != qzOK) {
        std::fprintf(stderr, "make_lit_room: the engine did not start\n");
        return 1;
    }
    int status = 0;
    for (const std::string& file : {std::string(kPicture), std::string("EXTDataLevel/lit_room.qz")}) {
        const std::string path = (folder / file).string();
        const bool written = file == kPicture ? WritePicture(path) : WriteLevel(path, lights);
        if (!written) {
            std::fprintf(stderr, "make_lit_room: cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    qzReleaseSDK();
    return status;
}
