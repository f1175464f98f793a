// qzcPosRotScl: the position/rotation/scale controller that builds a node's
// local matrix from three tracks evaluated at its clock's current frame.
//
// What must always hold: the position and scale tracks write qzsPoint3f,
// the rotation track qzsQuat (setters and chunk readers refuse others). A
// missing component is skipped: no position track keeps the node's origin;
// no rotation and no scale track keeps its axes; one of the two missing
// counts as the identity rotation or the unit scale. Without a clock
// nothing is written.
#pragma once

#include "engine/scene/animation/control.h"

class HALVEK_API qzcPosRotScl : public qzcControl {
    QZ_CLASS(qzcPosRotScl)
public:
    qzcPosRotScl(const qzcPosRotScl&) = default;
    qzcPosRotScl& operator=(const qzcPosRotScl&) = default;
    ~qzcPosRotScl() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    // The target is a qzcNode: its local matrix and its dirty state bit.
    void Update(qzcReference* target) override;

    void SetPosKeys(qzcKeys* keys);
    qzcKeys* GetPosKeys() const { return m_pos; }
    void SetRotKeys(qzcKeys* keys);
    qzcKeys* GetRotKeys() const { return m_rot; }
    void SetSclKeys(qzcKeys* keys);
    qzcKeys* GetSclKeys() const { return m_scl; }

protected:
    qzcPosRotScl() = default;

private:
    qztPtr<qzcKeys> m_pos;
    uint32_t m_posCursor = 0;
    qztPtr<qzcKeys> m_rot;
    uint32_t m_rotCursor = 0;
    qztPtr<qzcKeys> m_scl;
    uint32_t m_sclCursor = 0;
};
