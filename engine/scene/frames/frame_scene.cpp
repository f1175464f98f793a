// qzcFrameScene, qzcFrameBackgroundScene: the scene reference, its renderer
// data, animation and update, chunks and copy.
#include "engine/scene/frames/frame_scene.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Two frame kinds that each hold a scene reference and pass it to the shared frame code for
// opening, saving and loading. They part in two places: the first takes its scene through Instance
// when copied, the second through Clone, and only the second drives its scene, forwarding Animate
// and Update under a Visit guard. Chunks other than the scene's own go to qzcFrame.
QZ_DEFINE_CLASS(qzcFrameScene, FrameScene, 69, {10})
QZ_DEFINE_CLASS(qzcFrameBackgroundScene, FrameBackgroundScene, 83, {10})

namespace {
// Stored in files: SaveChunk writes this id and LoadChunk compares against it, so changing it
// makes saved backgrounds unreadable.
constexpr uint32_t kBackSceneChunk = qzFourCC("scn ");
}  // namespace

// ------------------------------------------------------------ scene frame

qzcFrameScene::~qzcFrameScene() { m_scene = nullptr; }

qzEcode qzcFrameScene::InitGfxRT(uint32_t flags, void*) { return OpenContent(m_scene, flags); }

void qzcFrameScene::SaveChunk(qzcStorage* storage)
{
    qzcFrame::SaveChunk(storage);
    // Without a scene no chunk is written, and a loaded frame then keeps the scene pointer it had.
    if (m_scene)
        storage->Write(m_scene, kSceneChunk);
}

qzEcode qzcFrameScene::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id == kSceneChunk)
        return qzLoadFrameRef(chunk, storage, m_scene, qzCLASS_Scene, "qzcFrameScene::LoadChunk");
    return qzcFrame::LoadChunk(chunk, storage);
}

qzEcode qzcFrameScene::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcFrame::CopyIt(source, clonage);
    // A failed base copy returns before the scene is touched.
    if (result != qzOK)
        return result;
    m_scene = static_cast<qzcScene*>(clonage->Instance(static_cast<qzcFrameScene*>(source)->m_scene));
    return qzOK;
}

// ------------------------------------------------------------ background scene

qzcFrameBackgroundScene::~qzcFrameBackgroundScene() { m_scene = nullptr; }

qzEcode qzcFrameBackgroundScene::InitGfxRT(uint32_t flags, void*) { return OpenContent(m_scene, flags); }

void qzcFrameBackgroundScene::Animate(float dt)
{
    // The guard must live until the function returns, since the nested call happens inside it.
    // With a scene that is its own background, this frame is reached again through
    // m_scene->Animate, and that second visit is not entered.
    const Visit visit(this);
    if (visit.Entered() && m_scene)
        m_scene->Animate(dt);
}

int32_t qzcFrameBackgroundScene::Update(int32_t force)
{
    const Visit visit(this);
    // A repeated visit answers 0, the same as a frame without a scene.
    if (!visit.Entered() || !m_scene)
        return 0;
    return m_scene->Update(force);
}

void qzcFrameBackgroundScene::SaveChunk(qzcStorage* storage)
{
    qzcFrame::SaveChunk(storage);
    if (m_scene)
        storage->Write(m_scene, kBackSceneChunk);
}

qzEcode qzcFrameBackgroundScene::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id == kBackSceneChunk)
        return qzLoadFrameRef(chunk, storage, m_scene, qzCLASS_Scene, "qzcFrameBackgroundScene::LoadChunk");
    return qzcFrame::LoadChunk(chunk, storage);
}

qzEcode qzcFrameBackgroundScene::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcFrame::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // Clone, where the scene frame uses Instance: each background frame steps its scene itself, so
    // two frames sharing one would both animate it.
    m_scene = static_cast<qzcScene*>(clonage->Clone(static_cast<qzcFrameBackgroundScene*>(source)->m_scene));
    return qzOK;
}
