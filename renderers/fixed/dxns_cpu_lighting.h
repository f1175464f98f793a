// CPU vertex lighting of the fixed-function renderer. With the
// software-lighting setting the stream mesh twins do not use Direct3D
// lights: for every vertex of a submesh a diffuse and a specular colour
// are computed here from the object twin's light records (directional and
// omni lights; spot lights only warn) and copied into the device's colour
// buffer, which the drawing reads as stream 3 (two float colours a
// vertex) with lighting off, so the colours are the vertex colours.
//
// The per-vertex loops use two approximations on the float bit patterns,
// without a refinement step: rsqrt(v) = float(0x5F3504F3 - (bits(v) >> 1))
// (off by -4.4 % to +2.1 %) and sqrt(v) = float((bits(v) >> 1) +
// 0x1FC00000) (exact at even powers of two, up to 6.1 % high). Diffuse and
// specular sums are not clamped; alpha is never accumulated.
//
// What always holds: lighting runs on the drawing thread, writes the
// device's colour array (system memory) and copies at most 65,536 records
// (the 0x200000-byte colour buffer, all that 16-bit indices reach) in one
// discard lock; it never locks or writes past the buffer.
#pragma once

#include <cstdint>

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

class qzcDxnsObject;

// One vertex's colours, the layout of the colour stream: diffuse r, g, b, a
// then specular r, g, b, a.
struct qzsDxnsColorRecord {
    float diffuse[4];
    float specular[4];
};
static_assert(sizeof(qzsDxnsColorRecord) == 32, "the colour stream reads 32-byte records");

// The most vertices one lighting pass writes: the colour buffer's records.
constexpr uint32_t qzDXNS_MAX_LIT_VERTICES = 0x200000 / 32;

// One light over one submesh: what the per-vertex loops read and where
// they write.
struct qzsDxnsLightingContext {
    uint32_t count = 0;
    const uint8_t* position = nullptr;  // 12-byte positions, packed
    const uint8_t* normal = nullptr;
    uint32_t normalStride = 0;
    float diffuse[3] = {0.0f, 0.0f, 0.0f};
    float alpha = 0.0f;
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float power = 0.0f;
    qzsPoint3f lightPosition{0.0f, 0.0f, 0.0f};
    qzsPoint3f lightDirection{0.0f, 0.0f, 0.0f};  // unit vector toward the light
    qzsPoint3f eye{0.0f, 0.0f, 0.0f};
    float start = 0.0f;  // attenuation start and end
    float end = 0.0f;
    qzsDxnsColorRecord* out = nullptr;
};

// The two bit-pattern approximations of the loops.
float qzDxnsRsqrt(float v);
float qzDxnsSqrt(float v);

// The six per-vertex loops: directional or omni, omni attenuated or not,
// with or without specular. Each adds one light to context.count records.
enum class qzDxnsLightLoop { Directional, Omni, OmniAttenuated };
void qzDxnsRunLightLoop(qzDxnsLightLoop loop, bool specular, const qzsDxnsLightingContext& context);

// The vertices of one submesh as lighting reads them: positions 12 bytes
// apart, normals normalStride bytes apart (none below 12 bytes: the lights
// then add nothing, as with hardware lighting and no normal).
struct qzsDxnsLitVertices {
    const uint8_t* positions = nullptr;
    const uint8_t* normals = nullptr;
    uint32_t normalStride = 0;
    uint32_t count = 0;
};

// Lights the vertices with the material (null: the device's white
// material) under the sector's ambient colour and the object twin's light
// records and eye position, then copies the records into the device's
// colour buffer. className names the mesh twin in the spot warning. The
// number of records written (0 without CPU lighting or colour buffer);
// the caller makes sure count is at most qzDXNS_MAX_LIT_VERTICES.
uint32_t qzDxnsDoLighting(const char* className, const qzcMaterial* material, D3DCOLOR ambient,
                          const qzcDxnsObject& twin, const qzsDxnsLitVertices& vertices);
