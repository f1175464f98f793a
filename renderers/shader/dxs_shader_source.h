// The GLSL of the shader renderer's precompiled shaders: one generator per
// family, each giving the stage's source with its constant table (the
// names and registers every pass loads). The tables of dxs_shader_tables.h
// encode them once per process.
//
// Parameters, as the passes name them: a vertex family 0-6 (texture pairs
// without a tangent for 0-3, with one for 4-6), b no specular, c bone
// influences 0-4, d light combination 0-9, e material family 0-9, f
// per-pixel lights 0-2, g self-illumination pixel shader 0-3, k light kind
// (1 omni, 2 spot; 0 is never drawn), m shadow-map encoding 0-2.
//
// What always holds: every vertex stage takes its world position from the
// same function text for the same c and world register, and its output
// position from the same expression, so passes drawing the same geometry
// with different families land on the same depths (receivers draw with
// an EQUAL depth test). Stages that share a behaviour share their text.
#pragma once

#include "platform/gfx/shader.h"

namespace dxs {

gfx::ShaderSource GeometryVertexSource(int a, int b, int c, int d);
gfx::ShaderSource GeometryPixelSource(int e, int f);
gfx::ShaderSource SelfIllumVertexSource(int a, int c);
gfx::ShaderSource SelfIllumPixelSource(int g);
gfx::ShaderSource AlphaVertexSource(int a, int c);
gfx::ShaderSource AlphaPixelSource(int e);
gfx::ShaderSource ShadowVertexSource(int c, bool alphaTested);
gfx::ShaderSource ShadowPixelSource(int m, bool alphaTested);
gfx::ShaderSource ReceiverVertexSource(int a, int b, int c, int k);
gfx::ShaderSource ReceiverPixelSource(int e, int k, int m);
gfx::ShaderSource DebugVertexSource();
gfx::ShaderSource DebugPixelSource();

// The kinds of the first and second per-pixel light of a light combination
// d: 0 none, 32 directional, 33 omni, 34 spot (engine class ids).
void LightCombinationKinds(int d, int* first, int* second);
// Texture-coordinate pairs a vertex family carries.
int TexturePairs(int a);

} // namespace dxs
