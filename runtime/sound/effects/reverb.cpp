// REVERB: set-up, processing, natives, save record (see reverb.h).
#include "runtime/sound/effects/reverb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/lanes.h"

namespace {

constexpr uint32_t kRingSamples = REVERB::kRingFrames * 6;

REVERB* ReverbOf(NATIVE_OBJECT* self) { return static_cast<REVERB*>(self); }

bool FourNumbers(SCRIPT_VALUE* arguments, float out[REVERB::kTaps])
{
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        if (!effect_natives::FiniteArgument(arguments[k], out[k]))
            return false;
    return true;
}

template <float REVERB::*kField>
bool SetOne(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float value;
    if (!effect_natives::FiniteArgument(arguments[0], value))
        return false;
    ReverbOf(self)->*kField = value;
    return true;
}

bool SetReverbDelays(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float milliseconds[REVERB::kTaps];
    if (!FourNumbers(arguments, milliseconds))
        return false;
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        ReverbOf(self)->taps[k].delay = REVERB::DelayFrames(milliseconds[k]);
    return true;
}

bool SetReverbAttenuations(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float attenuations[REVERB::kTaps];
    if (!FourNumbers(arguments, attenuations))
        return false;
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        ReverbOf(self)->taps[k].attenuation = attenuations[k];
    return true;
}

bool SetReverbFrequencies(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float hertz[REVERB::kTaps];
    if (!FourNumbers(arguments, hertz))
        return false;
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        ReverbOf(self)->taps[k].f = REVERB::Coefficient(hertz[k]);
    return true;
}

using namespace native_types;

const NATIVE_ROW kReverbNatives[] = {
    {"_SetReverbDry", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetOne<&REVERB::wetMix>>, "Reverb.", ""},
    {"_SetReverbDelays", 4, {NUM, NUM, NUM, NUM}, NON, MixerLockedNative<SetReverbDelays>, "Reverb.", ""},
    {"_SetReverbAttenuations", 4, {NUM, NUM, NUM, NUM}, NON, MixerLockedNative<SetReverbAttenuations>, "Reverb.", ""},
    {"_SetReverbFrequencies", 4, {NUM, NUM, NUM, NUM}, NON, MixerLockedNative<SetReverbFrequencies>, "Reverb.", ""},
    {"_SetReverbDecay", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetOne<&REVERB::decay>>, "Reverb.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_reverbDescriptor = nullptr;

} // namespace

REVERB::REVERB(uint32_t milliseconds)
{
    m_ring = static_cast<float*>(std::calloc(kRingSamples, sizeof(float)));
    const uint32_t total = DelayFrames(float(milliseconds));
    const uint32_t quarter = total / 4;
    static const float kAttenuations[kTaps] = {0.8f, 0.6f, 0.3f, 0.2f};
    for (uint32_t k = 0; k < kTaps; ++k) {
        taps[k].delay = quarter / 2 + k * quarter;
        taps[k].attenuation = kAttenuations[k];
        taps[k].f = Coefficient(float(std::rand() % 100 + 100));
    }
}

REVERB::~REVERB() { std::free(m_ring); }

REVERB* REVERB::New(uint32_t milliseconds)
{
    REVERB* reverb = NewInArena<REVERB>();
    if (reverb && milliseconds != kSceneMilliseconds) {
        const uint32_t quarter = DelayFrames(float(milliseconds)) / 4;
        for (uint32_t k = 0; k < kTaps; ++k)
            reverb->taps[k].delay = quarter / 2 + k * quarter;
    }
    return reverb;
}

NATIVE_FUNCTION& REVERB::Descriptor() { return EffectDescriptor(g_reverbDescriptor, kReverbNatives, kClassName, Create); }
CLASS_REGISTRATION* REVERB::Registration() { return &ReverbRegistration; }

uint32_t REVERB::DelayFrames(float milliseconds)
{
    // Negative delays would reach outside the ring: they count as 0.
    const double frames = double(milliseconds) * 441.0 / 10.0;
    if (!(frames > 0.0))
        return 0;
    return frames >= double(kRingFrames) ? kRingFrames : uint32_t(frames);
}

float REVERB::Coefficient(float hertz) { return float(2.0 * std::sin(double(hertz) * kHertzToAngle)); }

void REVERB::Clear()
{
    if (m_ring)
        std::memset(m_ring, 0, kRingSamples * sizeof(float));
    for (TAP& tap : taps) {
        std::fill(tap.low, tap.low + 6, 0.0f);
        std::fill(tap.band, tap.band + 6, 0.0f);
        std::fill(tap.high, tap.high + 6, 0.0f);
    }
    writeIndex = 0;
}

// The four taps run side by side, one lane each, with the scalar rule's
// operations in its order; the wet sum adds the taps in tap order.
template <int kLayout>
void REVERB::Apply(float* block, uint32_t frames)
{
    using lanes::FLOAT4;
    if (!m_ring)
        return;
    constexpr uint32_t kLength = kRingFrames * kLayout;
    uint32_t write = writeIndex % kLength;
    FLOAT4 f, q, keep, blend, attenuation, low[kLayout], band[kLayout], high[kLayout];
    uint32_t read[kTaps];
    for (uint32_t t = 0; t < kTaps; ++t) {
        const TAP& tap = taps[t];
        f[t] = tap.f;
        q[t] = tap.q;
        keep[t] = 1.0f - tap.blend;
        blend[t] = tap.blend;
        attenuation[t] = tap.attenuation;
        for (int c = 0; c < kLayout; ++c) {
            low[c][t] = tap.low[c];
            band[c][t] = tap.band[c];
            high[c][t] = tap.high[c];
        }
        const uint32_t back = tap.delay * kLayout;
        read[t] = write >= back ? write - back : write + kLength - back;
    }
    const float dry = 1.0f - wetMix;
    lanes::INT4 statesInRange = lanes::InBound(FLOAT4{});
    bool inRange = true;
    for (uint32_t k = 0; k < frames; ++k) {
#pragma GCC unroll 6
        for (int c = 0; c < kLayout; ++c) {
            const FLOAT4 delayed = {m_ring[read[0]], m_ring[read[1]], m_ring[read[2]], m_ring[read[3]]};
            const FLOAT4 l = low[c] + f * band[c];
            const FLOAT4 h = delayed - l - q * band[c];
            const FLOAT4 b = band[c] + f * h;
            low[c] = l;
            high[c] = h;
            band[c] = b;
            statesInRange &= lanes::InBound(l) & lanes::InBound(b);
            const FLOAT4 tapped = (b * keep + l * blend) * attenuation;
            float wet = 0.0f;
            for (uint32_t t = 0; t < kTaps; ++t)
                wet += tapped[t];
            float& sample = block[size_t(k) * kLayout + c];
            const float output = sample * dry + wet * wetMix;
            sample = output;
            const float fed = output * decay;
            m_ring[write] = fed;
            inRange = inRange & InStateRange(output) & InStateRange(fed);
            write = write + 1 == kLength ? 0 : write + 1;
            for (uint32_t& index : read)
                index = index + 1 == kLength ? 0 : index + 1;
        }
    }
    writeIndex = write;
    for (uint32_t t = 0; t < kTaps; ++t)
        for (int c = 0; c < kLayout; ++c) {
            taps[t].low[c] = low[c][t];
            taps[t].band[c] = band[c][t];
            taps[t].high[c] = high[c][t];
        }
    if (!inRange || !lanes::AllSet(statesInRange)) {
        Clear();
        std::fill(block, block + size_t(frames) * kLayout, 0.0f);
    }
}

void REVERB::Process(float* block, uint32_t frames) { Apply<2>(block, frames); }
void REVERB::ProcessMultichannel(float* block, uint32_t frames) { Apply<6>(block, frames); }

bool REVERB::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    bool good = io.WriteULong(kTagData);
    good = io.WriteFloat(wetMix) && io.WriteFloat(decay) && good;
    for (const TAP& tap : taps)
        good = io.WriteULong(tap.delay) && io.WriteFloat(tap.attenuation) && io.WriteFloat(tap.f) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* REVERB::Load(IO& io, VM_THREAD*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    float wet = wetMix, readDecay = decay;
    uint32_t delays[kTaps];
    float attenuations[kTaps], coefficients[kTaps];
    for (uint32_t k = 0; k < kTaps; ++k) {
        delays[k] = taps[k].delay;
        attenuations[k] = taps[k].attenuation;
        coefficients[k] = taps[k].f;
    }
    const bool read = ReadEffectRecord(
        io,
        [&] {
            if (!io.ReadFloat(wet) || !io.ReadFloat(readDecay))
                return false;
            for (uint32_t k = 0; k < kTaps; ++k)
                if (!io.ReadULong(delays[k]) || !io.ReadFloat(attenuations[k]) || !io.ReadFloat(coefficients[k]))
                    return false;
            return true;
        },
        [] { return true; }, true);
    if (!read || !std::isfinite(wet) || !std::isfinite(readDecay))
        return nullptr;
    for (uint32_t k = 0; k < kTaps; ++k)
        if (!std::isfinite(attenuations[k]) || !std::isfinite(coefficients[k]))
            return nullptr;
    wetMix = wet;
    decay = readDecay;
    for (uint32_t k = 0; k < kTaps; ++k) {
        taps[k].delay = std::min(delays[k], kRingFrames);
        taps[k].attenuation = attenuations[k];
        taps[k].f = coefficients[k];
    }
    Clear();
    return this;
}
