// The shader renderer's 2D frame twins: picture, plain background,
// background-with-frames, text and UV frames, drawn by the layer's shared
// frame code under this renderer's class ids and names. As in the
// fixed-function renderer, a picture whose texture gives no device texture
// shows the device's white texture (with its size for pixel-size frames),
// and the UV frame draws lit, so that its material gives the frame's
// colour.
//
// What always holds: as the layer's frame twins (dx_frame_*.h).
#pragma once

#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/d3d9/dx_frame_text.h"
#include "renderers/d3d9/dx_frame_uv.h"

class qzcDxsFramePicture : public qzcDxFramePicture {
    QZ_CLASS(qzcDxsFramePicture)
protected:
    qzcDxsFramePicture() : qzcDxFramePicture(true) {}
};

class qzcDxsFrameBackground : public qzcDxFrameBackground {
    QZ_CLASS(qzcDxsFrameBackground)
protected:
    qzcDxsFrameBackground() : qzcDxFrameBackground(true) {}
};

class qzcDxsFrameBackgroundFrames : public qzcDxFrameBackgroundFrames {
    QZ_CLASS(qzcDxsFrameBackgroundFrames)
protected:
    qzcDxsFrameBackgroundFrames() : qzcDxFrameBackgroundFrames(true) {}
};

class qzcDxsFrameText : public qzcDxFrameText {
    QZ_CLASS(qzcDxsFrameText)
protected:
    qzcDxsFrameText() = default;
};

class qzcDxsFrameUV : public qzcDxFrameUV {
    QZ_CLASS(qzcDxsFrameUV)
protected:
    qzcDxsFrameUV() : qzcDxFrameUV(true) {}
};
