// qzcMultiAnim: blends several animations over one node hierarchy (a
// character's skeleton). A table of nodes with one blended record
// (position, rotation) each, and animation slots holding a clock and, per
// node, a position and a rotation track with their search cursors. The host
// resets the records, adds each playing animation at its clock's current
// frame with per-node weights, then Update writes the records into the
// nodes' local matrices. The blender never steps clocks.
//
// What must always hold: the records count equals the nodes count; a slot
// without a clock is empty and holds no per-node entries. A slot loaded
// from a file may hold fewer tracks than there are nodes, and a node added
// after a slot was filled has no entries in it: blending skips every node
// index the slot has no track and cursor for, and every slot or node index
// outside the tables, so no call reads past an array. Position tracks write
// points, rotation tracks quaternions (the loader refuses others). Blending
// allocates nothing.
#pragma once

#include "engine/foundation/namable.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/ptr_array.h"
#include "engine/scene/base/clock.h"
#include "engine/scene/animation/keys.h"

class qzcNode;
class qzcScene;

// One element of a blend list.
struct qzsNodeBlend {
    int32_t node;
    float weight;
};

// One animation slot (qzcMultiAnim::qzslAnim). Its members are valid when
// all zero and move as bytes, as the engine array asks of owning elements.
struct qzslMultiAnimSlot {
    qztPtr<qzcClock> clock;  // null: an empty slot
    qztPtrArray<qzcKeys> position;
    qztPtrArray<qzcKeys> rotation;
    qztArray<uint32_t> positionCursors;
    qztArray<uint32_t> rotationCursors;
};
template <>
struct qzIsOwning<qzslMultiAnimSlot> : std::true_type {};

class HALVEK_API qzcMultiAnim : public qzcNamable {
    QZ_CLASS(qzcMultiAnim)
public:
    struct qzslPR {
        qzsPoint3f position;
        qzsQuat rotation;
    };
    using qzslAnim = qzslMultiAnimSlot;

    qzcMultiAnim(const qzcMultiAnim& other);
    qzcMultiAnim& operator=(const qzcMultiAnim& other);
    ~qzcMultiAnim() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    // Hierarchy.
    qzEcode InitHierarchy(qzcNode* root);
    int32_t AddNode(qzcNode* node);
    qzEcode RemoveNode(qzcNode* node);
    qzEcode Assign(qzcNode* root);
    void DummyHierarchy();
    int32_t GetNodeCount() const { return m_nodes.size(); }
    qzcNode* GetNode(int32_t i) const { return m_nodes[i]; }
    int32_t GetNodeIndex(qzcNode* node) const { return m_nodes.find(node); }

    // Animations.
    int32_t AddAnimation(qzcScene* scene, int32_t fold, int32_t* index);
    qzEcode CheckAnimation(qzcScene* scene);
    int32_t CreateUserAnimation();
    void RemoveAnimation(int32_t i);
    int32_t GetAnimationCount() const { return m_anims.size(); }
    qzcClock* GetClock(int32_t i) const;
    void SetPosKey(const qzsPoint3f& p, int32_t node, int32_t anim);
    void SetRotKey(const qzsQuat& q, int32_t node, int32_t anim);
    const qzslAnim& GetAnimation(int32_t i) const { return m_anims[i]; }

    // Records.
    const qzsPoint3f& GetPosition(int32_t i) const { return m_records[i].position; }
    void SetPosition(int32_t i, const qzsPoint3f& p) { m_records[i].position = p; }
    const qzsQuat& GetRotation(int32_t i) const { return m_records[i].rotation; }
    void SetRotation(int32_t i, const qzsQuat& q) { m_records[i].rotation = q; }
    // Records become all zero: rotation (0, 0, 0, 0), not the identity.
    void Reset(int32_t first, int32_t last);
    void Reset(const int32_t* nodes, int32_t n);

    void ApplyAnim(int32_t anim, float t);
    void ApplyAnim(int32_t anim, float t, int32_t first, int32_t last);
    void ApplyAnim(int32_t anim, float t, const int32_t* nodes, int32_t n);
    void SetBlend(int32_t anim, float t, float weight);
    void SetBlend(int32_t anim, float t, float weight, int32_t first, int32_t last);
    void SetBlend(int32_t anim, float t, float weight, const int32_t* nodes, int32_t n);
    void SetBlend(int32_t anim, float t, const float* weights, const int32_t* nodes, int32_t n);
    void SetBlend(int32_t anim, float t, const qzsNodeBlend* list, int32_t n);
    void AddBlend(int32_t anim, float t, float weight);
    void AddBlend(int32_t anim, float t, float weight, int32_t first, int32_t last);
    void AddBlend(int32_t anim, float t, float weight, const int32_t* nodes, int32_t n);
    void AddBlend(int32_t anim, float t, const float* weights, const int32_t* nodes, int32_t n);
    void AddBlend(int32_t anim, float t, const qzsNodeBlend* list, int32_t n);

    // Writes every record into its node's local matrix (rotation of the
    // record's quaternion, any non-zero length; zero gives the identity; no
    // scale) and marks the node dirty. Both arguments are ignored.
    void Update(int32_t, float);

protected:
    qzcMultiAnim() = default;

private:
    enum Mode { kApply, kSet, kAdd };
    // The node indices a slot can blend: 0 to the result - 1; 0 for a slot
    // index outside the table or an empty slot.
    int32_t Blendable(int32_t anim) const;
    void BlendNode(qzslAnim& slot, float t, int32_t node, float weight, Mode mode);
    void BlendRange(int32_t anim, float t, float weight, int32_t first, int32_t last, Mode mode);
    void BlendList(int32_t anim, float t, float weight, const float* weights, const int32_t* nodes, int32_t n,
                   Mode mode);
    void BlendPairs(int32_t anim, float t, const qzsNodeBlend* list, int32_t n, Mode mode);
    void ResizeRecords();
    void ClearSlot(qzslAnim& slot);
    int32_t FreeSlot();
    qzEcode LoadSlotTracks(const qzsChunk& chunk, qzcStorage* storage, bool position);

    qztPtrArray<qzcNode> m_nodes;
    qztArray<qzslPR> m_records;
    qztArray<qzslAnim> m_anims;
};
