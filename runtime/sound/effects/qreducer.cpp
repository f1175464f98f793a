// QREDUCER: masking, natives, save record (see qreducer.h).
#include "runtime/sound/effects/qreducer.h"

#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect_classes.h"

namespace {

constexpr float kScale = 32767.0f;
// Samples are bounded before the conversion so that it stays defined;
// inside the bound the low 16 bits wrap as written.
constexpr float kBound = 65536.0f;

bool SetMask(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t mask;
    if (!GetNumberArgument(arguments[0], mask))
        return false;
    static_cast<QREDUCER*>(self)->mask = uint16_t(uint32_t(mask));
    thread->result.Clear();
    return true;
}

using namespace native_types;

const NATIVE_ROW kQReducerNatives[] = {
    {"_SetMask", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetMask>, "QReducer.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_qreducerDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& QREDUCER::Descriptor() { return EffectDescriptor(g_qreducerDescriptor, kQReducerNatives, kClassName, Create); }
CLASS_REGISTRATION* QREDUCER::Registration() { return &QReducerRegistration; }

float QREDUCER::Reduce(float x) const
{
    const float bounded = x >= -kBound ? (x <= kBound ? x : kBound) : (x < -kBound ? -kBound : 0.0f);  // NaN 0
    const auto wide = int32_t(bounded * kScale);
    const auto value = int16_t(uint16_t(uint32_t(wide) & mask));
    return float(value) / kScale;
}

void QREDUCER::Process(float* block, uint32_t frames)
{
    for (uint32_t i = 0; i < frames * 2; ++i)
        block[i] = Reduce(block[i]);
}

void QREDUCER::ProcessMultichannel(float* block, uint32_t frames)
{
    for (uint32_t i = 0; i < frames * 6; ++i)
        block[i] = Reduce(block[i]);
}

bool QREDUCER::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    bool good = io.WriteULong(kTagData);
    good = io.WriteUShort(mask) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* QREDUCER::Load(IO& io, VM_THREAD*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    uint16_t readMask = mask;
    if (!ReadEffectRecord(io, [&] { return io.ReadUShort(readMask); }, [] { return true; }, true))
        return nullptr;
    mask = readMask;
    return this;
}
