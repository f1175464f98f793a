// Geometric records: planes, rectangles, axis-aligned boxes, ranges, spheres
// and view frustums.
//
// What always holds:
// - A plane is the points p with n.p + d = 0; its positive side is the side
//   the normal points to. Frustum planes point outward: a sphere is culled
//   as soon as its centre lies at least its radius on the positive side of
//   one plane.
// - Every list form of set and every grow applies the per-axis rule: below
//   the minimum becomes the minimum, otherwise above the maximum becomes the
//   maximum. The list forms need at least one element.
// - Default construction initialises nothing. Nothing here reports errors:
//   degenerate input (collinear points, zero normals) gives non-finite
//   results.
#pragma once

#include "engine/foundation/matrix.h"
#include "engine/foundation/point.h"

class qzcCamera;

struct qzsPlane {
    qzsPoint3f normal;
    float d;

    qzsPlane() = default;
    qzsPlane(float a, float b, float c, float d_) : normal(a, b, c), d(d_) {}
    qzsPlane(double a, double b, double c, double d_) : normal(a, b, c), d(float(d_)) {}
    qzsPlane(int32_t a, int32_t b, int32_t c, int32_t d_) : normal(a, b, c), d(float(d_)) {}
    qzsPlane(const qzsPoint3f& n, float d_) : normal(n), d(d_) {}
    explicit qzsPlane(const float* v) : normal(v), d(v[3]) {}
    qzsPlane(const qzsPlane& p) = default;
    qzsPlane& operator=(const qzsPlane& p) = default;

    void set(float a, float b, float c, float d_) { normal.set(a, b, c); d = d_; }
    void set(double a, double b, double c, double d_) { normal.set(a, b, c); d = float(d_); }
    void set(int32_t a, int32_t b, int32_t c, int32_t d_) { normal.set(a, b, c); d = float(d_); }
    void set(const qzsPoint3f& n, float d_) { normal = n; d = d_; }
    void set(const float* v) { normal.set(v); d = v[3]; }
    void set(const qzsPlane& p) { *this = p; }

    // Unit normal (p1 - p0) x (p2 - p0): it faces the side from which the
    // three points run counter-clockwise.
    void create(const qzsPoint3f& p0, const qzsPoint3f& p1, const qzsPoint3f& p2)
    {
        normal = (p1 - p0) ^ (p2 - p0);
        normal.normalize();
        d = -(normal * p0);
    }
    // The normal is kept as given, not normalised.
    void create(const qzsPoint3f& point, const qzsPoint3f& n)
    {
        normal = n;
        d = -(n * point);
    }
    void flip() { normal = -normal; d = -d; }
    float distance(const qzsPoint3f& p) const { return normal * p + d; }
    void setDistance(const qzsPoint3f& p) { d = -(normal * p); }

    int32_t compareVector(const qzsPlane& p, float eps) const
    {
        return std::fabs(normal.x - p.normal.x) <= eps && std::fabs(normal.y - p.normal.y) <= eps &&
               std::fabs(normal.z - p.normal.z) <= eps;
    }
    int32_t compareDistance(const qzsPlane& p, float eps) const { return std::fabs(d - p.d) <= eps; }
    int32_t compare(const qzsPlane& p, float eps) const { return compareVector(p, eps) && compareDistance(p, eps); }

    // The point where the infinite line through p0 and p1 meets the plane
    // (possibly outside the segment): 1, or 0 for a parallel line with out
    // unchanged.
    int32_t intersectLine(const qzsPoint3f& p0, const qzsPoint3f& p1, qzsPoint3f& out) const
    {
        const qzsPoint3f dir = p1 - p0;
        const float denom = normal * dir;
        if (std::fabs(denom) < 1e-12)
            return 0;
        const float t = (normal * p0 + d) * (1.0f / denom);
        out = p0 - dir * t;
        return 1;
    }

    // The plane carried by the transform; orientation is preserved.
    qzsPlane operator*(const qzsMatrix3x4& a) const
    {
        const qzsPoint3f nearest = normal * -d;
        qzsPlane result;
        result.normal = normal * static_cast<const qzsMatrix3x3&>(a);
        result.normal.normalize();
        result.d = -(result.normal * (nearest * a));
        return result;
    }
    qzsPlane& operator*=(const qzsMatrix3x4& a) { return *this = *this * a; }

    void endianIt() {}
};

struct qzsRect {
    float x0, y0, x1, y1;  // minimum corner, then maximum corner

    qzsRect() = default;
    qzsRect(float x0_, float y0_, float x1_, float y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}
    qzsRect(const qzsPoint2f& min, const qzsPoint2f& max) : x0(min.x), y0(min.y), x1(max.x), y1(max.y) {}
    qzsRect(const qzsRect& r) = default;
    qzsRect& operator=(const qzsRect& r) = default;

    void set(float x0_, float y0_, float x1_, float y1_) { x0 = x0_; y0 = y0_; x1 = x1_; y1 = y1_; }
    void set(const qzsPoint2f& min, const qzsPoint2f& max) { set(min.x, min.y, max.x, max.y); }
    void set(const qzsRect& r) { *this = r; }
    void set(const qzsPoint2f* points, int32_t n)
    {
        set(points[0], points[0]);
        for (int32_t i = 1; i < n; ++i)
            growPoint(points[i].x, points[i].y);
    }
    void set(const qzsRect* rects, int32_t n)
    {
        *this = rects[0];
        for (int32_t i = 1; i < n; ++i)
            grow(rects[i]);
    }
    void grow(const qzsRect& r)
    {
        growPoint(r.x0, r.y0);
        growPoint(r.x1, r.y1);
    }

    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    // The minimum corner.
    float& x() { return x0; }
    float& y() { return y0; }
    const float& x() const { return x0; }
    const float& y() const { return y0; }

    void endianIt() {}

private:
    void growPoint(float x, float y)
    {
        if (x < x0)
            x0 = x;
        else if (x > x1)
            x1 = x;
        if (y < y0)
            y0 = y;
        else if (y > y1)
            y1 = y;
    }
};

struct qzsAABB {
    float x0, y0, z0, x1, y1, z1;  // minimum corner, then maximum corner

    qzsAABB() = default;
    qzsAABB(const qzsPoint3f& min, const qzsPoint3f& max) { set(min, max); }
    qzsAABB(const qzsAABB& b) = default;
    qzsAABB& operator=(const qzsAABB& b) = default;

    void set(const qzsPoint3f& min, const qzsPoint3f& max)
    {
        x0 = min.x;
        y0 = min.y;
        z0 = min.z;
        x1 = max.x;
        y1 = max.y;
        z1 = max.z;
    }
    void set(const qzsPoint3f* points, int32_t n)
    {
        set(points[0], points[0]);
        for (int32_t i = 1; i < n; ++i)
            grow(points[i]);
    }
    void set(const qzsAABB* boxes, int32_t n)
    {
        *this = boxes[0];
        for (int32_t i = 1; i < n; ++i)
            grow(boxes[i]);
    }
    void grow(const qzsPoint3f& p)
    {
        if (p.x < x0)
            x0 = p.x;
        else if (p.x > x1)
            x1 = p.x;
        if (p.y < y0)
            y0 = p.y;
        else if (p.y > y1)
            y1 = p.y;
        if (p.z < z0)
            z0 = p.z;
        else if (p.z > z1)
            z1 = p.z;
    }
    void grow(const qzsAABB& b)
    {
        grow(qzsPoint3f(b.x0, b.y0, b.z0));
        grow(qzsPoint3f(b.x1, b.y1, b.z1));
    }

    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
    float depth() const { return z1 - z0; }
    qzsPoint3f center() const { return qzsPoint3f((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, (z0 + z1) * 0.5f); }
    qzsPoint3f getMin() const { return qzsPoint3f(x0, y0, z0); }
    qzsPoint3f getMax() const { return qzsPoint3f(x1, y1, z1); }
    // The minimum corner.
    float& x() { return x0; }
    float& y() { return y0; }
    float& z() { return z0; }
    const float& x() const { return x0; }
    const float& y() const { return y0; }
    const float& z() const { return z0; }

    void endianIt() {}
};

struct qzsRange {
    float start, end;

    qzsRange() = default;
    qzsRange(float start_, float end_) : start(start_), end(end_) {}
    void set(float start_, float end_) { start = start_; end = end_; }
    float length() const { return end - start; }

    void endianIt() {}
};

struct qzsSphere {
    qzsPoint3f center;
    float radius;

    qzsSphere() = default;
    qzsSphere(const qzsPoint3f& c, float r) : center(c), radius(r) {}
    qzsSphere(const qzsSphere& s) = default;
    qzsSphere& operator=(const qzsSphere& s) = default;

    void set(const qzsPoint3f& c, float r) { center = c; radius = r; }
    void set(const qzsSphere& s) { *this = s; }
    void setZero() { center.setZero(); radius = 0.0f; }

    // Centre = the mean of the points, radius = the largest distance to it
    // (not the smallest enclosing sphere).
    HALVEK_API void set(const qzsPoint3f* points, int32_t n);
    // Grows from the first sphere by the others, one grow step each.
    HALVEK_API void set(const qzsSphere* spheres, int32_t n);
    // Moves the far side of the sphere out to a point beyond it.
    void grow(const qzsPoint3f& p)
    {
        if (center.distance(p) <= radius)
            return;
        qzsPoint3f dir = center - p;
        dir.normalize();
        const qzsPoint3f far = center + dir * radius;
        center = (far + p) * 0.5f;
        radius = p.distance(center);
    }
    HALVEK_API void grow(const qzsSphere& s);
    // The part of the unit screen square that the sphere, given in view
    // space (eye at the origin looking along +z), covers under the
    // projection; the whole square when nothing narrows it.
    HALVEK_API qzsRect project(const qzsMatrix4x4& projection, float e) const;

    void endianIt() {}
};

// Six planes, normals outward: 0 near, 1 far, then the sides.
struct qzsFrustum {
    qzsPlane planes[6];

    qzsFrustum() = default;
    qzsFrustum(const qzsFrustum& f) = default;
    qzsFrustum& operator=(const qzsFrustum& f) = default;
    void set(const qzsFrustum& f) { *this = f; }

    // The perspective volume of a camera looking along -k of its object
    // matrix: planes 2 and 3 bound -x and +x, 4 and 5 bound +y and -y.
    HALVEK_API void create(float fov, float aspect, float nearZ, float farZ, const qzsMatrix3x4& camera);
    // The orthographic volume, width across and width / aspect high: plane 2
    // bounds +x and 3 bounds -x.
    HALVEK_API void createOrtho(float width, float aspect, float nearZ, float farZ, const qzsMatrix3x4& camera);
    // From a camera node by its class id exactly: 9 the perspective volume,
    // 67 the orthographic one (first field the width), anything else (null
    // included) six planes of zeros. The camera picks (through the scene
    // link, engine/foundation/scene_link.h).
    HALVEK_API void create(qzcCamera* camera);

    // 0 as soon as the centre lies at least the radius outside one plane, in
    // order; otherwise 1.
    int32_t isVisible(const qzsSphere& s) const
    {
        for (const qzsPlane& plane : planes)
            if (plane.distance(s.center) >= s.radius)
                return 0;
        return 1;
    }

    void endianIt() {}
};

static_assert(sizeof(qzsPlane) == 16, "normal and d");
static_assert(sizeof(qzsRect) == 16, "two corners");
static_assert(sizeof(qzsAABB) == 24, "two corners");
static_assert(sizeof(qzsRange) == 8, "start and end");
static_assert(sizeof(qzsSphere) == 16, "centre and radius");
static_assert(sizeof(qzsFrustum) == 96, "six planes");
