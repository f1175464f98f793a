// The fixed-function renderer's 2D frame twins: picture, plain background,
// background-with-frames, text and UV frames, drawn by the layer's shared
// frame code under this renderer's class ids and names. This renderer's
// own choices: a picture whose texture gives no device texture shows the
// device's white texture (with its size for pixel-size frames), and the UV
// frame draws lit, so that its material gives the frame's colour.
//
// What always holds: as the layer's frame twins (dx_frame_*.h).
#pragma once

#include "renderers/d3d9/dx_frame_picture.h"
#include "renderers/d3d9/dx_frame_text.h"
#include "renderers/d3d9/dx_frame_uv.h"

class qzcDxnsFramePicture : public qzcDxFramePicture {
    QZ_CLASS(qzcDxnsFramePicture)
protected:
    qzcDxnsFramePicture() : qzcDxFramePicture(true) {}
};

class qzcDxnsFrameBackground : public qzcDxFrameBackground {
    QZ_CLASS(qzcDxnsFrameBackground)
protected:
    qzcDxnsFrameBackground() : qzcDxFrameBackground(true) {}
};

class qzcDxnsFrameBackgroundFrames : public qzcDxFrameBackgroundFrames {
    QZ_CLASS(qzcDxnsFrameBackgroundFrames)
protected:
    qzcDxnsFrameBackgroundFrames() : qzcDxFrameBackgroundFrames(true) {}
};

class qzcDxnsFrameText : public qzcDxFrameText {
    QZ_CLASS(qzcDxnsFrameText)
protected:
    qzcDxnsFrameText() = default;
};

class qzcDxnsFrameUV : public qzcDxFrameUV {
    QZ_CLASS(qzcDxnsFrameUV)
protected:
    qzcDxnsFrameUV() : qzcDxFrameUV(true) {}
};
