// The face groups of editable meshes (see dx_mesh_ex_groups.h).
#include "renderers/d3d9/dx_mesh_ex_groups.h"

namespace {
// Prepares editable meshes for drawing: sorts faces by material number, finds the channel that
// feeds a material's texture coordinates, and checks a skinned mesh's bone data. The three
// functions keep no state and do not call each other.
constexpr uint32_t kMaterialStandard = 21;
} // namespace

std::vector<qzsDxFaceGroup> qzDxGroupFaces(qzcMeshEx* mesh, int32_t materialCount)
{
    std::vector<qzsDxFaceGroup> groups;
    if (!mesh)
        return groups;
    const auto count = uint32_t(materialCount > 0 ? materialCount : 1);
    const qztArray<uint32_t>& ids = mesh->GetMatIds();
    std::vector<int32_t> groupOf(count, -1);
    for (int32_t face = 0; face < mesh->GetFaceCount(); ++face) {
        // The count is at least 1, so the modulo is always defined. With 3 materials, id 7 gives
        // material 1.
        const uint32_t number = (face < ids.size() ? ids[face] : 0u) % count;
        int32_t& group = groupOf[number];
        // groupOf holds each material's position in groups, -1 until it is met. Ids 2, 0, 2 give
        // material 2 with faces 0 and 2, then material 0 with face 1.
        if (group < 0) {
            group = int32_t(groups.size());
            groups.push_back(qzsDxFaceGroup{int32_t(number), {}});
        }
        groups[size_t(group)].faces.push_back(face);
    }
    return groups;
}

bool qzDxTextureChannel(qzcMeshEx* mesh, const qzcMaterial* material, int32_t* channel)
{
    *channel = -1;
    if (!mesh || !material || !qzIsKindOf(material->Class(), kMaterialStandard))
        return false;
    auto* standard = const_cast<qzcMaterialStandard*>(static_cast<const qzcMaterialStandard*>(material));
    for (const qzsMapInfoV2& map : standard->GetMapInfo()) {
        if (map.kind != 1)
            continue;
        // The scan goes on after a match, so among channels with equal ids the last one is taken.
        for (int32_t c = 0; c < mesh->GetChannelCount(); ++c)
            if (mesh->GetChannel(c).id == map.channel)
                *channel = c;
        return true;
    }
    return false;
}

const char* qzDxSkinExDamage(qzcMeshSkinEx* mesh, int32_t bones)
{
    const int32_t perVertex = mesh->GetBonesPerVertex();
    const int64_t needed = int64_t(mesh->GetVertexCount()) * perVertex;
    if (perVertex < 1 || perVertex > 4)
        return "bones per vertex";
    // Weights are required only from two bones a vertex on: 100 vertices with 3 bones need 300
    // numbers and 300 weights.
    if (mesh->GetBones().size() < needed || (perVertex > 1 && mesh->GetWeights().size() < needed))
        return "bone numbers";
    for (int64_t i = 0; i < needed; ++i)
        if (mesh->GetBone(int32_t(i)) < 0 || mesh->GetBone(int32_t(i)) >= bones)
            return "bone number";
    return nullptr;
}
