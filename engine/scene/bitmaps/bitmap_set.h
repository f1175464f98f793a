// qzCreateBitmapSet: cuts the framed sprites of a sheet bitmap into tiles
// packed into one atlas. A frame is a rectangle of marker pixels (alpha not
// 0, red 255, blue 255; green is the frame's identifier) around the sprite;
// each tile keeps a one-pixel border copied from the sprite's edge so that
// filtered sampling does not bleed.
#pragma once

#include "engine/scene/bitmaps/bitmap.h"

// One sprite's place in the atlas: content size, content rectangle (right
// and bottom exclusive) and the marker's green value.
struct qzsBitmapTile {
    int32_t width, height;
    int32_t left, top, right, bottom;
    int32_t identifier;
};

// 0, with the sheet replaced by the atlas (format 21, one level) and one tile
// per frame in the order found; -1 for a null sheet, a sheet without 4-byte
// pixels, a frame smaller than 3 x 3, or an atlas past the bitmap limits.
HALVEK_API qzEcode qzCreateBitmapSet(qzcBitmap* sheet, qztArray<qzsBitmapTile>& tiles);
