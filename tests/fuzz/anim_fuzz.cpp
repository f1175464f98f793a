// Runs the animation classes over chunk files of arbitrary bytes: whatever
// loads is evaluated. A track is read at times before, inside and after its
// keys with fresh and stale cursors; a controller drives a node, a camera
// and a light; a blender blends every slot over in- and out-of-range
// indices and writes its nodes. Anything that loads saves and loads again.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/Halvek.h"
#include "engine/scene/animation/control.h"
#include "engine/scene/animation/keys_fold.h"
#include "tests/fuzz/scene_file_fuzz.h"

namespace {

const float kTimes[] = {-1e30f, -5.0f, 0.0f, 0.5f, 1.0f, 3.25f, 10.0f, 100.0f, 1e30f, INFINITY, NAN};

void Track(qzcKeys* track)
{
    // Room for the largest value type, with a guard word after it.
    float value[5] = {0, 0, 0, 0, 0};
    const uint32_t cursors[] = {0u, 1u, 7u, 0xFFFFFFFFu};
    for (uint32_t start : cursors) {
        uint32_t cursor = start;
        for (float t : kTimes)
            track->GetValue(t, value, cursor);
    }
    track->GetKeyCount();
    if (qzIsKindOf(track->Class(), qzCLASS_KeysFold)) {
        qzcKeysFold* fold = static_cast<qzcKeysFold*>(track);
        fold->EnableFolding(1);
        fold->GetLength(value);
        uint32_t cursor = 0;
        for (float t : kTimes)
            fold->GetValue(t, value, cursor);
    }
}

void Control(qzcControl* control)
{
    qztPtr<qzcNode> node(static_cast<qzcNode*>(qzCreate(qzCLASS_Node)));
    qztPtr<qzcReference> camera(qzCreate(qzCLASS_Camera));
    qztPtr<qzcReference> light(qzCreate(qzCLASS_LightOmni));
    for (float frame : {0.0f, 2.0f, 50.0f}) {
        if (qzcClock* clock = control->GetClock())
            clock->SetCurrentFrame(frame);
        control->Update(node);
        control->Update(camera);
        control->Update(light);
        control->Update(control);  // not a node: left alone
    }
}

void Blender(qzcMultiAnim* blender)
{
    const int32_t n = blender->GetNodeCount();
    const int32_t slots = blender->GetAnimationCount();
    blender->Reset(0, n - 1);
    const int32_t nodes[] = {-1, 0, 1, n - 1, n, 1000};
    const float weights[] = {0.5f, 1.0f, 2.0f, -1.0f, 0.0f, 3.0f};
    const qzsNodeBlend list[] = {{0, 0.25f}, {n, 1.0f}, {-7, 1.0f}, {n - 1, 0.75f}};
    for (int32_t s = -1; s <= slots; ++s)
        for (float t : kTimes) {
            blender->AddBlend(s, t, 0.5f);
            blender->AddBlend(s, t, weights, nodes, 6);
            blender->SetBlend(s, t, list, 4);
            blender->ApplyAnim(s, t, -3, n + 3);
            blender->SetPosKey(qzsPoint3f(1.0f, 2.0f, 3.0f), 0, s);
        }
    blender->Update(0, 0.0f);
    if (n > 0)
        blender->RemoveNode(blender->GetNode(0));
    blender->AddBlend(0, 1.0f, 1.0f);
    blender->CreateUserAnimation();
    blender->RemoveAnimation(0);
    blender->DummyHierarchy();
    blender->Update(0, 0.0f);
}

void Exercise(qzcReference* top)
{
    const qzsClassInfo* record = top->Class();
    if (qzIsKindOf(record, qzCLASS_Keys))
        Track(static_cast<qzcKeys*>(top));
    if (qzIsKindOf(record, qzCLASS_Control))
        Control(static_cast<qzcControl*>(top));
    if (qzIsKindOf(record, qzCLASS_MultiAnim))
        Blender(static_cast<qzcMultiAnim*>(top));
    if (qzIsKindOf(record, qzCLASS_Node)) {
        qzcNode* node = static_cast<qzcNode*>(top);
        int32_t count = 0;
        qzFree(qzGetFoldingTranslation(node, count, 1));
        qzCheckForFolding(node, 1);
        if (qzIsKindOf(record, qzCLASS_Scene))
            qzSetAnimation(node, static_cast<qzcScene*>(node));
        node->Update(1);
        qzRemoveAnimation(node);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top)
        return 0;
    // Saved before Exercise, which changes the graph.
    const std::string first = SaveOrTrap(top, 0);
    Exercise(top);
    Exercise(ReloadOrTrap(first));
    return 0;
}
