// qzcBaseNode: tree structure, walks, flags, chunks and deep copy of scene
// nodes. Cycle refusal lives in Link and LoadChildren (see base_node.h).
#include "engine/scene/base/base_node.h"

#include <atomic>
#include <cstring>

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/base/node.h"
#include "engine/scene/base/node_link.h"
#include "engine/scene/base/renderer_twin.h"

QZ_DEFINE_CLASS(qzcBaseNode, BaseNode, 66, {2})

namespace {

constexpr uint32_t kChildChunk = qzFourCC("chld");

constexpr const char* kBaseNodeWhere = "qzcBaseNode::LoadChunk";

const char* NameOf(const qzcNamable* object) { return object->GetName() ? object->GetName() : ""; }

// Edits happen on the engine thread (or under the script lock); atomic so
// that a reader elsewhere never sees a torn count.
std::atomic<uint64_t> g_sceneEdition{1};

} // namespace

uint64_t qzSceneEdition() { return g_sceneEdition.load(std::memory_order_relaxed); }

void qzNoteSceneEdit() { g_sceneEdition.fetch_add(1, std::memory_order_relaxed); }

int32_t qzCheckKind(qzcReference* object, uint32_t classId, const char* where)
{
    if (qzIsKindOf(object->Class(), classId))
        return 1;
    qzLogWarning("%s -> object of class \"%s\" left out\n", where, object->Class()->name);
    return 0;
}

qzEcode qzRepeatedChunk(const qzsChunk& chunk, const char* where)
{
    const char id[5] = {char(chunk.id & 0xFF), char(chunk.id >> 8 & 0xFF), char(chunk.id >> 16 & 0xFF),
                        char(chunk.id >> 24 & 0xFF), 0};
    qzLogWarning("%s -> chunk \"%4s\" repeated, skipped\n", where, id);
    return qzOK;
}

qzcReference* qzLoadKindRef(qzcStorage* storage, uint32_t classId, const char* where)
{
    qzcReference* object = storage->Read();
    if (!object || !qzCheckKind(object, classId, where))
        return nullptr;
    return object;
}

qzcBaseNode::qzcBaseNode() : m_flags(qzNODE_VISIBLE), m_states(qzNODE_STATE_DIRTY | qzNODE_STATE_CHANGED) {}

qzcBaseNode::~qzcBaseNode()
{
    ClearChildren();
    m_controls.free();
    m_notetracks.free();
    m_children.free();
    m_render = nullptr;
}

// First to last. Unlinking a child looks it up in the list and closes the
// gap it leaves: with every child still in the list that walks and moves
// the whole list for each one, n^2 for n children. So the others wait in a
// list of their own, and each child is alone in the list while it goes.
void qzcBaseNode::ClearChildren()
{
    qztPtrArray<qzcNode> waiting;
    if (m_children.size() > 1 && waiting.add(m_children.data(), m_children.size()) >= 0)
        m_children.clear();  // keeps its storage: the adds below allocate nothing
    for (int32_t i = 0;; ++i) {
        while (m_children.size() > 0) {
            qzcNode* child = m_children[0];
            if (child && child->GetParent() == this)
                child->Unlink();
            else
                m_children.removeAt(0);
        }
        if (i >= waiting.size())
            return;
        m_children.add(waiting[i]);
        waiting.set(i, nullptr);
    }
}

void qzcBaseNode::CreateRender()
{
    // A renderer that makes no twin for this class leaves the one held.
    if (qzcRenderable* twin = qzMakeTwin(this)) {
        m_render = twin;
        qzNoteSceneEdit();
    }
}

int32_t qzcBaseNode::IsSelfOrAncestor(const qzcBaseNode* node) const
{
    for (const qzcBaseNode* at = this; at; at = at->m_parent)
        if (at == node)
            return 1;
    return 0;
}

// ------------------------------------------------------------ walks

qzcNode* qzcBaseNode::Find(const char* name)
{
    if (name && GetName() && std::strcmp(GetName(), name) == 0 && qzIsKindOf(Class(), qzCLASS_Node))
        return static_cast<qzcNode*>(this);
    for (int32_t i = 0; i < m_children.size(); ++i)
        if (qzcNode* found = m_children[i]->Find(name))
            return found;
    return nullptr;
}

int32_t qzcBaseNode::Browse(qzsNodeInfo* info)
{
    info->node = this;
    const qzFlags answer = info->callback(info);
    if (!answer.isEnable(qzBROWSE_CONTINUE))
        return 0;
    if (answer.isEnable(qzBROWSE_SKIP_CHILDREN))
        return 1;
    for (int32_t i = 0; i < m_children.size(); ++i)
        if (!m_children[i]->Browse(info))
            return 0;
    return 1;
}

void qzcBaseNode::Render(qzcSector*, const qzsFrustum&)
{
    qzLogError("qzcBaseNode::Render -> Access to abstract function\n");
}

void qzcBaseNode::UpdateChildren(int32_t force)
{
    for (int32_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Update(force);
}

void qzcBaseNode::RunControls()
{
    // AddControl takes any object: only controllers are run (by the
    // animation floor, through the node link).
    const auto run = qzGetNodeLink().runControl;
    if (!run)
        return;
    for (int32_t i = 0; i < m_controls.size(); ++i) {
        qzcReference* control = m_controls[i];
        if (control && qzIsKindOf(control->Class(), qzCLASS_Control))
            run(control, this);
    }
}

int32_t qzcBaseNode::Update(int32_t force)
{
    RunControls();
    if (m_states.isEnable(qzNODE_STATE_DIRTY)) {
        m_states.lower(qzNODE_STATE_DIRTY);
        m_states.raise(qzNODE_STATE_CHANGED);
        force = 1;
    } else if (force) {
        m_states.raise(qzNODE_STATE_CHANGED);
    }
    UpdateChildren(force);
    return force;
}

void qzcBaseNode::Synchronize()
{
    if (m_render)
        m_render->Synchronize(this);
    for (int32_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Synchronize();
}

void qzcBaseNode::PropagateFlag(uint32_t flag, int32_t on)
{
    SetFlag(flag, on);
    for (int32_t i = 0; i < m_children.size(); ++i)
        m_children[i]->PropagateFlag(flag, on);
}

void qzcBaseNode::PropagateFlags(uint32_t value, uint32_t mask)
{
    WriteFlags(qzFlags(m_flags).setMask(value, mask));
    for (int32_t i = 0; i < m_children.size(); ++i)
        m_children[i]->PropagateFlags(value, mask);
}

// ------------------------------------------------------------ linking

void qzcBaseNode::Link(qzcNode* parent)
{
    if (!parent) {
        qzLogError("qzcBaseNode::Link -> no parent\n");
        return;
    }
    if (!qzIsKindOf(Class(), qzCLASS_Node)) {
        qzLogError("qzcBaseNode::Link -> not a transform node\n");
        return;
    }
    // A parent inside the node's own subtree would close a cycle.
    if (parent->IsSelfOrAncestor(this)) {
        qzLogError("qzcBaseNode::Link -> \"%s\" would be its own ancestor\n", NameOf(this));
        return;
    }
    qzcNode* self = static_cast<qzcNode*>(this);
    qztPtr<qzcNode> hold(self);
    Unlink();
    m_states.raise(qzNODE_STATE_DIRTY | qzNODE_STATE_CHANGED);
    parent->m_children.add(self);
    m_parent = parent;
    qzNoteSceneEdit();
}

void qzcBaseNode::Unlink()
{
    if (!m_parent)
        return;
    qztPtr<qzcReference> hold(this);
    qzcBaseNode* parent = m_parent;
    m_parent = nullptr;
    const int32_t index = parent->m_children.find(static_cast<qzcNode*>(this));
    if (index >= 0)
        parent->m_children.removeAt(index);
    qzNoteSceneEdit();
}

void qzcBaseNode::SetNotetrack(qzcNamable* track)
{
    m_notetracks.clear();
    m_notetracks.add(track);
}

// ------------------------------------------------------------ renderer

qzEcode qzcBaseNode::InitGfxRT(uint32_t flags, void* context)
{
    if (m_render) {
        const qzEcode result = m_render->InitGfx(static_cast<void*>(this));
        if (result != qzOK)
            return result;
    }
    m_states.raise(qzNODE_STATE_DIRTY | qzNODE_STATE_CHANGED);
    // An opening (a mesh or materials set between a release and it) is an
    // edit the renderer twins gather again for.
    qzNoteSceneEdit();
    if (flags & 1) {
        for (int32_t i = 0; i < m_children.size(); ++i) {
            const qzEcode result = m_children[i]->InitGfxRT(flags, context);
            if (result != qzOK)
                return result;
        }
    }
    return qzOK;
}

void qzcBaseNode::ReleaseGfxRT(uint32_t flags, void* context)
{
    if (m_render)
        m_render->ReleaseGfx(static_cast<void*>(this));
    if (flags & 1)
        for (int32_t i = 0; i < m_children.size(); ++i)
            m_children[i]->ReleaseGfxRT(flags, context);
}

// ------------------------------------------------------------ chunks

void qzcBaseNode::SaveChunk(qzcStorage* storage)
{
    qzcNamable::SaveChunk(storage);
    const uint32_t flags = m_flags.word();
    storage->Write(&flags, sizeof(flags), kFlagChunk);
    m_children.save(storage, kChildChunk);
    m_notetracks.save(storage, kNotetrackChunk);
    m_controls.save(storage, kControlChunk);
}

// Children keep their parent pointers consistent with the lists: a child
// that is this node or one of its ancestors, or that another list holds
// already, is left out with an error, so a damaged file cannot make a cycle.
qzEcode qzcBaseNode::LoadChildren(qzcStorage* storage, uint32_t size)
{
    ClearChildren();
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (!object) {
            if (storage->Failed())
                return qzFILE_ERROR;
            continue;
        }
        if (!qzCheckKind(object, qzCLASS_Node, kBaseNodeWhere))
            continue;
        qzcNode* child = static_cast<qzcNode*>(object);
        // Scenes stay roots, so sub-scene lists and trees cannot combine
        // into a cycle either.
        if (qzIsKindOf(child->Class(), qzCLASS_Scene)) {
            qzLogError("qzcBaseNode::LoadChunk -> scene \"%s\" is never a child\n", NameOf(child));
            continue;
        }
        if (IsSelfOrAncestor(child)) {
            qzLogError("qzcBaseNode::LoadChunk -> \"%s\" would be its own ancestor\n", NameOf(child));
            continue;
        }
        if (child->GetParent()) {
            qzLogError("qzcBaseNode::LoadChunk -> \"%s\" has a parent already\n", NameOf(child));
            continue;
        }
        m_children.add(child);
        child->SetParent(static_cast<qzcNode*>(this));
        qzNoteSceneEdit();
    }
    return qzOK;
}

// Note tracks are named records; a node there would let a damaged file hold
// its own tree in a reference cycle, so nodes are left out.
qzEcode qzcBaseNode::LoadNotetracks(qzcStorage* storage, uint32_t size)
{
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (!object) {
            if (storage->Failed())
                return qzFILE_ERROR;
            continue;
        }
        if (!qzCheckKind(object, qzCLASS_Namable, kBaseNodeWhere))
            continue;
        if (qzIsKindOf(object->Class(), StaticClass()->id)) {
            qzLogWarning("%s -> node \"%s\" is no note track\n", kBaseNodeWhere, NameOf(static_cast<qzcNamable*>(object)));
            continue;
        }
        m_notetracks.add(static_cast<qzcNamable*>(object));
    }
    return qzOK;
}

qzEcode qzcBaseNode::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kFlagChunk: {
        uint32_t flags = 0;
        const qzEcode result = storage->Read(&flags, sizeof(flags));
        if (result != qzOK)
            return result;
        m_flags = qzFlags(flags);
        m_states.raise(qzNODE_STATE_DIRTY | qzNODE_STATE_CHANGED);
        qzNoteSceneEdit();
        return qzOK;
    }
    case kChildChunk:
        // Children hang under transform nodes only: on a plain base node the
        // chunk is skipped like any chunk the class does not know.
        if (!qzIsKindOf(Class(), qzCLASS_Node))
            return qzUnknownChunk(chunk);
        if (m_children.size())
            return qzRepeatedChunk(chunk, kBaseNodeWhere);
        return LoadChildren(storage, chunk.size);
    case kNotetrackChunk:
        if (m_notetracks.size())
            return qzRepeatedChunk(chunk, kBaseNodeWhere);
        return LoadNotetracks(storage, chunk.size);
    case kControlChunk:
        if (m_controls.size())
            return qzRepeatedChunk(chunk, kBaseNodeWhere);
        return qzLoadKindList(storage, chunk.size, qzCLASS_Control, kBaseNodeWhere, m_controls);
    default:
        return qzcNamable::LoadChunk(chunk, storage);
    }
}

// ------------------------------------------------------------ deep copy

qzEcode qzcBaseNode::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNamable::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcBaseNode* from = static_cast<qzcBaseNode*>(source);
    m_flags = from->m_flags;
    qzNoteSceneEdit();
    const bool isNode = qzIsKindOf(Class(), qzCLASS_Node);
    for (int32_t i = 0; i < from->m_children.size(); ++i) {
        qzcReference* copy = clonage->Clone(from->m_children[i]);
        if (copy && isNode && qzIsKindOf(copy->Class(), qzCLASS_Node))
            static_cast<qzcNode*>(copy)->Link(static_cast<qzcNode*>(this));
    }
    m_notetracks = from->m_notetracks;
    m_controls.clear();
    for (int32_t i = 0; i < from->m_controls.size(); ++i)
        m_controls.add(clonage->Clone(from->m_controls[i]));
    return qzOK;
}
