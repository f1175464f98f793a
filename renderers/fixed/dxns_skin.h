// qzcDxnsSkin: the fixed-function twin of an engine skin. Besides the
// object twin's copy it keeps a copy of each bone node's world matrix
// (Synchronize) and, when the skin is queued, the skinning matrix of each
// bone: the mesh's bind matrix of that bone, then the bone's matrix. The
// skinned mesh twins place their vertices with them, in world space.
//
// What always holds: the skinning matrices are those of the bone copies of
// this frame once ComputeSkinningMatrices ran; a mesh whose kind has no
// bind matrices leaves them unset (empty). Synchronize runs on the engine
// thread in the hand-over, the rest on the drawing thread.
#pragma once

#include <vector>

#include "renderers/fixed/dxns_object.h"

class qzcDxnsSkin : public qzcDxnsObject {
    QZ_CLASS(qzcDxnsSkin)
public:
    void Synchronize(void* owner) override;
    // Skinning matrix i := bind matrix i of the skin's mesh x bone i, for
    // every bone (what queueing the skin does each frame).
    void ComputeSkinningMatrices();
    const std::vector<qzsMatrix3x4>& GetSkinningMatrices() const { return m_skinning; }

protected:
    qzcDxnsSkin() = default;
    // The skinning matrices of this frame, and the skin counted in
    // statistics word 5.
    void PrepareQueue() override;
    // Curved queueing keeps skins whatever the horizon.
    bool TestsHorizon() const override { return false; }
    // Light records stay in world space, where the skinned vertices are.
    bool LightsInObjectSpace() const override { return false; }

    std::vector<qzsMatrix3x4> m_bones;
    std::vector<qzsMatrix3x4> m_skinning;
};

// The skin twin of an object's twin, null when it is not one.
qzcDxnsSkin* qzDxnsSkinOf(qzcDxnsObject* twin);
