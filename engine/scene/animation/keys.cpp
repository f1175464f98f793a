// Key tracks: the base and the linear tracks' evaluation; the constant
// tracks are whole in keys.h.
#include "engine/scene/animation/keys.h"

#include "engine/foundation/log.h"

// Evaluates key tracks at a given frame. In the linear tracks, Locate finds the key from the
// caller's cursor, and GetValue either copies that key's value or mixes it with the next one,
// component by component; the boolean track only copies. Results go through an untyped pointer, so
// callers use qzGetKeyValueType beforehand to match the track to their record.
QZ_DEFINE_CLASS(qzcKeys, Keys, 22, {0})
QZ_DEFINE_CLASS(qzcKeysPoint3fLinear, KeysPoint3fLinear, 23, {22})
QZ_DEFINE_CLASS(qzcKeysQuatLinear, KeysQuatLinear, 24, {22})
QZ_DEFINE_CLASS(qzcKeysPoint3f, KeysPoint3f, 44, {22})
QZ_DEFINE_CLASS(qzcKeysQuat, KeysQuat, 45, {22})
QZ_DEFINE_CLASS(qzcKeysColor32Linear, KeysColor32Linear, 65, {22})
QZ_DEFINE_CLASS(qzcKeysF32Linear, KeysF32Linear, 78, {22})
QZ_DEFINE_CLASS(qzcKeysBoolLinear, KeysBoolLinear, 79, {22})

namespace {

// (1 - f) x a + f x b, each step rounded to f32.
inline float Mix(float a, float b, float f)
{
    // With a = 10, b = 20 and f = 0.25 this gives 7.5 + 5 = 12.5.
    const float g = 1.0f - f;
    const float left = g * a;
    const float right = f * b;
    return left + right;
}

// Finds the keys around `time`: answers the held key with f < 0, or key i
// and the fraction toward key i + 1. Null for a track without keys.
template <class Key>
const Key* Locate(const qztArray<Key>& keys, float time, uint32_t& cursor, float& f)
{
    const int32_t count = keys.size();
    if (count == 0) {
        // The fraction is left unset on this path, so callers must test the returned pointer
        // before they read it.
        cursor = 0;
        return nullptr;
    }
    // With keys at 0, 10 and 20 and the cursor at 0, time 15 finds key 1 and fraction 0.5. Time 25
    // finds key 2 and time -5 key 0, both with fraction -1. Of two keys at the same time the
    // search settles on the later one, so with ascending keys the fraction never divides by a zero
    // span.
    const int32_t i = qzSearchKey(keys.data(), count, time, cursor);
    f = qzKeyFraction(keys.data(), count, i, time);
    return &keys[i];
}

} // namespace

void qzWarnUnsortedKeys(const qzcReference* track)
{
    qzLogWarning("qzcKeys::LoadChunk -> keys of a \"%s\" track not in ascending time\n", track->Class()->name);
}

qzKeyValueType qzGetKeyValueType(const qzcReference* track)
{
    if (!track)
        return qzKEY_VALUE_NONE;
    const qzsClassInfo* record = track->Class();
    // A new track class needs a row here unless it derives from a listed one; otherwise it reports
    // no value type and the controller slots refuse it.
    static const struct {
        uint32_t id;
        qzKeyValueType type;
    } kinds[] = {
        {qzCLASS_KeysPoint3fLinear, qzKEY_VALUE_POINT},     {qzCLASS_KeysPoint3fLinearFold, qzKEY_VALUE_POINT},
        {qzCLASS_KeysPoint3f, qzKEY_VALUE_POINT},           {qzCLASS_KeysQuatLinear, qzKEY_VALUE_QUAT},
        {qzCLASS_KeysQuatLinearFold, qzKEY_VALUE_QUAT},     {qzCLASS_KeysQuat, qzKEY_VALUE_QUAT},
        {qzCLASS_KeysF32Linear, qzKEY_VALUE_F32},           {qzCLASS_KeysBoolLinear, qzKEY_VALUE_BOOL},
        {qzCLASS_KeysColor32Linear, qzKEY_VALUE_COLOR},
    };
    for (const auto& kind : kinds)
        if (qzIsKindOf(record, kind.id))
            return kind.type;
    return qzKEY_VALUE_NONE;
}

// ---------------------------------------------------------------- base

void qzcKeys::GetValue(float, void*, uint32_t&) { qzLogError("qzcKeys::GetValue -> Access to abstract function\n"); }

int32_t qzcKeys::GetKeyCount() { return 0; }

// The linear tracks do not override this, so setting a key through the base class has no effect on
// them; the constant tracks do.
void qzcKeys::SetKey(void*) {}

void qzcKeys::SaveChunk(qzcStorage*) {}

// ---------------------------------------------------------------- linear

void qzcKeysBoolLinear::GetValue(float time, void* value, uint32_t& cursor)
{
    // The fraction is required by Locate but unused, since a flag steps: with 0 at frame 0 and 1
    // at frame 10, frame 9.9 still gives 0.
    float f;
    if (const qzsKeyBoolLinear* k = Locate(m_keys, time, cursor, f))
        *static_cast<int32_t*>(value) = k->value;
}

void qzcKeysF32Linear::GetValue(float time, void* value, uint32_t& cursor)
{
    float f;
    const qzsKeyF32Linear* k = Locate(m_keys, time, cursor, f);
    // The caller's record keeps whatever it held before the call.
    if (!k)
        return;
    *static_cast<float*>(value) = f < 0.0f ? k->value : Mix(k[0].value, k[1].value, f);
}

void qzcKeysPoint3fLinear::GetValue(float time, void* value, uint32_t& cursor)
{
    float f;
    const qzsKeyPoint3fLinear* k = Locate(m_keys, time, cursor, f);
    if (!k)
        return;
    qzsPoint3f& out = *static_cast<qzsPoint3f*>(value);
    // This must come before k[1] is touched: when the last key is held, there is no key after it.
    if (f < 0.0f) {
        out = k->value;
        return;
    }
    const qzsPoint3f& a = k[0].value;
    const qzsPoint3f& b = k[1].value;
    out.set(Mix(a.x, b.x, f), Mix(a.y, b.y, f), Mix(a.z, b.z, f));
}

void qzcKeysQuatLinear::GetValue(float time, void* value, uint32_t& cursor)
{
    float f;
    const qzsKeyQuatLinear* k = Locate(m_keys, time, cursor, f);
    if (!k)
        return;
    qzsQuat& out = *static_cast<qzsQuat*>(value);
    if (f < 0.0f) {
        out = k->value;
        return;
    }
    const qzsQuat& a = k[0].value;
    const qzsQuat& b = k[1].value;
    // The result is generally not of unit length: halfway from (0, 0, 0, 1) to (1, 0, 0, 0) it is
    // (0.5, 0, 0, 0.5), about 0.71 long.
    out.set(Mix(a.x, b.x, f), Mix(a.y, b.y, f), Mix(a.z, b.z, f), Mix(a.w, b.w, f));
}

void qzcKeysColor32Linear::GetValue(float time, void* value, uint32_t& cursor)
{
    float f;
    const qzsKeyColor32Linear* k = Locate(m_keys, time, cursor, f);
    if (!k)
        return;
    qzsColor32& out = *static_cast<qzsColor32*>(value);
    if (f < 0.0f) {
        out = k->value;
        return;
    }
    const qzsColor32& a = k[0].value;
    const qzsColor32& b = k[1].value;
    out.r = Mix(a.r, b.r, f);
    out.g = Mix(a.g, b.g, f);
    out.b = Mix(a.b, b.b, f);
    // Alpha is mixed like the other channels, and the colour is not premultiplied by it.
    out.a = Mix(a.a, b.a, f);
}
