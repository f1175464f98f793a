// The longer operations of the bounding volumes: spheres from lists, sphere
// growth by a sphere, the screen projection of a sphere and the frustums of
// a camera (a camera node's by the camera class, through the scene link).
#include "engine/foundation/bounds.h"

#include <cmath>
#include <initializer_list>

#include "engine/foundation/scene_link.h"

void qzsSphere::set(const qzsPoint3f* points, int32_t n)
{
    qzsPoint3f sum(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < n; ++i)
        sum += points[i];
    center = sum * (1.0f / float(n));
    float largest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float d2 = center.distance2(points[i]);
        if (d2 > largest)
            largest = d2;
    }
    radius = std::sqrt(largest);
}

void qzsSphere::set(const qzsSphere* spheres, int32_t n)
{
    *this = spheres[0];
    for (int32_t i = 1; i < n; ++i)
        grow(spheres[i]);
}

void qzsSphere::grow(const qzsSphere& s)
{
    const float d = center.distance(s.center);
    const float r = radius;
    if (d + s.radius <= r)
        return;  // already inside
    if (d < r * 1e-12) {
        radius = d + s.radius;  // concentric
        return;
    }
    if (r + d < s.radius) {
        *this = s;  // s holds this sphere
        return;
    }
    // The segment through both centres from the far side of this sphere to
    // the far side of s is the new diameter.
    const qzsPoint3f u = (s.center - center) / d;
    const qzsPoint3f a = center - u * r;
    const qzsPoint3f b = center + u * (d + s.radius);
    center = (a + b) * 0.5f;
    radius = (a - center).norm();
}

namespace {

// Narrows [low, high] on one screen axis by the tangent planes through the
// eye, from the sphere's offset c on that axis, its depth z and radius r.
// place(t) is the view-space point of the tangent t = nz*e/n, whose
// projected coordinate on the axis is the edge.
template <class Place>
void NarrowByTangents(float c, float z, float r, float e, const qzsMatrix4x4& projection, float& low, float& high,
                      Place place)
{
    const float a = c * c + z * z;
    const float b = -2.0f * r * c;
    const float discriminant = b * b - 4.0f * a * (r * r - z * z);
    if (!(discriminant > 0.0f))
        return;
    const float root = std::sqrt(discriminant);
    for (const float sign : {1.0f, -1.0f}) {
        const float n = (-b + sign * root) / (2.0f * a);
        const float nz = (r - c * n) / z;
        const float pz = (a - r * r) / (z - (nz / n) * c);
        if (!(pz > 0.0f))
            continue;
        const float edge = place(nz * e / n, projection);
        const float p = -pz * nz / n;
        if (c < p) {
            if (edge <= high)
                high = edge;
        } else if (edge >= low) {
            low = edge;
        }
    }
}

} // namespace

qzsRect qzsSphere::project(const qzsMatrix4x4& projection, float e) const
{
    float left = -1.0f, right = 1.0f, bottom = -1.0f, top = 1.0f;
    const qzsPoint3f& c = center;
    if (c.z > 0.0f && c.norm2() > radius * radius) {
        NarrowByTangents(c.x, c.z, radius, e, projection, left, right,
                         [e](float t, const qzsMatrix4x4& p) { return (qzsPoint3f(t, 0.0f, -e) * p).x; });
        NarrowByTangents(c.y, c.z, radius, e, projection, bottom, top,
                         [e](float t, const qzsMatrix4x4& p) { return (qzsPoint3f(0.0f, t, -e) * p).y; });
    }
    return qzsRect(0.5f + 0.5f * left, 0.5f - 0.5f * top, 0.5f + 0.5f * right, 0.5f - 0.5f * bottom);
}

void qzsFrustum::create(float fov, float aspect, float nearZ, float farZ, const qzsMatrix3x4& camera)
{
    const float h = fov / 2.0f;
    const float v = std::atan(std::tan(h) / aspect);
    const float cosH = std::cos(h), sinH = std::sin(h);
    const float cosV = std::cos(v), sinV = std::sin(v);
    const qzsPoint3f& i = camera.i();
    const qzsPoint3f& j = camera.j();
    const qzsPoint3f& k = camera.k();
    const qzsPoint3f& o = camera.o();

    planes[0].set(k, nearZ - k * o);
    planes[1].set(-k, k * o - farZ);
    const qzsPoint3f sides[4] = {i * -cosH + k * sinH, i * cosH + k * sinH, j * cosV + k * sinV, j * -cosV + k * sinV};
    for (int s = 0; s < 4; ++s)
        planes[2 + s].set(sides[s], -(sides[s] * o));
}

void qzsFrustum::createOrtho(float width, float aspect, float nearZ, float farZ, const qzsMatrix3x4& camera)
{
    const float w = width / 2.0f;
    const float h = w / aspect;
    const qzsPoint3f& i = camera.i();
    const qzsPoint3f& j = camera.j();
    const qzsPoint3f& k = camera.k();
    const qzsPoint3f& o = camera.o();

    planes[0].set(k, nearZ - k * o);
    planes[1].set(-k, k * o - farZ);
    planes[2].set(i, -(i * o) - w);
    planes[3].set(-i, i * o - w);
    planes[4].set(j, -(j * o) - h);
    planes[5].set(-j, j * o - h);
}

// The camera picks its volume by its exact class (qzcCamera::FillFrustum);
// kinds derived from the two cameras get no volume.
void qzsFrustum::create(qzcCamera* camera)
{
    bool (*fill)(qzcCamera*, qzsFrustum&) = qzGetSceneLink().cameraFrustum;
    if (camera && fill && fill(camera, *this))
        return;
    for (qzsPlane& plane : planes)
        plane.set(0.0f, 0.0f, 0.0f, 0.0f);
}
