// The characters' test fixture.
#include "tests/runtime/scene/character/character_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/scene/animation/control_prs.h"
#include "engine/scene/animation/keys_fold.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/support/gc_stress.h"

// Builds small skins and animations in memory, saves them below the data root and starts
// characters in a live scene, so that tests can load the files back through the runtime. SetUp
// prepares the scene and saves a skin made from this table; MakeSkinned relies on that file, and
// SkinNodeNames hands out the same names for animations. The remaining helpers drive a frame, look
// for a physics body, or compare the animation records of two characters.
const std::vector<TEST_NODE> kSkinNodes = {
    {"_root_perso", nullptr, 0.0f, 0.0f, 0.0f},
    {"_head_perso", "_root_perso", 0.0f, 0.0f, 175.0f},
    {"arm", "_root_perso", 20.0f, 0.0f, 120.0f},
    {"hand", "arm", 30.0f, 0.0f, 0.0f},
};

void CharacterTest::SetUp()
{
    // The base fixture comes first and the scene last, since each assertion here ends the setup at
    // the first step that fails.
    SceneTest::SetUp();
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    WriteScript("S.logo", "_Print \"scene up\"\n");
    scene = MakeScene("S", "S.logo");
    ASSERT_NE(scene, nullptr) << RawOutput();
    for (const char* folder : {"/EXTDataSkin", "/EXTDataAnimation"})
        std::filesystem::create_directories(std::string(GetDataRoot()) + folder);
    SaveSkin("skin.qzs", NewNodeScene(kSkinNodes));
    // Stress is switched on last, so the preparation above runs before this fixture enables it.
    GetMemoryManager()->SetStress(kStress);
}

void CharacterTest::TearDown()
{
    // Stress goes off and deferred deletions are flushed while the base fixture is still up; its
    // teardown must stay last.
    GetMemoryManager()->SetStress(false);
    FlushDeletedObjects();
    SceneTest::TearDown();
}

// Writes the source as a script file, adds a new player to the scene, then restarts it on that
// file and runs the resulting program once. A refused player, a missing program or a failed run
// each give null, so callers check the result.
PLAYER* CharacterTest::MakeCharacter(const std::string& source, const char* file)
{
    WriteScript(file, source);
    auto* player = new PLAYER(scene, true);
    if (!scene->AddPlayer(player)) {
        player->DeleteLater();
        return nullptr;
    }
    SCRIPT* program = player->Restart(STRING(file));
    if (!program || !program->Run(MainVMThread))
        return nullptr;
    return player;
}

PLAYER* CharacterTest::MakeSkinned(const std::string& source)
{
    PLAYER* player = MakeCharacter(source);
    if (!player || !player->LoadSkin("skin.qzs"))
        return nullptr;
    return player;
}

void CharacterTest::SaveSkin(const std::string& name, qzcScene* file) const
{
    // Holds the scene until the function returns, also when the assertion below leaves early, so a
    // caller can pass a newly made scene inline as SetUp does.
    qztPtr<qzcScene> held(file);
    const std::string path = std::string(GetDataRoot()) + "/EXTDataSkin/" + name;
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK);
}

void CharacterTest::SaveAnimation(const std::string& name, qzcScene* file) const
{
    qztPtr<qzcScene> held(file);
    const std::string path = std::string(GetDataRoot()) + "/EXTDataAnimation/" + name;
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK);
}

std::vector<std::string> CharacterTest::OutputSince(size_t before) const
{
    // Both iterators must come from one copy of the output. The start is clamped to its size: with
    // before at 5 and only 3 lines, the result is empty.
    const std::vector<std::string> all = Output();
    return std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(before, all.size())), all.end());
}

void CharacterTest::Update(PLAYER& player, float dt)
{
    // UpdateFrame takes no time argument, so the global is set first; it keeps this value after
    // the call.
    SetGlobalFrameTime(dt);
    player.UpdateFrame();
}

bool InWorld(SCENE& scene, PHYSIC_OBJECT* body)
{
    // The cast is unchecked, so the scene's physics must be a PHYSIC_ZANT. Only the body's address
    // is compared; it is not dereferenced.
    const auto& bodies = static_cast<PHYSIC_ZANT*>(scene.GetPhysic())->GetObjects();
    return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
}

qzcScene* NewNodeScene(const std::vector<TEST_NODE>& nodes)
{
    auto* file = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    std::vector<qzcNode*> made;
    for (const TEST_NODE& entry : nodes) {
        auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        node->SetName(entry.name);
        qzsMatrix3x4 local(1.0f);
        local.setPosition(qzsPoint3f(entry.x, entry.y, entry.z));
        node->SetXformTM(local);
        // The file itself is the parent unless an earlier entry matches. Only nodes already made
        // are searched, so a parent must stand before its children in the table; among equal names
        // the latest wins.
        qzcNode* parent = file;
        for (size_t k = 0; k < made.size() && entry.parent; ++k)
            if (std::strcmp(made[k]->GetName(), entry.parent) == 0)
                parent = made[k];
        node->Link(parent);
        made.push_back(node);
    }
    return file;
}

// Each node gets its own line, so mixed-up tracks show. With offset 0, 30 frames and a rise of (0,
// 0, 60), node 2 at frame 15 has f = 0.5 and lies at (2, 20, 30). The frame count must not be
// zero.
qzsPoint3f AnimationPosition(const TEST_ANIMATION& animation, int n, float t)
{
    const float f = t / animation.frames;
    return qzsPoint3f(animation.offset + float(n) + f * animation.rise.x, 10.0f * float(n) + f * animation.rise.y,
                      f * animation.rise.z);
}

qzcScene* NewAnimation(const TEST_ANIMATION& animation)
{
    auto* file = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(0.0f, animation.frames);
    clock->SetFps(animation.fps);
    file->AddClock(clock);
    qzcNode* root = nullptr;
    for (size_t n = 0; n < animation.nodes.size(); ++n) {
        auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        node->SetName(animation.nodes[n].c_str());
        // Nodes hang directly below the file, whatever their place in the skin's hierarchy, and
        // share the one clock.
        node->Link(file);
        const bool isRoot = animation.nodes[n] == "_root_perso";
        if (isRoot)
            root = node;
        auto* position = static_cast<qzcKeysPoint3fLinear*>(qzCreate(qzCLASS_KeysPoint3fLinear));
        // Three keys on the line: a folding track needs a cycle before its
        // last key.
        const float half = animation.frames / 2.0f;
        const qzsKeyPoint3fLinear keys[3] = {{0.0f, AnimationPosition(animation, int(n), 0.0f)},
                                             {half, AnimationPosition(animation, int(n), half)},
                                             {animation.frames, AnimationPosition(animation, int(n), animation.frames)}};
        position->SetKeys(keys, 3);
        auto* rotation = static_cast<qzcKeysQuatLinear*>(qzCreate(qzCLASS_KeysQuatLinear));
        // Two equal keys at both ends of the range keep the rotation constant, so only the
        // position moves.
        rotation->GetKeys().add(qzsKeyQuatLinear{0.0f, qzsQuat(0.0f, 0.0f, 0.0f, 1.0f)});
        rotation->GetKeys().add(qzsKeyQuatLinear{animation.frames, qzsQuat(0.0f, 0.0f, 0.0f, 1.0f)});
        auto* prs = static_cast<qzcPosRotScl*>(qzCreate(qzCLASS_PosRotScl));
        prs->SetClock(clock);
        prs->SetRotKeys(rotation);
        // Only the root's track can fold. The fold wraps the plain position keys, which must be
        // set before the drift is computed from them.
        if (isRoot && animation.fold) {
            auto* fold = static_cast<qzcKeysPoint3fLinearFold*>(qzCreate(qzCLASS_KeysPoint3fLinearFold));
            fold->SetKeys(position);
            fold->ComputeDrift();
            prs->SetPosKeys(fold);
        } else {
            prs->SetPosKeys(position);
        }
        node->SetPRS(prs);
    }
    // The function travels as the name of a child below the root, so without a "_root_perso" entry
    // none is added.
    if (root && animation.rootFunction) {
        auto* child = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        child->SetName(animation.rootFunction);
        child->Link(root);
    }
    return file;
}

std::vector<std::string> SkinNodeNames()
{
    std::vector<std::string> names;
    for (const TEST_NODE& node : kSkinNodes)
        names.push_back(node.name);
    return names;
}

int32_t MakeNodeList(PLAYER& player, std::initializer_list<const char*> names, int32_t& error)
{
    LIST list;
    for (const char* name : names) {
        SCRIPT_VALUE item;
        SetText(item, name);
        list.AddLast(item);
    }
    return player.CreateNodeList(&list, error);
}

// Compares the records pairwise by index, so order matters, and floats must match exactly, without
// tolerance. The size check is fatal because the loop indexes both lists.
void ExpectSameRecords(PLAYER& got, PLAYER& expected)
{
    ASSERT_EQ(got.animations.size(), expected.animations.size());
    for (size_t i = 0; i < got.animations.size(); ++i) {
        const CHARACTER_ANIMATION& a = got.animations[i];
        const CHARACTER_ANIMATION& b = expected.animations[i];
        SCOPED_TRACE(b.name);
        EXPECT_STREQ(a.name, b.name);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a.velocity[c], b.velocity[c]);
        EXPECT_EQ(a.factor, b.factor);
        EXPECT_EQ(a.previousFrame, b.previousFrame);
        EXPECT_EQ(a.currentFrame, b.currentFrame);
        EXPECT_EQ(a.loopPoint, b.loopPoint);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.folded, b.folded);
        EXPECT_EQ(a.functionNotSaved, b.functionNotSaved);
        // Each side looks up its clock through its own blender index. The indices themselves are
        // not compared, so they may differ as long as the clocks stand at the same frame.
        const qzcClock* clock = got.blender->GetClock(a.blenderIndex);
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->GetCurrentFrame(), expected.blender->GetClock(b.blenderIndex)->GetCurrentFrame());
    }
}
