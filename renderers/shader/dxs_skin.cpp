// The shader skin twin: its bone palette, statistics and caster list (see
// dxs_skin.h).
#include "renderers/shader/dxs_skin.h"

#include "renderers/shader/dxs_ids.h"

QZ_DEFINE_CLASS(qzcDxsSkin, DxsSkin, qzDXS_SKIN_ID, {qzDXS_OBJECT_ID})

namespace {

constexpr uint32_t kMeshSkinEx = 29;
constexpr uint32_t kMeshSkinStream = 51;

// The bind matrices of a skin's mesh, when its class is exactly one of the
// skinned ones.
const qztArray<qzsMatrix3x4>* BindMatrices(qzcBaseMesh* mesh)
{
    if (!mesh)
        return nullptr;
    if (mesh->Class()->id == kMeshSkinStream)
        return &static_cast<qzcMeshSkinStream*>(mesh)->GetLocalTMs();
    if (mesh->Class()->id == kMeshSkinEx)
        return &static_cast<qzcMeshSkinEx*>(mesh)->GetLocalTMs();
    return nullptr;
}

} // namespace

qzcDxsSkin* qzDxsSkinOf(qzcDxsObject* twin)
{
    return twin && qzIsKindOf(twin->Class(), qzDXS_SKIN_ID) ? static_cast<qzcDxsSkin*>(twin) : nullptr;
}

qzEcode qzcDxsSkin::InitGfx(void* owner)
{
    const auto* skin = static_cast<const qzcSkin*>(owner);
    if (!skin) {
        qzLogError("qzcDxsSkin::InitGfx -> no user data\n");
        return qzFAIL;
    }
    m_palette.assign(size_t(skin->GetBoneCount()) * 12, 0.0f);
    return qzcDxsObject::InitGfx(owner);
}

void qzcDxsSkin::ReleaseGfx(void* owner)
{
    if (!owner) {
        qzLogError("qzcDxsSkin::ReleaseGfx -> no user data\n");
        return;
    }
    qzcDxsObject::ReleaseGfx(owner);
}

void qzcDxsSkin::RefreshPalette(const qzcSkin* skin)
{
    const qztArray<qzsMatrix3x4>* binds = BindMatrices(skin->GetMesh());
    if (!binds)
        return;
    m_palette.resize(size_t(skin->GetBoneCount()) * 12);
    for (int32_t i = 0; i < GetPaletteCount(); ++i) {
        const qzcNode* bone = skin->GetBone(i);
        const qzsMatrix3x4 world = bone ? bone->GetNodeTM() : qzsMatrix3x4(1.0f);
        const qzsMatrix3x4 m = i < binds->size() ? (*binds)[i] * world : world;
        float* rows = &m_palette[size_t(i) * 12];
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                rows[row * 4 + column] = m.m[column][row];
    }
}

void qzcDxsSkin::Synchronize(void* owner)
{
    const auto* skin = static_cast<const qzcSkin*>(owner);
    if (!skin)
        return;
    RefreshPalette(skin);
    qzcDxsObject::Synchronize(owner);
}

int32_t qzcDxsSkin::GetBonesPerVertex() const
{
    auto* skin = static_cast<qzcSkin*>(GetOwner());
    qzcBaseMesh* mesh = skin ? skin->GetMesh() : nullptr;
    if (!mesh)
        return 0;
    if (qzIsKindOf(mesh->Class(), kMeshSkinStream))
        return static_cast<qzcMeshSkinStream*>(mesh)->GetBonesPerVertex();
    if (qzIsKindOf(mesh->Class(), kMeshSkinEx))
        return static_cast<qzcMeshSkinEx*>(mesh)->GetBonesPerVertex();
    return 0;
}

void qzcDxsSkin::QueueDrawItems(qzcDxsSector* sector, const qzsFrustum& frustum)
{
    QueueItems(sector, frustum, &qzsGfxStat::skins);
}

void qzcDxsSkin::AddShadowCaster(qzcDxsObject** heads, const qzsFrustum& frustum)
{
    // Each list is drawn with the skinning shader of its count; a mesh
    // outside 1-4 has no such shader and casts nothing.
    const int32_t bones = GetBonesPerVertex();
    if (bones >= 1 && bones <= 4)
        PushCaster(&heads[bones], frustum, &qzsGfxStat::visibleSkins);
}
