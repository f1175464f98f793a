// Static collision grids built from arbitrary triangle soups (non-finite
// and huge coordinates, zero-area triangles, bounds that do not hold the
// triangles), then the four queries from the same bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/physics/collision_grid.h"
#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/sphere_tree.h"

namespace {

class READER {
public:
    READER(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    float Float()
    {
        float value = 0.0f;
        if (m_at + 4 <= m_size)
            std::memcpy(&value, m_data + m_at, 4);
        m_at += 4;
        return value;
    }
    qzsPoint3f Point() { return qzsPoint3f(Float(), Float(), Float()); }
    bool More() const { return m_at < m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first byte says how many triangles (at most 255) and whether the
    // bounds come from the bytes or from the triangles.
    const int count = data[0];
    const bool givenBounds = (data[1] & 1) != 0;
    READER in(data + 4, size - 4);
    std::vector<STATIC_TRIANGLE> triangles;
    for (int t = 0; t < count && in.More(); ++t) {
        STATIC_TRIANGLE triangle;
        for (qzsPoint3f& corner : triangle.corners)
            corner = in.Point();
        triangle.id = t;
        triangles.push_back(triangle);
    }
    auto list = StaticTrianglesOf(std::move(triangles));
    if (givenBounds)
        list->min = in.Point(), list->max = in.Point();

    COLLISION_GRID grid;
    BuildCollisionGrid(grid, 1000.0f, std::move(list));

    const qzsPoint3f origin = in.Point(), segment = in.Point();
    PHYSIC_HIT hit;
    grid.RayCast(origin, segment, hit);

    const qzsSphere sphere(in.Point(), in.Float());
    const qzsPoint3f v = in.Point();
    float distance = v.norm();
    int32_t id = -1;
    grid.SweepSphere(sphere, v, distance, id);
    std::vector<float> distances;
    grid.CollectContacts(sphere, v, distances, id);

    PHYSIC_OBJECT_ZANT body(nullptr);
    body.SetShape(0);
    auto* tree = static_cast<SPHERE_TREE*>(body.GetShape());
    tree->radius = sphere.radius;
    SPHERE_TREE child;
    child.centre = in.Point();
    child.radius = in.Float();
    tree->children.push_back(child);
    body.SetPosition(&sphere.center);
    const float move[3] = {v.x, v.y, v.z};
    PHYSIC_HIT bodyHit;
    grid.SweepBody(&body, move, bodyHit);
    return 0;
}
