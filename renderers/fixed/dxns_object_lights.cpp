// The object twin's choice of the sector's lights (see dxns_object.h).
//
// A directional light reaches every object. An omni or spot light without
// attenuation (its twin's flag bit 2 clear) reaches every object; an
// attenuated one is judged by range^2 <= d^2 - r^2 (d the distance from the
// light to the object's sphere centre, r the sphere's radius, the range the
// light's attenuation end): then it does not reach. Lights of another class,
// and lights without a fixed-function twin (no position to judge by), do
// not reach.
//
// What always holds: both choices run on the drawing thread while the
// object is queued and read the twins' copies made in the hand-over; the
// hardware choice reads at most eight lights (the hardware's), the CPU
// choice every light of the list.
#include <algorithm>
#include <cstring>

#include "renderers/fixed/dxns_camera.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_object.h"

namespace {

constexpr uint32_t kDirectional = 32;
constexpr uint32_t kOmni = 33;
constexpr uint32_t kSpot = 34;
constexpr int32_t kHardwareLights = 8;

qzcDxnsLight* TwinOf(const qzcLight* light)
{
    qzcRenderable* twin = light ? light->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), qzDXNS_LIGHT_ID) ? static_cast<qzcDxnsLight*>(twin) : nullptr;
}

// The light's twin when the light reaches the sphere, else null.
qzcDxnsLight* Reaching(const qzcLight* light, const qzsSphere& sphere, float squaredRadius)
{
    qzcDxnsLight* twin = TwinOf(light);
    if (!twin)
        return nullptr;
    const uint32_t id = light->Class()->id;
    if (id == kDirectional)
        return twin;
    if (id != kOmni && id != kSpot)
        return nullptr;
    if (!(twin->GetFlags() & qzcDxnsLight::kAttenuated))
        return twin;
    const float range = static_cast<const qzcLightOmni*>(light)->GetAttenuation().end;
    const qzsPoint3f apart = twin->GetPosition() - sphere.center;
    return range * range <= apart * apart - squaredRadius ? nullptr : twin;
}

// The current camera's position in world space: that of the twin of the
// camera on top of the device's camera stack (its copy of the node made in
// the hand-over), the origin without one.
qzsPoint3f CameraPosition()
{
    qzcGfx* gfx = qzGetGfxHandle();
    const qzcCamera* camera = gfx ? gfx->GetCamera() : nullptr;
    qzcRenderable* twin = camera ? camera->GetRender() : nullptr;
    if (!twin || !qzIsKindOf(twin->Class(), qzDXNS_CAMERA_ID))
        return qzsPoint3f(0.0f, 0.0f, 0.0f);
    return static_cast<const qzcDxnsCamera*>(twin)->GetPosition();
}

} // namespace

void qzcDxnsObject::SelectObjectLights(qzcLight* const* lights, int32_t count)
{
    const int32_t used = lights ? std::min(std::max(count, 0), kHardwareLights) : 0;
    for (int32_t i = 0; i < kHardwareLights; ++i)
        lightEnabled[i] = i < used && Reaching(lights[i], m_sphere, m_squaredRadius) ? 1 : 0;
}

void qzcDxnsObject::BuildLightRecords(qzcLight* const* lights, int32_t count)
{
    m_lightRecords.clear();
    for (int32_t i = 0; lights && i < count; ++i)
        if (qzcDxnsLight* twin = Reaching(lights[i], m_sphere, m_squaredRadius))
            m_lightRecords.push_back(qzsDxnsLight{twin, qzsPoint3f(0.0f, 0.0f, 0.0f), qzsPoint3f(0.0f, 0.0f, 0.0f)});
    if (m_lightRecords.empty())
        return;
    qzsMatrix3x4 inverse(1.0f);
    if (LightsInObjectSpace()) {
        qzsMatrix3x4 world;
        std::memcpy(world.m, m_world.m, sizeof(world.m));
        inverse = world.getInverse();
    }
    const auto& rotation = static_cast<const qzsMatrix3x3&>(inverse);
    m_eye = CameraPosition() * inverse;
    for (qzsDxnsLight& record : m_lightRecords) {
        const qzcLight* light = static_cast<const qzcLight*>(record.light->GetOwner());
        const uint32_t id = light ? light->Class()->id : kDirectional;
        // The z axis points toward a directional light: the hardware light
        // shines along its opposite.
        if (id != kOmni)
            record.direction = record.light->GetZAxis() * rotation;
        if (id != kDirectional)
            record.position = record.light->GetPosition() * inverse;
    }
}
