// The level's test fixture.
#include "tests/runtime/game/level/level_fixture.h"

#include <filesystem>

#include "runtime/game/engine/game_engine.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"

// The order matters: the script run and the renderer come before the scene, and recording starts
// once there is a scene to record. A failed assertion ends the set-up here, and gtest then skips
// the test body but still runs TearDown.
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
    // Runs while what the base fixture set up still stands.
    FlushDeletedObjects();
    SceneTest::TearDown();
}

// The level is attached to the scene before its script runs, so it stays attached even when a
// failed load or run returns null.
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
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK);
}

// `before` is an earlier count of Output() entries: with 2 and the entries a, b, "QZ x", c, the
// result is just c. A count at or past the end gives an empty list.
std::vector<std::string> LevelTest::OutputSince(size_t before) const
{
    const std::vector<std::string> all = Output();
    std::vector<std::string> since;
    for (size_t i = before; i < all.size(); ++i)
        if (all[i].rfind("QZ ", 0) != 0)  // the engine's own load trace
            since.push_back(all[i]);
    return since;
}

qzcNode* AddNode(qzcNode* parent, const char* name)
{
    // The static cast is unchecked, so the class id and the type must change together.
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
