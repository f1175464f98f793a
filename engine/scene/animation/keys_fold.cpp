// Folding tracks: the inner track, drift and rate, folded evaluation.
#include "engine/scene/animation/keys_fold.h"

#include <cmath>

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/base/chunk_ids.h"

// Wraps a linear point or quaternion track and takes from its sampled values a ramp that grows
// evenly with time, so that a cycle plays on the spot. The base class holds the inner track and
// handles its loading, saving and copying; the two derived classes measure drift and rate from the
// inner keys. GetValue samples the inner track first and then corrects the result in place, only
// while the switch is on. Drift and rate are cached: loading the inner track computes them,
// SetKeys does not, so ComputeDrift must follow a change of track or keys.
QZ_DEFINE_ABSTRACT_CLASS(qzcKeysFold, KeysFold, 41, {22})
QZ_DEFINE_CLASS(qzcKeysPoint3fLinearFold, KeysPoint3fLinearFold, 42, {41})
QZ_DEFINE_CLASS(qzcKeysQuatLinearFold, KeysQuatLinearFold, 43, {41})

namespace {

// 1 / (time of the second-to-last key - time of the first), or 0 when the
// keys describe no cycle.
template <class Key>
float CycleRate(const qztArray<Key>& keys)
{
    const int32_t n = keys.size();
    // With two keys the second-to-last is the first itself; with fewer, the index n - 2 would be
    // negative.
    if (n < 3)
        return 0.0f;
    const float length = keys[n - 2].time - keys[0].time;
    // Zero would divide by zero, and NaN or infinity would spread into the rate. ComputeDrift
    // reads the returned 0 as no cycle.
    if (!(length != 0.0f) || !std::isfinite(length))
        return 0.0f;
    return 1.0f / length;
}

// c - rate x (time - t0), each step rounded to f32.
inline float Fold(float c, float rate, float elapsed)
{
    const float removed = rate * elapsed;
    return c - removed;
}

} // namespace

// ---------------------------------------------------------------- base

qzcKeysFold::~qzcKeysFold() { m_keys = nullptr; }

// Goes by the run-time class, so a class derived from one of the two gets the same answer as its
// base. Other folding classes accept any track.
uint32_t qzcKeysFold::InnerClass() const
{
    if (qzIsKindOf(Class(), qzCLASS_KeysPoint3fLinearFold))
        return qzCLASS_KeysPoint3fLinear;
    if (qzIsKindOf(Class(), qzCLASS_KeysQuatLinearFold))
        return qzCLASS_KeysQuatLinear;
    return qzCLASS_Keys;
}

void qzcKeysFold::SetKeys(qzcKeys* keys)
{
    if (keys && !qzIsKindOf(keys->Class(), InnerClass())) {
        qzLogError("qzcKeysFold::SetKeys -> a \"%s\" track cannot be folded by \"%s\"\n", keys->Class()->name,
                   Class()->name);
        keys = nullptr;
    }
    // Drift and rate keep their former values here until ComputeDrift is called.
    m_keys = keys;
}

int32_t qzcKeysFold::GetKeyCount() { return m_keys ? m_keys->GetKeyCount() : 0; }

void qzcKeysFold::SaveChunk(qzcStorage* storage)
{
    // Drift and rate are not written, since loading measures them again; the switch is not written
    // either.
    if (m_keys)
        storage->Write(m_keys, kKeysChunk);
}

qzEcode qzcKeysFold::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != kKeysChunk)
        return qzcKeys::LoadChunk(chunk, storage);
    if (m_keys)
        return qzRepeatedChunk(chunk, "qzcKeysFold::LoadChunk");
    qzcReference* inner = qzLoadKindRef(storage, InnerClass(), "qzcKeysFold::LoadChunk");
    // Failure is told by the storage, not by a null result: a null track without a failure is
    // taken, and ComputeDrift then gives zeros.
    if (storage->Failed())
        return qzFILE_ERROR;
    m_keys = static_cast<qzcKeys*>(inner);
    ComputeDrift();
    return qzOK;
}

qzEcode qzcKeysFold::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcKeys::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // A deep copy starts unfolded: the switch belongs to the copy's user.
    m_keys = static_cast<qzcKeys*>(clonage->Instance(static_cast<qzcKeysFold*>(source)->m_keys));
    return qzOK;
}

// ---------------------------------------------------------------- points

void qzcKeysPoint3fLinearFold::ComputeDrift()
{
    // Cleared first, so each early return below leaves a rate of zero, with which Fold changes
    // nothing.
    m_drift.setZero();
    m_rate.setZero();
    if (!m_keys)
        return;
    const qztArray<qzsKeyPoint3fLinear>& keys = static_cast<qzcKeysPoint3fLinear*>(m_keys.get())->GetKeys();
    const float r = CycleRate(keys);
    if (r == 0.0f)
        return;
    const qzsPoint3f& first = keys[0].value;
    const qzsPoint3f& last = keys.last().value;
    // The drift runs to the last key but the rate only to the second-to-last time. With x 1, 5, 9,
    // 9 at times 0, 10, 20, 30 the drift is 8 and the rate 8 / 20 = 0.4; at time 20 the folded x
    // is 9 - 0.4 x 20 = 1, the first key's value.
    m_drift.set(last.x - first.x, last.y - first.y, last.z - first.z);
    m_rate.set(m_drift.x * r, m_drift.y * r, m_drift.z * r);
}

void qzcKeysPoint3fLinearFold::GetValue(float time, void* value, uint32_t& cursor)
{
    // The caller's value and cursor stay untouched, so a default put there beforehand survives.
    if (!m_keys)
        return;
    qzcKeysPoint3fLinear* inner = static_cast<qzcKeysPoint3fLinear*>(m_keys.get());
    inner->GetValue(time, value, cursor);
    if (!m_folding || inner->GetKeys().size() == 0)
        return;
    // Not clamped: the ramp is zero at the first key, negative before it and goes on growing after
    // the cycle's end.
    const float elapsed = time - inner->GetKeys()[0].time;
    qzsPoint3f& out = *static_cast<qzsPoint3f*>(value);
    out.set(Fold(out.x, m_rate.x, elapsed), Fold(out.y, m_rate.y, elapsed), Fold(out.z, m_rate.z, elapsed));
}

qzEcode qzcKeysPoint3fLinearFold::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcKeysFold::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcKeysPoint3fLinearFold* from = static_cast<qzcKeysPoint3fLinearFold*>(source);
    m_drift = from->m_drift;
    m_rate = from->m_rate;
    return qzOK;
}

// ---------------------------------------------------------------- quaternions

void qzcKeysQuatLinearFold::ComputeDrift()
{
    m_drift.setZero();
    m_rate.setZero();
    if (!m_keys)
        return;
    const qztArray<qzsKeyQuatLinear>& keys = static_cast<qzcKeysQuatLinear*>(m_keys.get())->GetKeys();
    const float r = CycleRate(keys);
    if (r == 0.0f)
        return;
    m_drift = keys.last().value - keys[0].value;
    m_rate = m_drift * r;
}

void qzcKeysQuatLinearFold::GetValue(float time, void* value, uint32_t& cursor)
{
    if (!m_keys)
        return;
    qzcKeysQuatLinear* inner = static_cast<qzcKeysQuatLinear*>(m_keys.get());
    inner->GetValue(time, value, cursor);
    if (!m_folding || inner->GetKeys().size() == 0)
        return;
    const float elapsed = time - inner->GetKeys()[0].time;
    qzsQuat& out = *static_cast<qzsQuat*>(value);
    // Each component is folded by itself and the result is not normalized, so its length can
    // differ from 1.
    out.set(Fold(out.x, m_rate.x, elapsed), Fold(out.y, m_rate.y, elapsed), Fold(out.z, m_rate.z, elapsed),
            Fold(out.w, m_rate.w, elapsed));
}

qzEcode qzcKeysQuatLinearFold::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcKeysFold::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcKeysQuatLinearFold* from = static_cast<qzcKeysQuatLinearFold*>(source);
    m_drift = from->m_drift;
    m_rate = from->m_rate;
    return qzOK;
}
