// qzcDxsLight: the shader renderer's twin of an engine light (plain,
// directional, omni or spot). It copies the light's flags (casting shadows
// only while the device has shadow maps), colour and, for omni and spot
// lights, attenuation range, shadow near clip and cone angles at every
// synchronisation; when the engine light moved, or one of these differs
// from its copy, it also copies the world matrix, rebuilds a spot light's
// cone volume, marks itself changed for this frame and takes a new version.
//
// qzcDxsLightManager weighs the lights of a sector against the lit things
// queued for drawing: it keeps one record per (thing, light), recomputes a
// record only when the thing changed or the light's version is not the one
// the record was weighed at (a light the thing has no record of, shown
// again or back in the sector, is weighed), and keeps the list heaviest
// first (a stable order: equal weights keep their list order). Versions,
// not the changed bit, decide: a thing out of view while a light changed
// is not queued that frame, and sees the change when it is queued again.
// The passes load the first records into the shaders' light registers.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; weighing and the passes on the drawing thread, which read the
// light's flags, colour, ranges and angles from the twin, never from the
// engine light (a script may change them while a frame is drawn). A record's excluded word is
// what its latest weighing says. A record list never names a light that
// is not in its sector's light list once the list is purged at the
// sector's synchronisation.
#pragma once

#include "engine/Halvek.h"
#include "renderers/d3d9/dx_resource.h"

class qzcDxsLight : public qzcDxResource {
    QZ_CLASS(qzcDxsLight)
public:
    static constexpr uint32_t kCastsShadows = 0x2;
    static constexpr uint32_t kAttenuated = 0x4;
    static constexpr uint32_t kChanged = 0x2;

    void Synchronize(void* owner) override;

    uint32_t GetFlags() const { return m_flags; }
    const qzsColor32& GetColor() const { return m_colour; }
    // Omni and spot lights: the attenuation range and the shadow near clip.
    const qzsRange& GetAttenuation() const { return m_attenuation; }
    float GetClipNear() const { return m_near; }
    // Spot lights: the hotspot and falloff angles (radians, across).
    const qzsRange& GetSpot() const { return m_spot; }
    uint32_t GetStates() const { return m_states; }
    // Taken anew at every change; never 0 (a record's "not weighed").
    uint32_t GetVersion() const { return m_version; }
    // The sector clears the changed bit at its next synchronisation.
    void ClearChanged() { m_states &= ~kChanged; }
    // Rows: x axis, y axis, z axis (the direction), position.
    const qzsMatrix4x4& GetWorld() const { return m_world; }
    const qzsFrustum& GetCone() const { return m_cone; }

protected:
    qzcDxsLight();

    uint32_t m_flags = 0;
    qzsColor32 m_colour{};
    qzsRange m_attenuation{0.0f, 0.0f};
    float m_near = 0.0f;
    qzsRange m_spot{0.0f, 0.0f};
    uint32_t m_states = 0;
    uint32_t m_version = 1;
    qzsMatrix4x4 m_world{};
    qzsFrustum m_cone{};
};

// The light's twin in this renderer, or null.
qzcDxsLight* qzDxsLightTwinOf(const qzcLight* light);

// One light's record for one lit thing; words 0-19 are loaded unchanged
// into five float4 registers.
struct qzsDxsLightData {
    float position[4];   // 0-2 the light's position
    float direction[4];  // 4-6 its direction (k axis)
    float attenuation[2];  // a0, a1: the factor is a0 + a1 × distance
    float cone[2];         // s0, s1: the factor is s0 + s1 × cos(angle)
    float diffuse[4];      // the light's colour (times the material's later)
    float specular[4];     // the light's colour (the material's specular later)
    int32_t materialPending;  // 1 after a weighing: colours not yet combined
    int32_t excluded;         // 1: the geometry pass skips the record
    float weight;             // 0..1, the sort key
    uint32_t version;         // the light twin's version weighed (0: none)
    qzcLight* light;          // the key (no reference held)
};

// What the light manager weighs against: a lit thing's records and what
// it knows of the thing.
struct qzsDxsLightSubject {
    qztArray<qzsDxsLightData>* records;
    qzsSphere sphere;        // world bounding sphere
    bool changed;            // the thing moved this frame
    uint32_t objectFlags;    // node flags of the object (bit 3: receives shadows)
    uint32_t blendClass;     // 0 opaque, 1 self-illuminated, 2 alpha
};

// The shaders' light terms: attenuation a0, a1 (the factor a0 + a1 ×
// distance; 0, 1 for a light without a range) and a spot light's cone s0,
// s1 (the factor s0 + s1 × cos(angle off the axis): 1 at the hotspot's
// edge, 0 at the falloff's; a step at the cone when the two are equal).
// The first answers whether the light has a range.
bool qzDxsAttenuationTerms(const qzcLight* light, const qzcDxsLight* twin, float attenuation[2]);
void qzDxsConeTerms(const qzcDxsLight* spot, float cone[2]);

class qzcDxsLightManager : public qzcReference {
    QZ_CLASS(qzcDxsLightManager)
public:
    static constexpr uint32_t kReceivesShadows = 0x8;

    // Brings the records up to date for the sector's lights.
    void WeighLights(const qztArray<qzcLight*>& lights, qzsDxsLightSubject& subject);
    // The index of the light's record, appended (all zero) when absent; -1
    // when the list cannot grow.
    static int32_t FindOrAddLightRecord(qztArray<qzsDxsLightData>& records, qzcLight* light);
    // Fills one record for a thing of that bounding sphere.
    static void WeighLight(qzcLight* light, const qzsSphere& sphere, qzsDxsLightData& record);
    // Heaviest first; 0 for equal weights (their order is kept).
    static int CompareLightWeight(const qzsDxsLightData& a, const qzsDxsLightData& b);
    // Drops the records of lights no longer in the sector's list.
    static void PurgeLightRecords(qztArray<qzsDxsLightData>& records, const qztArray<qzcLight*>& lights);

protected:
    qzcDxsLightManager() = default;
};
