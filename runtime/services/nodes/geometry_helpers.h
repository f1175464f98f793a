// Geometry helpers shared by the game-side natives: numbers, points and
// quaternions read out of script values, the stream form of an affine
// matrix, its Euler angles in degrees, and the signed angle between two
// headings.
//
// What always holds: a matrix on a stream is 12 little-endian floats, rows
// i, j, k, o in this order, each x, y, z; the fourth float of a row is
// neither written nor read. The helpers keep no state.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "engine/foundation/quaternion.h"

class IO;
class qzcNode;
struct SCRIPT_VALUE;

// A number as an int: an integer as it is, a float truncated toward zero
// (saturated at the int range); anything that is not a number gives 0.
int32_t ScriptValueToInt(const SCRIPT_VALUE& value);
// Items first, first + 1 and first + 2 of the value's collection (a list, a
// string, an iterable object) as x, y, z; integers and floats both count.
// False when the value has no collection, an index is out of range or an
// item is not a number; the components before that item are stored.
bool ListToPoint3(const SCRIPT_VALUE& value, float out[3], int32_t first);
// The same for four items, taken in the order w, x, y, z.
bool ListToQuat(const SCRIPT_VALUE& value, qzsQuat& out, int32_t first);

// The twelve floats; the result is the AND of the twelve writes.
bool WriteMatrix3x4(IO& io, const qzsMatrix3x4& matrix);
// The twelve floats read into the matrix as they come (a failed read leaves
// the floats after it as they were); the AND of the twelve reads.
bool ReadMatrix3x4(IO& io, qzsMatrix3x4& matrix);

// Euler angles in degrees (x, y, z) of the rotation rows: the matrix is the
// rotation about x by out.x, then about y by out.y, then about z by out.z,
// each applied to row vectors (p x Rx x Ry x Rz). Rows whose squared length
// is off 1 by more than 0.0001 are normalised first. Near y = +-90 degrees
// (gimbal lock) x is 0 and z carries the whole turn about the vertical.
void MatrixToEulerDegrees(const qzsMatrix3x4& matrix, qzsPoint3f& out);

// The signed angle in degrees, -180 to 180, that turns heading a into
// heading b (both in degrees): positive when b lies counter-clockwise of a.
float SignedAngleDegrees(float a, float b);

// The height (z) of the node's world position.
float WorldZ(const qzcNode* node);
