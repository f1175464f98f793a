// What both renderers' scene frames share: the hand-over of the frame's
// scene, and what a drawing of that scene into the frame's rectangle
// changes and puts back.
//
// A scene frame draws its scene as the scene draws itself, with the
// scene's clears done by each camera inside the frame's rectangle instead
// of over the whole target. qzcDxFrameSceneDrawing saves the device
// layer's target and viewports, the scene twin's flags and every camera
// twin's flags and viewport, moves the scene's clear bits onto the cameras
// and gives each camera the frame's rectangle; Restore puts all of it back.
//
// What always holds: qzDxSynchronizeFrameScene runs on the engine thread
// in the hand-over; qzcDxFrameSceneDrawing on the drawing thread, where it
// changes twins only, never an engine object (the engine thread may be
// changing those now).
#pragma once

#include <vector>

#include "engine/Halvek.h"

class qzcDxCamera;
class qzcDxGfx;

// The scene's graph synchronised into its twins (nothing without a scene).
void qzDxSynchronizeFrameScene(qzcScene* scene);

class qzcDxFrameSceneDrawing {
public:
    // Saves, then changes for the drawing: the scene twin's flags lose their
    // clear bits, and each camera twin of the list (those of the camera twin
    // class given) gains them and takes the rectangle as its viewport.
    qzcDxFrameSceneDrawing(qzcDxGfx* gfx, uint32_t& sceneFlags, const qztPtrArray<qzcCamera>& cameras,
                           uint32_t cameraTwinClassId, const qzsAABB& rectangle);
    // Everything saved put back; the saved target selected again (the scene
    // may have drawn into one of its own).
    void Restore();

private:
    struct qzsSavedCamera {
        qzcDxCamera* twin;
        uint32_t flags;
        qzsRect viewport;
    };

    qzcDxGfx* m_gfx;
    qzcTextureRender* m_target;
    qzsRect m_mainViewport;
    qzsRect m_viewport;
    uint32_t& m_sceneFlags;
    uint32_t m_savedSceneFlags;
    std::vector<qzsSavedCamera> m_cameras;
};
