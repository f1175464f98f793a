// The ray through a window point of a camera, worked out here in double
// precision from the camera's fields, as the reference of the tests of the
// scene's screen ray and of the level's picks.
#pragma once

#include <cmath>

#include "engine/Halvek.h"

struct REFERENCE_RAY {
    double origin[3];
    double direction[3];  // near point to far point, not normalised
};

// The point (u, v) of the camera's view, in 0..1 of its viewport: the
// camera-space direction through it on a view of tan(fov / 2) by
// tan(fov / 2) / aspect, normalised, then both ends (near and far) placed by
// the camera's world matrix (x i + y j + z k + o).
inline REFERENCE_RAY ReferenceViewRay(const qzcCamera& camera, double u, double v)
{
    const double t = std::tan(double(camera.GetFov()) / 2.0);
    double d[3] = {(u - 0.5) * 2.0 * t, -2.0 * (t / camera.GetAspectRatio()) * (v - 0.5), -1.0};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& c : d)
        c /= length;
    const qzsMatrix3x4& w = camera.GetObjectTM();
    auto place = [&](double scale, double out[3]) {
        for (int k = 0; k < 3; ++k)
            out[k] = d[0] * scale * w.m[0][k] + d[1] * scale * w.m[1][k] + d[2] * scale * w.m[2][k] + w.m[3][k];
    };
    REFERENCE_RAY ray;
    double far[3];
    place(camera.GetClipNear(), ray.origin);
    place(camera.GetClipFar(), far);
    for (int k = 0; k < 3; ++k)
        ray.direction[k] = far[k] - ray.origin[k];
    return ray;
}

// The same for a window point (x, y) inside the camera's viewport.
inline REFERENCE_RAY ReferenceRay(const qzcCamera& camera, double x, double y)
{
    const qzsRect& view = camera.GetViewport();
    return ReferenceViewRay(camera, (x - view.x0) / (view.x1 - view.x0), (y - view.y0) / (view.y1 - view.y0));
}
