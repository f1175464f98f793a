// The views a shadow-casting light renders its distance maps through, and
// the light's terms the receivers read: pure arithmetic, no device.
//
// A view is an orientation (rows i, j, k and the light's position o; the
// view looks along -k with j up), a field of view, and the light's near and
// far distances. Its volume culls the casters, its transposed
// view × projection goes to vertex registers 0-3.
//
// The six cube faces come in Direct3D face order (+X, -X, +Y, -Y, +Z, -Z)
// for a lookup whose y and z are the world's z and y: the engine is z-up,
// so faces 2 and 3 look along world +z and -z, faces 4 and 5 along world
// +y and -y. Each face's right (i), up (j) and look (-k) are those of the
// matching Direct3D face in that exchanged space.
//
// What always holds: a light casts only when its far distance lies above
// its near one; an attenuated light reaches no farther than its
// attenuation end, another one 65536.
#pragma once

#include "engine/Halvek.h"

class qzcDxsLight;

// Rows i, j, k of cube face `face` (0-5).
qzsMatrix3x3 qzDxsCubeFaceRows(int face);

// One map's view.
struct qzsDxsShadowView {
    qzsFrustum volume;
    qzsMatrix4x4 viewProjection;  // view × projection, not transposed
};
qzsDxsShadowView qzDxsMakeShadowView(const qzsMatrix3x4& orientation, float fov, float nearZ, float farZ);

// The spot map projection for vertex registers 205-208 (transposed): view
// × projection × the bias taking clip space to map coordinates at texel
// centres of a map `size` texels across.
qzsMatrix4x4 qzDxsSpotMapProjection(const qzsMatrix4x4& viewProjection, int size);

// The distances a light's maps cover: false when the light casts nothing
// for the camera of that volume (an attenuated light whose sphere lies
// outside it, or far not above near).
bool qzDxsShadowRange(const qzcDxsLight* twin, const qzsFrustum& camera, float* nearZ, float* farZ);
