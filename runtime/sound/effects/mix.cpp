// MIX: processing, natives, save record (see mix.h).
#include "runtime/sound/effects/mix.h"

#include <algorithm>

#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect_classes.h"

namespace {

float F(float x) { return x < 0.0f ? 1.0f + x : 1.0f; }

bool SetMixVolume(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float volume;
    if (!effect_natives::FiniteArgument(arguments[0], volume))
        return false;
    static_cast<MIX*>(self)->volume = volume;
    return true;
}

bool SetMixPans(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float pan, frontBack;
    if (!effect_natives::FiniteArgument(arguments[0], pan) || !effect_natives::FiniteArgument(arguments[1], frontBack))
        return false;
    MIX* mix = static_cast<MIX*>(self);
    mix->pan = std::clamp(pan, -1.0f, 1.0f);
    mix->frontBack = std::clamp(frontBack, -1.0f, 1.0f);
    return true;
}

bool SetMixGroup(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    uint8_t group;
    if (!effect_natives::GroupArgument(arguments[0], group))
        return false;
    static_cast<MIX*>(self)->group = group;
    return true;
}

using namespace native_types;

const NATIVE_ROW kMixNatives[] = {
    {"_SetMixVolume", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetMixVolume>, "Mix.", ""},
    {"_SetMixPans", 2, {NUM, NUM, NON, NON}, NON, MixerLockedNative<SetMixPans>, "Mix.", ""},
    {"_SetMixGroup", 1, {STR, NON, NON, NON}, NON, MixerLockedNative<SetMixGroup>, "Mix.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_mixDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& MIX::Descriptor() { return EffectDescriptor(g_mixDescriptor, kMixNatives, kClassName, Create); }
CLASS_REGISTRATION* MIX::Registration() { return &MixRegistration; }

void MIX::Process(float* block, uint32_t frames)
{
    const float g = Gain();
    const float left = g * F(-pan), right = g * F(pan);
    for (uint32_t k = 0; k < frames; ++k) {
        block[2 * k] *= left;
        block[2 * k + 1] *= right;
    }
}

void MIX::ProcessMultichannel(float* block, uint32_t frames)
{
    const float g = Gain();
    const float q = frontBack, p = pan;
    const float frontLeft = g * F(q * F(-p)), frontRight = g * F(q * F(p));
    const float centre = g * std::clamp(q, 0.0f, 1.0f);
    const float backLeft = g * F(-q * F(-p)), backRight = g * F(-q * F(p));
    for (uint32_t k = 0; k < frames; ++k) {
        float* frame = block + size_t(k) * 6;
        const float dryLeft = frame[0];
        frame[0] = dryLeft * frontLeft;
        frame[1] *= frontRight;
        frame[2] = dryLeft * centre;  // the centre is made from the front-left sample
        frame[3] *= g;
        frame[4] *= backLeft;
        frame[5] *= backRight;
    }
}

bool MIX::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    bool good = io.WriteULong(kTagData);
    good = io.WriteFloat(pan) && io.WriteFloat(frontBack) && io.WriteFloat(volume) && good;
    good = io.WriteULong(kTagData2) && io.WriteUChar(group) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* MIX::Load(IO& io, VM_THREAD*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    float readPan = pan, readFrontBack = frontBack, readVolume = volume;
    uint8_t readGroup = group;
    const bool read = ReadEffectRecord(
        io, [&] { return io.ReadFloat(readPan) && io.ReadFloat(readFrontBack) && io.ReadFloat(readVolume); },
        [&] { return io.ReadUChar(readGroup); }, false);
    // A record whose values no native would accept is refused whole.
    if (!read || !std::isfinite(readVolume) || !std::isfinite(readPan) || !std::isfinite(readFrontBack) ||
        readGroup >= kMixGroupCount)
        return nullptr;
    pan = std::clamp(readPan, -1.0f, 1.0f);
    frontBack = std::clamp(readFrontBack, -1.0f, 1.0f);
    volume = readVolume;
    group = readGroup;
    return this;
}
