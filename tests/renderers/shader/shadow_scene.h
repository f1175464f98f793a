// Shadow scenes for the shader renderer's shadow-map tests: one light, a
// receiving square facing it, box occluders made of six one-sided squares
// (outward faces counter-clockwise, as every square of the sector fixture),
// and a camera anywhere; and the picture the rules give them, traced here
// in double precision: for each pixel the camera's ray meets the nearest
// surface; a point of the receiver is in shadow when the segment from it
// to the light crosses a box; its lit colour is the light's colour times
// the material's diffuse times the light factor (N·L × attenuation × cone)
// worked out at the square's corners and interpolated over its two
// triangles, as a vertex-lit receiver interpolates it. The sector's
// ambient is black, so shadowed points are black.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "tests/renderers/fixed/ray_math.h"
#include "tests/renderers/shader/sector_fixture.h"

namespace shadow_scene {

using ray_math::Cross;
using ray_math::Dot;
using ray_math::Unit;
using ray_math::Vec;

inline qzsPoint3f Point(Vec v) { return qzsPoint3f(float(v.x), float(v.y), float(v.z)); }

// An axis-aligned box; a hidden one casts its shadow unseen. A cut-out
// box's faces are opaque only on the half of positive local x (the
// squares' texture coordinate u above 0.5, in the frame AxesOf gives their
// outward normals).
struct Box {
    Vec centre;
    double half;
    bool hidden = false;
    bool cutOut = false;
};

// Where the ray from `from` along `along` enters the box, as a multiple of
// `along` in (0, limit); none when it misses.
inline std::optional<double> Enter(const Box& box, Vec from, Vec along, double limit)
{
    const double o[3] = {from.x, from.y, from.z}, d[3] = {along.x, along.y, along.z};
    const double c[3] = {box.centre.x, box.centre.y, box.centre.z};
    double t0 = 1e-9, t1 = limit;
    for (int a = 0; a < 3; ++a) {
        const double lo = c[a] - box.half, hi = c[a] + box.half;
        if (std::fabs(d[a]) < 1e-12) {
            if (o[a] < lo || o[a] > hi)
                return std::nullopt;
            continue;
        }
        double ta = (lo - o[a]) / d[a], tb = (hi - o[a]) / d[a];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return std::nullopt;
    }
    return t0;
}

// The frame the sector fixture gives a direction (k = the direction).
struct Axes {
    Vec i, j, k;
};
inline Axes AxesOf(Vec direction)
{
    const qzsMatrix3x4 m = sector_scene::Oriented(Point(direction), qzsPoint3f(0.0f, 0.0f, 0.0f));
    return {{m.m[0][0], m.m[0][1], m.m[0][2]}, {m.m[1][0], m.m[1][1], m.m[1][2]}, {m.m[2][0], m.m[2][1], m.m[2][2]}};
}

// The face of a cut-out box that the ray from the point to the light first
// meets (1 + 2 × axis + 1 on the positive side; 7 for any face of another
// box), 0 for none. Only the faces turned away from the light reach a map,
// so a cut-out box shadows where that face is opaque.
inline int Blocker(const Box& box, Vec point, Vec light)
{
    const std::optional<double> t = Enter(box, point, light - point, 1.0);
    if (!t)
        return 0;
    if (!box.cutOut)
        return 7;
    const Vec hit = point + (light - point) * *t, d = hit - box.centre;
    const double c[3] = {d.x, d.y, d.z};
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(c[a]) > std::fabs(c[axis]))
            axis = a;
    return 1 + 2 * axis + (c[axis] > 0 ? 1 : 0);
}
inline bool Blocks(const Box& box, int face, Vec point, Vec light)
{
    if (face == 0 || !box.cutOut)
        return face != 0;
    const Vec d = point + (light - point) * *Enter(box, point, light - point, 1.0) - box.centre;
    const int axis = (face - 1) / 2;
    Vec normal{0, 0, 0};
    (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = face % 2 == 0 ? 1.0 : -1.0;
    return Dot(d, AxesOf(normal).i) > 0.0;
}

// The light as the receivers see it.
struct Light {
    Vec position;
    Vec axis;  // k: a spot's cone opens along -k
    bool spot = false;
    double hotspot = 0.0, falloff = 0.0;  // full angles, radians
    bool attenuated = false;
    double start = 0.0, end = 0.0;
};

// The light factor at a point of normal n.
inline double Factor(const Light& light, Vec point, Vec normal)
{
    const Vec toLight = light.position - point;
    const double distance = std::sqrt(Dot(toLight, toLight));
    const Vec l = toLight * (1.0 / distance);
    double factor = std::max(0.0, Dot(normal, l));
    if (light.attenuated) {
        const double a0 = light.end / ((light.end - light.start) + 0.000001);
        const double a1 = 1.0 / ((light.start - light.end) - 0.000001);
        factor *= std::min(1.0, std::max(0.0, a0 + a1 * distance));
    }
    if (light.spot) {
        const double h = std::cos(light.hotspot / 2.0), g = std::cos(light.falloff / 2.0);
        factor *= std::min(1.0, std::max(0.0, Dot(l, light.axis) / (h - g) + g / (g - h)));
    }
    return factor;
}

// The receiving square: centre, facing `normal`, half-edge `half`; its
// local x and y run along the frame's i and j.
struct Receiver {
    Vec centre;
    Vec normal;
    double half;
};

// The factor a vertex-lit square gives at its local point (x, y): the
// corners' factors interpolated over the triangle (-h,-h) (h,-h) (h,h) or
// (-h,-h) (h,h) (-h,h) holding the point.
inline double InterpolatedFactor(const Light& light, const Receiver& receiver, double x, double y)
{
    const Axes f = AxesOf(receiver.normal);
    const double h = receiver.half;
    auto corner = [&](double cx, double cy) {
        return Factor(light, receiver.centre + f.i * cx + f.j * cy, receiver.normal);
    };
    const double u = (x + h) / (2 * h), v = (y + h) / (2 * h);  // 0..1 across the square
    const double f00 = corner(-h, -h), f10 = corner(h, -h), f11 = corner(h, h), f01 = corner(-h, h);
    if (v <= u)  // (0,0) (1,0) (1,1)
        return f00 * (1 - u) + f10 * (u - v) + f11 * v;
    return f00 * (1 - v) + f11 * u + f01 * (v - u);  // (0,0) (1,1) (0,1)
}

// A camera at `eye` looking along `look`, its field of view across the
// picture's width.
struct Camera {
    Vec eye;
    Vec look;
    double fov;
};

enum class Seen { Nothing, Occluder, Lit, Shadowed };

struct Sample {
    Seen seen = Seen::Nothing;
    double factor = 0.0;
    int blocker = 0;  // the first box face between the point and the light
};

// What the ray through the picture point (column, row) meets: pixel (i, j)
// samples the point (i, j), as Direct3D places pixel centres.
inline Sample Trace(const Camera& camera, const Light& light, const Receiver& receiver, const std::vector<Box>& boxes,
                    double column, double row, int width, int height)
{
    const Axes cf = AxesOf(camera.look * -1.0);
    const double t = std::tan(camera.fov / 2.0), aspect = double(width) / height;
    const double nx = 2.0 * column / width - 1.0, ny = 1.0 - 2.0 * row / height;
    const Vec along = cf.i * (nx * t) + cf.j * (ny * t / aspect) - cf.k;
    Sample sample;
    const double facing = Dot(along, receiver.normal);
    double hit = 1e30;
    if (facing < 0) {
        hit = Dot(receiver.centre - camera.eye, receiver.normal) / facing;
        const Axes f = AxesOf(receiver.normal);
        const Vec p = camera.eye + along * hit - receiver.centre;
        const double x = Dot(p, f.i), y = Dot(p, f.j);
        if (hit <= 0 || std::fabs(x) > receiver.half || std::fabs(y) > receiver.half) {
            hit = 1e30;
        } else {
            const Vec point = camera.eye + along * hit;
            bool shadowed = false;
            for (const Box& box : boxes) {
                const int face = Blocker(box, point, light.position);
                sample.blocker = face ? face : sample.blocker;
                shadowed = shadowed || Blocks(box, face, point, light.position);
            }
            sample.seen = shadowed ? Seen::Shadowed : Seen::Lit;
            sample.factor = InterpolatedFactor(light, receiver, x, y);
        }
    }
    for (const Box& box : boxes)
        if (auto entered = box.hidden ? std::nullopt : Enter(box, camera.eye, along, hit)) {
            hit = *entered;
            sample.seen = Seen::Occluder;
        }
    return sample;
}

// A pixel's class when the ray through its centre and the eight points a
// pixel away around it all meet the same kind of thing behind the same
// box face; Nothing otherwise (edges of geometry, of shadows and of the
// faces that cast them are left out).
inline Sample Classify(const Camera& camera, const Light& light, const Receiver& receiver,
                       const std::vector<Box>& boxes, int x, int y, int width, int height)
{
    const Sample centre = Trace(camera, light, receiver, boxes, x, y, width, height);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Sample around = Trace(camera, light, receiver, boxes, x + dx, y + dy, width, height);
            if (around.seen != centre.seen || around.blocker != centre.blocker)
                return Sample{};
        }
    return centre;
}

} // namespace shadow_scene
