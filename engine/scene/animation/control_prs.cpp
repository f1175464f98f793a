// qzcPosRotScl: the local matrix from position, rotation and scale tracks.
#include "engine/scene/animation/control_prs.h"

#include "engine/foundation/clonage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/base/node.h"

// Rebuilds a node's local matrix from up to three tracks read at one clock frame. Update starts
// from the node's present matrix, lets each track overwrite a default, and puts the parts together
// as rotation, then scale, then origin. Loading maps each track chunk to a slot and its value
// type, and leaves other chunks, such as the clock's, to the base class.
QZ_DEFINE_CLASS(qzcPosRotScl, PosRotScl, 26, {40})

namespace {

constexpr uint32_t kSclChunk = qzFourCC("sclk");

} // namespace

qzcPosRotScl::~qzcPosRotScl()
{
    m_scl = nullptr;
    m_rot = nullptr;
    m_pos = nullptr;
}

void qzcPosRotScl::SetPosKeys(qzcKeys* keys)
{
    m_pos = qzAcceptTrack(keys, qzKEY_VALUE_POINT, "qzcPosRotScl::SetPosKeys") ? keys : nullptr;
}

void qzcPosRotScl::SetRotKeys(qzcKeys* keys)
{
    m_rot = qzAcceptTrack(keys, qzKEY_VALUE_QUAT, "qzcPosRotScl::SetRotKeys") ? keys : nullptr;
}

void qzcPosRotScl::SetSclKeys(qzcKeys* keys)
{
    // Position and scale tracks share one value type, so this check cannot notice the two being
    // swapped.
    m_scl = qzAcceptTrack(keys, qzKEY_VALUE_POINT, "qzcPosRotScl::SetSclKeys") ? keys : nullptr;
}

void qzcPosRotScl::Update(qzcReference* target)
{
    if (!m_clock || !target || !qzIsKindOf(target->Class(), qzCLASS_Node))
        return;
    qzcNode* node = static_cast<qzcNode*>(target);
    const float t = m_clock->GetCurrentFrame();
    qzsMatrix3x4 local(node->GetXformTM());
    // The node's own origin is the default, so a missing or empty position track leaves it in
    // place.
    qzsPoint3f p = local.o();
    qzsQuat q(0.0f, 0.0f, 0.0f, 1.0f);
    qzsPoint3f s(1.0f, 1.0f, 1.0f);
    // Each track has its own cursor because the three may have different keys, and an index into
    // one says nothing about another.
    if (m_pos)
        m_pos->GetValue(t, &p, m_posCursor);
    if (m_rot)
        m_rot->GetValue(t, &q, m_rotCursor);
    if (m_scl)
        m_scl->GetValue(t, &s, m_sclCursor);
    // The test is for a track, not for keys: a rotation track without keys still resets the axes
    // to the identity rotation, while no rotation or scale track at all keeps them.
    if (m_rot || m_scl) {
        // The axes must be rebuilt before they are scaled. Scaling those left by the last update
        // would compound: a constant scale of 2 would give 2, then 4, then 8.
        local.setRotation(q);
        // Scale acts in the node's own axes, before the rotation.
        local.i() *= s.x;
        local.j() *= s.y;
        local.k() *= s.z;
    }
    local.o() = p;
    node->SetXformTM(local);  // sets the dirty state bit
}

void qzcPosRotScl::SaveChunk(qzcStorage* storage)
{
    qzcControl::SaveChunk(storage);
    if (m_pos)
        storage->Write(m_pos, kPosChunk);
    if (m_rot)
        storage->Write(m_rot, kRotChunk);
    if (m_scl)
        storage->Write(m_scl, kSclChunk);
}

qzEcode qzcPosRotScl::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    static const char* const kWhere = "qzcPosRotScl::LoadChunk";
    qztPtr<qzcKeys>* slot;
    qzKeyValueType type;
    switch (chunk.id) {
    case kPosChunk:
        slot = &m_pos;
        type = qzKEY_VALUE_POINT;
        break;
    case kRotChunk:
        slot = &m_rot;
        type = qzKEY_VALUE_QUAT;
        break;
    case kSclChunk:
        slot = &m_scl;
        type = qzKEY_VALUE_POINT;
        break;
    default:
        return qzcControl::LoadChunk(chunk, storage);
    }
    // The switch has only picked a slot and a type, so the three kinds share this check and the
    // load below.
    if (*slot)
        return qzRepeatedChunk(chunk, kWhere);
    *slot = qzLoadTrackRef(storage, type, kWhere);
    return storage->Failed() ? qzFILE_ERROR : qzOK;
}

qzEcode qzcPosRotScl::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcControl::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcPosRotScl* from = static_cast<qzcPosRotScl*>(source);
    m_pos = static_cast<qzcKeys*>(clonage->Instance(from->m_pos));
    m_rot = static_cast<qzcKeys*>(clonage->Instance(from->m_rot));
    m_scl = static_cast<qzcKeys*>(clonage->Instance(from->m_scl));
    m_posCursor = from->m_posCursor;
    m_rotCursor = from->m_rotCursor;
    m_sclCursor = from->m_sclCursor;
    return qzOK;
}
