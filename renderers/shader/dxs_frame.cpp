// The shader renderer's 2D frame twin records (see dxs_frame.h).
#include "renderers/shader/dxs_frame.h"

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_ids.h"

// Registers the five 2D frame twins under this renderer's ids: the picture, text and UV frames
// name qzDX_FRAME_ID as parent, while both backgrounds name the picture twin's id, not their C++
// base from the layer.
QZ_DEFINE_CLASS(qzcDxsFramePicture, DxsFramePicture, qzDXS_FRAME_PICTURE_ID, {qzDX_FRAME_ID})
QZ_DEFINE_CLASS(qzcDxsFrameText, DxsFrameText, qzDXS_FRAME_TEXT_ID, {qzDX_FRAME_ID})
QZ_DEFINE_CLASS(qzcDxsFrameUV, DxsFrameUV, qzDXS_FRAME_UV_ID, {qzDX_FRAME_ID})
QZ_DEFINE_CLASS(qzcDxsFrameBackground, DxsFrameBackground, qzDXS_FRAME_BACKGROUND_ID, {qzDXS_FRAME_PICTURE_ID})
QZ_DEFINE_CLASS(qzcDxsFrameBackgroundFrames, DxsFrameBackgroundFrames, qzDXS_FRAME_BACKGROUND_FRAMES_ID,
                {qzDXS_FRAME_PICTURE_ID})
