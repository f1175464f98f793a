// The triangle/triangle test by interval overlap on the line where the two
// planes meet, with the intersection segment: each triangle's corners are
// classified by signed distance to the other's plane (below 1e-6 counts as
// on it); the corners on either side give the triangle's interval on the
// line and the points where its edges cross the other plane. Triangles in
// one plane fall back to a 2D test in the coordinate plane that drops the
// normal's largest axis.
#include <cmath>
#include <utility>

#include "runtime/physics/collision_primitives.h"

namespace {

const float kOnPlane = 1e-6f;

struct INTERVAL {
    float ends[2];
    qzsPoint3f points[2];
};

float Distance(const qzsPoint3f& normal, float d, const qzsPoint3f& p)
{
    const float distance = normal * p + d;
    return std::fabs(distance) < kOnPlane ? 0.0f : distance;
}

// The interval of the edges from corner a (alone on its side) to b and c.
void CrossingsFrom(const qzsPoint3f& a, const qzsPoint3f& b, const qzsPoint3f& c, float pa, float pb, float pc,
                   float da, float db, float dc, INTERVAL& out)
{
    float share = da / (da - db);
    out.ends[0] = pa + (pb - pa) * share;
    out.points[0] = a + (b - a) * share;
    share = da / (da - dc);
    out.ends[1] = pa + (pc - pa) * share;
    out.points[1] = a + (c - a) * share;
}

// False when the triangle lies in the other's plane.
bool IntervalOf(const qzsPoint3f v[3], const float p[3], const float d[3], INTERVAL& out)
{
    if (d[0] * d[1] > 0.0f)
        CrossingsFrom(v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1], out);
    else if (d[0] * d[2] > 0.0f)
        CrossingsFrom(v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2], out);
    else if (d[1] * d[2] > 0.0f || d[0] != 0.0f)
        CrossingsFrom(v[0], v[1], v[2], p[0], p[1], p[2], d[0], d[1], d[2], out);
    else if (d[1] != 0.0f)
        CrossingsFrom(v[1], v[0], v[2], p[1], p[0], p[2], d[1], d[0], d[2], out);
    else if (d[2] != 0.0f)
        CrossingsFrom(v[2], v[0], v[1], p[2], p[0], p[1], d[2], d[0], d[1], out);
    else
        return false;
    if (out.ends[0] > out.ends[1]) {
        std::swap(out.ends[0], out.ends[1]);
        std::swap(out.points[0], out.points[1]);
    }
    return true;
}

struct PLANE_2D {
    int u, v;
};

// Whether the segment a0 -> a1 meets the segment b0 -> b1 in 2D.
bool EdgesMeet(const PLANE_2D& p, const qzsPoint3f& a0, const qzsPoint3f& a1, const qzsPoint3f& b0,
               const qzsPoint3f& b1)
{
    const float ax = a1[p.u] - a0[p.u], ay = a1[p.v] - a0[p.v];
    const float bx = b0[p.u] - b1[p.u], by = b0[p.v] - b1[p.v];
    const float cx = a0[p.u] - b0[p.u], cy = a0[p.v] - b0[p.v];
    const float f = ay * bx - ax * by;
    const float d = by * cx - bx * cy;
    if ((f > 0.0f && d >= 0.0f && d <= f) || (f < 0.0f && d <= 0.0f && d >= f)) {
        const float e = ax * cy - ay * cx;
        if (f > 0.0f)
            return e >= 0.0f && e <= f;
        return e <= 0.0f && e >= f;
    }
    return false;
}

// Whether the point lies strictly inside the 2D triangle.
bool CornerInside(const PLANE_2D& p, const qzsPoint3f& point, const qzsPoint3f u[3])
{
    float side[3];
    for (int i = 0; i < 3; ++i) {
        const qzsPoint3f& from = u[i];
        const qzsPoint3f& to = u[(i + 1) % 3];
        const float a = to[p.v] - from[p.v], b = -(to[p.u] - from[p.u]);
        const float c = -a * from[p.u] - b * from[p.v];
        side[i] = a * point[p.u] + b * point[p.v] + c;
    }
    return side[0] * side[1] > 0.0f && side[0] * side[2] > 0.0f;
}

bool CoplanarTrianglesMeet(const qzsPoint3f& normal, const qzsPoint3f v[3], const qzsPoint3f u[3])
{
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    PLANE_2D p;
    if (ax > ay)
        p = ax > az ? PLANE_2D{1, 2} : PLANE_2D{0, 1};
    else
        p = az > ay ? PLANE_2D{0, 1} : PLANE_2D{0, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (EdgesMeet(p, v[i], v[(i + 1) % 3], u[j], u[(j + 1) % 3]))
                return true;
    return CornerInside(p, v[0], u) || CornerInside(p, u[0], v);
}

} // namespace

int TriTriIntersectSegment(const float V0[3], const float V1[3], const float V2[3], const float U0[3],
                           const float U1[3], const float U2[3], int* coplanar, float out1[3], float out2[3])
{
    const qzsPoint3f v[3] = {qzsPoint3f(V0), qzsPoint3f(V1), qzsPoint3f(V2)};
    const qzsPoint3f u[3] = {qzsPoint3f(U0), qzsPoint3f(U1), qzsPoint3f(U2)};

    const qzsPoint3f normalV = (v[1] - v[0]) ^ (v[2] - v[0]);
    const float dV = -(normalV * v[0]);
    const float du[3] = {Distance(normalV, dV, u[0]), Distance(normalV, dV, u[1]), Distance(normalV, dV, u[2])};
    if (du[0] * du[1] > 0.0f && du[0] * du[2] > 0.0f)
        return 0;

    const qzsPoint3f normalU = (u[1] - u[0]) ^ (u[2] - u[0]);
    const float dU = -(normalU * u[0]);
    const float dv[3] = {Distance(normalU, dU, v[0]), Distance(normalU, dU, v[1]), Distance(normalU, dU, v[2])};
    if (dv[0] * dv[1] > 0.0f && dv[0] * dv[2] > 0.0f)
        return 0;

    // Project onto the largest axis of the line's direction.
    const qzsPoint3f line = normalV ^ normalU;
    int axis = 0;
    float largest = std::fabs(line.x);
    if (std::fabs(line.y) > largest)
        axis = 1, largest = std::fabs(line.y);
    if (std::fabs(line.z) > largest)
        axis = 2;
    const float pv[3] = {v[0][axis], v[1][axis], v[2][axis]};
    const float pu[3] = {u[0][axis], u[1][axis], u[2][axis]};

    INTERVAL a, b;
    if (!IntervalOf(v, pv, dv, a)) {
        *coplanar = 1;
        return CoplanarTrianglesMeet(normalV, v, u) ? 1 : 0;
    }
    IntervalOf(u, pu, du, b);
    if (a.ends[1] < b.ends[0] || b.ends[1] < a.ends[0])
        return 0;

    const qzsPoint3f& from = b.ends[0] < a.ends[0] ? a.points[0] : b.points[0];
    const qzsPoint3f& to = b.ends[1] < a.ends[1] ? b.points[1] : a.points[1];
    out1[0] = from.x, out1[1] = from.y, out1[2] = from.z;
    out2[0] = to.x, out2[1] = to.y, out2[2] = to.z;
    return 1;
}
