// Runs scene-file loading over arbitrary bytes, plain and compressed, with
// the scene classes registered as the engine has them. A graph that loads is
// walked (Update, Find, Browse, Animate), saved again and reloaded, which
// must succeed.
#include <cstdint>
#include <string>

#include "engine/Halvek.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_node.h"

namespace {

std::string Save(qzcReference* top, uint32_t flags)
{
    qzEcode result = qzFAIL;
    std::string bytes = SaveToMemory(top, flags, &result);
    if (result != qzOK)
        __builtin_trap();
    return bytes;
}

qzFlags Visit(qzsNodeInfo* info)
{
    ++*static_cast<int*>(info->user);
    return qzFlags(1);
}

// Frames: their own animation and update, and every text item measured
// through a camera over a display the size of a small screen.
void ExerciseFrame(qzcReference* object)
{
    if (!object || !qzIsKindOf(object->Class(), qzCLASS_Frame))
        return;
    qzcFrame* frame = static_cast<qzcFrame*>(object);
    frame->Animate(0.25f);
    frame->Update(1);
    if (!qzIsKindOf(frame->Class(), qzCLASS_FrameText))
        return;
    qzcFrameText* text = static_cast<qzcFrameText*>(frame);
    qztPtr<qzcCamera> camera;
    camera.New();
    for (int32_t i = 0; i < text->GetTextCount(); ++i) {
        text->GetTextWidth(i);
        text->GetTextWidthInView(i, camera);
        text->GetCharPosition(i, 3);
        text->GetDrawnCharCount(i, camera);
    }
}

void Exercise(qzcReference* top)
{
    ExerciseFrame(top);
    if (qzIsKindOf(top->Class(), qzcScene::StaticClass()->id)) {
        qzcScene* scene = static_cast<qzcScene*>(top);
        ExerciseFrame(scene->GetBackground());
        for (int32_t i = 0; i < scene->GetFrameCount(); ++i)
            ExerciseFrame(scene->GetFrame(i));
    }
    if (qzIsKindOf(top->Class(), qzcScene::StaticClass()->id))
        static_cast<qzcScene*>(top)->Animate(0.25f);
    if (qzIsKindOf(top->Class(), qzcBaseNode::StaticClass()->id)) {
        qzcBaseNode* node = static_cast<qzcBaseNode*>(top);
        node->Update(1);
        node->Update(0);
        node->Find("n");
        int visited = 0;
        qzsNodeInfo info{nullptr, &Visit, &visited};
        node->Browse(&info);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    // Only the output stream of the test classes: the fuzzed files reach
    // the engine's own classes and nothing else.
    qzRegisterUserClass(MemoryOut::StaticClass());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top)
        return 0;
    Exercise(top);
    // Sector links may close cycles in the reference graph (a link back to
    // the scene itself), and the writer orders cycles by where it met them:
    // the bytes may change, but what was written must load again.
    for (uint32_t flags : {0u, 2u}) {
        const std::string first = Save(top, flags);
        qztPtr<qzcReference> again = LoadFromMemory(first.data(), first.size());
        if (!again)
            __builtin_trap();
        Exercise(again);
    }
    return 0;
}
