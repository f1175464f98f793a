// FADER: the ramp, the stop at its end, natives, save record (see fader.h).
//
// The fader needs no lock of its own: its natives and its processing all
// run with the mixer lock held. Stopping the channel only clears the
// channel's playing flag (an atomic), so the fader never takes the channel
// lock, which the mixer already holds.
#include "runtime/sound/effects/fader.h"

#include <algorithm>

#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/output/sound_output.h"

namespace {

FADER* FaderOf(NATIVE_OBJECT* self) { return static_cast<FADER*>(self); }

bool SetFaderProperties(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float seconds, target;
    if (!effect_natives::FiniteArgument(arguments[0], seconds) || !effect_natives::FiniteArgument(arguments[1], target))
        return false;
    return FaderOf(self)->Start(seconds, target);
}

bool GetFaderProperties(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LIST list;
    SCRIPT_VALUE item;
    item.SetFloat(float(FaderOf(self)->framesLeft) / float(SOUND_I::kSampleRate));
    list.AddLast(item);
    item.Clear();
    item.SetFloat(FaderOf(self)->volume);
    list.AddLast(item);
    thread->result.Clear();
    thread->result.SetListCopy(&list);
    return true;
}

bool StopSoundAtEnd(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    FaderOf(self)->stopAtEnd = arguments[0].GetBoolean() ? 1 : 0;
    return true;
}

using namespace native_types;

const NATIVE_ROW kFaderNatives[] = {
    {"_SetFaderProperties", 2, {NUM, NUM, NON, NON}, NON, MixerLockedNative<SetFaderProperties>, "Fader.", ""},
    {"_GetFaderProperties", 0, {NON, NON, NON, NON}, LST, MixerLockedNative<GetFaderProperties>, "Fader.", ""},
    {"_StopSoundAtEnd", 1, {BOO, NON, NON, NON}, NON, MixerLockedNative<StopSoundAtEnd>, "Fader.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_faderDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& FADER::Descriptor() { return EffectDescriptor(g_faderDescriptor, kFaderNatives, kClassName, Create); }
CLASS_REGISTRATION* FADER::Registration() { return &FaderRegistration; }

bool FADER::Start(float seconds, float newTarget)
{
    if (!std::isfinite(seconds) || seconds < 0.0f || !std::isfinite(newTarget))
        return false;
    const float frames = seconds * float(SOUND_I::kSampleRate);
    if (!std::isfinite(frames))
        return false;
    target = newTarget;
    if (frames == 0.0f) {
        framesLeft = 0;
        step = 0.0f;
        volume = newTarget;
        return true;
    }
    step = (newTarget - volume) / frames;
    BeginCount(frames);
    return true;
}

void FADER::BeginCount(float frames)
{
    // A fraction of a frame still takes a step (the count runs while any
    // of it is left).
    const double whole = std::ceil(double(frames));
    framesLeft = whole >= 4294967295.0 ? 4294967295u : uint32_t(whole);
    fadeFrames = framesLeft;
    fadeFrom = volume;
}

template <int kLayout>
void FADER::Apply(float* block, uint32_t frames)
{
    for (uint32_t k = 0; k < frames; ++k) {
        const float v = std::clamp(volume, 0.0f, 1.0f);
        float* frame = block + size_t(k) * kLayout;
        for (int c = 0; c < kLayout; ++c)
            frame[c] *= v;
        if (framesLeft > 0) {
            --framesLeft;
            const uint32_t done = fadeFrames - framesLeft;
            volume = float(double(std::clamp(fadeFrom, 0.0f, 1.0f)) + double(step) * double(done));
            // The fade ends on its target and holds it.
            if (framesLeft == 0) {
                volume = target;
                step = 0.0f;
            }
        }
    }
    if (stopAtEnd && framesLeft == 0 && volume <= 0.0f)
        if (SOUND_CHANNEL* channel = GetCurrentChannel())
            channel->flags.fetch_and(~SOUND_CHANNEL::kPlaying);
}

void FADER::Process(float* block, uint32_t frames) { Apply<2>(block, frames); }
void FADER::ProcessMultichannel(float* block, uint32_t frames) { Apply<6>(block, frames); }

bool FADER::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    bool good = io.WriteULong(kTagData);
    good = io.WriteFloat(float(framesLeft)) && io.WriteFloat(step) && io.WriteFloat(volume) && good;
    good = io.WriteULong(kTagData2) && io.WriteUChar(stopAtEnd) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* FADER::Load(IO& io, VM_THREAD*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    float readFrames = float(framesLeft), readStep = step, readVolume = volume;
    uint8_t readStop = stopAtEnd;
    const bool read = ReadEffectRecord(
        io, [&] { return io.ReadFloat(readFrames) && io.ReadFloat(readStep) && io.ReadFloat(readVolume); },
        [&] { return io.ReadUChar(readStop); }, true);
    if (!read || !std::isfinite(readFrames) || readFrames < 0.0f || !std::isfinite(readStep) ||
        !std::isfinite(readVolume))
        return nullptr;
    step = readStep;
    volume = readVolume;
    stopAtEnd = readStop ? 1 : 0;
    framesLeft = 0;
    if (readFrames > 0.0f)
        BeginCount(readFrames);
    // The target the saved fade was heading for.
    target = framesLeft > 0 ? float(double(volume) + double(step) * double(framesLeft)) : volume;
    if (!std::isfinite(target))
        return nullptr;
    return this;
}
