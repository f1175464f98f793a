// A level file holding a damaged skinned mesh, played by the real program
// with the fixed-function renderer: the renderer refuses the mesh with a
// line naming the damage before reading past its vertex buffer, and the
// game goes on to its normal end (status 0), never to a signal.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/level/level_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A skin of one triangle under the camera, two bones a vertex (records of
// 20 bytes: position, bone numbers, weights); the last record ends after
// `lastBytes` bytes.
void AddSkin(qzcScene* file, size_t lastBytes)
{
    auto* mesh = static_cast<qzcMeshSkin*>(qzCreate(qzCLASS_MeshSkin));
    const float corners[3][3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    for (int c = 0; c < 3; ++c) {
        uint8_t record[20] = {};
        std::memcpy(record, corners[c], 12);
        record[13] = 1;
        record[18] = 127;
        for (size_t b = 0; b < (c == 2 ? lastBytes : sizeof record); ++b)
            mesh->GetVertexBuffer().add(record[b]);
        mesh->GetIndexBuffer().add(uint8_t(c));
        mesh->GetIndexBuffer().add(0);
    }
    mesh->GetSubmeshBuffer().add(qzsSubmesh{0, 1, 0, 0, 20});
    mesh->SetBonesPerVertex(2);
    mesh->GetLocalTM().add(qzsMatrix3x4(1.0f));
    mesh->GetLocalTM().add(qzsMatrix3x4(1.0f));
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(50.0f, 50.0f, 0.0f), 75.0f));
    auto* hip = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
    hip->SetName("hip");
    hip->Link(file);
    auto* skin = static_cast<qzcSkin*>(qzCreate(qzCLASS_Skin));
    skin->SetName("skin");
    skin->Link(hip);
    skin->SetMesh(mesh);
    auto* material = static_cast<qzcMaterialStandard*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetName("paint");
    skin->GetMaterials().add(material);
    skin->AddBone(hip);
    skin->AddBone(hip);
}

} // namespace

class DamagedMeshRunTest : public LevelTest {};

TEST_F(DamagedMeshRunTest, ALevelWithASkinnedMeshCutShortIsDrawnWithoutIt)
{
    TempDir game;
    qztPtr<qzcScene> file(NewEngineScene());
    AddSkin(file, 14);
    ASSERT_TRUE(WriteLevelGame(game, file, qzsPoint3f(50.0f, 50.0f, 0.0f)));
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    EXPECT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError << log;
    EXPECT_NE(log.find("qzcDxnsMeshSkin::InitGfx -> damaged mesh (vertex index), not drawn"), std::string::npos)
        << log;
    EXPECT_NE(log.find("done"), std::string::npos) << log;
}
