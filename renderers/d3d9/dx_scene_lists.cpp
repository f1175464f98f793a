// The scene twins' copy of their engine scene (see dx_scene_lists.h).
#include "renderers/d3d9/dx_scene_lists.h"

#include <algorithm>
#include <vector>

#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_frame_picture.h"

namespace {

qzcFrame* FrameOf(qzcReference* object)
{
    return object && qzIsKindOf(object->Class(), qzCLASS_Frame) ? static_cast<qzcFrame*>(object) : nullptr;
}

// Makes the list hold exactly these entries, in this order (the new one
// referenced before the old one is let go).
template <class T>
void Mirror(qztPtrArray<T>& list, const std::vector<T*>& entries)
{
    for (int32_t i = 0; i < int32_t(entries.size()); ++i) {
        if (i < list.size())
            list.set(i, entries[size_t(i)]);
        else
            list.add(entries[size_t(i)]);
    }
    while (list.size() > int32_t(entries.size()))
        list.removeAt(list.size() - 1);
}

} // namespace

void qzsDxSceneLists::Copy(qzcScene* scene)
{
    qzcBaseTexture* texture = scene->GetRenderTarget();
    target = texture && qzIsKindOf(texture->Class(), qzCLASS_TextureRender) ? static_cast<qzcTextureRender*>(texture)
                                                                           : nullptr;
    background = FrameOf(scene->GetBackground());
    if (background)
        background->Synchronize();
    const qzsColor8 colour = scene->GetBackgroundColor();
    backgroundColor = D3DCOLOR(colour.b) | D3DCOLOR(colour.g) << 8 | D3DCOLOR(colour.r) << 16 |
                      D3DCOLOR(colour.a) << 24;

    std::vector<qzcCamera*> copied;
    for (int32_t i = 0; i < scene->GetCameraCount(); ++i)
        if (qzcCamera* camera = scene->GetCamera(i)) {
            camera->qzcBaseNode::Synchronize();
            copied.push_back(camera);
        }
    Mirror(cameras, copied);

    std::vector<qzcFrame*> sorted;
    for (int32_t i = 0; i < scene->GetFrameCount(); ++i)
        if (qzcFrame* frame = FrameOf(scene->GetFrame(i))) {
            frame->Synchronize();
            sorted.push_back(frame);
        }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const qzcFrame* a, const qzcFrame* b) { return qzDxCompareFrames(a, b) < 0; });
    Mirror(frames, sorted);

    std::vector<qzcScene*> subScenes;
    for (int32_t i = 0; i < scene->GetSceneCount(); ++i)
        if (qzcScene* sub = scene->GetScene(i)) {
            sub->qzcBaseNode::Synchronize();
            subScenes.push_back(sub);
        }
    Mirror(scenes, subScenes);
}

void qzsDxSceneLists::Clear()
{
    target = nullptr;
    scenes.clear();
    frames.clear();
    cameras.clear();
    background = nullptr;
}

void qzsDxSceneLists::RenderScenes()
{
    for (int32_t i = 0; i < scenes.size(); ++i)
        if (qzcScene* scene = scenes[i])
            if (qzcRenderable* twin = scene->GetRender())
                twin->Render(static_cast<qzcBaseNode*>(scene));
}

void qzsDxSceneLists::DrawBackground(IDirect3DDevice9* device)
{
    if (!background)
        return;
    qzDxSetFrameState(device);
    background->Render();
    qzDxEndFrameState(device);
}
