// qzcNode: matrices, their update and their chunks.
#include "engine/scene/base/node.h"

#include <new>

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/base/node_link.h"

// Keeps a node's matrices and recomputes them from the root of the tree downwards. Setters store a
// matrix and mark the node; Update then runs the controllers, composes the world matrix from the
// local matrix and the parent's world matrix, derives the object matrix from the pivot and passes
// its force value on to the children. Loading and copying a pivot go through SetPivotTM, so that
// pivot and separate object matrix come into being together.
QZ_DEFINE_CLASS(qzcNode, Node, 6, {66})

namespace {

// Constructs in place on a qzMalloc block, so the result must be released with qzFree; null when
// memory runs out.
qzsMatrix3x4* NewMatrix()
{
    void* block = qzMalloc(sizeof(qzsMatrix3x4));
    if (!block)
        return nullptr;
    qzsMatrix3x4* m = new (block) qzsMatrix3x4(1.0f);
    m->setIdentity();
    m->setAffine();
    return m;
}

const qzsMatrix3x4& Identity()
{
    static const qzsMatrix3x4 identity = [] {
        qzsMatrix3x4 m(1.0f);
        m.setIdentity();
        m.setAffine();
        return m;
    }();
    return identity;
}

} // namespace

qzcNode::qzcNode() : m_xform(Identity()), m_object(&m_world), m_world(Identity()) {}

qzcNode::~qzcNode()
{
    // Only with a pivot is m_object a block of its own; otherwise it points at the member m_world,
    // which must not be freed.
    if (m_pivot) {
        qzFree(m_object);
        qzFree(m_pivot);
    }
    m_prs = nullptr;
}

void qzcNode::SetXformTM(const qzsMatrix3x4& m)
{
    m_xform.set(m);
    MarkDirty();
}

const qzsMatrix3x4& qzcNode::GetPivotTM() const { return m_pivot ? *m_pivot : Identity(); }

void qzcNode::SetPivotTM(const qzsMatrix3x4& m)
{
    if (!m_pivot) {
        qzsMatrix3x4* pivot = NewMatrix();
        qzsMatrix3x4* object = NewMatrix();
        // Both matrices or neither: the members are assigned only after both allocations succeed,
        // so a failure leaves the node as it was.
        if (!pivot || !object) {
            qzFree(pivot);
            qzFree(object);
            qzLogError("qzcNode::SetPivotTM -> out of memory\n");
            return;
        }
        *object = m_world;
        m_pivot = pivot;
        m_object = object;
    }
    m_pivot->set(m);
    MarkDirty();
}

void qzcNode::SetObjectTM(const qzsMatrix3x4& m)
{
    // Without a pivot this writes the world matrix itself, since m_object points at it.
    m_object->set(m);
    MarkChanged();
}

void qzcNode::SetNodeTM(const qzsMatrix3x4& m)
{
    m_world.set(m);
    MarkDirty();
}

int32_t qzcNode::Update(int32_t force)
{
    // The controllers run first: the position/rotation/scale controller
    // marks the node dirty, so its matrix is recomputed in this update.
    const auto run = qzGetNodeLink().runControl;
    if (run && m_prs && qzIsKindOf(m_prs->Class(), qzCLASS_PosRotScl))
        run(m_prs.get(), this);
    RunControls();
    // A user matrix forces the recompute on every update, because the host can change it through
    // its own pointer without marking the node.
    if (m_states.isEnable(qzNODE_STATE_DIRTY) || m_user) {
        m_states.lower(qzNODE_STATE_DIRTY);
        force = 1;
    }
    const qzcNode* parent = GetParent();
    if (m_user) {
        const qzsMatrix3x4 local = *m_user * m_xform;
        m_world = parent ? local * parent->m_world : local;
    } else if (force) {
        m_world = parent ? m_xform * parent->m_world : m_xform;
    }
    if (force) {
        // Without a pivot the object matrix is m_world, which is already up to date.
        if (m_pivot)
            *m_object = *m_pivot * m_world;
        MarkChanged();
    }
    UpdateChildren(force);
    return force;
}

void qzcNode::SaveChunk(qzcStorage* storage)
{
    qzcBaseNode::SaveChunk(storage);
    m_xform.save(storage, kXformChunk);
    if (m_pivot)
        m_pivot->save(storage, kPivotChunk);
    if (m_prs)
        storage->Write(m_prs, kPrsChunk);
}

qzEcode qzcNode::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kXformChunk:
        return m_xform.load(storage);
    case kPivotChunk: {
        // Read into a local first, so a failed read neither creates nor changes the node's pivot.
        qzsMatrix3x4 pivot;
        pivot.setAffine();
        const qzEcode result = pivot.load(storage);
        if (result != qzOK)
            return result;
        pivot.setAffine();
        SetPivotTM(pivot);
        return qzOK;
    }
    case kPrsChunk:
        if (m_prs)
            return qzRepeatedChunk(chunk, "qzcNode::LoadChunk");
        m_prs = qzLoadKindRef(storage, qzCLASS_PosRotScl, "qzcNode::LoadChunk");
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    default:
        return qzcBaseNode::LoadChunk(chunk, storage);
    }
}

qzEcode qzcNode::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcBaseNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcNode* from = static_cast<qzcNode*>(source);
    m_xform.set(from->m_xform);
    if (from->m_pivot)
        SetPivotTM(*from->m_pivot);
    // Only the pointer is copied, so both nodes then follow the same host-owned matrix.
    m_user = from->m_user;
    m_prs = clonage->Instance(from->m_prs);
    m_states.raise(qzNODE_STATE_DIRTY | qzNODE_STATE_CHANGED);
    return qzOK;
}
