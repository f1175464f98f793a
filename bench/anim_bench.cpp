// One frame of the character pipeline: four animations blended over a
// 60-bone hierarchy (reset, four AddBlend passes with per-node weights,
// Update into the local matrices, then the hierarchy's matrix update), for
// one character and for 100 characters that share the animation scenes but
// play them at their own frames.
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Halvek.h"
#include "engine/scene/animation/control_prs.h"
#include "tests/support/silent_log.h"

namespace {

// Builds a synthetic skeleton and four keyed animation scenes whose nodes carry the same names,
// then times posing the skeleton from them. Shared starts the SDK and makes the animations and
// blend weights once, and both benchmarks draw on them. Make gives a character its own skeleton,
// blender and frame counters, and Frame advances and poses one character. Only the Frame calls are
// inside the timed loops.
constexpr int kBones = 60;
constexpr int kAnimations = 4;
constexpr int kKeys = 31;  // a key every 4 frames over 120 frames

void BoneName(char (&name)[16], int i) { std::snprintf(name, sizeof(name), "bone%02d", i); }

// A skeleton: bone i hangs under bone (i - 1) / 3.
qzcNode* Skeleton()
{
    std::vector<qzcNode*> bones;
    char name[16];
    for (int i = 0; i < kBones; ++i) {
        qzcNode* bone = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        BoneName(name, i);
        bone->SetName(name);
        // The parent's index is below i, so it is already in the list: bones 1 to 3 hang under
        // bone 0, bone 4 under bone 1.
        if (i > 0)
            bone->Link(bones[size_t((i - 1) / 3)]);
        bones.push_back(bone);
    }
    return bones[0];
}

qzcScene* Animation(int a)
{
    qzcScene* scene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene));
    qzcClock* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    // Ends at the last key's time, (31 - 1) * 4 = 120. The 120 in Make and Frame has to follow a
    // change to kKeys.
    clock->SetRange(0, float((kKeys - 1) * 4));
    scene->AddClock(clock);
    char name[16];
    for (int i = 0; i < kBones; ++i) {
        qzcNode* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        BoneName(name, i);
        node->SetName(name);
        node->Link(scene);
        qzcKeysPoint3fLinear* pos = static_cast<qzcKeysPoint3fLinear*>(qzCreate(qzCLASS_KeysPoint3fLinear));
        qzcKeysQuatLinear* rot = static_cast<qzcKeysQuatLinear*>(qzCreate(qzCLASS_KeysQuatLinear));
        for (int k = 0; k < kKeys; ++k) {
            const float angle = 0.05f * float(k + a + i);
            pos->GetKeys().add(qzsKeyPoint3fLinear{float(k * 4), qzsPoint3f(float(i), float(a), float(k))});
            // (0, sin, 0, cos) has unit length at any angle. For k = 2, a = 1, i = 3 the angle is
            // 0.05 * 6 = 0.3, a turn of 0.6 radians about Y.
            rot->GetKeys().add(
                qzsKeyQuatLinear{float(k * 4), qzsQuat(0.0f, std::sin(angle), 0.0f, std::cos(angle))});
        }
        qzcPosRotScl* prs = static_cast<qzcPosRotScl*>(qzCreate(qzCLASS_PosRotScl));
        prs->SetClock(clock);
        prs->SetPosKeys(pos);
        prs->SetRotKeys(rot);
        node->SetPRS(prs);
    }
    return scene;
}

struct Character {
    qztPtr<qzcNode> skeleton;
    qztPtr<qzcMultiAnim> blender;
    float frames[kAnimations];
};

struct Fixture {
    Fixture()
    {
        // Comes before Animation, which creates SDK objects.
        qzInitSDK(&silent);
        for (int a = 0; a < kAnimations; ++a)
            animations.emplace_back(Animation(a));
        // Four passes at 0.25 add up to a weight of 1 on every bone.
        for (int i = 0; i < kBones; ++i)
            blend.push_back({i, 0.25f});
    }
    Character Make(int seed)
    {
        Character c;
        c.skeleton = Skeleton();
        c.blender = static_cast<qzcMultiAnim*>(qzCreate(qzCLASS_MultiAnim));
        c.blender->InitHierarchy(c.skeleton);
        for (int a = 0; a < kAnimations; ++a) {
            // Added in index order, since Frame addresses the animations by a.
            c.blender->AddAnimation(animations[size_t(a)], 0, nullptr);
            // Start frames stay within 0 to 119: seed 0 gives 0, 13, 26, 39 and seed 20 gives 20,
            // 33, 46, 59.
            c.frames[a] = float((seed * 7 + a * 13) % 120);
        }
        return c;
    }
    SilentLog silent;
    std::vector<qztPtr<qzcScene>> animations;
    std::vector<qzsNodeBlend> blend;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void Frame(Fixture& f, Character& c)
{
    qzcMultiAnim* blender = c.blender;
    blender->Reset(0, kBones - 1);
    for (int a = 0; a < kAnimations; ++a) {
        // Each character's own frame moves on by one frame at 30 frames per
        // second, wrapping with its animation.
        c.frames[a] += 1.0f;
        // 119 steps to 120 and becomes 0. One subtraction is enough, as the step is 1 and the
        // start is below 120.
        if (c.frames[a] >= 120.0f)
            c.frames[a] -= 120.0f;
        blender->AddBlend(a, c.frames[a], f.blend.data(), kBones);
    }
    blender->Update(0, 0.0f);
    c.skeleton->Update(0);
}

void BM_BlendOneCharacter(benchmark::State& state)
{
    Fixture& f = Shared();
    Character c = f.Make(0);
    for (auto _ : state)
        Frame(f, c);
    // An item is one bone of one animation, 60 * 4 = 240 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBones * kAnimations);
}
BENCHMARK(BM_BlendOneCharacter)->Unit(benchmark::kMicrosecond);

void BM_BlendHundredCharacters(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<Character> crowd;
    for (int i = 0; i < 100; ++i)
        crowd.push_back(f.Make(i));
    for (auto _ : state)
        for (Character& c : crowd)
            Frame(f, c);
    state.SetItemsProcessed(int64_t(state.iterations()) * 100 * kBones * kAnimations);
}
BENCHMARK(BM_BlendHundredCharacters)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
