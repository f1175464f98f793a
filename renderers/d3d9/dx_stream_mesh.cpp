// The stream mesh check shared by both renderers (see dx_stream_mesh.h).
#include "renderers/d3d9/dx_stream_mesh.h"

#include <cstring>

const char* qzDxSubmeshDamage(qzcMeshStream* mesh, int32_t i)
{
    return qzDxSubmeshDamage(mesh, mesh->GetSubMeshesInfo()[i]);
}

const char* qzDxSubmeshDamage(qzcMeshStream* mesh, const qzsSubmeshInfo& submesh)
{
    const auto indexCount = uint64_t(mesh->GetIndexCount());
    const uint64_t end = uint64_t(submesh.firstIndex) + uint64_t(submesh.triangleCount) * 3;
    const auto row = qzStreamType(submesh.declaration);
    if (submesh.declaration >= uint32_t(qzSTREAM_TYPE_COUNT))
        return "stream layout";
    if (end > indexCount)
        return "index range";
    if (submesh.vertexOffset % qzDX_POSITION_BYTES != 0 ||
        uint64_t(submesh.vertexOffset) + uint64_t(submesh.vertexCount) * qzDX_POSITION_BYTES >
            uint64_t(mesh->GetVertexCount()) * qzDX_POSITION_BYTES)
        return "positions";
    // An empty stream is no damage: it is not bound, and the draw reads the
    // attribute's default.
    if (mesh->GetNormalSize() > 0 &&
        uint64_t(submesh.normalOffset) + uint64_t(submesh.vertexCount) * uint64_t(qzcGfx::GetStreamNormalStride(row)) >
        uint64_t(mesh->GetNormalSize()))
        return "normals";
    if (mesh->GetDataSize() > 0 &&
        uint64_t(submesh.dataOffset) + uint64_t(submesh.vertexCount) * uint64_t(qzcGfx::GetStreamDataStride(row)) >
        uint64_t(mesh->GetDataSize()))
        return "datas";
    const uint16_t* indices = mesh->GetIndices().data();
    for (uint64_t k = submesh.firstIndex; k < end; ++k)
        if (indices[k] >= submesh.vertexCount)
            return "vertex index";
    return nullptr;
}

bool qzcDxSubmeshChecks::Fits(qzcMeshStream* mesh) const
{
    const qztArray<qzsSubmeshInfo>& submeshes = mesh->GetSubMeshesInfo();
    return m_indexCount == mesh->GetIndexCount() && m_indices == mesh->GetIndices().data() &&
           m_vertexCount == mesh->GetVertexCount() && m_normalSize == mesh->GetNormalSize() &&
           m_dataSize == mesh->GetDataSize() && m_submeshes.size() == size_t(submeshes.size()) &&
           (m_submeshes.empty() ||
            std::memcmp(m_submeshes.data(), submeshes.data(), m_submeshes.size() * sizeof(qzsSubmeshInfo)) == 0);
}

const char* qzcDxSubmeshChecks::Damage(qzcMeshStream* mesh, int32_t i)
{
    if (!Fits(mesh)) {
        const qztArray<qzsSubmeshInfo>& submeshes = mesh->GetSubMeshesInfo();
        m_submeshes.assign(submeshes.data(), submeshes.data() + submeshes.size());
        m_damage.resize(m_submeshes.size());
        for (size_t s = 0; s < m_submeshes.size(); ++s)
            m_damage[s] = qzDxSubmeshDamage(mesh, m_submeshes[s]);
        m_indices = mesh->GetIndices().data();
        m_indexCount = mesh->GetIndexCount();
        m_vertexCount = mesh->GetVertexCount();
        m_normalSize = mesh->GetNormalSize();
        m_dataSize = mesh->GetDataSize();
    }
    return m_damage[size_t(i)];
}

void qzcDxSubmeshChecks::Forget()
{
    m_damage.clear();
    m_submeshes.clear();
    m_indices = nullptr;
    m_indexCount = -1;
}
