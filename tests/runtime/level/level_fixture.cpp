// The level's test fixture.
#include "tests/runtime/level/level_fixture.h"

#include <cstring>
#include <filesystem>

#include "runtime/game/engine/game_engine.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/support/temp_dir.h"

// Sets up a scene whose level can run a test's script, and builds the small engine scenes that
// serve as level files. Set-up creates the level folder that SaveLevelFile writes to, and a file
// has to be saved there before a script that loads it runs. The free functions work without the
// fixture: they fill an engine scene, and WriteLevelGame saves one with a camera and scripts as a
// game folder of its own.
void LevelTest::SetUp()
{
    SceneTest::SetUp();
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    // The level's hand-over to the world is what these tests see.
    RecordPhysic(*scene);
    std::filesystem::create_directories(std::string(GetDataRoot()) + "/EXTDataLevel");
}

void LevelTest::TearDown()
{
    // Pending deletions are carried out first, while everything the base fixture set up still
    // stands.
    FlushDeletedObjects();
    SceneTest::TearDown();
}

// The level is given to the scene before its script starts. Null covers a script that cannot be
// restarted and one that fails while running; the scene keeps the level in both cases, so the
// caller must not delete it.
LEVEL* LevelTest::MakeLevel(const std::string& source)
{
    WriteScript("L.logo", source);
    auto* level = new LEVEL(scene);
    scene->SetLevel(level);
    SCRIPT* program = level->Restart(STRING("L.logo"));
    if (!program || !program->Run(MainVMThread))
        return nullptr;
    return level;
}

void LevelTest::SaveLevelFile(const std::string& name, qzcScene* file) const
{
    const std::string path = std::string(GetDataRoot()) + "/EXTDataLevel/" + name;
    // A failed save ends this helper but not the test that called it, which goes on with the
    // failure recorded.
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK);
}

std::vector<std::string> LevelTest::OutputSince(size_t before) const
{
    const std::vector<std::string> all = Output();
    std::vector<std::string> since;
    // Only a prefix counts, so "QZ x" is dropped and "a QZ x" stays. With a marker of 4 and seven
    // entries, of which entry 5 is trace, entries 4 and 6 are returned.
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].rfind("QZ ", 0) != 0)  // the engine's own load trace
            since.push_back(all[i]);
    return since;
}

qzcNode* AddNode(qzcNode* parent, const char* name)
{
    auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    node->SetName(name);
    node->Link(parent);
    return node;
}

qzcObject* AddObject(qzcNode* parent, const char* name)
{
    auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    object->SetName(name);
    object->Link(parent);
    return object;
}

qzcScene* NewEngineScene() { return static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)); }

void AddVideoObject(qzcScene* file, const char* name, const std::string& video, float x)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    mesh->AllocVertices(3);
    mesh->AllocIndices(3);
    mesh->AllocNormals(3 * 12);
    mesh->AllocDatas(3 * 8);
    mesh->AllocSubMeshes(1);
    const qzsPoint3f corners[3] = {qzsPoint3f(x, 0.0f, 0.0f), qzsPoint3f(x + 100.0f, 0.0f, 0.0f),
                                   qzsPoint3f(x, 100.0f, 0.0f)};
    const qzsPoint3f up(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        mesh->GetVertices()[i] = corners[i];
        std::memcpy(&mesh->GetNormals()[i * 12], &up, 12);
        // Corners to the right of x or above y = 0 get 1, which gives (0, 0), (1, 0) and (0, 1) in
        // corner order.
        const float uv[2] = {corners[i].x > x ? 1.0f : 0.0f, corners[i].y > 0 ? 1.0f : 0.0f};
        std::memcpy(&mesh->GetDatas()[i * 8], uv, 8);
        mesh->GetIndices()[i] = uint16_t(i);
    }
    qzsSubmeshInfo& sub = mesh->GetSubMeshesInfo()[0];
    sub.declaration = 0;
    sub.triangleCount = 1;
    sub.vertexCount = 3;
    // Each corner is about 70.7 from the centre (x + 50, 50, 0), so a radius of 75 encloses the
    // triangle; moving a corner means changing this sphere too.
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(x + 50.0f, 50.0f, 0.0f), 75.0f));
    auto* texture = static_cast<qzcTextureVideo*>(qzCreate(qzCLASS_TextureVideo));
    texture->SetName(video.c_str());
    auto* material = static_cast<qzcMaterialStandard*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetName(name);
    material->GetMapInfo().add(qzsMapInfoV2{1, 0, qzTexAddr(1), qzTexAddr(1)});
    material->GetTextures().add(texture);
    qzcObject* object = AddObject(file, name);
    object->SetMesh(mesh);
    object->GetMaterials().add(material);
}

bool WriteLevelGame(TempDir& game, qzcScene* file, const qzsPoint3f& target)
{
    std::filesystem::create_directories(game.File("EXTDatasScript"));
    std::filesystem::create_directories(game.File("EXTDataLevel"));
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    camera->SetFov(1.2f);
    camera->SetAspectRatio(4.0f / 3.0f);
    camera->SetClipNear(1.0f);
    camera->SetClipFar(10000.0f);
    qzsMatrix3x4 view;
    // The camera looks straight down the z axis, so y has to be the up direction; z would be
    // parallel to the view and fix no rotation.
    view.lookat(target + qzsPoint3f(0.0f, 0.0f, 300.0f), target, qzAXIS_Y);
    camera->SetName("Camera");
    camera->SetXformTM(view);
    camera->Link(file);
    if (qzSave(game.File("EXTDataLevel/room.qz").c_str(), file, 3) != qzOK)
        return false;
    game.Write("Main.logo", "_SetScriptDirectory \"EXTDatasScript\"\n"
                            "_OldSchoolRenderer\n"
                            "_SetRuntime true false 160 120\n"
                            "_SetConstantTime true\n"
                            "_CreateScene \"Game\" \"Game.logo\"\n");
    // The counter rises before it is tested, so the tenth call of frame is the one that prints and
    // quits.
    game.Write("EXTDatasScript/Game.logo", "_CreateLevel \"Room.logo\"\n"
                                           "set n 0\n"
                                           "to frame [\n  set n n + 1\n  if n = 10 [ _Print \"done\" _Quit ]\n]\n"
                                           "_SetOnFrame @frame\n");
    game.Write("EXTDatasScript/Room.logo", "_SetMesh \"room.qz\"\n_SetCameraActive \"Camera\"\n");
    return true;
}
