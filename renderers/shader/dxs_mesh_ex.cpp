// The shader editable mesh twins (see dxs_mesh.h): per-object groups of
// corners in default-pool buffers, drawn without indices; the skinned
// kind in batches of at most 40 bones.
#include <algorithm>
#include <cstring>
#include <utility>

#include "renderers/d3d9/dx_mesh_ex_groups.h"
#include "renderers/shader/dxs_bone_batches.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_ids.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_skin.h"

// Turns an editable mesh into unindexed triangle lists, with one buffer slot for each material
// group of an object, or for each bone batch when skinned. InitGfx gives back the object's old
// slots, groups the faces by material and calls MakeGroup, which fills a buffer and adds a draw
// item that refers to it by bufferSlot. Draw and DrawLoose check the item with SlotOf, get matrix
// rows from RowsOf and draw item->submesh triangles. The skinned class replaces MakeGroup,
// BindSlot and RowsOf, so both kinds share the same drawing code.
QZ_DEFINE_CLASS(qzcDxsMeshEx, DxsMeshEx, qzDXS_MESH_EX_ID, {qzDXS_BASE_MESH_ID})
QZ_DEFINE_CLASS(qzcDxsMeshSkinEx, DxsMeshSkinEx, qzDXS_MESH_SKIN_EX_ID, {qzDXS_MESH_EX_ID})

namespace {

// A vertex is 24 bytes in this format and 32 with the texture coordinates of the next one.
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL;
constexpr DWORD kTexturedFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// What a corner has: its position, normal (0 without normals) and the
// first two components of its value in the channel (0, 0 without one).
struct Corner {
    // The fields stand in the order the vertex formats expect, so MakeGroup can copy the first 24
    // or 32 bytes of a Corner as one vertex.
    float position[3];
    float normal[3];
    float uv[2];
};

Corner CornerOf(qzcMeshEx* mesh, int32_t corner, int32_t channel)
{
    Corner c{};
    const qzsPoint3f& p = mesh->GetVertex(corner);
    c.position[0] = p.x, c.position[1] = p.y, c.position[2] = p.z;
    // The size is tested for each corner, so a normal array that is too short gives zeros only to
    // the corners past its end.
    if (corner < mesh->GetNormals().size()) {
        const qzsPoint3f& n = mesh->GetNormal(corner);
        c.normal[0] = n.x, c.normal[1] = n.y, c.normal[2] = n.z;
    }
    if (channel >= 0 && corner < mesh->GetTexCoords(channel).size()) {
        c.uv[0] = mesh->GetTexCoord(channel, corner).x;
        c.uv[1] = mesh->GetTexCoord(channel, corner).y;
    }
    return c;
}

// The weight is clamped to 0..1 and the fraction is cut off: 0.5 gives 127, 1.0 gives 255.
uint8_t WeightByte(float weight) { return uint8_t(std::min(std::max(weight, 0.0f), 1.0f) * 255.0f); }

} // namespace

qzcDxsMeshEx::~qzcDxsMeshEx() { ReleaseSlots(); }

void qzcDxsMeshEx::ReleaseSlots()
{
    for (Slot& slot : m_slots)
        if (slot.buffer)
            slot.buffer->Release();
    // Items may still hold slot numbers after this; SlotOf turns them down because the numbers are
    // now past the end.
    m_slots.clear();
}

void qzcDxsMeshEx::ReleaseGfx(void*) { ReleaseSlots(); }

// Reuses the last slot without a buffer, or appends one. With buffers in slots 0 and 2 it returns
// 1; with no gap among three it returns 3. Appending can move the slots in memory, so take a
// reference to a slot only after this call, and keep numbers in the items.
int32_t qzcDxsMeshEx::TakeSlot()
{
    for (int32_t s = int32_t(m_slots.size()) - 1; s >= 0; --s)
        if (!m_slots[size_t(s)].buffer)
            return s;
    m_slots.emplace_back();
    return int32_t(m_slots.size()) - 1;
}

const qzcDxsMeshEx::Slot* qzcDxsMeshEx::SlotOf(const qzsDxsDrawItem* item) const
{
    // A null result means the item must not be drawn: it is damaged, has no object, or its buffer
    // is gone.
    if (!item || item->damaged || !item->object || item->bufferSlot >= m_slots.size())
        return nullptr;
    const Slot& slot = m_slots[item->bufferSlot];
    return slot.buffer ? &slot : nullptr;
}

qzEcode qzcDxsMeshEx::InitGfx(void* owner)
{
    auto* object = static_cast<qzcObject*>(owner);
    const bool skinned = qzIsKindOf(Class(), qzDXS_MESH_SKIN_EX_ID);
    if (!object) {
        qzLogError(skinned ? "qzcDxsMeshSkinEx::InitGfx -> no user data\n" : "qzcDxsMeshEx::InitGfx -> no user data\n");
        return qzFAIL;
    }
    auto* mesh = static_cast<qzcMeshEx*>(GetOwner());
    qzcDxsObject* twin = qzDxsObjectOf(object);
    // A missing mesh, twin or gfx is no error; nothing is built.
    if (!mesh || !twin || !qzGetDxsGfx())
        return qzOK;
    twin->Synchronize(object);
    // A rebuild gives this object's buffers back first.
    for (const auto& item : twin->GetItems())
        if (item->mesh == this && item->bufferSlot < m_slots.size()) {
            Slot& slot = m_slots[item->bufferSlot];
            if (slot.buffer)
                slot.buffer->Release();
            // An empty slot stays in the list, so the slot numbers of other objects' items remain
            // valid and TakeSlot can hand this one out again.
            slot = Slot();
        }
    // The items go only after the loop, since they hold the slot numbers it needs.
    twin->FreeItems();
    const qztPtrArray<qzcMaterial>& materials = std::as_const(*object).GetMaterials();
    for (const qzsDxFaceGroup& group : qzDxGroupFaces(mesh, materials.size())) {
        // A group number past the end of the material list gets a null material.
        const qzcMaterial* material = group.material < materials.size() ? materials[group.material] : nullptr;
        const qzEcode made = MakeGroup(object, material, group.material, group.faces);
        if (made != qzOK)
            return made;
    }
    return qzOK;
}

qzsDxsDrawItem* qzcDxsMeshEx::NewItem(qzcObject* object, const qzcMaterial* material, int32_t number, int32_t faces,
                                      int32_t slot)
{
    qzsDxsDrawItem* item = qzDxsObjectOf(object)->AddItem(this);
    item->materialIndex = uint32_t(number);
    // Here submesh holds the triangle count. The draws use it as the primitive count, and the
    // skinned BindSlot derives its stream offsets from it.
    item->submesh = uint32_t(faces);
    item->bufferSlot = uint32_t(slot);
    const qzcMaterial* drawn = SetMaterial(item, material);
    // The families follow the material SetMaterial returns, which need not be the one passed in.
    const qzsDxsFamilies families = qzDxsShaderFamilies(drawn ? int32_t(drawn->GetType()) : 0, 0);
    item->a = 1;
    item->e = uint32_t(families.e);
    item->c = 0;
    return item;
}

qzEcode qzcDxsMeshEx::RecordGroup(qzsDxsDrawItem* item, const char* failure, const std::function<void()>& bind)
{
    if (RecordItem(item, kUnshared, bind))
        return qzOK;
    qzLogError("%s", failure);
    return qzNO_RENDERER;
}

qzEcode qzcDxsMeshEx::MakeGroup(qzcObject* object, const qzcMaterial* material, int32_t number,
                                const std::vector<int32_t>& faces)
{
    auto* mesh = static_cast<qzcMeshEx*>(GetOwner());
    int32_t channel = -1;
    const bool textured = qzDxTextureChannel(mesh, material, &channel);
    const DWORD fvf = textured ? kTexturedFVF : kFVF;
    const UINT stride = textured ? 32 : 24;
    const int32_t s = TakeSlot();
    Slot& slot = m_slots[size_t(s)];
    // Three vertices are stored for each face, so 10 textured faces take 32 * 3 * 10 = 960 bytes.
    if (qzGetDxsGfx()->CreateVertexBuffer(stride * 3 * UINT(faces.size()), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT,
                                          &slot.buffer) != qzOK) {
        // The reset leaves the slot empty, for the next TakeSlot to reuse.
        slot = Slot();
        qzLogError("qzcDxsMeshEx::InitGfx -> can't create vertex buffer\n");
        return qzNO_RENDERER;
    }
    slot.stride = stride;
    slot.fvf = fvf;
    void* data = nullptr;
    if (SUCCEEDED(slot.buffer->Lock(0, 0, &data, 0))) {
        auto* out = static_cast<uint8_t*>(data);
        // Face f owns corners 3f to 3f + 2, so face 5 writes corners 15, 16 and 17.
        for (int32_t face : faces)
            for (int32_t corner = face * 3; corner < face * 3 + 3; ++corner) {
                const Corner c = CornerOf(mesh, corner, channel);
                // With a stride of 24 the copy stops before the texture coordinates.
                std::memcpy(out, &c, stride);
                out += stride;
            }
        slot.buffer->Unlock();
    }
    qzsDxsDrawItem* item = NewItem(object, material, number, int32_t(faces.size()), s);
    // The buffer is bound while the state block is recorded, which is why Draw has no BindSlot
    // call and DrawLoose does.
    return RecordGroup(item, "qzcDxsMeshEx::InitGfx -> can't create state block\n", [&] { BindSlot(item); });
}

void qzcDxsMeshEx::BindSlot(const qzsDxsDrawItem* item)
{
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    // The slot number isn't tested here; callers have passed SlotOf or have just made the slot.
    const Slot& slot = m_slots[item->bufferSlot];
    device->SetFVF(slot.fvf);
    device->SetStreamSource(0, slot.buffer, 0, slot.stride);
}

// Sets the number of constant registers the rows fill, four floats in each. Both draws take 0 as a
// sign to skip the item, and the skinned version relies on that.
const float* qzcDxsMeshEx::RowsOf(qzsDxsDrawItem* item, UINT* registers)
{
    *registers = 3;
    return item->object->GetWorldRows();
}

void qzcDxsMeshEx::Draw(qzsDxsDrawItem* item)
{
    if (!SlotOf(item) || !item->states)
        return;
    UINT registers = 0;
    const float* rows = RowsOf(item, &registers);
    if (registers == 0)
        return;
    ApplyItem(item, rows, registers, qzIsKindOf(Class(), qzDXS_MESH_SKIN_EX_ID));
    qzGetDxsGfx()->GetDevice()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, item->submesh);
    CountDraw(item->submesh);
}

void qzcDxsMeshEx::DrawLoose(qzsDxsDrawItem* item, bool textured)
{
    // Recorded states aren't required, because this path prepares the device and binds the buffer
    // itself.
    if (!SlotOf(item))
        return;
    UINT registers = 0;
    const float* rows = RowsOf(item, &registers);
    if (registers == 0)
        return;
    PrepareLoose(item, rows, registers, textured);
    BindSlot(item);
    qzGetDxsGfx()->GetDevice()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, item->submesh);
}

void qzcDxsMeshEx::DrawUntextured(qzsDxsDrawItem* item) { DrawLoose(item, false); }

void qzcDxsMeshEx::DrawTextured(qzsDxsDrawItem* item) { DrawLoose(item, true); }

// The skinned kind.

bool qzcDxsMeshSkinEx::CheckBones(qzcObject* object)
{
    auto* mesh = static_cast<qzcMeshSkinEx*>(GetOwner());
    const qzcDxsSkin* skin = qzDxsSkinOf(qzDxsObjectOf(object));
    // Bone numbers must name bones of the skin's palette.
    const char* damage = skin ? qzDxSkinExDamage(mesh, skin->GetPaletteCount()) : "not a skin";
    if (!damage)
        return true;
    // MakeGroup checks again for each material group, so the flag keeps the log to one message for
    // this mesh.
    if (!m_damageReported)
        qzLogError("qzcDxsMeshSkinEx::InitGfx -> damaged mesh (%s), not drawn\n", damage);
    m_damageReported = true;
    return false;
}

qzEcode qzcDxsMeshSkinEx::MakeGroup(qzcObject* object, const qzcMaterial* material, int32_t number,
                                    const std::vector<int32_t>& faces)
{
    // Damage returns success with no item made, so InitGfx doesn't fail and the mesh just isn't
    // drawn.
    if (!CheckBones(object))
        return qzOK;
    auto* mesh = static_cast<qzcMeshSkinEx*>(GetOwner());
    const int32_t perVertex = mesh->GetBonesPerVertex();
    // Faces in order, a batch closed when the next face's new bones would
    // take it past the 40 the shaders address.
    std::vector<int32_t> batch, bones;
    for (int32_t face : faces) {
        std::vector<int32_t> fresh;
        // Bone entries lie corner by corner: with 4 bones per vertex, face 2 covers entries 24 to
        // 35.
        for (int32_t k = face * 3 * perVertex; k < (face + 1) * 3 * perVertex; ++k) {
            const int32_t bone = mesh->GetBone(k);
            if (std::find(bones.begin(), bones.end(), bone) == bones.end() &&
                std::find(fresh.begin(), fresh.end(), bone) == fresh.end())
                fresh.push_back(bone);
        }
        // With 38 bones in the batch, 2 new ones make 40 and still fit, while 3 make 41 and close
        // it. A face with up to 4 bones per vertex names at most 12, so the first face can't close
        // an empty batch.
        if (bones.size() + fresh.size() > size_t(qzDXS_BATCH_BONES)) {
            const qzEcode made = MakeBatch(object, material, number, batch, bones);
            if (made != qzOK)
                return made;
            batch.clear();
            bones.clear();
            // The face's bones are collected anew, since fresh leaves out those the closed batch
            // already had.
            for (int32_t k = face * 3 * perVertex; k < (face + 1) * 3 * perVertex; ++k)
                if (std::find(bones.begin(), bones.end(), mesh->GetBone(k)) == bones.end())
                    bones.push_back(mesh->GetBone(k));
        } else {
            bones.insert(bones.end(), fresh.begin(), fresh.end());
        }
        batch.push_back(face);
    }
    // The last batch is still open after the loop; an empty face list makes none.
    return batch.empty() ? qzOK : MakeBatch(object, material, number, batch, bones);
}

qzEcode qzcDxsMeshSkinEx::MakeBatch(qzcObject* object, const qzcMaterial* material, int32_t number,
                                    const std::vector<int32_t>& faces, const std::vector<int32_t>& bones)
{
    auto* mesh = static_cast<qzcMeshSkinEx*>(GetOwner());
    const int32_t perVertex = mesh->GetBonesPerVertex();
    int32_t channel = -1;
    // The result isn't needed, since this layout has room for texture coordinates with or without
    // a channel.
    qzDxTextureChannel(mesh, material, &channel);
    const UINT corners = UINT(faces.size()) * 3;
    // Four bytes of bone indices, followed by four of weights when a vertex has more than one
    // bone.
    const UINT record = perVertex == 1 ? 4 : 8;
    const int32_t s = TakeSlot();
    Slot& slot = m_slots[size_t(s)];
    // The vertex format is 0 because BindSlot describes the layout with a declaration. Ten faces
    // with 4 bones per vertex take 30 * 40 = 1200 bytes.
    if (qzGetDxsGfx()->CreateVertexBuffer(corners * (12 + 12 + 8 + record), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                          &slot.buffer) != qzOK) {
        slot = Slot();
        qzLogError("qzcDxsMeshSkinEx::InitGfxRT -> can't create vertex buffer\n");
        return qzNO_RENDERER;
    }
    // This stride is for the bone stream alone; BindSlot has fixed strides for the other three.
    slot.stride = record;
    // The order matters: the vertices store positions in this list, and RowsOf packs the matrices
    // in the same order.
    slot.bones = bones;
    void* data = nullptr;
    if (SUCCEEDED(slot.buffer->Lock(0, 0, &data, 0))) {
        // The four arrays follow one another in a single buffer. For 30 corners they start at
        // bytes 0, 360, 720 and 960, and BindSlot must compute the same offsets.
        auto* positions = static_cast<uint8_t*>(data);
        uint8_t* normals = positions + corners * 12;
        uint8_t* uvs = normals + corners * 12;
        uint8_t* boneData = uvs + corners * 8;
        UINT at = 0;
        for (int32_t face : faces)
            for (int32_t corner = face * 3; corner < face * 3 + 3; ++corner, ++at) {
                const Corner c = CornerOf(mesh, corner, channel);
                std::memcpy(positions + at * 12, c.position, 12);
                std::memcpy(normals + at * 12, c.normal, 12);
                std::memcpy(uvs + at * 8, c.uv, 8);
                uint8_t* out = boneData + at * record;
                // Unused index and weight bytes have to be 0, as the code below writes only those
                // in use.
                std::memset(out, 0, record);
                uint8_t w[4] = {};
                for (int32_t k = 0; k < perVertex; ++k) {
                    const int32_t i = corner * perVertex + k;
                    // The bone number becomes its place in the batch: with bones 7, 12, 3, bone 3
                    // is stored as 2. MakeGroup has put each bone of these faces in the list, so
                    // the search finds it, and a place below 40 fits a byte.
                    out[k] = uint8_t(std::find(bones.begin(), bones.end(), mesh->GetBone(i)) - bones.begin());
                    if (perVertex > 1)
                        w[k] = WeightByte(mesh->GetWeight(i));
                }
                // Weight bytes w2, w1, w0, w3: the D3DCOLOR element reads
                // bytes 2, 1, 0, 3, giving the shader w0, w1, w2, w3.
                if (perVertex == 2)
                    out[6] = w[0];
                // With two or three bones the last weight isn't stored and its byte stays 0; only
                // four bones store them all.
                if (perVertex == 3)
                    out[6] = w[0], out[5] = w[1];
                if (perVertex == 4)
                    out[4] = w[2], out[5] = w[1], out[6] = w[0], out[7] = w[3];
            }
        slot.buffer->Unlock();
    }
    qzsDxsDrawItem* item = NewItem(object, material, number, int32_t(faces.size()), s);
    // Replaces the 0 from NewItem, and does so before the item is recorded.
    item->c = uint8_t(perVertex);
    return RecordGroup(item, "qzcDxsMeshSkinEx::InitGfx -> can't create state block\n", [&] { BindSlot(item); });
}

void qzcDxsMeshSkinEx::BindSlot(const qzsDxsDrawItem* item)
{
    qzcDxsGfx* gfx = qzGetDxsGfx();
    IDirect3DDevice9* device = gfx->GetDevice();
    const Slot& slot = m_slots[item->bufferSlot];
    // The triangle count must be the one the buffer was built with, or streams 1 to 3 start at the
    // wrong bytes.
    const UINT corners = item->submesh * 3;
    auto* mesh = static_cast<qzcMeshSkinEx*>(GetOwner());
    device->SetVertexDeclaration(gfx->GetVertexDeclaration(qzStreamType(0), mesh->GetBonesPerVertex()));
    device->SetStreamSource(0, slot.buffer, 0, 12);
    device->SetStreamSource(1, slot.buffer, corners * 12, 12);
    device->SetStreamSource(2, slot.buffer, corners * 24, 8);
    device->SetStreamSource(3, slot.buffer, corners * 32, slot.stride);
}

const float* qzcDxsMeshSkinEx::RowsOf(qzsDxsDrawItem* item, UINT* registers)
{
    *registers = 0;
    const qzcDxsSkin* skin = qzDxsSkinOf(item->object);
    const Slot& slot = m_slots[item->bufferSlot];
    if (!skin)
        return nullptr;
    // Twelve floats, or three registers, for each bone: a full batch of 40 takes 480 floats and
    // 120 registers. The array is shared by this mesh's items, so the returned rows last only
    // until the next call.
    m_rows.resize(slot.bones.size() * 12);
    for (size_t k = 0; k < slot.bones.size(); ++k) {
        // The palette is tested again at draw time, as CheckBones saw it only during setup.
        // Returning here leaves the register count at 0, so the item is skipped.
        if (slot.bones[k] >= skin->GetPaletteCount())
            return nullptr;
        // Row block k belongs to the batch's bone k, matching the indices stored in the vertices.
        std::memcpy(&m_rows[k * 12], skin->GetPalette() + size_t(slot.bones[k]) * 12, 12 * sizeof(float));
    }
    *registers = UINT(slot.bones.size()) * 3;
    return m_rows.data();
}
