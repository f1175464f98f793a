// The one place where the device's conventions meet OpenGL's.
//
// - Space: callers work in Direct3D's left-handed clip space, depth 0 at
//   near and 1 at far, y up in clip space and down on the target. With
//   glClipControl (GL_UPPER_LEFT, GL_ZERO_TO_ONE) GL takes that clip space
//   as it is and writes row 0 of every target at the top; without it, the
//   vertex programs flip y and map depth to -1..1 themselves. Either way a
//   target's memory holds the picture top row first, as locked data does.
// - Pixel centres: the device's pixel (i, j) has its centre at (i, j); GL's
//   at (i + 0.5, j + 0.5). Every position is moved half a pixel right and
//   down on the way out of the vertex program, and pre-transformed vertices
//   (x, y in pixels of the target) are placed at x + 0.5, y + 0.5.
// - Facing: a triangle whose corners run clockwise on the target is what
//   D3DCULL_CW removes and D3DCULL_CCW keeps.
// - Clears cover the viewport (and the scissor rectangle while the scissor
//   test is on) and are not limited by the colour write mask or the depth
//   and stencil write states.
// - D3DCOLOR vertex elements deliver bytes 2, 1, 0, 3 of the colour word
//   (red, green, blue, alpha) as x, y, z, w, normalised to 0..1.
// - Vertex elements reach the programs at fixed attribute locations by
//   usage (AttributeLocation); programmable shaders name them in_USAGEn.
#pragma once

#include <string>

#include "platform/gfx/d3d9_types.h"
#include "platform/gfx/gl_api.h"

namespace gfx::conventions {

// Attribute location of a usage and usage index; -1 for one the device
// does not pass on.
int AttributeLocation(BYTE usage, BYTE usageIndex);
// The name of the vertex input at a location (in_POSITION0 ...).
const char* AttributeName(int location);
constexpr int kAttributeCount = 16;

// How GL reads a declaration type: components (GL_BGRA for D3DCOLOR),
// component type and normalisation; false for types the device refuses.
bool AttributeFormat(BYTE declType, GLint* size, GLenum* type, GLboolean* normalized, BYTE* components);
// Bytes of a declaration type.
UINT DeclTypeSize(BYTE declType);

// The GL winding of triangles that are clockwise on the target, and the GL
// face a cull mode removes (0: none).
GLenum FrontFaceForClockwise(bool clipControl);
GLenum CulledFace(DWORD cullMode);

// Uniform blocks of every program and their binding points.
enum Block : GLuint {
    kFrameBlock = 0,
    kLightingBlock = 1,
    kTextureBlock = 2,
};
constexpr int kBlockCount = 3;
const char* BlockName(Block block);

// The caller's shader constants: one array of the programs' default
// uniforms for each register file of each stage (vc, vi, vb; pc, pi, pb),
// booleans one to an ivec4 in x. They are no uniform block: a draw that
// changes a few registers sets those elements alone, and the other stage's
// storage is left as it was (a block given a new range makes GL take every
// stage's blocks anew, and Mesa's rasteriser store its pixel state again,
// each draw). Nor is the vertex file split into a small array for the
// registers that change every draw (c0-c7) and a block, given new storage
// only when a register past them changes value, for the rest: measured on
// the lit game scene, where the registers past c7 change in about one draw
// in a hundred, it was no faster at 16x16 and slower at 720 and at 5,000
// meshes than the one array. A vertex program whose shader reads no float
// register its constant table does not name declares vc with those
// registers alone, packed (register_packing.h): GL keeps the whole of an
// array read by computed indices, and the driver copies all it keeps each
// draw that changes one.
enum RegisterArray {
    kVertexFloats,
    kVertexInts,
    kVertexBools,
    kPixelFloats,
    kPixelInts,
    kPixelBools,
};
constexpr int kRegisterArrayCount = 6;
const char* RegisterArrayName(RegisterArray array);
// The elements of an array (registers of its file).
int RegisterArraySize(RegisterArray array);
// GLSL declaring the arrays of a vertex or pixel program; the float array
// has `floats` elements when that is not 0, as many as its file's
// registers otherwise.
std::string RegisterDeclarations(bool pixel, int floats = 0);

// The frame block: viewport, half-pixel offset and alpha test.
struct FrameBlock {
    float viewport[4];     // x, y, width, height in pixels
    float pixelOffset[4];  // clip-space half pixel: 1 / width, -1 / height
    float alphaTest[4];    // reference 0-255, D3DCMPFUNC (0: no test)
};

// GLSL shared by every program: version, the frame block, and
//  - for vertex programs: zant_ToGL (clip position -> gl_Position) and
//    zant_Pretransformed (x, y, z, rhw on the target -> gl_Position);
//  - for pixel programs: zant_AlphaTest (discards as the alpha test says;
//    made empty in the programs drawn while no test is on).
std::string VertexPrologue(bool clipControl);
std::string PixelPrologue(bool alphaTest);
// Whether the state tests alpha: the test is on and can fail.
bool AlphaTestActive(const DWORD* renderStates);

// D3DCOLOR to floats red, green, blue, alpha.
void ColorToFloats(D3DCOLOR color, float out[4]);

} // namespace gfx::conventions
