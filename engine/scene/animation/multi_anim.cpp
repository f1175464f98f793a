// qzcMultiAnim: the node table, animation slots, blending and chunks.
#include "engine/scene/animation/multi_anim.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/animation/control_prs.h"
#include "engine/scene/animation/keys_fold.h"
#include "engine/scene/nodes/scene.h"

// Blends animations into one position and rotation record per node. A node's index is also the
// index of its record and of its tracks and cursors in each slot, so the tables must change
// together. The node list comes first, then AddAnimation, CreateUserAnimation or loading fills
// slots; for each frame the caller resets or sets records, adds further animations and calls
// Update to move the nodes. The blend variants all end in BlendNode, with Blendable as the bound
// on node indices. Sample times come from the caller: a slot's clock is only held for it, and its
// presence marks the slot as used.
QZ_DEFINE_CLASS(qzcMultiAnim, MultiAnim, 37, {2})

namespace {

constexpr uint32_t kNodeChunk = qzFourCC("node");

const char* NameOf(const qzcNamable* object)
{
    // Never null, so the result can go straight to a %s in the log.
    const char* name = object ? object->GetName() : nullptr;
    return name ? name : "";
}

// The same-named node of a tree, when it is a transform node.
qzcNode* FindNode(qzcNode* root, const char* name)
{
    if (!root || !name)
        return nullptr;
    qzcNode* found = root->Find(name);
    // Only the object Find returns is tested; if it is of another kind, the name counts as not
    // found.
    return found && qzIsKindOf(found->Class(), qzCLASS_Node) ? found : nullptr;
}

qzcPosRotScl* PrsOf(const qzcNode* node)
{
    qzcReference* prs = node->GetPRS();
    return prs && qzIsKindOf(prs->Class(), qzCLASS_PosRotScl) ? static_cast<qzcPosRotScl*>(prs) : nullptr;
}

// The reason a scene cannot animate a node, as the warning's last words;
// null when it can.
const char* Unusable(qzcScene* scene, const char* name)
{
    // Each test relies on the ones before it. AddAnimation counts on this too: once a node has
    // passed, it uses the node's PRS and both tracks without checking them again.
    qzcNode* found = FindNode(scene, name);
    if (!found)
        return "not found";
    qzcPosRotScl* prs = PrsOf(found);
    if (!prs)
        return "no prs";
    if (!prs->GetPosKeys())
        return "no poskeys";
    if (!prs->GetRotKeys())
        return "no rotkeys";
    return nullptr;
}

// A folding track is used folded (its switch turned on, for every user of
// the track) or replaced by its inner, unfolded track.
qzcKeys* TrackToUse(qzcKeys* track, int32_t fold)
{
    if (!track || !qzIsKindOf(track->Class(), qzCLASS_KeysFold))
        return track;
    qzcKeysFold* folding = static_cast<qzcKeysFold*>(track);
    // This can be null when the folding track has no inner track; the slot then holds null and
    // BlendNode uses the neutral value.
    if (!fold)
        return folding->GetKeys();
    folding->EnableFolding(1);
    return folding;
}

qzFlags AddVisited(qzsNodeInfo* info)
{
    // Other kinds of node are passed over, but the browse still goes on. The user pointer is the
    // blender that InitHierarchy put in the info.
    if (qzIsKindOf(info->node->Class(), qzCLASS_Node))
        static_cast<qzcMultiAnim*>(info->user)->AddNode(static_cast<qzcNode*>(info->node));
    return qzFlags(qzBROWSE_CONTINUE);
}

} // namespace

// Starts with empty tables and leaves the copying to the assignment, so both stay alike.
qzcMultiAnim::qzcMultiAnim(const qzcMultiAnim& other) : qzcNamable() { *this = other; }

qzcMultiAnim& qzcMultiAnim::operator=(const qzcMultiAnim& other)
{
    if (this == &other)
        return *this;
    SetName(other.GetName());
    // The tables are assigned directly, without the clonage that CopyIt asks for each node, clock
    // and track.
    m_nodes = other.m_nodes;
    m_records = other.m_records;
    m_anims = other.m_anims;
    return *this;
}

qzcMultiAnim::~qzcMultiAnim()
{
    m_anims.free();
    m_records.free();
    m_nodes.free();
}

// ---------------------------------------------------------------- hierarchy

void qzcMultiAnim::ResizeRecords()
{
    // Brings the records back to the node count. Records that stay keep their values; surplus ones
    // go from the end.
    const int32_t n = m_nodes.size();
    if (m_records.size() > n)
        m_records.removeAt(n, m_records.size() - n);
    while (m_records.size() < n) {
        const int32_t i = m_records.next();
        // If the array cannot grow, fewer records than nodes remain; Blendable and Update
        // therefore also bound themselves by the record count.
        if (i < 0)
            break;
        // All zero rather than the identity, so that weighted quaternions can be summed onto it.
        m_records[i] = qzslPR{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    }
}

qzEcode qzcMultiAnim::InitHierarchy(qzcNode* root)
{
    // The slots go too, as their entries are indexed by the old node list. With a null root,
    // emptying the blender is all that happens.
    m_anims.free();
    m_records.free();
    m_nodes.free();
    if (!root)
        return qzOK;
    qzsNodeInfo info{nullptr, &AddVisited, this};
    root->Browse(&info);
    return qzOK;
}

int32_t qzcMultiAnim::AddNode(qzcNode* node)
{
    if (!node)
        return -1;
    // A node already in the table keeps its index and is not entered twice.
    int32_t index = m_nodes.find(node);
    if (index < 0)
        index = m_nodes.add(node);
    ResizeRecords();
    // Only the blender moves a node it holds.
    node->SetPRS(nullptr);
    return index;
}

// Nodes after the removed one move down by one, so indices kept by the caller must be looked up
// again. The node's PRS, cleared by AddNode, is not put back.
qzEcode qzcMultiAnim::RemoveNode(qzcNode* node)
{
    const int32_t i = m_nodes.find(node);
    if (i < 0 || !node) {
        qzLogError("qzcMultiAnim::RemoveNode -> node \"%s\" not found\n", NameOf(node));
        return qzFAIL;
    }
    m_nodes.removeAt(i);
    m_records.removeAt(i);
    // The same index goes from every slot, or later nodes would play their neighbour's tracks:
    // after removing node 1, the former node 2 must find its tracks at 1.
    for (qzslAnim& slot : m_anims) {
        slot.position.removeAt(i);
        slot.rotation.removeAt(i);
        slot.positionCursors.removeAt(i);
        slot.rotationCursors.removeAt(i);
    }
    return qzOK;
}

// Exchanges each node for the one of the same name under root. Indices do not change, so records
// and slots go on fitting.
qzEcode qzcMultiAnim::Assign(qzcNode* root)
{
    for (int32_t i = 0; i < m_nodes.size(); ++i) {
        const char* name = m_nodes[i] ? m_nodes[i]->GetName() : nullptr;
        qzcNode* found = FindNode(root, name);
        if (!found) {
            qzLogError("qzcMultiAnim::Assign -> node \"%s\" not found\n", name ? name : "");
            // Stops at the first missing name; nodes before it have already been exchanged.
            return qzFAIL;
        }
        m_nodes.set(i, found);
    }
    return qzOK;
}

void qzcMultiAnim::DummyHierarchy()
{
    if (m_nodes.size())
        qzLogWarning("qzcMultiAnim::DummyHierarchy -> replacing nodes with dummies\n");
    // Each dummy takes over the name and index of the node it replaces, so Assign can later find
    // real nodes by these names. If a dummy cannot be created, the old node stays.
    for (int32_t i = 0; i < m_nodes.size(); ++i) {
        qzcNode* dummy = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
        if (!dummy)
            continue;
        // The name is read while the old node is still in the table.
        dummy->SetName(m_nodes[i] ? m_nodes[i]->GetName() : nullptr);
        m_nodes.set(i, dummy);
    }
}

// ---------------------------------------------------------------- animations

qzcClock* qzcMultiAnim::GetClock(int32_t i) const
{
    // Null stands both for an index outside the table and for an empty slot.
    return i >= 0 && i < m_anims.size() ? m_anims[i].clock.get() : nullptr;
}

// Empties the slot but leaves it in the table. Without a clock it counts as free, and FreeSlot can
// hand it out again.
void qzcMultiAnim::ClearSlot(qzslAnim& slot)
{
    slot.clock = nullptr;
    slot.position.free();
    slot.rotation.free();
    slot.positionCursors.free();
    slot.rotationCursors.free();
}

// Takes the first empty slot before growing the table, so other animations keep their indices:
// with slots 0 and 2 in use, 1 is given. The slot still counts as empty until its clock is set.
// Negative when the table cannot grow.
int32_t qzcMultiAnim::FreeSlot()
{
    for (int32_t i = 0; i < m_anims.size(); ++i)
        if (!m_anims[i].clock)
            return i;
    return m_anims.next();
}

// Returns how many nodes were dropped, so 0 means that all of them are animated, or -1 on failure.
// The slot's index goes to index, which may be null and is written only on success.
int32_t qzcMultiAnim::AddAnimation(qzcScene* scene, int32_t fold, int32_t* index)
{
    // A scene without a clock has nothing to play the animation by: refused
    // before any node is dropped.
    if (!scene || scene->GetClockCount() == 0 || !scene->GetClock(0)) {
        qzLogError("qzcMultiAnim::AddAnimation -> no animation clock\n");
        return -1;
    }
    int32_t dropped = 0;
    for (int32_t i = 0; i < m_nodes.size();) {
        const char* name = m_nodes[i]->GetName();
        if (const char* reason = Unusable(scene, name)) {
            qzLogWarning("qzcMultiAnim::AddAnimation -> node \"%s\" removed (%s)\n", name ? name : "", reason);
            // This takes the node out of the other slots as well, so animations added earlier lose
            // it too. The warning comes first because the name belongs to the node.
            RemoveNode(m_nodes[i]);
            ++dropped;
            // The next node has moved to index i, so i must not advance.
            continue;
        }
        ++i;
    }
    // Nodes dropped above stay dropped even though the call fails.
    if (m_nodes.size() == 0) {
        qzLogError("qzcMultiAnim::AddAnimation -> no node in multianim\n");
        return -1;
    }
    const int32_t s = FreeSlot();
    if (s < 0)
        return -1;
    const int32_t n = m_nodes.size();
    // Taken only after FreeSlot, which may grow the table and move its elements.
    qzslAnim& slot = m_anims[s];
    if (slot.position.prepareCount(n) < 0 || slot.rotation.prepareCount(n) < 0 ||
        slot.positionCursors.prepareCount(n) < 0 || slot.rotationCursors.prepareCount(n) < 0) {
        ClearSlot(slot);
        return -1;
    }
    // Set after the arrays have their sizes: from here on the slot counts as used. Only the
    // scene's first clock is taken.
    slot.clock = scene->GetClock(0);
    for (int32_t i = 0; i < n; ++i) {
        // The tracks come from the scene's node of the same name, not from the blender's own node,
        // whose PRS AddNode has cleared.
        qzcPosRotScl* prs = PrsOf(FindNode(scene, m_nodes[i]->GetName()));
        slot.position.set(i, TrackToUse(prs->GetPosKeys(), fold));
        slot.rotation.set(i, TrackToUse(prs->GetRotKeys(), fold));
        slot.positionCursors[i] = 0;
        slot.rotationCursors[i] = 0;
    }
    if (index)
        *index = s;
    return dropped;
}

// Makes the same node test as AddAnimation without changing anything: where that one drops a node
// and goes on, this fails at the first unusable node. The scene's clock is not looked at; a null
// scene fails because no name is found in it.
qzEcode qzcMultiAnim::CheckAnimation(qzcScene* scene)
{
    if (m_nodes.size() == 0)
        return qzFAIL;
    for (int32_t i = 0; i < m_nodes.size(); ++i)
        if (Unusable(scene, m_nodes[i]->GetName()))
            return qzFAIL;
    return qzOK;
}

// Makes a slot with a new clock and one position and one rotation track per node, which the host
// then writes through SetPosKey and SetRotKey. Returns the slot's index or -1. Without nodes the
// slot holds just the clock.
int32_t qzcMultiAnim::CreateUserAnimation()
{
    const int32_t s = FreeSlot();
    if (s < 0)
        return -1;
    const int32_t n = m_nodes.size();
    qzslAnim& slot = m_anims[s];
    qzcClock* clock = static_cast<qzcClock*>(qzCreate(qzCLASS_Clock));
    if (!clock || slot.position.prepareCount(n) < 0 || slot.rotation.prepareCount(n) < 0 ||
        slot.positionCursors.prepareCount(n) < 0 || slot.rotationCursors.prepareCount(n) < 0) {
        if (clock) {
            // No counted pointer holds the new clock yet, so taking and dropping a reference is
            // what frees it.
            clock->AddRef();
            clock->Release();
        }
        ClearSlot(slot);
        return -1;
    }
    slot.clock = clock;
    const qzsPoint3f origin(0.0f, 0.0f, 0.0f);
    const qzsQuat identity(0.0f, 0.0f, 0.0f, 1.0f);
    for (int32_t i = 0; i < n; ++i) {
        qzcKeysPoint3f* position = static_cast<qzcKeysPoint3f*>(qzCreate(qzCLASS_KeysPoint3f));
        qzcKeysQuat* rotation = static_cast<qzcKeysQuat*>(qzCreate(qzCLASS_KeysQuat));
        if (position)
            position->SetKey(origin);
        if (rotation)
            rotation->SetKey(identity);
        // A track that could not be created is stored as null; BlendNode then uses the origin or
        // the identity, the same values as the starting keys.
        slot.position.set(i, position);
        slot.rotation.set(i, rotation);
        slot.positionCursors[i] = 0;
        slot.rotationCursors[i] = 0;
    }
    return s;
}

// Only a slot at the end leaves the table; others are emptied in place so that later indices hold.
// With three slots, removing 1 and then 2 leaves a count of 2, slot 1 being empty.
void qzcMultiAnim::RemoveAnimation(int32_t i)
{
    if (i < 0 || i >= m_anims.size())
        return;
    ClearSlot(m_anims[i]);
    if (i == m_anims.size() - 1)
        m_anims.removeAt(i);
}

void qzcMultiAnim::SetPosKey(const qzsPoint3f& p, int32_t node, int32_t anim)
{
    // Blendable gives 0 for a bad or empty slot, so this one test covers anim as well as node.
    if (node < 0 || node >= Blendable(anim))
        return;
    // A slot filled by AddAnimation holds the scene's own tracks, so a key set here changes them
    // for the scene too.
    if (qzcKeys* track = m_anims[anim].position[node])
        track->SetKey(const_cast<qzsPoint3f*>(&p));
}

void qzcMultiAnim::SetRotKey(const qzsQuat& q, int32_t node, int32_t anim)
{
    if (node < 0 || node >= Blendable(anim))
        return;
    if (qzcKeys* track = m_anims[anim].rotation[node])
        track->SetKey(const_cast<qzsQuat*>(&q));
}

// ---------------------------------------------------------------- records and blending

void qzcMultiAnim::Reset(int32_t first, int32_t last)
{
    if (first < 0)
        first = 0;
    if (last >= m_records.size())
        last = m_records.size() - 1;
    // The limits are clamped, not refused: with 20 records, -5 to 100 clears 0 to 19. A range that
    // ends before it begins clears nothing.
    for (int32_t i = first; i <= last; ++i)
        m_records[i] = qzslPR{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
}

void qzcMultiAnim::Reset(const int32_t* nodes, int32_t n)
{
    for (int32_t k = 0; nodes && k < n; ++k)
        Reset(nodes[k], nodes[k]);
}

int32_t qzcMultiAnim::Blendable(int32_t anim) const
{
    if (anim < 0 || anim >= m_anims.size() || !m_anims[anim].clock)
        return 0;
    const qzslAnim& slot = m_anims[anim];
    // The smallest of the five counts is the bound, as BlendNode indexes all five without checks.
    // With 20 records and rotation tracks but only 18 position tracks, nodes 0 to 17 are blended.
    int32_t n = m_records.size();
    for (int32_t size : {slot.position.size(), slot.rotation.size(), slot.positionCursors.size(),
                         slot.rotationCursors.size()})
        if (size < n)
            n = size;
    return n;
}

void qzcMultiAnim::BlendNode(qzslAnim& slot, float t, int32_t node, float weight, Mode mode)
{
    // A track without keys (or a missing one) gives the neutral value.
    qzsPoint3f p(0.0f, 0.0f, 0.0f);
    qzsQuat q(0.0f, 0.0f, 0.0f, 1.0f);
    // The track gets the slot's own cursor by reference, so two slots sharing a track do not
    // disturb each other's search.
    if (qzcKeys* track = slot.position[node])
        track->GetValue(t, &p, slot.positionCursors[node]);
    if (qzcKeys* track = slot.rotation[node])
        track->GetValue(t, &q, slot.rotationCursors[node]);
    qzslPR& r = m_records[node];
    switch (mode) {
    // Takes the sample as it is; the weight is ignored.
    case kApply:
        r.position = p;
        r.rotation = q;
        break;
    case kSet:
        r.position.set(weight * p.x, weight * p.y, weight * p.z);
        r.rotation.set(weight * q.x, weight * q.y, weight * q.z, weight * q.w);
        break;
    // Sums onto what earlier calls left. From a zero record, x 4 with weight 0.25 and then x 8
    // with weight 0.75 give 1 + 6 = 7.
    case kAdd: {
        const qzsPoint3f wp(weight * p.x, weight * p.y, weight * p.z);
        const qzsQuat wq(weight * q.x, weight * q.y, weight * q.z, weight * q.w);
        r.position.set(r.position.x + wp.x, r.position.y + wp.y, r.position.z + wp.z);
        // Summed component by component and not normalized; Update accepts any non-zero length.
        r.rotation.set(r.rotation.x + wq.x, r.rotation.y + wq.y, r.rotation.z + wq.z, r.rotation.w + wq.w);
        break;
    }
    }
}

void qzcMultiAnim::BlendRange(int32_t anim, float t, float weight, int32_t first, int32_t last, Mode mode)
{
    const int32_t n = Blendable(anim);
    if (first < 0)
        first = 0;
    if (last >= n)
        last = n - 1;
    // For a bad or empty slot n is 0 and last is at most -1, so this returns before m_anims is
    // indexed.
    if (first > last)
        return;
    qzslAnim& slot = m_anims[anim];
    for (int32_t i = first; i <= last; ++i)
        BlendNode(slot, t, i, weight, mode);
}

void qzcMultiAnim::BlendList(int32_t anim, float t, float weight, const float* weights, const int32_t* nodes,
                             int32_t n, Mode mode)
{
    const int32_t count = Blendable(anim);
    // A count of 0 can mean a slot index outside the table, so the reference below must not be
    // taken then.
    if (!nodes || count == 0)
        return;
    qzslAnim& slot = m_anims[anim];
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = nodes[k];
        // The weights follow the list, not the node indices: nodes 7 and 2 with weights 0.5 and 1
        // give node 7 the 0.5. A node listed twice is added twice by kAdd, while under kSet its
        // last entry stands.
        if (i >= 0 && i < count)
            BlendNode(slot, t, i, weights ? weights[k] : weight, mode);
    }
}

void qzcMultiAnim::BlendPairs(int32_t anim, float t, const qzsNodeBlend* list, int32_t n, Mode mode)
{
    const int32_t count = Blendable(anim);
    // The slot is indexed only after a node has passed the test, which cannot happen when count is
    // 0.
    for (int32_t k = 0; list && k < n; ++k)
        if (list[k].node >= 0 && list[k].node < count)
            BlendNode(m_anims[anim], t, list[k].node, list[k].weight, mode);
}

// The range covers all records and BlendRange cuts it to what the slot can blend; nodes beyond
// that keep their records.
void qzcMultiAnim::ApplyAnim(int32_t anim, float t) { BlendRange(anim, t, 1.0f, 0, m_records.size() - 1, kApply); }
void qzcMultiAnim::ApplyAnim(int32_t anim, float t, int32_t first, int32_t last)
{
    BlendRange(anim, t, 1.0f, first, last, kApply);
}
void qzcMultiAnim::ApplyAnim(int32_t anim, float t, const int32_t* nodes, int32_t n)
{
    BlendList(anim, t, 1.0f, nullptr, nodes, n, kApply);
}

// Replaces the records, so a frame's first animation can use it in place of Reset and AddBlend.
// Nodes the slot cannot blend keep their old record.
void qzcMultiAnim::SetBlend(int32_t anim, float t, float weight)
{
    BlendRange(anim, t, weight, 0, m_records.size() - 1, kSet);
}
void qzcMultiAnim::SetBlend(int32_t anim, float t, float weight, int32_t first, int32_t last)
{
    BlendRange(anim, t, weight, first, last, kSet);
}
void qzcMultiAnim::SetBlend(int32_t anim, float t, float weight, const int32_t* nodes, int32_t n)
{
    BlendList(anim, t, weight, nullptr, nodes, n, kSet);
}
void qzcMultiAnim::SetBlend(int32_t anim, float t, const float* weights, const int32_t* nodes, int32_t n)
{
    // Without this test BlendList would fall back to the shared weight 0 and set the listed
    // records to zero.
    if (weights)
        BlendList(anim, t, 0.0f, weights, nodes, n, kSet);
}
void qzcMultiAnim::SetBlend(int32_t anim, float t, const qzsNodeBlend* list, int32_t n)
{
    BlendPairs(anim, t, list, n, kSet);
}

void qzcMultiAnim::AddBlend(int32_t anim, float t, float weight)
{
    BlendRange(anim, t, weight, 0, m_records.size() - 1, kAdd);
}
void qzcMultiAnim::AddBlend(int32_t anim, float t, float weight, int32_t first, int32_t last)
{
    BlendRange(anim, t, weight, first, last, kAdd);
}
void qzcMultiAnim::AddBlend(int32_t anim, float t, float weight, const int32_t* nodes, int32_t n)
{
    BlendList(anim, t, weight, nullptr, nodes, n, kAdd);
}
void qzcMultiAnim::AddBlend(int32_t anim, float t, const float* weights, const int32_t* nodes, int32_t n)
{
    if (weights)
        BlendList(anim, t, 0.0f, weights, nodes, n, kAdd);
}
void qzcMultiAnim::AddBlend(int32_t anim, float t, const qzsNodeBlend* list, int32_t n)
{
    BlendPairs(anim, t, list, n, kAdd);
}

void qzcMultiAnim::Update(int32_t, float)
{
    const int32_t n = m_records.size() < m_nodes.size() ? m_records.size() : m_nodes.size();
    for (int32_t i = 0; i < n; ++i) {
        qzcNode* node = m_nodes[i];
        if (!node)
            continue;
        // Starts from a fresh matrix, so nothing of the node's former local transform is kept.
        qzsMatrix3x4 local(1.0f);
        local.setRotation(m_records[i].rotation);
        local.setPosition(m_records[i].position);
        node->SetXformTM(local);  // sets the dirty state bit
    }
}

// ---------------------------------------------------------------- chunks and copy

void qzcMultiAnim::SaveChunk(qzcStorage* storage)
{
    qzcNamable::SaveChunk(storage);
    m_nodes.save(storage, kNodeChunk);
    for (const qzslAnim& slot : m_anims) {
        // The remaining slots close up on loading: slots 0 and 2 come back as 0 and 1.
        if (!slot.clock)
            continue;  // empty slots vanish
        // The clock must come before its tracks, since on loading it opens the slot that the track
        // chunks then fill. Records and cursors are not written; loading sets them to zero.
        storage->Write(slot.clock, kClockChunk);
        slot.position.save(storage, kPosChunk);
        slot.rotation.save(storage, kRotChunk);
    }
}

qzEcode qzcMultiAnim::LoadSlotTracks(const qzsChunk& chunk, qzcStorage* storage, bool position)
{
    static const char* const kWhere = "qzcMultiAnim::LoadChunk";
    // Tracks belong to the slot opened by the latest clock chunk. If that clock was null the slot
    // is empty and must stay without entries.
    if (m_anims.size() == 0 || !m_anims.last().clock) {
        qzLogWarning("qzcMultiAnim::LoadChunk -> tracks without a clock, skipped\n");
        return qzOK;
    }
    qzslAnim& slot = m_anims.last();
    qztPtrArray<qzcKeys>& tracks = position ? slot.position : slot.rotation;
    if (tracks.size())
        return qzRepeatedChunk(chunk, kWhere);
    const qzKeyValueType type = position ? qzKEY_VALUE_POINT : qzKEY_VALUE_QUAT;
    // Each reference takes four bytes in the chunk, so a size of 80 means 20 tracks.
    for (uint32_t i = 0; i < chunk.size / 4; ++i) {
        qzcReference* object = storage->Read();
        if (storage->Failed())
            return qzFILE_ERROR;
        // A refused track keeps its place, so indices stay the nodes'.
        if (object && qzGetKeyValueType(object) != type) {
            qzLogWarning("%s -> track of class \"%s\" left out\n", kWhere, object->Class()->name);
            object = nullptr;
        }
        if (tracks.add(static_cast<qzcKeys*>(object)) < 0)
            return qzFAIL;
    }
    qztArray<uint32_t>& cursors = position ? slot.positionCursors : slot.rotationCursors;
    // One cursor for each track read, whatever the node count; Blendable deals with the
    // difference.
    if (cursors.prepareCount(tracks.size()) < 0)
        return qzFAIL;
    for (uint32_t& cursor : cursors)
        cursor = 0;
    return qzOK;
}

qzEcode qzcMultiAnim::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kNodeChunk: {
        if (m_nodes.size())
            return qzRepeatedChunk(chunk, "qzcMultiAnim::LoadChunk");
        // The result is kept until the records are sized, so that they match the nodes that did
        // arrive even when loading failed.
        const qzEcode result =
            qzLoadKindList(storage, chunk.size, qzCLASS_Node, "qzcMultiAnim::LoadChunk", m_nodes);
        m_records.clear();
        ResizeRecords();
        return result;
    }
    case kClockChunk: {
        qzcClock* clock = static_cast<qzcClock*>(qzLoadKindRef(storage, qzCLASS_Clock, "qzcMultiAnim::LoadChunk"));
        if (storage->Failed())
            return qzFILE_ERROR;
        // Appends rather than asking FreeSlot, because LoadSlotTracks fills the last slot. A null
        // clock still takes a slot, and its tracks are then skipped.
        const int32_t s = m_anims.next();
        if (s < 0)
            return qzFAIL;
        m_anims[s].clock = clock;
        return qzOK;
    }
    case kPosChunk:
        return LoadSlotTracks(chunk, storage, true);
    case kRotChunk:
        return LoadSlotTracks(chunk, storage, false);
    default:
        return qzcNamable::LoadChunk(chunk, storage);
    }
}

// Nodes, clocks and tracks are those the clonage gives for the source's, in the same order, so the
// indices of the source hold in the copy.
qzEcode qzcMultiAnim::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNamable::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcMultiAnim* from = static_cast<qzcMultiAnim*>(source);
    m_nodes.clear();
    for (int32_t i = 0; i < from->m_nodes.size(); ++i)
        m_nodes.add(static_cast<qzcNode*>(clonage->Instance(from->m_nodes[i])));
    m_records = from->m_records;
    m_anims.clear();
    // Empty slots are copied as well, unlike in SaveChunk, which keeps the slot indices equal.
    for (const qzslAnim& slot : from->m_anims) {
        const int32_t s = m_anims.next();
        if (s < 0)
            return qzFAIL;
        qzslAnim& copy = m_anims[s];
        copy.clock = static_cast<qzcClock*>(clonage->Instance(slot.clock));
        for (int32_t i = 0; i < slot.position.size(); ++i)
            copy.position.add(static_cast<qzcKeys*>(clonage->Instance(slot.position[i])));
        for (int32_t i = 0; i < slot.rotation.size(); ++i)
            copy.rotation.add(static_cast<qzcKeys*>(clonage->Instance(slot.rotation[i])));
        // Cursors index keys, not objects, so their values can be taken over as they are.
        copy.positionCursors = slot.positionCursors;
        copy.rotationCursors = slot.rotationCursors;
    }
    return qzOK;
}
