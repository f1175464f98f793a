// The writers the sample games' data tools share: a log for the engine
// library, PNG pictures, 16-bit mono PCM WAV sounds, and the meshes,
// materials and nodes of an engine scene file (stream meshes of layout 0:
// a normal and one texture coordinate pair per vertex, one sub-mesh; a
// standard material whose first map record shows one picture).
//
// What always holds: every writer answers false when its file could not be
// written completely; nodes are made by the engine library, so the engine
// must have been started (qzInitSDK) before the scene writers run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Halvek.h"

namespace sample_data {

// The engine library's log: errors and warnings to standard error.
class ConsoleLog : public qzcLog {
public:
    void Print(const char*) override {}
    void Error(const char* text) override;
    void Warning(const char* text) override;
};

struct RGB {
    uint8_t r, g, b;
};

// An RGB picture of that size, each pixel asked of `pixel(x, y)`.
bool WritePNG(const std::string& path, int width, int height, const std::function<RGB(int, int)>& pixel);

// A 16-bit mono PCM WAV file of that rate holding the samples.
bool WriteWAV(const std::string& path, int rate, const std::vector<int16_t>& samples);

// Geometry gathered as the stream mesh stores it: positions, then a normal
// (12 bytes) and a texture coordinate pair (8 bytes) per vertex.
struct Geometry {
    std::vector<qzsPoint3f> positions;
    std::vector<qzsPoint3f> normals;
    std::vector<float> uvs;  // u, v per vertex
    std::vector<uint16_t> indices;

    // A quad from four corners in counter-clockwise order seen from the
    // side its normal points to; the picture repeats `repeat` times.
    void Quad(const qzsPoint3f (&c)[4], const qzsPoint3f& normal, float repeat);
    // The same with the texture coordinates of each corner given: u0 v0
    // at corner 0, ... (corner order as Quad's).
    void Quad(const qzsPoint3f (&c)[4], const qzsPoint3f& normal, const float (&uv)[4][2]);
};

// An axis-aligned box around the origin with its bottom at z = 0, faces
// pointing out; the picture repeats `repeat` times on each face.
Geometry Box(float hx, float hy, float height, float repeat);

// The stream mesh of the geometry, with its bounding sphere.
qzcMeshStream* MakeMesh(const Geometry& g);

// A standard material whose first map record (kind 1, channel 0, wrapped
// in u and v) shows the texture of that picture (a file of the game
// folder, read on first use); its ambient colour is `ambient` times the
// diffuse colour, its specular black.
qzcMaterialStandard* MakeMaterial(const char* name, const char* picture, const qzsColor32& diffuse,
                                  float ambient = 0.4f);

// Names the node, sets its matrix and links it under the parent.
void Place(qzcNode* node, qzcNode* parent, const char* name, const qzsMatrix3x4& m);

// A matrix at (x, y, z) turned about z by that many degrees.
qzsMatrix3x4 At(float x, float y, float z, float turnDegrees = 0.0f);

// An object showing the geometry with the material, placed under the
// parent; answers the object.
qzcObject* AddObject(qzcNode* parent, const char* name, const Geometry& g, qzcMaterial* material,
                     const qzsMatrix3x4& m);

// A camera of that horizontal field of view (degrees) and aspect 4 / 3,
// at `eye` looking at `target` with z kept up, placed under the parent.
qzcCamera* AddCamera(qzcNode* parent, const char* name, float fovDegrees, const float (&eye)[3],
                     const float (&target)[3]);

} // namespace sample_data
