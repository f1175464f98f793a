// The ADS material kinds: texture slots, their chunks and copies.
#include "engine/scene/materials/material_ads.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/base_node.h"
#include "engine/scene/textures/texture.h"

// Materials with one to three texture slots, built as a chain of classes in which each
// slot-bearing level owns one slot and leaves the rest to its base. The public accessors are
// written once in the first level and reach the right slot through the virtual PickSlot, so the
// deeper kinds override only that choice. Saving and copying run from the base outwards, while
// loading asks the most derived slot first and hands unclaimed chunks down to the colours. The
// setters stamp the change whether or not a slot was changed.
QZ_DEFINE_CLASS(qzcMaterialADST1, MaterialADST1, 50, {14})
QZ_DEFINE_CLASS(qzcMaterialADSEnv, MaterialADSEnv, 52, {50})
QZ_DEFINE_CLASS(qzcMaterialADST2, MaterialADST2, 57, {50})
QZ_DEFINE_CLASS(qzcMaterialADSNT1, MaterialADSNT1, 58, {57})
QZ_DEFINE_CLASS(qzcMaterialADST3, MaterialADST3, 59, {57})
QZ_DEFINE_CLASS(qzcMaterialADST1Lm, MaterialADST1Lm, 60, {57})
QZ_DEFINE_CLASS(qzcMaterialADSEnvLm, MaterialADSEnvLm, 61, {57})
QZ_DEFINE_CLASS(qzcMaterialADST2Lm, MaterialADST2Lm, 62, {59})
QZ_DEFINE_CLASS(qzcMaterialADSNT1Lm, MaterialADSNT1Lm, 63, {59})

namespace {

// Each slot has its own three ids, because the id alone tells a level whether a chunk is its own.
// The names count from one and the first has no digit: slot 0 is "text", slot 1 is "tex2" and slot
// 2 is "tex3".
constexpr uint32_t kTexture0Chunk = qzFourCC("text");
constexpr uint32_t kAddressU0Chunk = qzFourCC("addu");
constexpr uint32_t kAddressV0Chunk = qzFourCC("addv");
constexpr uint32_t kTexture1Chunk = qzFourCC("tex2");
constexpr uint32_t kAddressU1Chunk = qzFourCC("adu2");
constexpr uint32_t kAddressV1Chunk = qzFourCC("adv2");
constexpr uint32_t kTexture2Chunk = qzFourCC("tex3");
constexpr uint32_t kAddressU2Chunk = qzFourCC("adu3");
constexpr uint32_t kAddressV2Chunk = qzFourCC("adv3");

// LoadSlot is shared by the kinds, so a repeated "tex3" of an ADST3 is passed on under this name
// too.
constexpr const char* kMaterialAdsWhere = "qzcMaterialADST1::LoadChunk";

} // namespace

// ------------------------------------------------------------ slots

qzcMaterialADST1::~qzcMaterialADST1() { m_slot0.texture = nullptr; }
// Derived destructors run first, so an ADST3 lets go of slot 2, then slot 1, then slot 0.
qzcMaterialADST2::~qzcMaterialADST2() { m_slot1.texture = nullptr; }
qzcMaterialADST3::~qzcMaterialADST3() { m_slot2.texture = nullptr; }

// The index is ignored: with a single slot every index means slot 0, which is also the last one,
// so setting its texture raises texture dirty for any index.
qzsTextureSlot* qzcMaterialADST1::PickSlot(int32_t, int32_t* highest)
{
    if (highest)
        *highest = 1;
    return &m_slot0;
}

qzsTextureSlot* qzcMaterialADST2::PickSlot(int32_t index, int32_t* highest)
{
    if (index == 1) {
        if (highest)
            *highest = 1;
        return &m_slot1;
    }
    // The call is qualified so that it runs the one-slot choice and not this override again.
    // Passing 0 is enough, since that version ignores the index.
    qzsTextureSlot* slot = qzcMaterialADST1::PickSlot(0, highest);
    // The base has just marked slot 0 as the last slot, which is true only for a one-slot kind.
    // Without this reset, SetTexture(texture, 0) on a two-slot material would raise texture dirty.
    if (highest)
        *highest = 0;
    return slot;
}

qzsTextureSlot* qzcMaterialADST3::PickSlot(int32_t index, int32_t* highest)
{
    if (index == 2) {
        if (highest)
            *highest = 1;
        return &m_slot2;
    }
    // This test must come before the base call, because ADST2 turns any index other than 1 into
    // slot 0. Without it, index 5 would overwrite slot 0 instead of answering null.
    if (index != 0 && index != 1)
        return nullptr;
    qzsTextureSlot* slot = qzcMaterialADST2::PickSlot(index, highest);
    // For index 1 the base reports slot 1 as the last, but here slot 2 is, so the mark is taken
    // back.
    if (highest)
        *highest = 0;
    return slot;
}

// Turns a null choice into slot 0, so the getters can use the answer without a test. On an ADST3,
// GetTexture(7) therefore reads slot 0, although SetTexture with index 7 changes nothing.
const qzsTextureSlot* qzcMaterialADST1::ReadSlot(int32_t index) const
{
    // PickSlot only chooses; the getters never change the slot it answers.
    qzcMaterialADST1* self = const_cast<qzcMaterialADST1*>(this);
    const qzsTextureSlot* slot = self->PickSlot(index, nullptr);
    return slot ? slot : &m_slot0;
}

void qzcMaterialADST1::SetTexture(qzcBaseTexture* texture, int32_t index)
{
    int32_t highest = 0;
    // PickSlot is virtual, so this one body serves all the slot layouts. A null answer skips the
    // assignment.
    if (qzsTextureSlot* slot = PickSlot(index, &highest)) {
        slot->texture = texture;
        if (highest)
            DirtyTexture(1);
    }
    // Outside the test on purpose of the slot rule: an index that names no slot still stamps.
    Dirty();
}

qzcBaseTexture* qzcMaterialADST1::GetTexture(int32_t index) const { return ReadSlot(index)->texture; }

void qzcMaterialADST1::SetTextureAddressU(qzTexAddr mode, int32_t index)
{
    // Null is passed because an address mode never raises texture dirty, so it does not matter
    // whether the slot is the last.
    if (qzsTextureSlot* slot = PickSlot(index, nullptr))
        slot->addressU = mode;
    Dirty();
}

qzTexAddr qzcMaterialADST1::GetTextureAddressU(int32_t index) const { return ReadSlot(index)->addressU; }

void qzcMaterialADST1::SetTextureAddressV(qzTexAddr mode, int32_t index)
{
    if (qzsTextureSlot* slot = PickSlot(index, nullptr))
        slot->addressV = mode;
    Dirty();
}

qzTexAddr qzcMaterialADST1::GetTextureAddressV(int32_t index) const { return ReadSlot(index)->addressV; }

// ------------------------------------------------------------ chunks and copy

void qzcMaterialADST1::SaveSlot(qzcStorage* storage, const qzsTextureSlot& slot, uint32_t textureId, uint32_t uId,
                                uint32_t vId)
{
    const int32_t u = slot.addressU;
    const int32_t v = slot.addressV;
    // The texture comes first, then U and V. Both modes are written even when the slot holds no
    // texture, so they survive a save and load.
    storage->Write(slot.texture, textureId);
    storage->Write(&u, sizeof(u), uId);
    storage->Write(&v, sizeof(v), vId);
}

// Answers 0, with *result untouched, when the id is none of the three, and the caller then offers
// the chunk to its base. An answer of 1 means the chunk was claimed even if reading it failed, so
// the error in *result must be returned and not passed over.
int32_t qzcMaterialADST1::LoadSlot(const qzsChunk& chunk, qzcStorage* storage, qzsTextureSlot& slot,
                                   uint32_t textureId, uint32_t uId, uint32_t vId, qzEcode* result)
{
    int32_t mode = 0;
    if (chunk.id == textureId) {
        // A second reference would release the first while the load's
        // table still points at it.
        if (slot.texture) {
            *result = qzRepeatedChunk(chunk, kMaterialAdsWhere);
            return 1;
        }
        // An empty reference is valid, so a null pointer does not prove an error; the state of the
        // storage decides the result.
        slot.texture = static_cast<qzcBaseTexture*>(qzLoadKindRef(storage, qzCLASS_BaseTexture, kMaterialAdsWhere));
        *result = storage->Failed() ? qzFILE_ERROR : qzOK;
        return 1;
    }
    if (chunk.id != uId && chunk.id != vId)
        return 0;
    // Address modes go to the device as they are: the renderers treat
    // unknown values, the engine only carries them.
    *result = storage->Read(&mode, sizeof(mode));
    // The mode is stored only after a good read, so a failed one leaves the slot's earlier value,
    // which is wrap in a new material.
    if (*result == qzOK)
        (chunk.id == uId ? slot.addressU : slot.addressV) = qzTexAddr(mode);
    return 1;
}

// The modes are plain values, but the texture goes through the clonage, which answers the one the
// copy is to hold.
void qzcMaterialADST1::CopySlot(qzsTextureSlot& to, const qzsTextureSlot& from, qzcClonage* clonage)
{
    to.addressU = from.addressU;
    to.addressV = from.addressV;
    to.texture = static_cast<qzcBaseTexture*>(clonage->Instance(from.texture));
}

void qzcMaterialADST1::SaveChunk(qzcStorage* storage)
{
    qzcColorMaterial::SaveChunk(storage);
    SaveSlot(storage, m_slot0, kTexture0Chunk, kAddressU0Chunk, kAddressV0Chunk);
}

qzEcode qzcMaterialADST1::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    qzEcode result = qzOK;
    // The slot is tried before the colours. An "ambi" chunk given to an ADST3 is refused by slots
    // 2, 1 and 0 in turn and then reaches qzcColorMaterial.
    if (LoadSlot(chunk, storage, m_slot0, kTexture0Chunk, kAddressU0Chunk, kAddressV0Chunk, &result))
        return result;
    return qzcColorMaterial::LoadChunk(chunk, storage);
}

qzEcode qzcMaterialADST1::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    // The base part is copied first, and its failure leaves this slot as it was. The cast below is
    // unchecked, so source must be an ADST1 or a kind derived from it.
    const qzEcode result = qzcColorMaterial::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    CopySlot(m_slot0, static_cast<qzcMaterialADST1*>(source)->m_slot0, clonage);
    return qzOK;
}

void qzcMaterialADST2::SaveChunk(qzcStorage* storage)
{
    // Slot 0 is written before slot 1, but loading goes by id and does not rely on that order.
    qzcMaterialADST1::SaveChunk(storage);
    SaveSlot(storage, m_slot1, kTexture1Chunk, kAddressU1Chunk, kAddressV1Chunk);
}

qzEcode qzcMaterialADST2::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    qzEcode result = qzOK;
    if (LoadSlot(chunk, storage, m_slot1, kTexture1Chunk, kAddressU1Chunk, kAddressV1Chunk, &result))
        return result;
    return qzcMaterialADST1::LoadChunk(chunk, storage);
}

qzEcode qzcMaterialADST2::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    // Slot 0 and the colours are already copied when slot 1 is reached; an error below stops the
    // copy here.
    const qzEcode result = qzcMaterialADST1::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    CopySlot(m_slot1, static_cast<qzcMaterialADST2*>(source)->m_slot1, clonage);
    return qzOK;
}

void qzcMaterialADST3::SaveChunk(qzcStorage* storage)
{
    qzcMaterialADST2::SaveChunk(storage);
    SaveSlot(storage, m_slot2, kTexture2Chunk, kAddressU2Chunk, kAddressV2Chunk);
}

qzEcode qzcMaterialADST3::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    qzEcode result = qzOK;
    // Only the three ids of slot 2 are claimed here; "tex2" falls through to ADST2 and "text" on
    // to ADST1.
    if (LoadSlot(chunk, storage, m_slot2, kTexture2Chunk, kAddressU2Chunk, kAddressV2Chunk, &result))
        return result;
    return qzcMaterialADST2::LoadChunk(chunk, storage);
}

qzEcode qzcMaterialADST3::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcMaterialADST2::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // Each level copies just its own slot, so a kind that adds a slot needs its own CopyIt or the
    // copy would lack it.
    CopySlot(m_slot2, static_cast<qzcMaterialADST3*>(source)->m_slot2, clonage);
    return qzOK;
}
