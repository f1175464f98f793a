// The triangle octree: construction, triangle recording, region queries and
// the triangle-cube intersection test.
//
// The test is Voorhies' cube-triangle test (Graphics Gems III) scaled to a
// cube of edge s = size centred at the origin: cheap bit codes reject most
// triangles (all vertices beyond one face, one edge bevel or one corner
// bevel), then edges are intersected with the faces they cross, and last the
// four cube diagonals with the triangle's interior. Face comparisons are
// strict, so points on a face or edge of the cube are inside it.
#include "engine/foundation/octree.h"

#include <cmath>
#include <new>

namespace {

constexpr double kEps = 1e-4;

inline void Sub(const float* a, const float* b, float* out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Which side of zero each component lies on, with a band of EPS where it
// counts as both: bits 4/32 for x below/above, 2/16 for y, 1/8 for z.
inline uint32_t SignCode(const float* c)
{
    return (c[0] < kEps ? 4u : 0u) | (c[0] > -kEps ? 32u : 0u) | (c[1] < kEps ? 2u : 0u) |
           (c[1] > -kEps ? 16u : 0u) | (c[2] < kEps ? 1u : 0u) | (c[2] > -kEps ? 8u : 0u);
}

} // namespace

qzsOctree::qzsOctree(const float* max_, const float* min_, float size_, float minSize)
{
    init(max_, min_, size_);
    build(minSize);
}

qzsOctree::qzsOctree(const float* center_, float size_, float minSize)
{
    const float half = size_ / 2.0f;
    const float max_[3] = {center_[0] + half, center_[1] + half, center_[2] + half};
    const float min_[3] = {center_[0] - half, center_[1] - half, center_[2] - half};
    init(max_, min_, size_);
    build(minSize);
}

void qzsOctree::init(const float* max_, const float* min_, float size_)
{
    for (int a = 0; a < 3; ++a) {
        max[a] = max_[a];
        min[a] = min_[a];
        center[a] = (max_[a] + min_[a]) * 0.5f;
    }
    size = size_;
    subdivided = 0;
    for (qzsOctree*& child : children)
        child = nullptr;
}

qzsOctree::~qzsOctree() { destroyChildren(); }

void qzsOctree::destroyChildren()
{
    if (subdivided)
        for (qzsOctree*& child : children) {
            if (child) {
                child->~qzsOctree();
                qzFree(child);
            }
            child = nullptr;
        }
    subdivided = 0;
}

qzsOctree::qzsOctree(const qzsOctree& other)
{
    init(other.max, other.min, other.size);
    copyFrom(other);
}

qzsOctree& qzsOctree::operator=(const qzsOctree& other)
{
    if (this != &other) {
        destroyChildren();
        init(other.max, other.min, other.size);
        copyFrom(other);
    }
    return *this;
}

void qzsOctree::copyFrom(const qzsOctree& other)
{
    for (int a = 0; a < 3; ++a)
        center[a] = other.center[a];
    data.clear();
    data.add(other.data);
    subdivided = other.subdivided;
    if (!subdivided)
        return;
    for (int k = 0; k < 8; ++k) {
        children[k] = nullptr;
        if (!other.children[k])
            continue;
        void* block = qzMalloc(sizeof(qzsOctree));
        if (block)
            children[k] = new (block) qzsOctree(*other.children[k]);
    }
}

void qzsOctree::build(float minSize)
{
    // Halving never reaches a minimum of 0 or less, nor an infinite size:
    // such a cell stays a leaf rather than recursing without end.
    if (!(minSize > 0.0f) || !std::isfinite(size) || !(minSize < size / 2.0f))
        return;
    subdivided = 1;
    const float childSize = size / 2.0f;
    for (int k = 0; k < 8; ++k) {
        float childMax[3], childMin[3];
        for (int a = 0; a < 3; ++a) {
            const bool upper = (k >> (2 - a)) & 1;
            childMin[a] = upper ? center[a] : min[a];
            childMax[a] = upper ? max[a] : center[a];
        }
        void* block = qzMalloc(sizeof(qzsOctree));
        children[k] = block ? new (block) qzsOctree(childMax, childMin, childSize, minSize) : nullptr;
    }
}

bool qzsOctree::addDataWithTri(const float* triangle, qzsOctreeData record)
{
    if (!isTriInside(triangle))
        return false;
    if (!subdivided) {
        return data.add(record) >= 0;
    }
    bool taken = false;
    for (qzsOctree* child : children)
        if (child && child->addDataWithTri(triangle, record))
            taken = true;
    return taken;
}

template <class Test>
void qzsOctree::collect(const Test& test, qztArray<qzsOctree*>& list)
{
    if (!test(*this))
        return;
    if (!subdivided) {
        if (data.size() > 0)
            list.add(this);
        return;
    }
    for (qzsOctree* child : children)
        if (child)
            child->collect(test, list);
}

void qzsOctree::getCellList(qztArray<qzsOctree*>& list)
{
    collect([](const qzsOctree&) { return true; }, list);
}

void qzsOctree::getCellList(const float* box, qztArray<qzsOctree*>& list)
{
    collect([box](const qzsOctree& cell) { return cell.isBoxInside(box); }, list);
}

void qzsOctree::getCellList(const float* point, float edge, qztArray<qzsOctree*>& list)
{
    const float half = edge / 2.0f;
    const float box[6] = {point[0] - half, point[1] - half, point[2] - half,
                          point[0] + half, point[1] + half, point[2] + half};
    getCellList(box, list);
}

void qzsOctree::getCellList(const float* point, const float* extent, qztArray<qzsOctree*>& list)
{
    float box[6];
    for (int a = 0; a < 3; ++a) {
        box[a] = point[a] - extent[a] / 2.0f;
        box[3 + a] = point[a] + extent[a] / 2.0f;
    }
    getCellList(box, list);
}

void qzsOctree::getCellListAtPos(const float* point, qztArray<qzsOctree*>& list)
{
    collect([point](const qzsOctree& cell) { return cell.isPointInside(point); }, list);
}

void qzsOctree::getCellListAtTri(const float* triangle, qztArray<qzsOctree*>& list)
{
    collect([triangle](const qzsOctree& cell) { return cell.isTriInside(triangle); }, list);
}

bool qzsOctree::isPointInside(const float* p) const
{
    return min[0] <= p[0] && p[0] <= max[0] && min[1] <= p[1] && p[1] <= max[1] && min[2] <= p[2] && p[2] <= max[2];
}

bool qzsOctree::isBoxInside(const float* box) const
{
    return max[0] > box[0] && min[0] < box[3] && max[1] > box[1] && min[1] < box[4] && max[2] > box[2] &&
           min[2] < box[5];
}

uint32_t qzsOctree::face_plane(const float* p) const
{
    const float h = size / 2.0f;
    uint32_t code = 0;
    if (p[0] > h) code |= 0x01;
    if (p[0] < -h) code |= 0x02;
    if (p[1] > h) code |= 0x04;
    if (p[1] < -h) code |= 0x08;
    if (p[2] > h) code |= 0x10;
    if (p[2] < -h) code |= 0x20;
    return code;
}

uint32_t qzsOctree::bevel_2d(const float* p) const
{
    const float s = size;
    const float x = p[0], y = p[1], z = p[2];
    uint32_t code = 0;
    if (x + y > s) code |= 0x001;
    if (x - y > s) code |= 0x002;
    if (-x + y > s) code |= 0x004;
    if (-x - y > s) code |= 0x008;
    if (x + z > s) code |= 0x010;
    if (x - z > s) code |= 0x020;
    if (-x + z > s) code |= 0x040;
    if (-x - z > s) code |= 0x080;
    if (y + z > s) code |= 0x100;
    if (y - z > s) code |= 0x200;
    if (-y + z > s) code |= 0x400;
    if (-y - z > s) code |= 0x800;
    return code;
}

uint32_t qzsOctree::bevel_3d(const float* p) const
{
    const float t = 1.5f * size;
    const float x = p[0], y = p[1], z = p[2];
    uint32_t code = 0;
    if (x + y + z > t) code |= 0x01;
    if (x + y - z > t) code |= 0x02;
    if (x - y + z > t) code |= 0x04;
    if (x - y - z > t) code |= 0x08;
    if (-x + y + z > t) code |= 0x10;
    if (-x + y - z > t) code |= 0x20;
    if (-x - y + z > t) code |= 0x40;
    if (-x - y - z > t) code |= 0x80;
    return code;
}

int32_t qzsOctree::check_point(const float* p1, const float* p2, float alpha, uint32_t mask) const
{
    const float point[3] = {p1[0] + (p2[0] - p1[0]) * alpha, p1[1] + (p2[1] - p1[1]) * alpha,
                            p1[2] + (p2[2] - p1[2]) * alpha};
    return (face_plane(point) & mask) ? 1 : 0;
}

int32_t qzsOctree::check_line(const float* p1, const float* p2, uint32_t outcode) const
{
    const float h = size / 2.0f;
    // Face bit, axis, plane coordinate, and the faces the crossing point must
    // not lie beyond (all but the one crossed).
    static const struct {
        uint32_t bit;
        int axis;
        float sign;
        uint32_t mask;
    } faces[6] = {{0x01, 0, 1.0f, 0x3E}, {0x02, 0, -1.0f, 0x3D}, {0x04, 1, 1.0f, 0x3B},
                  {0x08, 1, -1.0f, 0x37}, {0x10, 2, 1.0f, 0x2F}, {0x20, 2, -1.0f, 0x1F}};
    for (const auto& face : faces) {
        if (!(outcode & face.bit))
            continue;
        const int c = face.axis;
        const float alpha = (face.sign * h - p1[c]) / (p2[c] - p1[c]);
        if (check_point(p1, p2, alpha, face.mask) == 0)
            return 0;
    }
    return 1;
}

int32_t qzsOctree::point_triangle_intersection(const float* p, const float* triangle)
{
    const float* a = triangle;
    const float* b = triangle + 3;
    const float* c = triangle + 6;
    for (int axis = 0; axis < 3; ++axis) {
        const float largest = std::fmax(a[axis], std::fmax(b[axis], c[axis]));
        const float smallest = std::fmin(a[axis], std::fmin(b[axis], c[axis]));
        if (p[axis] > largest || p[axis] < smallest)
            return 1;
    }
    float e[3], f[3], cab[3], cbc[3], cca[3];
    Sub(a, b, e);
    Sub(a, p, f);
    Cross(e, f, cab);
    Sub(b, c, e);
    Sub(b, p, f);
    Cross(e, f, cbc);
    Sub(c, a, e);
    Sub(c, p, f);
    Cross(e, f, cca);
    // Inside, the three products point the same way as the normal. Their
    // signs must agree on every axis: on an axis the normal has no share of
    // (a triangle in a plane z = const has products along z only) all three
    // are 0 there and agree whether or not p is inside.
    const uint32_t common = SignCode(cab) & SignCode(cbc) & SignCode(cca);
    return (common & (4u | 32u)) && (common & (2u | 16u)) && (common & (1u | 8u)) ? 0 : 1;
}

bool qzsOctree::isTriInside(const float* triangle) const
{
    // Vertices relative to the centre.
    float v[3][3];
    for (int i = 0; i < 3; ++i)
        Sub(triangle + 3 * i, center, v[i]);

    uint32_t code[3];
    for (int i = 0; i < 3; ++i) {
        code[i] = face_plane(v[i]);
        if (code[i] == 0)
            return true;  // a vertex in the closed cube
    }
    if (code[0] & code[1] & code[2])
        return false;  // all beyond one face
    for (int i = 0; i < 3; ++i)
        code[i] |= bevel_2d(v[i]) << 8;
    if (code[0] & code[1] & code[2])
        return false;  // all beyond one edge bevel
    for (int i = 0; i < 3; ++i)
        code[i] |= bevel_3d(v[i]) << 24;
    if (code[0] & code[1] & code[2])
        return false;  // all beyond one corner bevel

    // Edges against the faces they cross.
    static const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& edge : edges) {
        const uint32_t ca = code[edge[0]], cb = code[edge[1]];
        if ((ca & cb) == 0 && check_line(v[edge[0]], v[edge[1]], ca | cb) == 0)
            return true;
    }

    // The cube diagonals against the triangle's interior: when the plane cuts
    // the cube without an edge or vertex inside, the diagonal whose signs
    // match the normal's pierces the triangle within the cube.
    float ab[3], ac[3], normal[3];
    Sub(v[0], v[1], ab);
    Sub(v[0], v[2], ac);
    Cross(ab, ac, normal);
    const float d = Dot(normal, v[0]);
    const float h = size / 2.0f;
    static const float diagonals[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
    const float relative[9] = {v[0][0], v[0][1], v[0][2], v[1][0], v[1][1], v[1][2], v[2][0], v[2][1], v[2][2]};
    for (const auto& direction : diagonals) {
        const float denom = Dot(normal, direction);
        if (std::fabs(denom) > kEps) {
            const float t = d / denom;
            if (std::fabs(t) <= h) {
                const float hit[3] = {direction[0] * t, direction[1] * t, direction[2] * t};
                if (point_triangle_intersection(hit, relative) == 0)
                    return true;
            }
        }
    }
    return false;
}
