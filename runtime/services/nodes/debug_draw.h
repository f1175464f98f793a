// Debug drawing: shapes drawn as coloured segments into the debug lines of
// the game's active scene, which the game engine empties at the end of every
// frame, so a shape lives for the frame in which it was drawn.
//
// What always holds: the lines drawn into are the active scene's debug
// lines at the moment of drawing (or, while a test installs a source, the
// lines that source answers); without a game engine, an active scene or
// its lines, drawing changes nothing. A shape's segments go into the lines
// as one entry (the axes one entry an axis, and so the physics floor's
// sphere trees one a sphere, debug_draw_shapes.h), so each shape costs the
// lines one rebuild of their bounds. Drawing runs on the main thread.
#pragma once

#include <cstdint>

#include "engine/foundation/bounds.h"
#include "engine/foundation/color.h"
#include "engine/foundation/matrix.h"

class qzcLines;

// Where the drawing goes instead of the active scene (tests); null gives
// the active scene back.
using DEBUG_LINES_SOURCE = qzcLines* (*)();
void SetDebugLinesSource(DEBUG_LINES_SOURCE source);

// `count` segments from 2 x count points taken in pairs, in the colour.
void DebugDrawLines(const qzsPoint3f* points, int32_t count, const qzsColor32& colour);
// Three segments through the point, parallel to x, y and z, each from -size
// to +size about it; green.
void DebugDrawCross(const qzsPoint3f& point, float size);
// A wire sphere (three circles) in the colour.
void DebugDrawSphere(const qzsSphere& sphere, const qzsColor32& colour);
// A closed loop through the points, one green segment from each point to
// the next and from the last back to the first; nothing for no point, one
// segment of zero length for one.
void DebugDrawPolyline(const qzsPoint3f* points, int32_t count);
// Three segments from the origin o of the matrix to o + length x i (red),
// o + length x j (green) and o + length x k (blue).
void DebugDrawAxes(const qzsMatrix3x4& matrix, float length);
