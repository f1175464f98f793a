// The fixed-function pipeline as GLSL: keys that capture every state the
// generated programs depend on, and the programs generated from them.
// Internal to platform/gfx.
//
// The rules are Direct3D's, not GL's own fixed function: lights are cut off
// at their range and attenuated by 1 / (a0 + a1 d + a2 d^2); spot lights
// fall off between the halves of theta and phi; material colours come from
// the vertex colours as the material sources say while COLORVERTEX is on;
// specular light is computed only with SPECULARENABLE and added after the
// stages; the texture stages cascade until the first disabled colour
// operation, a stage without a texture reading white; texture coordinates
// are generated (camera-space normal, position, reflection, sphere map) and
// transformed per stage; pre-transformed vertices skip all vertex
// processing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/device.h"

namespace gfx {

class VertexDeclaration;

struct FixedVertexKey {
    struct Coordinates {
        uint8_t mode;       // D3DTSS_TCI_* >> 16
        uint8_t set;        // texture coordinate set read by pass-through
        uint8_t transform;  // components kept after the texture transform, 0: no transform
        uint8_t projected;
    };
    uint8_t pretransformed;
    uint8_t positionComponents;
    uint8_t normal;
    uint8_t diffuse;
    uint8_t specular;
    uint8_t texSizes[8];
    uint8_t lighting;
    uint8_t specularEnable;
    uint8_t localViewer;
    uint8_t normalizeNormals;
    uint8_t colorVertex;
    uint8_t sources[4];  // diffuse, specular, ambient, emissive
    uint8_t lightCount;
    uint8_t lightTypes[8];
    uint8_t coordinateCount;
    Coordinates coordinates[8];

    std::string Serialize() const;
};

struct FixedPixelKey {
    struct Stage {
        uint8_t colorOp;
        uint8_t colorArgs[3];  // arg0, arg1, arg2
        uint8_t alphaOp;
        uint8_t alphaArgs[3];
        uint8_t toTemp;
        uint8_t kind;        // TextureKind of the stage's texture
        uint8_t components;  // components of its coordinates
        uint8_t projected;
    };
    uint8_t stageCount;
    Stage stages[8];
    uint8_t specularAdd;
    uint8_t alphaTest;

    std::string Serialize() const;
};

// The enabled lights the programs see, in index order, at most eight.
int ActiveLights(const DeviceState& state, const LightSlot* lights[8]);

// How many stages of the cascade are in use (up to the first disabled
// colour operation).
int ActiveStages(const DeviceState& state);

FixedVertexKey MakeFixedVertexKey(const DeviceState& state, const VertexDeclaration& declaration, int coordinateStages);
FixedPixelKey MakeFixedPixelKey(const DeviceState& state, const FixedVertexKey& vertexKey,
                                const TextureKind kinds[kSamplerCount]);

// The generated vertex stages' transforms: an array of three matrices in
// GL's columns, world x view, projection, normal matrix.
constexpr const char* kTransformUniform = "zant_transform";

std::string FixedVertexSource(const FixedVertexKey& key, bool clipControl);
std::string FixedPixelSource(const FixedPixelKey& key);

} // namespace gfx
