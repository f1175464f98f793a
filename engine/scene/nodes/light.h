// Lights: qzcLight (colour, shadow colour), qzcLightDirectional, qzcLightOmni
// (attenuation range, near clip of its shadow) and qzcLightSpot (cone angles
// and the bounding sphere that Update keeps over the cone for culling; the
// cone opens along -k of the object matrix).
#pragma once

#include "engine/foundation/bounds.h"
#include "engine/foundation/color.h"
#include "engine/scene/base/node.h"

class HALVEK_API qzcLight : public qzcNode {
    QZ_CLASS(qzcLight)
public:
    ~qzcLight() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void _private_create_() override;

    const qzsColor32& GetColor() const { return m_color; }
    void SetColor(const qzsColor32& color) { m_color = color; }
    const qzsColor32& GetShadowColor() const { return m_shadowColor; }
    void SetShadowColor(const qzsColor32& color) { m_shadowColor = color; }
    void EnableCastShadows(int32_t on) { SetFlag(qzNODE_LIGHT_CAST_SHADOWS, on); }
    int32_t IsCastingShadow() const { return IsFlagEnable(qzNODE_LIGHT_CAST_SHADOWS); }

protected:
    qzcLight();

private:
    qzsColor32 m_color;
    qzsColor32 m_shadowColor;
};

class HALVEK_API qzcLightDirectional : public qzcLight {
    QZ_CLASS(qzcLightDirectional)
public:
    ~qzcLightDirectional() override = default;

protected:
    qzcLightDirectional() = default;
};

class HALVEK_API qzcLightOmni : public qzcLight {
    QZ_CLASS(qzcLightOmni)
public:
    ~qzcLightOmni() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    const qzsRange& GetAttenuation() const { return m_attenuation; }
    void SetAttenuation(const qzsRange& range) { m_attenuation = range; }
    void EnableAttenuation(int32_t on) { SetFlag(qzNODE_LIGHT_ATTENUATION, on); }
    int32_t IsUsingAttenuation() const { return IsFlagEnable(qzNODE_LIGHT_ATTENUATION); }
    float GetClipNear() const { return m_near; }
    void SetClipNear(float d) { m_near = d; }

protected:
    qzcLightOmni() = default;

private:
    // Left to files and hosts; zero until then.
    qzsRange m_attenuation{0.0f, 0.0f};
    float m_near = 10.0f;
};

class HALVEK_API qzcLightSpot : public qzcLightOmni {
    QZ_CLASS(qzcLightSpot)
public:
    ~qzcLightSpot() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    int32_t Update(int32_t force) override;

    // {hotspot, falloff}: full angles in radians, the hotspot never wider
    // than the falloff.
    const qzsRange& GetSpot() const { return m_spot; }
    void SetSpot(const qzsRange& spot)
    {
        m_spot = Cone(spot);
        MarkDirty();
    }
    const qzsSphere& GetSphere() const { return m_sphere; }

protected:
    qzcLightSpot() = default;

private:
    // A hotspot wider than the falloff is taken as the falloff (a hard
    // edge), whether set or read from a file: both renderers then shade
    // the cone from one rule, and neither sees a negative ramp.
    static qzsRange Cone(const qzsRange& spot)
    {
        return qzsRange(spot.start > spot.end ? spot.end : spot.start, spot.end);
    }

    qzsRange m_spot{0.0f, 0.0f};
    qzsSphere m_sphere{qzsPoint3f(0.0f, 0.0f, 0.0f), 0.0f};
};
