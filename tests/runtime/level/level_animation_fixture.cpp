// The fixture of the level's animation tests.
#include "tests/runtime/level/level_animation_fixture.h"

#include <filesystem>

#include "runtime/level/animation_frames.h"
#include "runtime/script/objects/scriptable.h"

namespace {

// The PosRotScl controller gives the node its own animated transform; the node comes back through
// `made` so that a child can be hung under it.
void AddAnimatedNode(qzcNode* parent, const char* name, qzcNode*& made)
{
    made = AddNode(parent, name);
    made->SetPRS(qzCreate(qzCLASS_PosRotScl));
}

} // namespace

void LevelAnimationTest::SetUp()
{
    LevelTest::SetUp();
    std::filesystem::create_directories(std::string(GetDataRoot()) + "/EXTDataAnimation");
    // The rig holds more than SaveAnimation writes: "lid", "leg" and "foot" have no node of that
    // name in an animation file.
    qztPtr<qzcScene> rig(NewEngineScene());
    AddNode(AddNode(rig, "door"), "hinge");
    AddNode(rig, "lid");
    AddNode(AddNode(rig, "arm"), "hand");
    AddNode(AddNode(rig, "leg"), "foot");
    SaveLevelFile("rig.qz", rig);
}

// The mesh line goes first, so the rig is in place before the script's own lines run. A failed
// assertion leaves only this helper, not the test that called it.
void LevelAnimationTest::Start(const std::string& script)
{
    level = MakeLevel("_SetMesh \"rig.qz\"\n" + script);
    ASSERT_NE(level, nullptr) << RawOutput();
}

void LevelAnimationTest::SaveAnimation(const std::string& name, float start, float end, qzOutOfRangeType before,
                                       qzOutOfRangeType after) const
{
    qztPtr<qzcScene> file(NewEngineScene());
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(start, end);
    clock->SetFps(kFps);
    clock->SetRangeBehavior(before, after);
    file->AddClock(clock);
    qzcNode* door;
    qzcNode* hinge;
    qzcNode* arm;
    qzcNode* hand;
    AddAnimatedNode(file, "door", door);
    AddAnimatedNode(door, "hinge", hinge);
    AddAnimatedNode(file, "arm", arm);
    AddAnimatedNode(arm, "hand", hand);
    // SetUp has to run first, as it creates this folder.
    const std::string path = std::string(GetDataRoot()) + "/EXTDataAnimation/" + name;
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK);
}

bool LevelAnimationTest::Row(const char* name, LEVEL_ARGS& args, std::vector<std::string>* out)
{
    // Taken before the call, so that `out` gets only what this row printed.
    const size_t before = Output().size();
    const bool answer = CallLevel(level, name, args.values);
    if (out)
        *out = OutputSince(before);
    return answer;
}

int32_t LevelAnimationTest::Load(const char* file, bool fold)
{
    LEVEL_ARGS args;
    args.Text(0, file).Boolean(1, fold);
    EXPECT_TRUE(Row("_GetAnimation", args)) << file;
    // The row leaves its answer in the thread's result, so it is read before another call can
    // replace it.
    return MainVMThread->result.AsInteger();
}

bool LevelAnimationTest::Play(const char* node, int32_t index, bool reverse, bool loop)
{
    LEVEL_ARGS args;
    args.Text(0, node).Number(1, float(index)).Boolean(2, reverse).Boolean(3, loop);
    return Row("_PlayAnimation", args);
}

void LevelAnimationTest::Step(float frames)
{
    // Frames become seconds at kFps: Step(kFps / 2) sets a frame time of 0.5. The value stays set
    // after the update.
    SetGlobalFrameTime(frames / kFps);
    level->UpdateFrame();
}

qzcClock* LevelAnimationTest::Clock(int32_t index) const { return FirstClock(level->GetAnimation(index)); }
