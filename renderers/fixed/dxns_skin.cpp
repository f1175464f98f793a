// The fixed-function skin twin: bone copies and skinning matrices (see
// dxns_skin.h).
#include "renderers/fixed/dxns_skin.h"

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"

// Copies a skin's bone matrices and turns them into the matrices that place its vertices.
// Synchronize fills m_bones from the engine skin; PrepareQueue later has ComputeSkinningMatrices
// combine those copies with the bind matrices of the skin's mesh into m_skinning. Synchronize has
// to come first, because the size of m_bones decides how many skinning matrices are made.
QZ_DEFINE_CLASS(qzcDxnsSkin, DxnsSkin, 0x2000011, {0x2000010})

namespace {
constexpr uint32_t kMeshSkinEx = 29;
constexpr uint32_t kMeshSkinStream = 51;
constexpr uint32_t kMeshSkin = 76;
} // namespace

qzcDxnsSkin* qzDxnsSkinOf(qzcDxnsObject* twin)
{
    return twin && qzIsKindOf(twin->Class(), qzDXNS_SKIN_ID) ? static_cast<qzcDxnsSkin*>(twin) : nullptr;
}

void qzcDxnsSkin::Synchronize(void* owner)
{
    const auto* skin = static_cast<const qzcSkin*>(owner);
    if (!skin)
        return;
    CopyNode(skin);
    m_bones.resize(size_t(skin->GetBoneCount()));
    for (int32_t i = 0; i < skin->GetBoneCount(); ++i) {
        const qzcNode* bone = skin->GetBone(i);
        // A missing bone still fills its slot, so that index i keeps meaning the same bone here
        // and in the mesh's bind matrices.
        m_bones[size_t(i)] = bone ? bone->GetNodeTM() : qzsMatrix3x4(1.0f);
    }
}

void qzcDxnsSkin::ComputeSkinningMatrices()
{
    auto* skin = static_cast<qzcSkin*>(GetOwner());
    qzcBaseMesh* mesh = skin ? skin->GetMesh() : nullptr;
    if (!mesh)
        return;
    const qzsMatrix3x4* binds = nullptr;
    int32_t count = 0;
    // The exact class id selects the cast, so a class merely derived from one of the three kinds
    // falls through to the return.
    const uint32_t id = mesh->Class()->id;
    if (id == kMeshSkin) {
        qztArray<qzsMatrix3x4>& locals = static_cast<qzcMeshSkin*>(mesh)->GetLocalTM();
        binds = locals.data();
        count = locals.size();
    } else if (id == kMeshSkinEx) {
        qztArray<qzsMatrix3x4>& locals = static_cast<qzcMeshSkinEx*>(mesh)->GetLocalTMs();
        binds = locals.data();
        count = locals.size();
    } else if (id == kMeshSkinStream) {
        qztArray<qzsMatrix3x4>& locals = static_cast<qzcMeshSkinStream*>(mesh)->GetLocalTMs();
        binds = locals.data();
        count = locals.size();
    } else {
        return;  // not a skinned mesh: the matrices stay unset
    }
    m_skinning.resize(m_bones.size());
    // With 30 bones and 28 bind matrices, bones 28 and 29 take the second branch.
    for (size_t i = 0; i < m_bones.size(); ++i)
        // A bone without a bind matrix (a damaged file) keeps its own.
        m_skinning[i] = int32_t(i) < count ? binds[i] * m_bones[i] : m_bones[i];
}

void qzcDxnsSkin::PrepareQueue()
{
    ComputeSkinningMatrices();
    if (qzsGfxStat* stat = qzDxnsStatistics())
        stat->skins += 1;
}
