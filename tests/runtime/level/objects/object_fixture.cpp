// The interactive objects' test fixture.
#include "tests/runtime/level/objects/object_fixture.h"

#include <cstring>
#include <filesystem>

#include "runtime/game/engine/game_engine.h"
#include "runtime/level/objects/object_natives.h"
#include "runtime/script/memory/arena.h"
#include "tests/support/gc_stress.h"
#include "tests/runtime/scene/scene_natives_call.h"

// Adds to the level fixture the memory manager's stress mode and the data folders that the two
// save helpers write into. MakeObject() writes a script, calls the scene's row and finds the new
// object by the process id left in MainVMThread->result. Row() looks a name up in ObjectNatives
// and calls its function directly on the object.
void ObjectTest::SetUp()
{
    LevelTest::SetUp();
    GetMemoryManager()->SetStress(kStress);
    for (const char* folder : {"/EXTDataObjects", "/EXTDataAnimation", "/EXTDatasTexture"})
        std::filesystem::create_directories(std::string(GetDataRoot()) + folder);
}

void ObjectTest::TearDown()
{
    // Stress goes off first, so the level's teardown runs without it.
    GetMemoryManager()->SetStress(false);
    LevelTest::TearDown();
}

OBJECT* ObjectTest::MakeObject(const std::string& source, const char* file)
{
    WriteScript(file, source);
    SCENE_ARGS args;
    args.Text(0, file);
    if (!CallScene(scene, "_CreateObject", args.values))
        return nullptr;
    // Also null when the process found belongs to something other than an OBJECT.
    return dynamic_cast<OBJECT*>(scene->FindObject(MainVMThread->result.GetProcessID()));
}

void ObjectTest::SaveObjectFile(const std::string& name, qzcScene* file) const
{
    const std::string path = std::string(GetDataRoot()) + "/EXTDataObjects/" + name;
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK);
}

void ObjectTest::SaveAnimationFile(const std::string& name, qzcScene* file) const
{
    const std::string path = std::string(GetDataRoot()) + "/EXTDataAnimation/" + name;
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK);
}

bool ObjectTest::Row(OBJECT* object, const char* name, LEVEL_ARGS& args, std::vector<std::string>* out)
{
    // The output only grows during a call, so its size now marks where the row's own entries
    // begin.
    const size_t before = Output().size();
    bool answer = false;
    bool found = false;
    for (const NATIVE_ROW* row = ObjectNatives; row->name && !found; ++row)
        if (std::strcmp(row->name, name) == 0) {
            found = true;
            NATIVE_CALL_MARK mark(*object);
            answer = row->function(args.values, MainVMThread, object);
        }
    // An unknown name returns false just as a refused call does; this keeps a misspelt row from
    // passing as a refusal.
    EXPECT_TRUE(found) << "no row " << name;
    if (out)
        *out = OutputSince(before);
    return answer;
}

bool ObjectTest::Row(OBJECT* object, const char* name, std::vector<std::string>* out)
{
    LEVEL_ARGS args;
    return Row(object, name, args, out);
}

qzcScene* NewAnimationScene(float start, float end, float fps)
{
    qzcScene* animation = NewEngineScene();
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(start, end);
    clock->SetFps(fps);
    animation->AddClock(clock);
    return animation;
}
