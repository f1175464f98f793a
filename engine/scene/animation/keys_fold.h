// Folding tracks: a linear point or quaternion track wrapped so that its
// drift over one cycle (root motion) can be taken out. The drift is the last
// key's value minus the first's; the rate removes it evenly from the first
// key's time to the second-to-last key's, so a cycle whose last key repeats
// the pose of the second-to-last closes in place.
//
// What must always hold: the inner track of a point folding track is a
// qzcKeysPoint3fLinear (or a kind of it) and that of a quaternion folding
// track a qzcKeysQuatLinear: the folding classes read its keys directly and
// write its values into their own value type, so SetKeys and the "keys"
// chunk refuse any other class. An inner track that cannot describe a cycle
// (fewer than three keys, the first and second-to-last keys at the same
// time) gives drift and rate zero: nothing is folded.
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/scene/animation/keys.h"

class HALVEK_API qzcKeysFold : public qzcKeys {
    QZ_CLASS(qzcKeysFold)
public:
    ~qzcKeysFold() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    // The inner track's count; 0 without an inner track.
    int32_t GetKeyCount() override;

    virtual void EnableFolding(int32_t on) { m_folding = on; }
    // Writes the drift: three floats for points, four for quaternions.
    virtual void GetLength(void* value) = 0;

    // Counted. A track of a class this folding track cannot read is refused
    // with an error and leaves no inner track.
    void SetKeys(qzcKeys* keys);
    qzcKeys* GetKeys() const { return m_keys; }
    int32_t IsFoldingEnabled() const { return m_folding; }
    // The class id the inner track must be of (or derive from).
    uint32_t InnerClass() const;

protected:
    qzcKeysFold() = default;
    qzcKeysFold(const qzcKeysFold&) = default;
    qzcKeysFold& operator=(const qzcKeysFold&) = default;
    // Called once the "keys" chunk has given a new inner track.
    virtual void ComputeDrift() {}

    qztPtr<qzcKeys> m_keys;
    int32_t m_folding = 0;
};

class HALVEK_API qzcKeysPoint3fLinearFold : public qzcKeysFold {
    QZ_CLASS(qzcKeysPoint3fLinearFold)
public:
    qzcKeysPoint3fLinearFold(const qzcKeysPoint3fLinearFold&) = default;
    qzcKeysPoint3fLinearFold& operator=(const qzcKeysPoint3fLinearFold&) = default;
    ~qzcKeysPoint3fLinearFold() override = default;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void GetValue(float time, void* value, uint32_t& cursor) override;
    void GetLength(void* value) override { *static_cast<qzsPoint3f*>(value) = m_drift; }

    // Recomputes drift and rate from the inner track's keys (the "keys"
    // chunk does it on load; a host that filled the inner track calls it).
    void ComputeDrift() override;
    const qzsPoint3f& GetDrift() const { return m_drift; }
    const qzsPoint3f& GetRate() const { return m_rate; }

protected:
    qzcKeysPoint3fLinearFold() = default;

private:
    qzsPoint3f m_drift{0.0f, 0.0f, 0.0f};
    qzsPoint3f m_rate{0.0f, 0.0f, 0.0f};
};

class HALVEK_API qzcKeysQuatLinearFold : public qzcKeysFold {
    QZ_CLASS(qzcKeysQuatLinearFold)
public:
    qzcKeysQuatLinearFold(const qzcKeysQuatLinearFold&) = default;
    qzcKeysQuatLinearFold& operator=(const qzcKeysQuatLinearFold&) = default;
    ~qzcKeysQuatLinearFold() override = default;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    void GetValue(float time, void* value, uint32_t& cursor) override;
    void GetLength(void* value) override { *static_cast<qzsQuat*>(value) = m_drift; }

    void ComputeDrift() override;
    const qzsQuat& GetDrift() const { return m_drift; }
    const qzsQuat& GetRate() const { return m_rate; }

protected:
    qzcKeysQuatLinearFold() = default;

private:
    qzsQuat m_drift{0.0f, 0.0f, 0.0f, 0.0f};
    qzsQuat m_rate{0.0f, 0.0f, 0.0f, 0.0f};
};
