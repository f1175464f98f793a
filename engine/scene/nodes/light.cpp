// The light classes: defaults, chunks, copies and the spot light's sphere.
#include "engine/scene/nodes/light.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Gives the lights their stored state and derives a spot light's bounding sphere from its cone.
// Each class saves and copies its base part first and then its own fields, and loading runs the
// other way: a class checks its own chunk ids and passes the rest down to its base, ending at the
// node. The spot light reuses the omni light's attenuation as the length of its cone.
QZ_DEFINE_CLASS(qzcLight, Light, 31, {6})
QZ_DEFINE_CLASS(qzcLightDirectional, LightDirectional, 32, {31})
QZ_DEFINE_CLASS(qzcLightOmni, LightOmni, 33, {31})
QZ_DEFINE_CLASS(qzcLightSpot, LightSpot, 34, {33})

namespace {

constexpr uint32_t kShadowChunk = qzFourCC("scol");
constexpr uint32_t kAttenuationChunk = qzFourCC("atte");
constexpr uint32_t kSpotChunk = qzFourCC("spot");

} // namespace

// White light with an opaque black shadow.
qzcLight::qzcLight() : m_color(1.0f, 1.0f, 1.0f, 1.0f), m_shadowColor(0.0f, 0.0f, 0.0f, 1.0f) {}

void qzcLight::_private_create_() { CreateRender(); }

void qzcLight::SaveChunk(qzcStorage* storage)
{
    qzcNode::SaveChunk(storage);
    storage->Write(&m_color, sizeof(m_color), kColorChunk);
    storage->Write(&m_shadowColor, sizeof(m_shadowColor), kShadowChunk);
}

qzEcode qzcLight::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kColorChunk:
        return storage->Read(&m_color, sizeof(m_color));
    case kShadowChunk:
        return storage->Read(&m_shadowColor, sizeof(m_shadowColor));
    default:
        return qzcNode::LoadChunk(chunk, storage);
    }
}

qzEcode qzcLight::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcLight* from = static_cast<qzcLight*>(source);
    m_color = from->m_color;
    m_shadowColor = from->m_shadowColor;
    return qzOK;
}

void qzcLightOmni::SaveChunk(qzcStorage* storage)
{
    qzcLight::SaveChunk(storage);
    // The chunk is left out when attenuation is not in use. Loading then never reaches the
    // attenuation case, and the light keeps the values it already had.
    if (IsUsingAttenuation())
        storage->Write(&m_attenuation, sizeof(m_attenuation), kAttenuationChunk);
    storage->Write(&m_near, sizeof(m_near), kNearChunk);
}

qzEcode qzcLightOmni::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kAttenuationChunk:
        return storage->Read(&m_attenuation, sizeof(m_attenuation));
    case kNearChunk:
        return storage->Read(&m_near, sizeof(m_near));
    default:
        return qzcLight::LoadChunk(chunk, storage);
    }
}

qzEcode qzcLightOmni::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcLight::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcLightOmni* from = static_cast<qzcLightOmni*>(source);
    m_attenuation = from->m_attenuation;
    m_near = from->m_near;
    return qzOK;
}

void qzcLightSpot::SaveChunk(qzcStorage* storage)
{
    qzcLightOmni::SaveChunk(storage);
    storage->Write(&m_spot, sizeof(m_spot), kSpotChunk);
}

qzEcode qzcLightSpot::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id == kSpotChunk) {
        const qzEcode result = storage->Read(&m_spot, sizeof(m_spot));
        // The values from the file pass through Cone before they are used, even when the read
        // failed; the caller still gets the code of the read itself.
        m_spot = Cone(m_spot);
        return result;
    }
    return qzcLightOmni::LoadChunk(chunk, storage);
}

qzEcode qzcLightSpot::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcLightOmni::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // Taken over as it stands: unlike loading, copying does not run the values through Cone again.
    m_spot = static_cast<qzcLightSpot*>(source)->m_spot;
    return qzOK;
}

// Rebuilds the sphere from five points: the light's origin and the ends of four edges of its cone.
// When the base update answers 0 the sphere stays as it was.
int32_t qzcLightSpot::Update(int32_t force)
{
    const int32_t result = qzcNode::Update(force);
    if (!result)
        return 0;
    const qzsMatrix3x4& m = GetObjectTM();
    const qzsPoint3f o = m.o();
    // The end distance is used whether or not attenuation is in use.
    const float d = GetAttenuation().end;
    // The spot's end is the full opening angle, so each edge turns by half of it from the axis.
    const float a = m_spot.end / 2.0f;
    qzsPoint3f points[5];
    points[0] = o;
    for (int32_t n = 0; n < 4; ++n) {
        // Each turn starts from a fresh copy of the object matrix; turning one matrix repeatedly
        // would add the angles up.
        qzsMatrix3x4 rotated(m);
        switch (n) {
        case 0: rotated.preRotateX(a); break;
        case 1: rotated.preRotateX(-a); break;
        case 2: rotated.preRotateY(a); break;
        default: rotated.preRotateY(-a); break;
        }
        // The light shines along -k, hence the subtraction. With an unscaled matrix, a half angle
        // of 30 degrees and d 10, each point lies 5 off the axis and about 8.66 along it.
        points[1 + n] = o - rotated.k() * d;
    }
    m_sphere.set(points, 5);
    return result;
}
