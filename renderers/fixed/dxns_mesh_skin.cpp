// The plain skinned mesh twin: corners placed on the CPU by the skin's
// skinning matrices before every draw (see dxns_mesh.h).
#include <cstring>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_skin.h"

QZ_DEFINE_CLASS(qzcDxnsMeshSkin, DxnsMeshSkin, 0x200001D, {0x200001C})

namespace {

// The byte of a vertex record holding bone k's weight (k = 0..2).
constexpr int kWeightByte[3] = {18, 17, 16};

qzsPoint3f Transform(const qzsPoint3f& p, const qzsMatrix3x4& m) { return p * m; }

} // namespace

uint32_t qzcDxnsMeshSkin::RecordBytes()
{
    // Bone numbers in bytes 12 to 15, and with more than one bone the
    // weights in bytes 16 to 18.
    auto* mesh = static_cast<qzcMeshSkin*>(GetOwner());
    return mesh && mesh->NumBonesPerVertex() == 1 ? 13 : 19;
}

bool qzcDxnsMeshSkin::CheckMesh(const char* className)
{
    auto* mesh = static_cast<qzcMeshSkin*>(GetOwner());
    if (!mesh)
        return false;
    const int32_t bones = mesh->NumBonesPerVertex();
    if (bones < 1 || bones > 4) {
        ReportDamage(className, "bones per vertex");
        return false;
    }
    // Every corner's whole record lies inside the buffer from here on.
    if (!qzcDxnsMesh::CheckMesh(className))
        return false;
    const int32_t bindCount = mesh->GetLocalTM().size();
    for (const qzsSubmesh& submesh : mesh->GetSubmeshBuffer())
        for (uint32_t i = submesh.firstIndex; i < submesh.firstIndex + submesh.triangleCount * 3; ++i) {
            const uint8_t* record = CornerRecord(mesh, submesh, i);
            for (int b = 0; b < bones; ++b)
                if (record[12 + b] >= bindCount) {
                    ReportDamage(className, "bone number");
                    return false;
                }
        }
    return true;
}

bool qzcDxnsMeshSkin::Refill(const std::vector<qzsMatrix3x4>& skinning)
{
    auto* mesh = static_cast<qzcMeshSkin*>(GetOwner());
    if (skinning.empty() || !m_buffer)
        return false;
    void* data = nullptr;
    if (FAILED(m_buffer->Lock(0, 0, &data, 0)))
        return false;
    auto* out = static_cast<float*>(data);
    const int32_t bones = mesh->NumBonesPerVertex();
    const auto last = uint8_t(skinning.size() - 1);
    for (const qzsSubmesh& submesh : mesh->GetSubmeshBuffer())
        for (uint32_t t = 0; t < submesh.triangleCount; ++t) {
            qzsPoint3f corners[3];
            for (uint32_t c = 0; c < 3; ++c) {
                const uint8_t* record = CornerRecord(mesh, submesh, submesh.firstIndex + t * 3 + c);
                qzsPoint3f position;
                std::memcpy(&position, record, 12);
                // A bone the skin lacks (fewer bones than bind matrices)
                // takes the skin's last one.
                auto matrix = [&](int b) { return skinning[std::min(record[12 + b], last)]; };
                if (bones == 1) {
                    corners[c] = Transform(position, matrix(0));
                    continue;
                }
                qzsPoint3f sum(0.0f, 0.0f, 0.0f);
                float rest = 1.0f;
                for (int b = 0; b < bones; ++b) {
                    const float weight = b + 1 < bones ? record[kWeightByte[b]] / 255.0f : rest;
                    rest -= weight;
                    sum += Transform(position, matrix(b)) * weight;
                }
                corners[c] = sum;
            }
            qzsPlane plane;
            plane.create(corners[0], corners[1], corners[2]);
            for (const qzsPoint3f& corner : corners) {
                const float vertex[6] = {corner.x, corner.y, corner.z, plane.normal.x, plane.normal.y,
                                         plane.normal.z};
                // u and v stay as InitGfx wrote them.
                std::memcpy(out, vertex, sizeof(vertex));
                out += 8;
            }
        }
    m_buffer->Unlock();
    return true;
}

void qzcDxnsMeshSkin::Draw(qzsDxnsRender* item)
{
    qzcDxnsSkin* skin = item ? qzDxnsSkinOf(item->object) : nullptr;
    if (!skin || !Refill(skin->GetSkinningMatrices()))
        return;
    DrawList(item, true);
}
