// A foreground frame both renderers' scene tests place among a scene's
// frames: each time it is drawn it notes its name in the test's list and
// the camera on top of the device's camera stack at that moment; when asked
// to, it also notes whether the device was inside a BeginScene (probed by
// a second BeginScene, which is refused inside one, leaving the device as
// it was).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "renderers/d3d9/dx_gfx.h"

namespace twin_frames {

class RecordingFrame : public qzcFrame {
public:
    RecordingFrame(std::vector<std::string>* drawn, std::string name, bool probeScene = false)
        : m_drawn(drawn), m_name(std::move(name)), m_probeScene(probeScene)
    {
    }
    void Render() override
    {
        qzcDxGfx* gfx = qzGetDxGfx();
        m_drawn->push_back(m_name);
        cameras.push_back(gfx ? gfx->GetCamera() : nullptr);
        if (!m_probeScene)
            return;
        IDirect3DDevice9* device = gfx ? gfx->GetDevice() : nullptr;
        bool inside = true;
        if (device && device->BeginScene() == D3D_OK) {
            device->EndScene();
            inside = false;
        }
        inScene.push_back(inside);
    }
    std::vector<qzcCamera*> cameras;
    // Only noted when the frame probes the device.
    std::vector<bool> inScene;

private:
    std::vector<std::string>* m_drawn;
    std::string m_name;
    bool m_probeScene;
};

} // namespace twin_frames
