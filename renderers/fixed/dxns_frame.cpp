// The fixed-function renderer's 2D frame twin records (see dxns_frame.h).
#include "renderers/fixed/dxns_frame.h"

#include "renderers/fixed/dxns_ids.h"

// Ties five frame twin classes to their numeric ids and checks at compile time that those numbers
// equal the constants the device's class map uses, so that a changed id stops the build instead of
// making the map ask for another class.
QZ_DEFINE_CLASS(qzcDxnsFramePicture, DxnsFramePicture, 0x2000029, {0x200000A})
QZ_DEFINE_CLASS(qzcDxnsFrameText, DxnsFrameText, 0x200002A, {0x200000A})
QZ_DEFINE_CLASS(qzcDxnsFrameUV, DxnsFrameUV, 0x200002B, {0x200000A})
QZ_DEFINE_CLASS(qzcDxnsFrameBackground, DxnsFrameBackground, 0x200002C, {0x2000029})
QZ_DEFINE_CLASS(qzcDxnsFrameBackgroundFrames, DxnsFrameBackgroundFrames, 0x200002D, {0x2000029})

static_assert(qzDXNS_FRAME_PICTURE_ID == 0x2000029u && qzDXNS_FRAME_TEXT_ID == 0x200002Au &&
                  qzDXNS_FRAME_UV_ID == 0x200002Bu && qzDXNS_FRAME_BACKGROUND_ID == 0x200002Cu &&
                  qzDXNS_FRAME_BACKGROUND_FRAMES_ID == 0x200002Du,
              "frame twin ids match the renderer's slots");
