// qzcBaseNode: the scene tree. A named engine object with an optional
// renderer twin, two flag words (node flags, states), counted children in
// walk order, a plain parent pointer, note tracks and controllers.
//
// What must always hold: the children lists form a forest. A node sits in at
// most one children list, its parent pointer names the owner of that list,
// and no node is its own ancestor: Link refuses a parent inside the node's
// own subtree and loading refuses a child that would close a cycle, so the
// recursive walks (Find, Browse, Update, Synchronize) always end.
#pragma once

#include "engine/foundation/flags.h"
#include "engine/foundation/namable.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/ptr_array.h"
#include "engine/foundation/renderable.h"

class qzcNode;
class qzcSector;
struct qzsFrustum;

// Node flag bits; bit 0 means the same on every node, the others per class.
enum qzNodeFlag : uint32_t {
    qzNODE_VISIBLE = 0x1,
    qzNODE_SECTOR_INSIDE = 0x2,
    qzNODE_LIGHT_CAST_SHADOWS = 0x2,
    qzNODE_LIGHT_ATTENUATION = 0x4,
    qzNODE_CAST_SHADOWS = 0x4,
    qzNODE_RECEIVE_SHADOWS = 0x8,
    qzNODE_LINES_CHANGED = 0x20,
};

// State bits.
enum : uint32_t {
    qzNODE_STATE_DIRTY = 0x1,    // the transform is recomputed on the next Update
    qzNODE_STATE_CHANGED = 0x2,  // the renderer twin copies the node and clears it
};

class qzcBaseNode;

// The edition of the scene trees: it moves on with every edit that can
// change what a walk of a tree finds (a child linked or unlinked, a node's
// flags written, a twin made, a node opened, an object's mesh set or its
// material list handed out for writing). A renderer twin that gathered a
// tree's contents at one edition may keep them while the edition is the
// same. Transforms, material colours and textures do not move it: the
// twins copy those every hand-over.
HALVEK_API uint64_t qzSceneEdition();
HALVEK_API void qzNoteSceneEdit();

// Browse answers: bit 0 clear stops the walk, bit 1 skips the children.
enum : uint32_t {
    qzBROWSE_CONTINUE = 0x1,
    qzBROWSE_SKIP_CHILDREN = 0x2,
};

struct qzsNodeInfo {
    qzcBaseNode* node;                     // written by Browse before each call
    qzFlags (*callback)(qzsNodeInfo* info);
    void* user;                            // the caller's; never touched
};

class HALVEK_API qzcBaseNode : public qzcNamable {
    QZ_CLASS(qzcBaseNode)
public:
    ~qzcBaseNode() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    virtual qzcNode* Find(const char* name);
    virtual int32_t Browse(qzsNodeInfo* info);
    virtual void Render(qzcSector* sector, const qzsFrustum& frustum);
    virtual int32_t Update(int32_t force);
    // Refused (error logged, nothing changed) when parent is null, is this
    // node or lies in its subtree, or when this node is not a transform node.
    virtual void Link(qzcNode* parent);
    virtual void Unlink();

    int32_t GetChildCount() const { return m_children.size(); }
    qzcNode* GetChild(int32_t index) const { return m_children[index]; }
    qzcNode* GetParent() const { return m_parent; }
    void SetParent(qzcNode* parent) { m_parent = parent; }
    qzcRenderable* GetRender() const { return m_render; }
    qzFlags GetFlags() const { return m_flags; }
    void SetFlags(qzFlags flags) { WriteFlags(flags); }
    qzFlags GetStates() const { return m_states; }
    void SetStates(qzFlags states) { m_states = states; }
    int32_t IsFlagEnable(uint32_t flag) const { return m_flags.isEnable(flag); }
    void SetFlag(uint32_t flag, int32_t on) { WriteFlags(qzFlags(m_flags).set(flag, on)); }
    void EnableVisibility(int32_t on) { SetFlag(qzNODE_VISIBLE, on); }
    int32_t IsVisible() const { return m_flags.isEnable(qzNODE_VISIBLE); }
    void PropagateFlag(uint32_t flag, int32_t on);
    void PropagateFlags(uint32_t value, uint32_t mask);
    void Synchronize();
    // 1 when node is this node or one of its ancestors.
    int32_t IsSelfOrAncestor(const qzcBaseNode* node) const;

    int32_t GetNotetrackCount() const { return m_notetracks.size(); }
    qzcNamable* GetNotetrack(int32_t index) const { return m_notetracks[index]; }
    void SetNotetrack(qzcNamable* track);
    int32_t AddNotetrack(qzcNamable* track) { return m_notetracks.addOnce(track); }
    void RemoveNotetrack(qzcNamable* track) { m_notetracks.remove(track); }

    // Controllers (class 40 and its kinds), run in list order by Update.
    void AddControl(qzcReference* control) { m_controls.add(control); }
    void RemoveControl(qzcReference* control) { m_controls.remove(control); }
    qztPtrArray<qzcReference>& GetControlList() { return m_controls; }

protected:
    qzcBaseNode();
    qzcBaseNode(const qzcBaseNode&) = delete;
    qzcBaseNode& operator=(const qzcBaseNode&) = delete;
    // The creation step of the drawable kinds: a twin from the renderer
    // singleton for this class id, when there is one.
    void CreateRender();
    void MarkDirty() { m_states.raise(qzNODE_STATE_DIRTY); }
    void MarkChanged() { m_states.raise(qzNODE_STATE_CHANGED); }
    // Every write of the flags word: a node shown again is marked changed,
    // so that the renderer twins take it up afresh (a light's records are
    // weighed again, an object's records that went stale while it was
    // hidden too).
    void WriteFlags(qzFlags flags)
    {
        if (flags.isEnable(qzNODE_VISIBLE) && !m_flags.isEnable(qzNODE_VISIBLE))
            MarkChanged();
        if (flags.word() != m_flags.word())
            qzNoteSceneEdit();
        m_flags = flags;
    }
    void UpdateChildren(int32_t force);
    // Runs every controller of the list with this node as target.
    void RunControls();

    qzFlags m_flags;
    qzFlags m_states;

private:
    qzEcode LoadChildren(qzcStorage* storage, uint32_t size);
    qzEcode LoadNotetracks(qzcStorage* storage, uint32_t size);
    void ClearChildren();

    qztPtr<qzcRenderable> m_render;
    qztPtrArray<qzcNode> m_children;
    qzcNode* m_parent = nullptr;
    qztPtrArray<qzcNamable> m_notetracks;
    qztPtrArray<qzcReference> m_controls;
};

// Reference chunks of a record are read once: a second chunk of the same id
// would release what the first stored while the load still refers to it, so
// it is skipped with a warning. Answers 0 so the load goes on.
HALVEK_API qzEcode qzRepeatedChunk(const qzsChunk& chunk, const char* where);

// The class check of references read from files: 1 when the object is of
// the class or one of its kinds; otherwise a warning naming the chunk.
HALVEK_API int32_t qzCheckKind(qzcReference* object, uint32_t classId, const char* where);

// What a list loader does with a null entry, or an object of another class:
// leave it out, or keep a null slot where the position of an entry means
// something (materials chosen by the faces' material ids, blocks and props
// chosen by index), so the entries after it keep their positions.
enum qzListSlots { qzDROP_EMPTY_SLOTS, qzKEEP_SLOTS };

// Reads one chunk of reference indices into the list (replacing it), keeping
// the objects of the class or its kinds; null entries and objects of other
// classes are left out or kept as null slots. A failed read answers its code.
template <class T>
qzEcode qzLoadKindList(qzcStorage* storage, uint32_t size, uint32_t classId, const char* where, qztPtrArray<T>& list,
                       qzListSlots slots = qzDROP_EMPTY_SLOTS)
{
    list.clear();
    for (uint32_t i = 0; i < size / 4; ++i) {
        qzcReference* object = qzStorageReadRef(storage);
        if (!object && qzStorageFailed(storage))
            return qzFILE_ERROR;
        if (object && qzCheckKind(object, classId, where))
            list.add(static_cast<T*>(object));
        else if (slots == qzKEEP_SLOTS)
            list.add(nullptr);
    }
    return qzOK;
}

// One reference of the class or its kinds; null for none, for another class
// (warning logged) or a failed read.
HALVEK_API qzcReference* qzLoadKindRef(qzcStorage* storage, uint32_t classId, const char* where);
