// qzcNode: a transform node. Local matrix, optional owned pivot, optional
// host-owned user matrix, the world matrix and the object matrix renderers
// draw with, plus one position/rotation/scale controller (class 26).
//
// What must always hold: the object-matrix pointer points at the world
// matrix while no pivot exists and at a separate owned matrix once one does.
// Parents are updated before their children (the recursion runs top-down).
#pragma once

#include "engine/foundation/matrix.h"
#include "engine/scene/base/base_node.h"

class HALVEK_API qzcNode : public qzcBaseNode {
    QZ_CLASS(qzcNode)
public:
    ~qzcNode() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    int32_t Update(int32_t force) override;

    const qzsMatrix3x4& GetXformTM() const { return m_xform; }
    void SetXformTM(const qzsMatrix3x4& m);
    int32_t HasPivotTM() const { return m_pivot != nullptr; }
    const qzsMatrix3x4& GetPivotTM() const;
    void SetPivotTM(const qzsMatrix3x4& m);
    const qzsMatrix3x4& GetObjectTM() const { return *m_object; }
    void SetObjectTM(const qzsMatrix3x4& m);
    const qzsMatrix3x4& GetNodeTM() const { return m_world; }
    void SetNodeTM(const qzsMatrix3x4& m);
    qzsMatrix3x4* GetUserTM() const { return m_user; }
    void SetUserTM(qzsMatrix3x4* m) { m_user = m; }
    // The position/rotation/scale controller; a non-null object must be of
    // class 26 or its kinds.
    qzcReference* GetPRS() const { return m_prs; }
    void SetPRS(qzcReference* prs) { m_prs = prs; }

protected:
    qzcNode();

private:
    qzsMatrix3x4 m_xform;
    qzsMatrix3x4* m_pivot = nullptr;
    qzsMatrix3x4* m_user = nullptr;
    qzsMatrix3x4* m_object;
    qzsMatrix3x4 m_world;
    qztPtr<qzcReference> m_prs;
};
