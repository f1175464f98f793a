// qzcScene: lists, frame operations (Animate, Update, Render), renderer data
// and the scene's chunks.
#include "engine/scene/nodes/scene.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/base/node_link.h"

// Drives a whole picture: the scene's own node tree plus the lists that hang beside it. Animate,
// Update and the renderer hooks each handle this scene first and then recurse into the sub-scenes,
// which ends only because no scene may reach itself. AddScene, SetScene and LoadScenes guard that
// rule with Reaches before they touch the list. Drawing itself is left to the renderer singleton,
// and background frames are driven through function pointers of the node link, which may be null.
QZ_DEFINE_CLASS(qzcScene, Scene, 8, {7})

namespace {

constexpr uint32_t kCameraChunk = qzFourCC("came");
constexpr uint32_t kBackColorChunk = qzFourCC("bckg");
constexpr uint32_t kBackFrameChunk = qzFourCC("bgpt");
constexpr uint32_t kFrameChunk = qzFourCC("fram");
constexpr uint32_t kPostChunk = qzFourCC("post");

constexpr const char* kSceneWhere = "qzcScene::LoadChunk";

} // namespace

qzcScene::qzcScene() : m_backgroundColor(0, 0, 0, 0)
{
    // 0xF4 is 0x80 + 0x40 + 0x20 + 0x10 + 0x4: write blue, green and red, clear colour and clear
    // depth. Clearing the stencil (0x8) and writing alpha (0x100) are not raised here.
    m_flags.raise(0xF4);
}

qzcScene::~qzcScene()
{
    // The members are let go in reverse order of declaration, the order their own destructors
    // would follow.
    m_target = nullptr;
    m_scenes.free();
    m_clocks.free();
    m_posts.free();
    m_frames.free();
    m_cameras.free();
    m_background = nullptr;
}

void qzcScene::SetCamera(qzcCamera* camera)
{
    // Replaces the whole list, where AddCamera keeps the cameras already there.
    m_cameras.clear();
    m_cameras.add(camera);
}

void qzcScene::SetPostProcess(qzcPostProcess* post)
{
    m_posts.clear();
    m_posts.add(post);
}

// Depth-first search down the sub-scene lists. A scene reaches itself, which is what makes adding
// a scene to itself fail. The search has no visited marks, so it relies on the lists being free of
// cycles already.
int32_t qzcScene::Reaches(const qzcScene* target) const
{
    if (this == target)
        return 1;
    for (int32_t i = 0; i < m_scenes.size(); ++i)
        if (m_scenes[i] && m_scenes[i]->Reaches(target))
            return 1;
    return 0;
}

int32_t qzcScene::AddScene(qzcScene* scene)
{
    // The question is asked of the new scene, not of this one: if B already lists A, then
    // A.AddScene(B) finds A through B and is refused. Linking the same sub-scene under two parents
    // closes no loop and passes.
    if (scene && scene->Reaches(this)) {
        qzLogError("qzcScene::AddScene -> the scene would contain itself\n");
        return -1;
    }
    return m_scenes.addOnce(scene);
}

qzEcode qzcScene::SetScene(qzcScene* scene)
{
    // Checked before the clear, so a refused scene leaves the current list as it was.
    if (scene && scene->Reaches(this)) {
        qzLogError("qzcScene::AddScene -> the scene would contain itself\n");
        return qzFAIL;
    }
    m_scenes.clear();
    m_scenes.add(scene);
    return qzOK;
}

// Overrides the node's linking so that a scene stays out of any tree: the call is logged and
// nothing changes.
void qzcScene::Link(qzcNode*) { qzLogError("qzcScene::Link -> Access to abstract function\n"); }

void qzcScene::Unlink() { qzLogError("qzcScene::Unlink -> Access to abstract function\n"); }

// ------------------------------------------------------------ frame

namespace {
// The background frame when it is one (a file's "bgpt" is checked on load;
// SetBackground takes any reference). The frames stand above the scene: it
// animates and updates them through the node link.
qzcReference* BackgroundFrame(qzcReference* background)
{
    // Anything that is not a frame gives null, so the callers skip it instead of handing a foreign
    // object to the frame functions.
    return background && qzIsKindOf(background->Class(), qzCLASS_Frame) ? background : nullptr;
}
}  // namespace

void qzcScene::Animate(float dt)
{
    // This scene's clocks advance before its background and sub-scenes are animated. The 2D frame
    // list is not visited here.
    for (int32_t i = 0; i < m_clocks.size(); ++i)
        m_clocks[i]->Update(dt);
    const auto animate = qzGetNodeLink().animateFrame;
    if (qzcReference* background = BackgroundFrame(m_background); background && animate)
        animate(background, dt);
    for (int32_t i = 0; i < m_scenes.size(); ++i)
        m_scenes[i]->Animate(dt);
}

int32_t qzcScene::Update(int32_t force)
{
    qzcNode::Update(force);
    const auto update = qzGetNodeLink().updateFrame;
    if (qzcReference* background = BackgroundFrame(m_background); background && update)
        update(background, force);
    for (int32_t i = 0; i < m_scenes.size(); ++i)
        m_scenes[i]->Update(force);
    // Answers the force it was given, not the result of the node's update, so callers cannot read
    // from it whether the matrices changed.
    return force;
}

qzEcode qzcScene::Render(qzsGfxStat* stat)
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->Render(this, stat) : qzNO_RENDERER;
}

qzEcode qzcScene::PreRender(qzsGfxStat* stat)
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->PreRender(this, stat) : qzNO_RENDERER;
}

qzcRenderable* qzcScene::SynchronizeFrame(void** node)
{
    // Converted to qzcBaseNode first, because a void pointer keeps only an address: whoever
    // receives it must cast back to qzcBaseNode. Twin and caller thus get the same pointer.
    qzcBaseNode* self = this;
    *node = self;
    qzcRenderable* twin = GetRender();
    if (twin)
        twin->Synchronize(self);
    // The children are synchronized even when the scene has no twin of its own. Sub-scenes are not
    // part of this walk.
    for (int32_t i = 0; i < GetChildCount(); ++i)
        GetChild(i)->Synchronize();
    return twin;
}

// ------------------------------------------------------------ renderer

qzEcode qzcScene::InitGfxRT(uint32_t flags, void* context)
{
    // The tree opens first, then the lists, and the first failure ends the walk. What was opened
    // before it is not released here.
    qzEcode result = qzcSector::InitGfxRT(flags, context);
    if (result != qzOK)
        return result;
    if (m_background && (result = m_background->InitGfxRT(flags, context)) != qzOK)
        return result;
    for (int32_t i = 0; i < m_frames.size(); ++i)
        if ((result = m_frames[i]->InitGfxRT(flags, context)) != qzOK)
            return result;
    for (int32_t i = 0; i < m_posts.size(); ++i)
        if ((result = m_posts[i]->InitGfxRT(flags, context)) != qzOK)
            return result;
    // The target receives itself as the context, unlike the others, which get the caller's.
    if (m_target && (result = m_target->InitGfxRT(flags, m_target.get())) != qzOK)
        return result;
    for (int32_t i = 0; i < m_scenes.size(); ++i)
        if ((result = m_scenes[i]->InitGfxRT(flags, context)) != qzOK)
            return result;
    return qzOK;
}

void qzcScene::ReleaseGfxRT(uint32_t flags, void* context)
{
    qzcSector::ReleaseGfxRT(flags, context);
    for (int32_t i = 0; i < m_frames.size(); ++i)
        m_frames[i]->ReleaseGfxRT(flags, context);
    for (int32_t i = 0; i < m_posts.size(); ++i)
        m_posts[i]->ReleaseGfxRT(flags, context);
    for (int32_t i = 0; i < m_scenes.size(); ++i)
        m_scenes[i]->ReleaseGfxRT(flags, context);
}

// ------------------------------------------------------------ chunks

void qzcScene::SaveChunk(qzcStorage* storage)
{
    qzcSector::SaveChunk(storage);
    m_cameras.save(storage, kCameraChunk);
    storage->Write(&m_backgroundColor, sizeof(m_backgroundColor), kBackColorChunk);
    // Background and target are written only when set, so a file without these chunks leaves both
    // null on load.
    if (m_background)
        storage->Write(m_background, kBackFrameChunk);
    m_frames.save(storage, kFrameChunk);
    m_posts.save(storage, kPostChunk);
    m_clocks.save(storage, kClockChunk);
    m_scenes.save(storage, kSceneChunk);
    if (m_target)
        storage->Write(m_target, kTargetChunk);
}

// Does the work of qzLoadKindList by hand because each entry also needs the loop check. The chunk
// holds one 4-byte reference per scene: a size of 12 gives three reads.
qzEcode qzcScene::LoadScenes(qzcStorage* storage, uint32_t size)
{
    m_scenes.clear();
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = storage->Read();
        // Null has two meanings: with a failed storage the load stops, otherwise just this entry
        // is skipped and the rest still load.
        if (!object) {
            if (storage->Failed())
                return qzFILE_ERROR;
            continue;
        }
        // The kind must be checked before the cast, since the file decides what object arrives.
        if (!qzCheckKind(object, StaticClass()->id, kSceneWhere))
            continue;
        qzcScene* scene = static_cast<qzcScene*>(object);
        // Tested against the list as it stands after the earlier entries. A refused entry is
        // dropped and loading goes on, so one bad reference does not cost the whole scene.
        if (scene->Reaches(this)) {
            qzLogError("qzcScene::LoadChunk -> the scene would contain itself\n");
            continue;
        }
        m_scenes.addOnce(scene);
    }
    return qzOK;
}

qzEcode qzcScene::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kCameraChunk:
        // A list that already has entries marks the chunk as repeated. A first chunk that left the
        // list empty does not count, so a later one is still read.
        if (m_cameras.size())
            return qzRepeatedChunk(chunk, kSceneWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_Camera, kSceneWhere, m_cameras);
    case kBackColorChunk:
        // Plain data with no repeat check: a later colour overwrites an earlier one.
        return storage->Read(&m_backgroundColor, sizeof(m_backgroundColor));
    case kBackFrameChunk:
        if (m_background)
            return qzRepeatedChunk(chunk, kSceneWhere);
        m_background = qzLoadKindRef(storage, qzCLASS_Frame, kSceneWhere);
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    case kFrameChunk:
        if (m_frames.size())
            return qzRepeatedChunk(chunk, kSceneWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_Frame, kSceneWhere, m_frames);
    case kPostChunk:
        if (m_posts.size())
            return qzRepeatedChunk(chunk, kSceneWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_PostProcess, kSceneWhere, m_posts);
    case kClockChunk:
        if (m_clocks.size())
            return qzRepeatedChunk(chunk, kSceneWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_Clock, kSceneWhere, m_clocks);
    case kSceneChunk:
        if (m_scenes.size())
            return qzRepeatedChunk(chunk, kSceneWhere);
        return LoadScenes(storage, chunk.size);
    case kTargetChunk:
        if (m_target)
            return qzRepeatedChunk(chunk, kSceneWhere);
        // Loading insists on a render texture, although the member and SetRenderTarget accept any
        // qzcBaseTexture.
        m_target = static_cast<qzcBaseTexture*>(qzLoadKindRef(storage, qzCLASS_TextureRender, kSceneWhere));
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    default:
        return qzcSector::LoadChunk(chunk, storage);
    }
}

// ------------------------------------------------------------ deep copy

qzEcode qzcScene::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    // The base copy comes first, and if it fails the scene's own lists and background stay
    // untouched.
    const qzEcode result = qzcSector::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcScene* from = static_cast<qzcScene*>(source);
    // Each list is emptied before it is filled, so copying into a scene that already has entries
    // replaces them. One clone is requested per source entry, in source order.
    m_cameras.clear();
    for (int32_t i = 0; i < from->m_cameras.size(); ++i)
        m_cameras.add(static_cast<qzcCamera*>(clonage->Clone(from->m_cameras[i])));
    m_frames.clear();
    for (int32_t i = 0; i < from->m_frames.size(); ++i)
        m_frames.add(clonage->Clone(from->m_frames[i]));
    m_posts.clear();
    for (int32_t i = 0; i < from->m_posts.size(); ++i)
        m_posts.add(static_cast<qzcPostProcess*>(clonage->Clone(from->m_posts[i])));
    m_scenes.clear();
    for (int32_t i = 0; i < from->m_scenes.size(); ++i)
        m_scenes.add(static_cast<qzcScene*>(clonage->Clone(from->m_scenes[i])));
    m_backgroundColor = from->m_backgroundColor;
    // Background and target go through Instance, not Clone as the list entries do; keep the two
    // apart when adding a member.
    m_background = clonage->Instance(from->m_background);
    m_target = static_cast<qzcBaseTexture*>(clonage->Instance(from->m_target));
    return qzOK;
}
