// The stream skinned mesh twin: positions and normals placed on the
// processor by the skin before each draw (see dxns_mesh.h).
#include <algorithm>
#include <cstring>

#include "renderers/fixed/dxns_cpu_lighting.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_skin.h"

// Draws a skinned stream mesh by blending each vertex over its bones on the processor and writing
// the result into vertex streams 0 and 1; stream 2 stays as the base class filled it. CheckMesh
// vets the bone records before buffers are made, so Skin can index them without further tests.
// Both draw paths run Skin first, because the buffers keep the pose of the last draw until it
// overwrites them. DrawCpuLit then has DoLighting read those same buffers back, so skinning,
// lighting and drawing must stay in that order.
QZ_DEFINE_CLASS(qzcDxnsMeshSkinStream, DxnsMeshSkinStream, 0x200001B, {0x200001A})

void qzcDxnsMeshSkinStream::StreamUsage(int stream, DWORD* usage, D3DPOOL* pool) const
{
    // Stream 2 is not rewritten by Skin, so it keeps the base class's managed, write-only buffer.
    if (stream == 2) {
        qzcDxnsMeshStream::StreamUsage(stream, usage, pool);
        return;
    }
    // CPU lighting reads the placed positions and normals back.
    const qzcDxnsGfx* gfx = qzGetDxnsGfx();
    *usage = gfx && gfx->IsCpuLighting() ? D3DUSAGE_DYNAMIC : D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    *pool = D3DPOOL_DEFAULT;
}

bool qzcDxnsMeshSkinStream::CheckMesh()
{
    if (!qzcDxnsMeshStream::CheckMesh())
        return false;
    auto* mesh = static_cast<qzcMeshSkinStream*>(GetOwner());
    const int32_t bones = mesh->GetBonesPerVertex();
    const char* damage = nullptr;
    // A bone record holds its bone numbers in bytes 0 to 3 and its weights from byte 4, so more
    // than four bones would read weights as bone numbers. A bad count ends the loop below before
    // any record is read.
    if (bones < 1 || bones > 4)
        damage = "bones per vertex";
    const auto record = uint64_t(mesh->GetBoneRecordSize());
    for (const qzsSubmeshInfo& submesh : mesh->GetSubMeshesInfo()) {
        if (damage)
            break;
        // The 64-bit sum cannot wrap: 0x20000000 vertices with records of 8 bytes need 2^32 bytes,
        // which 32 bits would turn into 0 and let pass. A last record that ends exactly at the
        // bone size is accepted.
        if (submesh.boneOffset + uint64_t(submesh.vertexCount) * record > uint64_t(mesh->GetBoneSize())) {
            damage = "bone records";
            break;
        }
        for (uint32_t v = 0; v < submesh.vertexCount && !damage; ++v)
            for (int32_t b = 0; b < bones; ++b)
                if (mesh->GetBones()[int32_t(submesh.boneOffset + v * record) + b] >= mesh->GetBonesCount())
                    damage = "bone number";
    }
    if (!damage)
        return true;
    ReportDamage("qzcDxnsMeshSkinStream", damage);
    return false;
}

// Places one submesh's vertices for the current pose. It returns false, and the caller then draws
// nothing, without matrices or when the position buffer is absent or cannot be locked; missing
// normals do not stop it.
bool qzcDxnsMeshSkinStream::Skin(const qzsDxnsRender* item, const std::vector<qzsMatrix3x4>& skinning)
{
    auto* mesh = static_cast<qzcMeshSkinStream*>(GetOwner());
    const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[item->submesh];
    IDirect3DVertexBuffer9* positions = item->streams[0];
    IDirect3DVertexBuffer9* normals = item->streams[1];
    const UINT normalStride = item->strides[1];
    if (skinning.empty() || !positions)
        return false;
    void* placedData = nullptr;
    // Discarding gives up the old contents of the whole buffer, even where several submeshes share
    // it. That holds together because each submesh is placed again right before its own draw.
    if (FAILED(positions->Lock(item->offsets[0], submesh.vertexCount * kPositionBytes, &placedData, D3DLOCK_DISCARD)))
        return false;
    void* turnedData = nullptr;
    // A normal takes three floats, so a stride under 12 has none to turn. If this lock fails, the
    // positions are still placed and the normals are left alone.
    if (normals && normalStride >= 12 &&
        FAILED(normals->Lock(item->offsets[1], submesh.vertexCount * normalStride, &turnedData, D3DLOCK_DISCARD)))
        turnedData = nullptr;
    const int32_t bones = mesh->GetBonesPerVertex();
    const auto record = uint32_t(mesh->GetBoneRecordSize());
    // Bone numbers are bytes, hence the cap at 255. With 60 matrices last is 59, and a bone number
    // of 70 uses matrix 59.
    const auto last = uint8_t(std::min<size_t>(skinning.size() - 1, 255));
    // vertexOffset counts bytes while the pointer steps by whole points, so it is divided here;
    // the normal offset is added to a byte pointer and is not.
    const qzsPoint3f* sourcePositions = mesh->GetVertices().data() + submesh.vertexOffset / kPositionBytes;
    const uint8_t* sourceNormals = mesh->GetNormals().data() + submesh.normalOffset;
    for (uint32_t v = 0; v < submesh.vertexCount; ++v) {
        const uint8_t* bone = mesh->GetBones().data() + submesh.boneOffset + v * record;
        qzsPoint3f normal(0.0f, 0.0f, 0.0f);
        if (turnedData)
            std::memcpy(&normal, sourceNormals + size_t(v) * normalStride, 12);
        qzsPoint3f placed(0.0f, 0.0f, 0.0f);
        qzsPoint3f turned(0.0f, 0.0f, 0.0f);
        float rest = 1.0f;
        for (int32_t b = 0; b < bones; ++b) {
            // The last bone takes what the others leave, so the weights sum to one. With three
            // bones and weight bytes 128 and 64 the weights are about 0.502, 0.251 and 0.247; a
            // single bone gets 1.
            const float weight = b + 1 < bones ? bone[4 + b] / 255.0f : rest;
            rest -= weight;
            // A bone the skin lacks takes the skin's last one.
            const qzsMatrix3x4& matrix = skinning[std::min(bone[b], last)];
            placed += (sourcePositions[v] * matrix) * weight;
            // The cast to the 3x3 part leaves the translation out: a normal is a direction and
            // must turn with the bone but not move with it.
            turned += (normal * static_cast<const qzsMatrix3x3&>(matrix)) * weight;
        }
        std::memcpy(static_cast<uint8_t*>(placedData) + size_t(v) * kPositionBytes, &placed, 12);
        if (turnedData) {
            // The rest of the normal stream's vertex (a 4D set) as stored.
            uint8_t* out = static_cast<uint8_t*>(turnedData) + size_t(v) * normalStride;
            std::memcpy(out, sourceNormals + size_t(v) * normalStride, normalStride);
            // Has to follow the copy of the whole element, which would otherwise put the unskinned
            // normal back.
            std::memcpy(out, &turned, 12);
        }
    }
    positions->Unlock();
    if (turnedData)
        normals->Unlock();
    return true;
}

// The base class's shortcut draws without skinning, so each item goes through the full Draw,
// whatever was drawn before it.
void qzcDxnsMeshSkinStream::DrawNext(qzsDxnsRender* item, const qzsDxnsRender*) { Draw(item); }

void qzcDxnsMeshSkinStream::Draw(qzsDxnsRender* item)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    auto* mesh = static_cast<qzcMeshSkinStream*>(GetOwner());
    qzcDxnsSkin* skin = item ? qzDxnsSkinOf(item->object) : nullptr;
    // The submesh number is tested here because Skin indexes the submesh list with it unchecked.
    if (!gfx || !mesh || !skin || !m_indices || item->submesh >= mesh->GetSubmeshCount())
        return;
    if (!Skin(item, skin->GetSkinningMatrices()))
        return;
    const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[item->submesh];
    PrepareDraw(item, int32_t(submesh.declaration), true);
    DrawSubmesh(item, submesh);
}

// Lights the vertices that Skin has just placed, so it must run after it in the same draw. A
// result of 0, also given when the positions cannot be locked, makes DrawCpuLit skip the draw.
uint32_t qzcDxnsMeshSkinStream::DoLighting(const qzsDxnsRender* item, D3DCOLOR ambient)
{
    auto* mesh = static_cast<qzcMeshSkinStream*>(GetOwner());
    const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[item->submesh];
    IDirect3DVertexBuffer9* positions = item->streams[0];
    IDirect3DVertexBuffer9* normals = item->streams[1];
    qzsDxnsLitVertices vertices;
    vertices.count = LitVertexCount(submesh, "qzcDxnsMeshSkinStream");
    // The positions and normals that the skinning placed this draw.
    void* placed = nullptr;
    if (!positions ||
        FAILED(positions->Lock(item->offsets[0], vertices.count * kPositionBytes, &placed, D3DLOCK_READONLY)))
        return 0;
    vertices.positions = static_cast<const uint8_t*>(placed);
    void* turned = nullptr;
    if (normals && item->strides[1] >= 12 &&
        SUCCEEDED(normals->Lock(item->offsets[1], vertices.count * item->strides[1], &turned, D3DLOCK_READONLY))) {
        vertices.normals = static_cast<const uint8_t*>(turned);
        vertices.normalStride = item->strides[1];
    }
    // The vertex pointers lead into locked buffer memory, so the lighting has to finish before the
    // unlocks below.
    const uint32_t lit =
        qzDxnsDoLighting("qzcDxnsMeshSkinStream", EngineMaterialOf(item), ambient, *item->object, vertices);
    if (turned)
        normals->Unlock();
    positions->Unlock();
    return lit;
}

void qzcDxnsMeshSkinStream::DrawCpuLit(qzsDxnsRender* item, D3DCOLOR ambient)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    auto* mesh = static_cast<qzcMeshSkinStream*>(GetOwner());
    qzcDxnsSkin* skin = item ? qzDxnsSkinOf(item->object) : nullptr;
    if (!gfx || !mesh || !skin || !m_indices || item->submesh >= mesh->GetSubmeshCount())
        return;
    if (!Skin(item, skin->GetSkinningMatrices()) || DoLighting(item, ambient) == 0)
        return;
    const qzsSubmeshInfo& submesh = mesh->GetSubMeshesInfo()[item->submesh];
    PrepareDraw(item, int32_t(submesh.declaration), true);
    DrawSubmesh(item, submesh);
}
