// The shader renderer's light twin and light manager (see dxs_light.h).
#include "renderers/shader/dxs_light.h"

#include <cmath>
#include <cstring>

#include "renderers/d3d9/dx_sdk.h"
#include "renderers/d3d9/light_order.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"

// Turns engine lights into weighted records for the shader passes. Synchronize copies a light into
// its twin and takes a new version when something differs; WeighLights compares that version with
// the one in each record and has WeighLight refill the stale ones from the twin, then sorts. A new
// light property that affects weighing must therefore join the comparison in Synchronize, or
// existing records keep old values. Records of lights that left the list go in PurgeLightRecords,
// since WeighLights drops records only for a changed subject.
QZ_DEFINE_CLASS(qzcDxsLight, DxsLight, qzDXS_LIGHT_ID, {qzDX_RESOURCE_ID})
QZ_DEFINE_CLASS(qzcDxsLightManager, DxsLightManager, qzDXS_LIGHT_MANAGER_ID, {0x0})

namespace {

// Far distance of the cone of a spot light without the attenuated flag.
constexpr float kNoAttenuationFar = 100000.0f;
// Smallest cosine difference used as a ramp width, so a hard edge gets a slope of 1 / 1e-4 = 10000
// instead of a division by zero.
constexpr float kHardEdgeWidth = 1e-4f;

qzcDxsLight* TwinOf(qzcLight* light) { return qzDxsLightTwinOf(light); }

} // namespace

qzcDxsLight* qzDxsLightTwinOf(const qzcLight* light)
{
    qzcRenderable* twin = light ? light->GetRender() : nullptr;
    // The class test comes before the cast because a light's render twin may be of another class;
    // such a light gives null, as does one without a twin.
    return twin && qzIsKindOf(twin->Class(), qzDXS_LIGHT_ID) ? static_cast<qzcDxsLight*>(twin) : nullptr;
}

qzcDxsLight::qzcDxsLight() { m_world.setIdentity(); }

void qzcDxsLight::Synchronize(void* owner)
{
    auto* light = static_cast<qzcLight*>(owner);
    if (!light) {
        qzLogError("qzcDxsLight::Synchronize -> no user data\n");
        return;
    }
    uint32_t flags = light->GetFlags().word();
    // A casting light is the first to ask for the shadow maps.
    qzcDxsGfx* gfx = qzGetDxsGfx();
    // The bit is masked before the comparison with m_flags, which holds the masked word too: a
    // refused light does not count as changed at every call, and one whose maps become available
    // does.
    if ((flags & kCastsShadows) && !(gfx && gfx->PrepareShadowMaps()))
        flags &= ~kCastsShadows;
    const qzsColor32& colour = light->GetColor();
    // The locals start from the stored values, so a property this kind of light lacks compares
    // equal and never causes a change.
    qzsRange attenuation = m_attenuation, spot = m_spot;
    float nearZ = m_near;
    if (qzIsKindOf(light->Class(), qzCLASS_LightOmni)) {
        const auto* omni = static_cast<const qzcLightOmni*>(light);
        attenuation = omni->GetAttenuation();
        nearZ = omni->GetClipNear();
    }
    if (qzIsKindOf(light->Class(), qzCLASS_LightSpot))
        spot = static_cast<const qzcLightSpot*>(light)->GetSpot();
    const bool altered = colour.r != m_colour.r || colour.g != m_colour.g || colour.b != m_colour.b ||
                         colour.a != m_colour.a || attenuation.start != m_attenuation.start ||
                         attenuation.end != m_attenuation.end || nearZ != m_near || spot.start != m_spot.start ||
                         spot.end != m_spot.end;
    if (!light->GetStates().isEnable(qzNODE_STATE_CHANGED) && flags == m_flags && !altered)
        return;
    const qzsMatrix3x4& world = light->GetNodeTM();
    m_world.set(world);
    m_flags = flags;
    m_colour = colour;
    m_attenuation = attenuation;
    m_near = nearZ;
    m_spot = spot;
    qzFlags states = light->GetStates();
    // Lowering the bit consumes the move; left set, each synchronisation would take a new version
    // and force the light's records to be weighed again.
    light->SetStates(states.lower(qzNODE_STATE_CHANGED));
    m_states |= kChanged;
    // On overflow the version skips 0, which a fresh record holds to mean not weighed.
    if (++m_version == 0)
        m_version = 1;
    if (light->Class()->id == qzCLASS_LightSpot) {
        // Reads the flags and range stored just above, so the cone must be built after those
        // assignments.
        const float farZ = (m_flags & kAttenuated) ? m_attenuation.end : kNoAttenuationFar;
        m_cone.create(m_spot.end, 1.0f, 1.0f, farZ, world);
    }
}

bool qzDxsAttenuationTerms(const qzcLight* light, const qzcDxsLight* twin, float attenuation[2])
{
    // Only omni lights (spots included) have a range; the flag on another
    // kind is read as no attenuation.
    if (twin && (twin->GetFlags() & qzcDxsLight::kAttenuated) && qzIsKindOf(light->Class(), qzCLASS_LightOmni)) {
        const qzsRange& range = twin->GetAttenuation();
        // The factor is (end - distance) / (end - start), split into constant and slope. For a
        // range of 10 to 50 the terms are 1.25 and -0.025: 1 at 10, 0.5 at 30, 0 at 50. The small
        // addend keeps both divisions finite when start equals end.
        attenuation[0] = float(double(range.end) / (double(range.end - range.start) + 0.000001));
        attenuation[1] = float(1.0 / (double(range.start - range.end) - 0.000001));
        return true;
    }
    attenuation[0] = 0.0f;
    attenuation[1] = 1.0f;
    return false;
}

void qzDxsConeTerms(const qzcDxsLight* spot, float cone[2])
{
    const qzsRange& angles = spot->GetSpot();
    // The angles span the whole cone, so half of each is measured from the axis. With 60 and 120
    // degrees the cosines are 0.866 and 0.5, and the terms come to about -1.366 and 2.732.
    const float c1 = std::cos(angles.start / 2.0f), c2 = std::cos(angles.end / 2.0f);
    // A hotspot as wide as the falloff is a hard edge, whose terms would be
    // infinite: a step at the cone, made a ramp this narrow in cosine.
    const float width = std::fabs(c1 - c2) < kHardEdgeWidth ? kHardEdgeWidth : c1 - c2;
    cone[0] = -c2 / width;
    cone[1] = 1.0f / width;
}

int32_t qzcDxsLightManager::FindOrAddLightRecord(qztArray<qzsDxsLightData>& records, qzcLight* light)
{
    for (int32_t i = 0; i < records.size(); ++i)
        if (records[i].light == light)
            return i;
    qzsDxsLightData record;
    // The zeroed version matches no twin, so WeighLights is sure to weigh a new record.
    std::memset(&record, 0, sizeof(record));
    record.light = light;
    return records.add(record);
}

void qzcDxsLightManager::WeighLight(qzcLight* light, const qzsSphere& sphere, qzsDxsLightData& record)
{
    const qzcDxsLight* twin = TwinOf(light);
    if (!twin)
        return;
    const qzsMatrix4x4& world = twin->GetWorld();
    const float p[3] = {world.m[3][0], world.m[3][1], world.m[3][2]};
    const float dx = p[0] - sphere.center.x, dy = p[1] - sphere.center.y, dz = p[2] - sphere.center.z;
    // Distance to the sphere's surface, not its centre; it is negative when the light is inside,
    // and the weight then stays 1.
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz) - sphere.radius;
    float weight = 1.0f;
    // The terms call stands first because it must fill the record even when the distance is not
    // positive. With a range of 10 to 50, a centre 35 away and a radius of 5, the distance is 30
    // and the weight 0.5.
    if (qzDxsAttenuationTerms(light, twin, record.attenuation) && distance > 0.0f) {
        weight = record.attenuation[0] + record.attenuation[1] * distance;
        weight = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    }
    if (qzIsKindOf(light->Class(), qzCLASS_LightSpot)) {
        if (twin->GetCone().isVisible(sphere))
            qzDxsConeTerms(twin, record.cone);
        else
            weight = 0.0f;
    }
    record.weight = weight;
    // Copies three floats; the fourth keeps the zero it got when the record was appended.
    std::memcpy(record.position, p, sizeof(p));
    const float k[3] = {world.m[2][0], world.m[2][1], world.m[2][2]};
    std::memcpy(record.direction, k, sizeof(k));
    const qzsColor32& colour = twin->GetColor();
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    std::memcpy(record.diffuse, rgba, sizeof(rgba));
    std::memcpy(record.specular, rgba, sizeof(rgba));
    record.materialPending = 1;
    record.excluded = weight == 0.0f ? 1 : 0;
}

int qzcDxsLightManager::CompareLightWeight(const qzsDxsLightData& a, const qzsDxsLightData& b)
{
    return qzCompareLightWeight(a.weight, b.weight);
}

void qzcDxsLightManager::PurgeLightRecords(qztArray<qzsDxsLightData>& records, const qztArray<qzcLight*>& lights)
{
    // Runs from the end so that a removal does not shift records still to be checked.
    for (int32_t i = records.size() - 1; i >= 0; --i) {
        bool present = false;
        for (int32_t j = 0; j < lights.size() && !present; ++j)
            present = lights[j] == records[i].light;
        if (!present)
            records.removeAt(i);
    }
}

void qzcDxsLightManager::WeighLights(const qztArray<qzcLight*>& lights, qzsDxsLightSubject& subject)
{
    qztArray<qzsDxsLightData>& records = *subject.records;
    if (subject.changed)
        records.clear();
    const qzcDxsGfx* gfx = qzGetDxsGfx();
    const bool shadowMaps = gfx && gfx->HasShadowMaps();
    bool weighed = false;
    for (int32_t i = 0; i < lights.size(); ++i) {
        qzcLight* light = lights[i];
        const qzcDxsLight* twin = TwinOf(light);
        if (!twin)
            continue;
        const int32_t index = FindOrAddLightRecord(records, light);
        if (index < 0)
            continue;  // the list cannot grow: the light is left out this frame
        qzsDxsLightData& record = records[index];
        if (record.version == twin->GetVersion() && !subject.changed)
            continue;
        WeighLight(light, subject.sphere, record);
        record.version = twin->GetVersion();
        weighed = true;
        // Comes after WeighLight, which rewrites the excluded word. The weight is kept, so the
        // record still sorts by its strength although the geometry pass skips it.
        if ((twin->GetFlags() & qzcDxsLight::kCastsShadows) && shadowMaps &&
            (subject.objectFlags & kReceivesShadows) && subject.blendClass == 0 &&
            !qzIsKindOf(light->Class(), qzCLASS_LightDirectional))
            record.excluded = 1;
    }
    if (!weighed)
        return;
    // Insertion sort: stable, and nearly free on a list that was sorted.
    for (int32_t i = 1; i < records.size(); ++i) {
        // A copy, because the shift below overwrites this slot. Weights 0.9, 0.4, 0.7 become 0.9,
        // 0.7, 0.4: the last passes 0.4 and stops at 0.9.
        const qzsDxsLightData moving = records[i];
        int32_t j = i;
        for (; j > 0 && CompareLightWeight(moving, records[j - 1]) < 0; --j)
            records[j] = records[j - 1];
        records[j] = moving;
    }
}
