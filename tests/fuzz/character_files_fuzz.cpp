// Fuzz target: a character's skin and animation files. Each input is
// written as a skin file and as an animation file of a fresh data root and
// read by a character of a playable scene, as `_SetMesh` and `_GetAnimation`
// read them: the skin (first over the test skin, so a later skin rebinds
// the blender by name), the animation plain and folded, the file's check
// against the skin; whatever loads is played: a slot per record, a node
// list, the clocks and a blend. A refused file must leave the character as
// it was. Every input must end without a crash, a hang, a leak or an
// out-of-bounds access. The arena runs in its stress mode.
//
// Seeds: the chunk files of fuzz_seeds, and the target's own skin and
// animation (written by the engine's writer into its data root).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "engine/Halvek.h"
#include "engine/scene/animation/control_prs.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The skin every character starts from: root, head 175 above it, an arm.
void WriteBaseSkin(const std::string& root)
{
    qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    qzcNode* parent = file.get();
    for (const char* name : {"_root_perso", "_head_perso", "arm"}) {
        auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        node->SetName(name);
        qzsMatrix3x4 local(1.0f);
        local.setPosition(qzsPoint3f(0.0f, 0.0f, parent == file.get() ? 0.0f : 175.0f));
        node->SetXformTM(local);
        node->Link(parent);
        if (parent == file.get())
            parent = node;
    }
    Check(qzSave((root + "/EXTDataSkin/base.qzs").c_str(), file.get(), 3) == qzOK);
}

// An animation of those nodes: a clock of 30 frames, each node a position
// and a rotation track of two keys.
void WriteBaseAnimation(const std::string& root)
{
    qztPtr<qzcScene> file(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
    auto* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    clock->SetRange(0.0f, 30.0f);
    file->AddClock(clock);
    for (const char* name : {"_root_perso", "_head_perso", "arm"}) {
        auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        node->SetName(name);
        node->Link(file.get());
        auto* position = static_cast<qzcKeysPoint3fLinear*>(qzCreate(qzCLASS_KeysPoint3fLinear));
        position->GetKeys().add(qzsKeyPoint3fLinear{0.0f, qzsPoint3f(0.0f, 0.0f, 0.0f)});
        position->GetKeys().add(qzsKeyPoint3fLinear{30.0f, qzsPoint3f(0.0f, 300.0f, 0.0f)});
        auto* rotation = static_cast<qzcKeysQuatLinear*>(qzCreate(qzCLASS_KeysQuatLinear));
        rotation->GetKeys().add(qzsKeyQuatLinear{0.0f, qzsQuat(0.0f, 0.0f, 0.0f, 1.0f)});
        rotation->GetKeys().add(qzsKeyQuatLinear{30.0f, qzsQuat(0.0f, 0.0f, 0.7071f, 0.7071f)});
        auto* prs = static_cast<qzcPosRotScl*>(qzCreate(qzCLASS_PosRotScl));
        prs->SetClock(clock);
        prs->SetPosKeys(position);
        prs->SetRotKeys(rotation);
        node->SetPRS(prs);
    }
    Check(qzSave((root + "/EXTDataAnimation/base.qzs").c_str(), file.get(), 3) == qzOK);
}

// The data root is the folder the engine starts in: the target enters a
// fresh one for the start only and goes back, so that the corpus, the
// artifacts and the paths given on the command line stay where they were.
std::string Start()
{
    char folder[] = "/tmp/character-fuzz-XXXXXX";
    Check(mkdtemp(folder) != nullptr);
    char* const started = getcwd(nullptr, 0);
    Check(started != nullptr);
    Check(chdir(folder) == 0);
    const std::string root(folder);
    mkdir((root + "/EXTDataSkin").c_str(), 0700);
    mkdir((root + "/EXTDataAnimation").c_str(), 0700);
    StartStressedPrograms();
    SetDebugPrintSwitch(false);
    GetGameEngine();
    Check(chdir(started) == 0);
    std::free(started);
    Check(root == GetDataRoot());
    WriteBaseSkin(GetDataRoot());
    WriteBaseAnimation(GetDataRoot());
    return GetDataRoot();
}

void Play(PLAYER& player)
{
    for (size_t i = 0; i < player.animations.size() && i < PLAYER::kBlendSlots; ++i)
        player.AddBlendSlot(int32_t(i), 1.0f, -1, i % 2 == 0);
    for (float dt : {1.0f / 30.0f, 0.5f, 100.0f}) {
        player.AdvanceClocks(dt);
        player.Blend(dt);
    }
    for (size_t i = 0; i < player.animations.size(); ++i) {
        player.IsAnimationAtEnd(int32_t(i));
        player.GetAnimationFrame(int32_t(i));
        player.GetAnimationTotalTime(int32_t(i));
    }
    int32_t user = -1;
    player.CreateUserAnimation(user);
}

void Read(const uint8_t* data, size_t size)
{
    const std::string root(GetDataRoot());
    WriteFile(root + "/EXTDataSkin/fuzz.qzs", data, size);
    WriteFile(root + "/EXTDataAnimation/fuzz.qzs", data, size);
    auto* scene = new SCENE();
    auto* player = new PLAYER(scene, true);
    Check(player->LoadSkin("base.qzs"));
    int32_t index = -1;
    Check(player->LoadAnimation("base.qzs", index, false));
    player->LoadAnimation("fuzz.qzs", index, false);
    player->LoadAnimation("fuzz.qzs", index, true);
    bool folds = false;
    player->CheckAnimation("fuzz.qzs", folds);
    qzcScene* skin = player->skinScene.get();
    if (!player->LoadSkin("fuzz.qzs"))
        Check(player->skinScene.get() == skin);
    Check(player->nodeBlends.size() == size_t(player->blender ? player->blender->GetNodeCount() : 0));
    Play(*player);
    // A fresh character whose first skin is the input.
    auto* fresh = new PLAYER(scene, true);
    if (fresh->LoadSkin("fuzz.qzs")) {
        fresh->LoadAnimation("fuzz.qzs", index, false);
        Play(*fresh);
    }
    fresh->DeleteLater();
    player->DeleteLater();
    scene->DeleteLater();
    FlushDeletedObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = Start();
    (void)root;
    if (size > 65536)
        return 0;
    Read(data, size);
    return 0;
}
