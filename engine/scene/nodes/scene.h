// qzcScene: the root of a scene file and of what the host draws. A sector
// whose tree is the 3D content, plus lists outside the tree: cameras to draw
// through, 2D frames (class 10) drawn over the picture, animation clocks,
// sub-scenes, post-processes, a background frame and colour and an optional
// render target (class 46). One host frame: Animate(dt), Update(0), Render.
//
// What must always hold: a scene is never linked into a tree, and no scene
// reaches itself through sub-scene lists (AddScene and loading refuse such
// an entry), so Animate, Update and the renderer hooks end.
#pragma once

#include "engine/foundation/gfx_stat.h"
#include "engine/scene/textures/base_texture.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/base/clock.h"
#include "engine/scene/nodes/post_process.h"
#include "engine/scene/nodes/sector.h"

// Scene flag bits (node flags of a scene) as renderer twins read them.
enum : uint32_t {
    qzSCENE_CLEAR_DEPTH = 0x4,
    qzSCENE_CLEAR_STENCIL = 0x8,
    qzSCENE_CLEAR_COLOR = 0x10,
    qzSCENE_WRITE_RED = 0x20,
    qzSCENE_WRITE_GREEN = 0x40,
    qzSCENE_WRITE_BLUE = 0x80,
    qzSCENE_WRITE_ALPHA = 0x100,
};

class HALVEK_API qzcScene : public qzcSector {
    QZ_CLASS(qzcScene)
public:
    ~qzcScene() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;
    int32_t Update(int32_t force) override;
    void Link(qzcNode* parent) override;
    void Unlink() override;

    void Animate(float dt);
    // 3 (no renderer) without a renderer singleton.
    qzEcode Render(qzsGfxStat* stat);
    qzEcode PreRender(qzsGfxStat* stat);
    using qzcBaseNode::Render;
    // The base renderer's copy before it draws a frame of this scene
    // (qzcGfx::Render, through the scene link): the scene's twin, then each
    // child's tree of twins, take their node's state. Answers the scene's
    // twin (null: none) and, in node, what that twin's Render takes.
    qzcRenderable* SynchronizeFrame(void** node);

    int32_t GetCameraCount() const { return m_cameras.size(); }
    qzcCamera* GetCamera(int32_t index) const { return m_cameras[index]; }
    void SetCamera(qzcCamera* camera);
    int32_t AddCamera(qzcCamera* camera) { return m_cameras.addOnce(camera); }
    void RemoveCamera(qzcCamera* camera) { m_cameras.remove(camera); }

    int32_t GetPostProcessCount() const { return m_posts.size(); }
    qzcPostProcess* GetPostProcess(int32_t index) const { return m_posts[index]; }
    void SetPostProcess(qzcPostProcess* post);
    int32_t AddPostProcess(qzcPostProcess* post) { return m_posts.add(post); }
    void RemovePostProcess(qzcPostProcess* post) { m_posts.remove(post); }

    int32_t GetSceneCount() const { return m_scenes.size(); }
    qzcScene* GetScene(int32_t index) const { return m_scenes[index]; }
    // Refused (error logged, -1) for a scene that reaches this one.
    qzEcode SetScene(qzcScene* scene);
    int32_t AddScene(qzcScene* scene);
    void RemoveScene(qzcScene* scene) { m_scenes.remove(scene); }
    // 1 when target is this scene or reachable through sub-scene lists.
    int32_t Reaches(const qzcScene* target) const;

    // Frames are objects of class 10 or its kinds; drawing, updating and
    // animating them joins with the frame classes.
    int32_t GetFrameCount() const { return m_frames.size(); }
    qzcReference* GetFrame(int32_t index) const { return m_frames[index]; }
    int32_t AddFrame(qzcReference* frame) { return m_frames.addOnce(frame); }
    void RemoveFrame(qzcReference* frame) { m_frames.remove(frame); }

    int32_t GetClockCount() const { return m_clocks.size(); }
    qzcClock* GetClock(int32_t index) const { return m_clocks[index]; }
    int32_t AddClock(qzcClock* clock) { return m_clocks.addOnce(clock); }
    void RemoveClock(qzcClock* clock) { m_clocks.remove(clock); }

    qzcReference* GetBackground() const { return m_background; }
    void SetBackground(qzcReference* frame) { m_background = frame; }
    qzsColor8 GetBackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(qzsColor8 color) { m_backgroundColor = color; }
    qzcBaseTexture* GetRenderTarget() const { return m_target; }
    void SetRenderTarget(qzcBaseTexture* target) { m_target = target; }

protected:
    qzcScene();

private:
    qzEcode LoadScenes(qzcStorage* storage, uint32_t size);

    qzsColor8 m_backgroundColor;
    qztPtr<qzcReference> m_background;
    qztPtrArray<qzcCamera> m_cameras;
    qztPtrArray<qzcReference> m_frames;
    qztPtrArray<qzcPostProcess> m_posts;
    qztPtrArray<qzcClock> m_clocks;
    qztPtrArray<qzcScene> m_scenes;
    qztPtr<qzcBaseTexture> m_target;
};
