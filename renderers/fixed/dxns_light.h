// qzcDxnsLight: the fixed-function twin of an engine light (directional,
// omni or spot). It copies the light node's world matrix and flags each
// frame (flag bit 2: attenuated); colour, range, attenuation start and cone
// are read from the engine light when a sector programs its hardware
// lights (qzDxnsFillLight).
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; the drawing thread reads the copies.
#pragma once

#include "engine/Halvek.h"
#include "platform/gfx/d3d9.h"

class qzcDxnsLight : public qzcRenderable {
    QZ_CLASS(qzcDxnsLight)
public:
    static constexpr uint32_t kAttenuated = 0x4;

    void Synchronize(void* owner) override;

    uint32_t GetFlags() const { return m_flags; }
    // Rows: x axis, y axis, z axis, position; fourth column 0, 0, 0, 1.
    const D3DMATRIX& GetWorld() const { return m_world; }
    qzsPoint3f GetPosition() const { return qzsPoint3f(m_world.m[3][0], m_world.m[3][1], m_world.m[3][2]); }
    qzsPoint3f GetZAxis() const { return qzsPoint3f(m_world.m[2][0], m_world.m[2][1], m_world.m[2][2]); }

protected:
    qzcDxnsLight();

    uint32_t m_flags = 0;
    D3DMATRIX m_world{};
};

// The hardware light of an engine light drawn through a light twin of this
// renderer: a directional light shines along minus its z axis; an omni
// (point) or spot light sits at the twin's position with attenuation
// (1, 0, 0) and the attenuation end as its range when attenuated, an
// endless range otherwise; a spot shines along minus its z axis inside its
// spot cone, falloff 1. Diffuse and specular are the light's colour.
// Returns the twin, or null (the record left alone) for a light without
// one or of another kind.
const qzcDxnsLight* qzDxnsFillLight(const qzcLight* light, D3DLIGHT9* record);
