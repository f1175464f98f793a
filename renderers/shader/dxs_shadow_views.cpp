// The shadow views' arithmetic (see dxs_shadow_views.h).
#include "renderers/shader/dxs_shadow_views.h"

#include "renderers/shader/dxs_light.h"

namespace {

constexpr float kUnboundedFar = 65536.0f;

} // namespace

qzsMatrix3x3 qzDxsCubeFaceRows(int face)
{
    static const float kFaces[6][3][3] = {
        {{0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    const float (&rows)[3][3] = kFaces[face < 0 || face > 5 ? 0 : face];
    return qzsMatrix3x3(qzsPoint3f(rows[0][0], rows[0][1], rows[0][2]), qzsPoint3f(rows[1][0], rows[1][1], rows[1][2]),
                        qzsPoint3f(rows[2][0], rows[2][1], rows[2][2]));
}

qzsDxsShadowView qzDxsMakeShadowView(const qzsMatrix3x4& orientation, float fov, float nearZ, float farZ)
{
    qzsDxsShadowView view;
    view.volume.create(fov, 1.0f, nearZ, farZ, orientation);
    // Looking along -k: the third column of the inverse is negated, as
    // the cameras do it.
    qzsMatrix4x4 inverse;
    inverse.set(orientation.getInverse());
    for (int row = 0; row < 4; ++row)
        inverse.m[row][2] = -inverse.m[row][2];
    qzsMatrix4x4 projection;
    projection.setPerspective(fov, nearZ, farZ, 1.0f);
    view.viewProjection = inverse * projection;
    return view;
}

qzsMatrix4x4 qzDxsSpotMapProjection(const qzsMatrix4x4& viewProjection, int size)
{
    qzsMatrix4x4 bias;
    bias.setIdentity();
    bias.m[0][0] = 0.5f;
    bias.m[1][1] = -0.5f;
    const float centre = 0.5f + 0.5f / float(size > 0 ? size : 1);
    bias.m[3][0] = centre;
    bias.m[3][1] = centre;
    qzsMatrix4x4 result = viewProjection * bias;
    result.transpose();
    return result;
}

bool qzDxsShadowRange(const qzcDxsLight* twin, const qzsFrustum& camera, float* nearZ, float* farZ)
{
    float farthest = kUnboundedFar;
    if (twin->GetFlags() & qzcDxsLight::kAttenuated) {
        const qzsMatrix4x4& world = twin->GetWorld();
        const float end = twin->GetAttenuation().end;
        const qzsSphere reach{qzsPoint3f(world.m[3][0], world.m[3][1], world.m[3][2]), end};
        if (!camera.isVisible(reach))
            return false;
        farthest = end;
    }
    *nearZ = twin->GetClipNear();
    *farZ = farthest;
    // A map over an empty or reversed range holds nothing sound.
    return farthest > *nearZ;
}
