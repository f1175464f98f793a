// CPU vertex lighting: the bit-pattern approximations, the six per-vertex
// loops and the lighting of one submesh into the colour buffer (see
// dxns_cpu_lighting.h).
#include "renderers/fixed/dxns_cpu_lighting.h"

#include <cmath>
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_light.h"
#include "renderers/fixed/dxns_object.h"

namespace {

// Works out vertex colours in system memory and copies them to the device in one go.
// qzDxnsDoLighting writes one base colour into the records, then fills a context for a light and
// hands it to qzDxnsRunLightLoop, which picks the Run instance that adds that light to the same
// records. The context is reused from light to light, so the fields that depend on the light have
// to be set again before a run. A return of 0 means that no colours were delivered.
constexpr uint32_t kDirectional = 32;
constexpr uint32_t kOmni = 33;
constexpr uint32_t kSpot = 34;

uint32_t Bits(float v)
{
    // Copying the bytes keeps this defined behaviour; reading a float through a uint32_t pointer
    // would break the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

float FromBits(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// The product of two points is their dot product, so v is scaled by about 1/length and the result
// is only roughly of unit length. A zero vector stays zero: the factor for 0 is finite, about
// 1.3e19, where a true 1/sqrt would give infinity and then NaN.
qzsPoint3f Normalize(const qzsPoint3f& v) { return v * qzDxnsRsqrt(v * v); }

qzsPoint3f Read(const uint8_t* at)
{
    qzsPoint3f p;
    // Normals may lie at any stride, so the bytes are copied rather than read through a pointer
    // that might be misaligned.
    std::memcpy(&p, at, sizeof(p));
    return p;
}

// The accumulation steps of one light into one record.
void AddDiffuse(const qzsDxnsLightingContext& c, qzsDxnsColorRecord& out, float x)
{
    if (x <= 0.0f)
        return;
    // The approximate unit vectors can give a product slightly above 1, hence the cap on this
    // light's share.
    const float f = x >= 1.0f ? 1.0f : x;
    for (int k = 0; k < 3; ++k)
        out.diffuse[k] += f * c.diffuse[k];
}

void AddSpecular(const qzsDxnsLightingContext& c, qzsDxnsColorRecord& out, float x, float a = 1.0f)
{
    if (x <= 0.0f)
        return;
    // Attenuation multiplies after the power, so distance dims a highlight without narrowing it: x
    // = 0.5, power 2 and a = 0.5 give 0.25 * 0.5 = 0.125.
    const float f = x >= 1.0f ? a : std::pow(x, c.power) * a;
    for (int k = 0; k < 3; ++k)
        out.specular[k] += f * c.specular[k];
}

// One loop over every vertex; the kind and the specular choice are fixed
// per instance, so the body has no per-vertex branch on them.
template <qzDxnsLightLoop Loop, bool Specular>
void Run(const qzsDxnsLightingContext& c)
{
    const uint8_t* position = c.position;
    const uint8_t* normal = c.normal;
    qzsDxnsColorRecord* out = c.out;
    // The pointers advance in the loop header, so the continue statements below cannot leave them
    // out of step with v.
    for (uint32_t v = 0; v < c.count; ++v, position += 12, normal += c.normalStride, ++out) {
        const qzsPoint3f n = Read(normal);
        const qzsPoint3f p = Read(position);
        if (Loop == qzDxnsLightLoop::Directional) {
            const qzsPoint3f& d = c.lightDirection;
            AddDiffuse(c, *out, n * d);
            if (Specular) {
                const qzsPoint3f h = Normalize(Normalize(c.eye - p) + d);
                AddSpecular(c, *out, n * h);
            }
            continue;
        }
        const qzsPoint3f toLight = c.lightPosition - p;
        const float squared = toLight * toLight;
        float a = 1.0f;
        if (Loop == qzDxnsLightLoop::OmniAttenuated) {
            const float d = qzDxnsSqrt(squared);
            // A vertex at or beyond end gets nothing from this light. Past this test d is below
            // end, so when d is above start the divisor is greater than zero: start 10, end 30 and
            // d = 25 give a = 5 / 20 = 0.25.
            if (!(c.end > d))
                continue;
            if (d > c.start)
                a = (c.end - d) / (c.end - c.start);
        }
        // Taken from squared and not from d, so the error of the approximate root does not enter
        // the direction as well.
        const qzsPoint3f l = toLight * qzDxnsRsqrt(squared);
        AddDiffuse(c, *out, Loop == qzDxnsLightLoop::OmniAttenuated ? a * (n * l) : n * l);
        if (Specular) {
            const qzsPoint3f h = Normalize(l + Normalize(c.eye - p));
            AddSpecular(c, *out, n * h, a);
        }
    }
}

} // namespace

// The shift halves the exponent, the subtraction negates it and the constant restores the bias.
// For v = 1 this is 0x5F3504F3 - 0x1FC00000 = 0x3F7504F3, about 0.957. A negative v would slide
// its sign bit into the exponent; the loops pass squared lengths.
float qzDxnsRsqrt(float v) { return FromBits(0x5F3504F3u - (Bits(v) >> 1)); }

float qzDxnsSqrt(float v) { return FromBits((Bits(v) >> 1) + 0x1FC00000u); }

void qzDxnsRunLightLoop(qzDxnsLightLoop loop, bool specular, const qzsDxnsLightingContext& context)
{
    if (!context.out || !context.position || !context.normal)
        return;
    switch (loop) {
    case qzDxnsLightLoop::Directional:
        return specular ? Run<qzDxnsLightLoop::Directional, true>(context)
                        : Run<qzDxnsLightLoop::Directional, false>(context);
    case qzDxnsLightLoop::Omni:
        return specular ? Run<qzDxnsLightLoop::Omni, true>(context) : Run<qzDxnsLightLoop::Omni, false>(context);
    case qzDxnsLightLoop::OmniAttenuated:
        return specular ? Run<qzDxnsLightLoop::OmniAttenuated, true>(context)
                        : Run<qzDxnsLightLoop::OmniAttenuated, false>(context);
    }
}

uint32_t qzDxnsDoLighting(const char* className, const qzcMaterial* material, D3DCOLOR ambient,
                          const qzcDxnsObject& twin, const qzsDxnsLitVertices& vertices)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    IDirect3DVertexBuffer9* buffer = gfx ? gfx->GetColorBuffer() : nullptr;
    if (!buffer || !vertices.positions)
        return 0;
    const uint32_t count = vertices.count;
    qztArray<float>& colors = gfx->GetColors();
    // Sizes are compared in bytes and in 64 bits: 65,536 vertices need 2,097,152 bytes, which is
    // 524,288 floats in the array. Too large a count is refused outright, not cut short.
    if (count == 0 || count > qzDXNS_MAX_LIT_VERTICES || uint64_t(colors.size()) * 4 < uint64_t(count) * 32)
        return 0;
    auto* records = reinterpret_cast<qzsDxnsColorRecord*>(colors.data());

    // Without a material: the device's white material, lit, no specular.
    const qzsColor32 white(1.0f, 1.0f, 1.0f, 1.0f);
    const qzsColor32 black(0.0f, 0.0f, 0.0f, 0.0f);
    const bool lit = !material || material->IsLit();
    const qzsColor32& matAmbient = material ? material->GetAmbient() : white;
    const qzsColor32& matDiffuse = material ? material->GetDiffuse() : white;
    const qzsColor32& matSpecular = material ? material->GetSpecular() : black;
    const float level = material ? material->GetSpecularLevel() : 0.0f;

    // 1-2: the base colour of every record.
    float base[3] = {1.0f, 1.0f, 1.0f};
    if (lit) {
        // Red sits in bits 16 to 23 of the ambient colour: 0x00804020 with a white material gives
        // 128/255, 64/255 and 32/255, about 0.50, 0.25 and 0.13.
        base[0] = matAmbient.r * float((ambient >> 16) & 0xFF) / 255.0f;
        base[1] = matAmbient.g * float((ambient >> 8) & 0xFF) / 255.0f;
        base[2] = matAmbient.b * float(ambient & 0xFF) / 255.0f;
    }
    // Whole records are overwritten, which also clears the sums an earlier submesh left in the
    // shared array.
    const qzsDxnsColorRecord first = {{base[0], base[1], base[2], matDiffuse.a}, {0.0f, 0.0f, 0.0f, 0.0f}};
    for (uint32_t v = 0; v < count; ++v)
        records[v] = first;

    // 3: every light record, when the material is lit and normals exist.
    if (lit && vertices.normals && vertices.normalStride >= 12) {
        qzsDxnsLightingContext context;
        context.count = count;
        context.position = vertices.positions;
        context.normal = vertices.normals;
        context.normalStride = vertices.normalStride;
        context.eye = twin.GetEyePosition();
        context.out = records;
        // The fourth component of the material's ambient colour acts as the specular switch, and
        // the fourth component of its specular colour is the exponent.
        const bool specular = matAmbient.a != 0.0f;
        for (const qzcDxnsObject::qzsDxnsLight& record : twin.GetLightRecords()) {
            const auto* light = record.light ? static_cast<const qzcLight*>(record.light->GetOwner()) : nullptr;
            if (!light)
                continue;
            const uint32_t id = light->Class()->id;
            if (id == kSpot) {
                qzLogWarning("%s::DoLighting -> Spot not implemented yet\n", className);
                continue;
            }
            // The id takes the place of a run-time type check: the cast to qzcLightOmni further
            // down relies on it.
            if (id != kDirectional && id != kOmni)
                continue;
            const qzsColor32& color = light->GetColor();
            context.diffuse[0] = matDiffuse.r * color.r;
            context.diffuse[1] = matDiffuse.g * color.g;
            context.diffuse[2] = matDiffuse.b * color.b;
            context.alpha = matDiffuse.a * color.a;
            if (specular) {
                context.specular[0] = color.r * level * matSpecular.r;
                context.specular[1] = color.g * level * matSpecular.g;
                context.specular[2] = color.b * level * matSpecular.b;
                context.power = matSpecular.a;
            }
            context.lightDirection = record.direction;
            context.lightPosition = record.position;
            qzDxnsLightLoop loop = qzDxnsLightLoop::Directional;
            if (id == kOmni) {
                const qzsRange& range = static_cast<const qzcLightOmni*>(light)->GetAttenuation();
                context.start = range.start;
                context.end = range.end;
                loop = record.light->GetFlags() & qzcDxnsLight::kAttenuated ? qzDxnsLightLoop::OmniAttenuated
                                                                            : qzDxnsLightLoop::Omni;
            }
            qzDxnsRunLightLoop(loop, specular, context);
        }
    }

    // 4: one discard lock of the records' bytes.
    void* target = nullptr;
    const UINT bytes = count * UINT(sizeof(qzsDxnsColorRecord));
    if (FAILED(buffer->Lock(0, bytes, &target, D3DLOCK_DISCARD)) || !target)
        return 0;
    // The loops read back what they add to, while the colour buffer is created write-only, so the
    // sums are built in the array and just the finished bytes go across.
    std::memcpy(target, records, bytes);
    buffer->Unlock();
    return count;
}
