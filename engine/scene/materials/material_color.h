// qzcColorMaterial: the three colours shared by the ADS kinds and the
// standard material, and their accessors. It has no class record of its
// own: the files and the registry know only the kinds built on it.
//
// The fourth component of each colour carries a scalar: ambient the
// specular level, diffuse the opacity, specular the glossiness. SetAmbient
// and SetSpecular therefore copy red, green and blue only, while SetDiffuse
// copies all four (the opacity with the colour). Every setter stamps.
#pragma once

#include "engine/scene/materials/material.h"

class HALVEK_API qzcColorMaterial : public qzcMaterial {
public:
    ~qzcColorMaterial() override = default;
    // "ambi", "diff", "spec" after the material's chunks.
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    const qzsColor32& GetAmbient() const override { return m_ambient; }
    void SetAmbient(const qzsColor32& color) override;
    const qzsColor32& GetDiffuse() const override { return m_diffuse; }
    void SetDiffuse(const qzsColor32& color) override;
    const qzsColor32& GetSpecular() const override { return m_specular; }
    void SetSpecular(const qzsColor32& color) override;
    float GetGlossiness() const override { return m_specular.a; }
    void SetGlossiness(float value) override;
    float GetSpecularLevel() const override { return m_ambient.a; }
    void SetSpecularLevel(float value) override;
    float GetOpacity() const override { return m_diffuse.a; }
    void SetOpacity(float value) override;

protected:
    qzcColorMaterial() = default;

private:
    qzsColor32 m_ambient{0.0f, 0.0f, 0.0f, 1.0f};
    qzsColor32 m_diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    qzsColor32 m_specular{0.0f, 0.0f, 0.0f, 0.0f};
};
