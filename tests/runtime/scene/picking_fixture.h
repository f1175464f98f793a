// The picking tests' fixture: the interactive objects' fixture (a playable
// scene "S" with the test renderer) whose scene runs the built-in physics
// world, camera 0 placed above the origin looking straight down, a level
// running a script, and builders of what the rows pick: static quads in
// the world, colliding material zones of the level, characters with bodies,
// objects with boxes and textured quad nodes of the engine scene.
#pragma once

#include <string>
#include <vector>

#include "runtime/navigation/level_items.h"
#include "runtime/scene/character/player.h"
#include "runtime/script/values/list.h"
#include "tests/runtime/level/objects/object_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"

// Four corners of a quad, counter-clockwise seen from the side it faces,
// with their texture coordinates.
struct TEXTURED_QUAD {
    qzsPoint3f corners[4];
    qzsPoint2f uv[4];
    // The diagonal the two triangles share: 0-2 (triangles 0 1 2, 0 2 3)
    // or 1-3 (triangles 0 1 3, 1 2 3).
    bool diagonal13 = false;
};

// A point from any three numbers.
inline qzsPoint3f P3(float x, float y, float z) { return qzsPoint3f(x, y, z); }

class PickingTest : public ObjectTest {
protected:
    static constexpr float kCameraHeight = 1000.0f;
    static constexpr float kNear = 1.0f;
    static constexpr float kFar = 5000.0f;

    void SetUp() override;
    void TearDown() override;

    qzcCamera& Camera() { return *scene->GetCamera(0); }
    // Camera 0 placed by the matrix, with the lens.
    void PlaceCamera(const qzsMatrix3x4& world, float fov, float aspect);

    // A horizontal square static mesh of the world at height z facing up;
    // its triangles carry material id `material`.
    void AddFloor(float half, float z, uint32_t material = 0);
    // A static quad of the world, its corners counter-clockwise seen from
    // the side it faces; its triangles carry material id `material`.
    void AddStaticQuad(const qzsPoint3f (&corners)[4], uint32_t material = 0);
    // A material zone of the level over the square at height z, `depth`
    // high, named; colliding in the world when asked.
    ZONE* AddZone(const char* name, float half, float z, float depth, bool collide = true);
    // A character running a script, its body at the point, physics on.
    PLAYER* AddCharacter(const qzsPoint3f& at);
    // An attached object with a box of half size `half` at the point.
    OBJECT* AddBoxObject(const qzsPoint3f& at, float half);
    // A drawable object of the engine scene holding the quad as one stream
    // mesh, placed by the matrix.
    qzcObject* AddTexturedQuad(const char* name, const TEXTURED_QUAD& quad, const qzsMatrix3x4& world);

    // The list result's items as floats (booleans as 0 or 1), objects as
    // NaN.
    static std::vector<float> ResultFloats();
    // The Point3 or Point2 item of the result list, or of the result itself.
    static qzsPoint3f ResultPoint3(uint32_t item);

    LEVEL* level = nullptr;
};
