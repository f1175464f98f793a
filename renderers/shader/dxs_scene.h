// qzcDxsScene: the shader renderer's twin of an engine scene, what the
// device draws each frame. It is a sector twin (the scene's own 3D
// content) that also keeps the scene's cameras, its foreground 2D frames
// sorted for drawing, its background frame, its sub-scenes and its render
// target. Drawing a frame: the target is selected, the colour-write mask
// set from flag bits 5-8 and the target cleared as flag bits 2 (depth),
// 3 (stencil) and 4 (colour) say; then for each camera whose twin begins:
// BeginScene, the camera pushed on the device's camera stack, background
// frame, the sector's passes, foreground frames, the camera popped,
// EndScene; drawn or skipped, the scene's target is selected again, so the
// next camera starts with the full viewport. Sub-scenes draw after all
// cameras, each a whole scene of its own.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over and is the only writer of the lists; Render on the drawing
// thread. A camera whose twin is not this renderer's camera twin is
// skipped. Every BeginScene has its EndScene before Render returns.
#pragma once

#include "renderers/d3d9/dx_scene_lists.h"
#include "renderers/shader/dxs_sector.h"

class qzcDxsCamera;

class qzcDxsScene : public qzcDxsSector {
    QZ_CLASS(qzcDxsScene)
public:
    // Scene node flag bits.
    static constexpr uint32_t kClearDepth = 0x4;
    static constexpr uint32_t kClearStencil = 0x8;
    static constexpr uint32_t kClearColor = 0x10;
    static constexpr uint32_t kClearBits = kClearDepth | kClearStencil | kClearColor;

    ~qzcDxsScene() override;
    void Synchronize(void* owner) override;
    void Render(void* context) override;

    // Drawing through the camera on top of the device's camera stack,
    // whose constants are loaded: background frame, the sector's passes,
    // foreground frames.
    void RenderThroughCamera(const qzsFrustum& frustum);

    const qztPtrArray<qzcCamera>& GetCameras() const { return m_lists.cameras; }
    const qztPtrArray<qzcFrame>& GetFrames() const { return m_lists.frames; }
    const qztPtrArray<qzcScene>& GetScenes() const { return m_lists.scenes; }
    qzcFrame* GetBackgroundFrame() const { return m_lists.background; }
    qzcTextureRender* GetRenderTarget() const { return m_lists.target; }
    D3DCOLOR GetBackgroundColor() const { return m_lists.backgroundColor; }
    // The colour-write mask of flag bits 5-8.
    DWORD GetColorWriteMask() const { return (m_flags >> 5) & 0xF; }
    // The scene's flags word as the frames that draw a scene change it for
    // one drawing and put it back.
    uint32_t& FlagsForDrawing() { return m_flags; }

    // The camera's twin when it is this renderer's camera twin, else null.
    static qzcDxsCamera* CameraTwinOf(qzcCamera* camera);
    // The scene's twin when it is this renderer's scene twin, else null.
    static qzcDxsScene* TwinOf(qzcScene* scene);

protected:
    qzcDxsScene() = default;

    // Selects the scene's render target, or the back buffer.
    void SelectTarget();
    // The target, the colour-write mask, the scene's clear and the ambient
    // colour.
    void BeginTarget();
    // The background frame in the 2D frame state, then depth and wrapping
    // back; the same for the foreground frames.
    void DrawBackground();
    void DrawForeground();

    qzsDxSceneLists m_lists;
};

// The state 2D frames draw from (qzDxSetFrameState), and the way back to
// the 3D state after them: depth test and writes on, sampler 0 wrapping.
void qzDxsBeginFrames(IDirect3DDevice9* device);
void qzDxsEndFrames(IDirect3DDevice9* device);
