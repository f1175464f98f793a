// The extended mesh twin: faces grouped by the object's materials, one
// buffer and item per group (see dxns_mesh.h).
#include <algorithm>
#include <cstring>
#include <utility>

#include "renderers/d3d9/dx_mesh_ex_groups.h"
#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_ids.h"
#include "renderers/fixed/dxns_mesh.h"
#include "renderers/fixed/dxns_skin.h"

// Splits an extended mesh by the object's materials and draws each group from its own triangle
// list, placed by the skin for the skinned kind. InitGfx appends one buffer per group to m_buffers
// and stores its index in the group's item, which DrawGroup later uses to find it. The skinned
// twin checks its bone data before that build, then in each Draw rewrites the positions and
// normals in the group's buffer and calls DrawGroup with an identity world.
QZ_DEFINE_CLASS(qzcDxnsMeshEx, DxnsMeshEx, 0x2000018, {0x2000017})
QZ_DEFINE_CLASS(qzcDxnsMeshSkinEx, DxnsMeshSkinEx, 0x2000019, {0x2000018})

qzcDxnsMeshEx::~qzcDxnsMeshEx() { ReleaseBuffers(); }

// m_buffers holds the groups of all objects, so one release drops them for every object of the
// mesh.
void qzcDxnsMeshEx::ReleaseGfx(void*) { ReleaseBuffers(); }

// Items refer to buffers by index, so the list is emptied as a whole; removing a single entry
// would shift the indices of those after it.
void qzcDxnsMeshEx::ReleaseBuffers()
{
    for (Buffer& entry : m_buffers) {
        if (entry.buffer) {
            entry.buffer->Release();
            qzDxnsCountGeometry(-int64_t(entry.bytes));
        }
    }
    m_buffers.clear();
}

std::vector<qzcDxnsMeshEx::Group> qzcDxnsMeshEx::GroupFaces(int32_t materialCount)
{
    return qzDxGroupFaces(static_cast<qzcMeshEx*>(GetOwner()), materialCount);
}

int32_t qzcDxnsMeshEx::TextureChannel(const qzcMaterial* material)
{
    // Stays -1 unless the helper writes a channel; InitGfx then leaves u and v at zero.
    int32_t channel = -1;
    qzDxTextureChannel(static_cast<qzcMeshEx*>(GetOwner()), material, &channel);
    return channel;
}

qzEcode qzcDxnsMeshEx::InitGfx(void* owner)
{
    qzcDxnsObject* twin = nullptr;
    const qzEcode begun = BeginItems(owner, "qzcDxnsMeshEx", &twin);
    auto* mesh = static_cast<qzcMeshEx*>(GetOwner());
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    if (!twin || !mesh || !gfx)
        return begun;
    auto* object = static_cast<qzcObject*>(owner);
    const qztPtrArray<qzcMaterial>& materials = std::as_const(*object).GetMaterials();
    const bool skinned = qzIsKindOf(Class(), qzDXNS_MESH_SKIN_EX_ID);
    const auto groups = GroupFaces(materials.size());
    twin->ReserveItems(groups.size());
    for (const Group& group : groups) {
        // The size test also covers an object without materials: its one group finds no entry and
        // goes on with a null material.
        const qzcMaterial* material = group.material < materials.size() ? materials[group.material] : nullptr;
        const int32_t channel = TextureChannel(material);
        // Three unshared vertices of 32 bytes per face, so a group of 10 faces takes 960 bytes.
        const auto bytes = UINT(group.faces.size()) * 3 * kListVertexBytes;
        IDirect3DVertexBuffer9* buffer = nullptr;
        // The skinned kind rewrites its buffer before each draw, hence dynamic usage and the
        // default pool; the plain kind writes it once, here.
        const DWORD usage = skinned ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY : D3DUSAGE_WRITEONLY;
        if (gfx->CreateVertexBuffer(bytes, usage, kListFVF, skinned ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &buffer) !=
            qzOK) {
            qzLogError("qzcDxnsMeshEx::InitGfx -> can't create vertex buffer\n");
            return qzNO_RENDERER;
        }
        qzDxnsCountGeometry(bytes);
        void* data = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &data, 0))) {
            auto* out = static_cast<float*>(data);
            // Vertices are stored per corner without an index array: face 5 owns corners 15, 16
            // and 17, and normals and texture coordinates use the same numbers.
            for (int32_t face : group.faces)
                for (int32_t corner = face * 3; corner < face * 3 + 3; ++corner) {
                    const qzsPoint3f& position = mesh->GetVertex(corner);
                    // A mesh may have fewer normals than corners; the missing ones become zero
                    // vectors instead of a read past the array.
                    const qzsPoint3f normal =
                        corner < mesh->GetNormals().size() ? mesh->GetNormal(corner) : qzsPoint3f(0.0f, 0.0f, 0.0f);
                    float u = 0.0f;
                    float v = 0.0f;
                    if (channel >= 0 && corner < mesh->GetTexCoords(channel).size()) {
                        u = mesh->GetTexCoord(channel, corner).x;
                        v = mesh->GetTexCoord(channel, corner).y;
                    }
                    const float vertex[8] = {position.x, position.y, position.z, normal.x, normal.y, normal.z, u, v};
                    std::memcpy(out, vertex, sizeof(vertex));
                    out += 8;
                }
            buffer->Unlock();
        }
        qzsDxnsRender* item = twin->AddItem(this);
        item->triangleCount = int32_t(group.faces.size());
        // Taken before the push_back below, so it is the index the new entry will get. If a first
        // object made two groups, with indices 0 and 1, the next object's groups start at 2.
        item->buffer = int32_t(m_buffers.size());
        item->material = group.material;
        // The face list is kept because the skinned Draw must walk the same faces in the same
        // order to hit the same vertices.
        m_buffers.push_back(Buffer{buffer, bytes, group.faces});
        BuildItemStates(item, 0);
    }
    return qzOK;
}

void qzcDxnsMeshEx::Draw(qzsDxnsRender* item) { DrawGroup(item, false); }

void qzcDxnsMeshEx::DrawGroup(qzsDxnsRender* item, bool identityWorld)
{
    qzcDxnsGfx* gfx = qzGetDxnsGfx();
    // An item whose index lies outside the present list, for example after ReleaseBuffers, draws
    // nothing.
    if (!gfx || !item || !item->object || item->buffer < 0 || item->buffer >= int32_t(m_buffers.size()))
        return;
    PrepareDraw(item, 0, identityWorld);
    IDirect3DDevice9* device = gfx->GetDevice();
    device->SetFVF(kListFVF);
    device->SetStreamSource(0, m_buffers[size_t(item->buffer)].buffer, 0, kListVertexBytes);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(item->triangleCount));
    CountDraw(UINT(item->triangleCount));
}

// Extended skinned mesh.

bool qzcDxnsMeshSkinEx::CheckBones()
{
    auto* mesh = static_cast<qzcMeshSkinEx*>(GetOwner());
    const char* damage = qzDxSkinExDamage(mesh, mesh->GetBonesCount());
    if (!damage)
        return true;
    ReportDamage("qzcDxnsMeshSkinEx", damage);
    return false;
}

// Damaged bone data ends the build with qzOK and no items, so the object simply does not show this
// mesh. The check is skipped when there is no owner or twin or the items exist already; the base
// method deals with those cases.
qzEcode qzcDxnsMeshSkinEx::InitGfx(void* owner)
{
    auto* object = static_cast<qzcObject*>(owner);
    qzcDxnsObject* twin = object ? qzDxnsObjectOf(object) : nullptr;
    if (twin && twin->GetItems().empty() && !CheckBones())
        return qzOK;
    return qzcDxnsMeshEx::InitGfx(owner);
}

void qzcDxnsMeshSkinEx::Draw(qzsDxnsRender* item)
{
    qzcDxnsSkin* skin = item ? qzDxnsSkinOf(item->object) : nullptr;
    auto* mesh = static_cast<qzcMeshSkinEx*>(GetOwner());
    // A null item gives a null skin, so the first test also guards the reads of item->buffer.
    if (!skin || !mesh || item->buffer < 0 || item->buffer >= int32_t(m_buffers.size()))
        return;
    const std::vector<qzsMatrix3x4>& skinning = skin->GetSkinningMatrices();
    Buffer& group = m_buffers[size_t(item->buffer)];
    // An empty list must stop here, since the index of the last matrix below would be -1.
    if (skinning.empty() || !group.buffer)
        return;
    void* data = nullptr;
    // Locked without the discard flag, because u and v are not written again and the old contents
    // have to survive.
    if (FAILED(group.buffer->Lock(0, 0, &data, 0)))
        return;
    auto* out = static_cast<float*>(data);
    const int32_t bones = mesh->GetBonesPerVertex();
    const auto last = int32_t(skinning.size()) - 1;
    for (int32_t face : group.faces)
        for (int32_t corner = face * 3; corner < face * 3 + 3; ++corner) {
            const qzsPoint3f& position = mesh->GetVertex(corner);
            const qzsPoint3f normal =
                corner < mesh->GetNormals().size() ? mesh->GetNormal(corner) : qzsPoint3f(0.0f, 0.0f, 0.0f);
            qzsPoint3f placed(0.0f, 0.0f, 0.0f);
            qzsPoint3f turned(0.0f, 0.0f, 0.0f);
            // Each bone places the vertex on its own and the weights blend the results: x of 4 at
            // weight 0.75 and 8 at 0.25 gives 5. The weights are not normalised here, so their sum
            // scales the position.
            for (int32_t b = 0; b < bones; ++b) {
                // A bone the skin lacks takes the skin's last one.
                const qzsMatrix3x4& matrix = skinning[size_t(std::min(mesh->GetBone(corner * bones + b), last))];
                // With one bone per vertex no weights are read, as the mesh stores them only from
                // two bones on.
                const float weight = bones == 1 ? 1.0f : mesh->GetWeight(corner * bones + b);
                placed += (position * matrix) * weight;
                // Normals take just the 3x3 part, since a direction must not be moved by the
                // translation.
                turned += (normal * static_cast<const qzsMatrix3x3&>(matrix)) * weight;
            }
            const float vertex[6] = {placed.x, placed.y, placed.z, turned.x, turned.y, turned.z};
            // Writes 24 of the vertex's 32 bytes; the step of 8 floats passes over the texture
            // coordinates.
            std::memcpy(out, vertex, sizeof(vertex));
            out += 8;  // u and v stay as written at InitGfx
        }
    group.buffer->Unlock();
    // The skinning matrices have already placed the vertices in world space, so the object's own
    // matrix must not be applied again.
    DrawGroup(item, true);
}
