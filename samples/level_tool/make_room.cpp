// make_room: a level tool of one's own, built against the installed engine
// library. Writes the level of the smallest game (README.md): an engine
// scene file holding a floor of 10 x 10 m, named "static" so that the
// level's characters stand on it, and the camera "Camera" looking at it;
// then reads the file back and names its top nodes.
//
//   make_room GAME_FOLDER      (writes GAME_FOLDER/EXTDataLevel/room.qz)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/Halvek.h"

namespace {

class ConsoleLog : public qzcLog {
public:
    void Print(const char*) override {}
    void Error(const char* text) override { std::fputs(text, stderr); }
    void Warning(const char* text) override { std::fputs(text, stderr); }
};

constexpr float kHalfSide = 500.0f;  // centimetres

// One quad facing up, as a stream mesh of layout 0 (normal, one texture
// coordinate pair per vertex).
qzcMeshStream* MakeFloorMesh()
{
    const qzsPoint3f corners[4] = {qzsPoint3f(-kHalfSide, -kHalfSide, 0.0f), qzsPoint3f(kHalfSide, -kHalfSide, 0.0f),
                                   qzsPoint3f(kHalfSide, kHalfSide, 0.0f), qzsPoint3f(-kHalfSide, kHalfSide, 0.0f)};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const qzsPoint3f up(0.0f, 0.0f, 1.0f);
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    mesh->AllocVertices(4);
    mesh->AllocIndices(6);
    mesh->AllocNormals(4 * 12);
    mesh->AllocDatas(4 * 8);
    mesh->AllocSubMeshes(1);
    for (int i = 0; i < 4; ++i) {
        mesh->GetVertices()[i] = corners[i];
        std::memcpy(&mesh->GetNormals()[i * 12], &up, 12);
        std::memcpy(&mesh->GetDatas()[i * 8], uvs[i], 8);
    }
    std::memcpy(&mesh->GetIndices()[0], indices, sizeof indices);
    qzsSubmeshInfo& sub = mesh->GetSubMeshesInfo()[0];
    sub.declaration = 0;
    sub.triangleCount = 2;
    sub.vertexCount = 4;
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), kHalfSide * 1.5f));
    return mesh;
}

void Place(qzcNode* node, qzcNode* parent, const char* name, const qzsMatrix3x4& m)
{
    node->SetName(name);
    node->SetXformTM(m);
    node->Link(parent);
}

bool WriteRoom(const std::string& path)
{
    qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    scene->SetName("room");

    auto* material = static_cast<qzcMaterialStandard*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetName("Floor");
    material->SetDiffuse(qzsColor32(0.6f, 0.6f, 0.55f));  // channels from 0 to 1 in the material
    auto* floor = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    floor->SetMesh(MakeFloorMesh());
    floor->GetMaterials().add(material);
    qzsMatrix3x4 identity;
    identity.setIdentity();
    Place(floor, scene, "static", identity);

    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetFov(60.0f * 3.14159265f / 180.0f);
    camera->SetAspectRatio(4.0f / 3.0f);
    camera->SetClipNear(10.0f);
    camera->SetClipFar(10000.0f);
    qzsMatrix3x4 view;
    view.lookat(qzsPoint3f(0.0f, -900.0f, 400.0f), qzsPoint3f(0.0f, 0.0f, 0.0f), qzAXIS_Z);
    Place(camera, scene, "Camera", view);

    return qzSave(path.c_str(), scene, 3) == qzOK;
}

// The file read back: its top nodes' names, one line.
bool ListRoom(const std::string& path)
{
    qztPtr<qzcReference> top(qzLoad(path.c_str(), nullptr, nullptr));
    if (!top || !qzIsKindOf(top->Class(), qzCLASS_Scene))
        return false;
    auto* scene = static_cast<qzcScene*>(top.get());
    std::printf("%s:", path.c_str());
    for (int32_t i = 0; i < scene->GetChildCount(); ++i)
        std::printf(" %s", scene->GetChild(i)->GetName());
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_room GAME_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "EXTDataLevel";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / "room.qz").string();
    ConsoleLog log;
    if (qzInitSDK(&log) != qzOK) {
        std::fprintf(stderr, "make_room: the engine did not start\n");
        return 1;
    }
    int status = 0;
    if (!WriteRoom(path)) {
        std::fprintf(stderr, "make_room: cannot write %s\n", path.c_str());
        status = 1;
    } else if (!ListRoom(path)) {
        std::fprintf(stderr, "make_room: cannot read back %s\n", path.c_str());
        status = 1;
    }
    qzReleaseSDK();
    return status;
}
