// Runs scene-file loading over arbitrary bytes, plain and compressed, with
// the scene classes registered as the engine has them. A graph that loads is
// walked (Update, Find, Browse, Animate), saved again and reloaded, which
// must succeed.
#include <cstdint>

#include "engine/Halvek.h"
#include "tests/fuzz/scene_file_fuzz.h"

namespace {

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

// Tile-map scenes: every tile built from the scene's templates (the file's
// block and prop indices reach the lists here), placed, and the blocks'
// offsets turned every way.
void ExerciseTorvalo(qzcReference* top)
{
    if (!qzIsKindOf(top->Class(), qzCLASS_TorvaloScene))
        return;
    qzcTorvaloScene* scene = static_cast<qzcTorvaloScene*>(top);
    qzcTorvaloMap* map = scene->GetMap();
    if (!map)
        return;
    map->InitGfxRT(0, scene);
    map->Build(scene);
    for (int32_t i = 0; i < map->GetChildCount(); ++i) {
        qzcNode* child = map->GetChild(i);
        if (!qzIsKindOf(child->Class(), qzCLASS_TorvaloTile))
            continue;
        qzcTorvaloTile* tile = static_cast<qzcTorvaloTile*>(child);
        if (qzcTorvaloBlock* block = scene->GetBlock(tile->GetIndex())) {
            block->BuildXformTM(tile, scene->GetSize());
            const qztArray<uint8_t>& offsets = block->GetOffsets();
            qzFree(qzcTorvaloMap::ConvertOffset(offsets.data(), offsets.size(), tile->GetRotation(),
                                                block->GetWidth(), block->GetHeight()));
        }
    }
}

void Exercise(qzcReference* top)
{
    ExerciseFrame(top);
    ExerciseTorvalo(top);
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top)
        return 0;
    Exercise(top);
    // Sector links may close cycles in the reference graph (a link back to
    // the scene itself), and the writer orders cycles by where it met them:
    // the bytes may change, but what was written must load again.
    for (uint32_t flags : {0u, 2u})
        Exercise(ReloadOrTrap(SaveOrTrap(top, flags)));
    return 0;
}
