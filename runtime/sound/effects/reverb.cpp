// REVERB: set-up, processing, natives, save record (see reverb.h).
#include "runtime/sound/effects/reverb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/script/arena.h"
#include "runtime/sound/effects/effect_classes.h"

namespace {

constexpr uint32_t kRingSamples = REVERB::kRingFrames * 6;

REVERB* Self(NATIVE_OBJECT* self) { return static_cast<REVERB*>(self); }

bool FourNumbers(SCRIPT_VALUE* arguments, float out[REVERB::kTaps])
{
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        if (!effect_natives::FiniteArgument(arguments[k], out[k]))
            return false;
    return true;
}

void Current(const REVERB& reverb, float attenuations[REVERB::kTaps], float coefficients[REVERB::kTaps])
{
    for (uint32_t k = 0; k < REVERB::kTaps; ++k) {
        attenuations[k] = reverb.taps[k].attenuation;
        coefficients[k] = reverb.taps[k].f;
    }
}

bool SetReverbDry(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    REVERB* reverb = Self(self);
    float wet, attenuations[REVERB::kTaps], coefficients[REVERB::kTaps];
    Current(*reverb, attenuations, coefficients);
    if (!effect_natives::FiniteArgument(arguments[0], wet) ||
        !REVERB::IsStable(wet, reverb->decay, attenuations, coefficients))
        return false;
    reverb->wetMix = wet;
    return true;
}

bool SetReverbDecay(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    REVERB* reverb = Self(self);
    float decay, attenuations[REVERB::kTaps], coefficients[REVERB::kTaps];
    Current(*reverb, attenuations, coefficients);
    if (!effect_natives::FiniteArgument(arguments[0], decay) ||
        !REVERB::IsStable(reverb->wetMix, decay, attenuations, coefficients))
        return false;
    reverb->decay = decay;
    return true;
}

bool SetReverbDelays(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float milliseconds[REVERB::kTaps];
    if (!FourNumbers(arguments, milliseconds))
        return false;
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        Self(self)->taps[k].delay = REVERB::DelayFrames(milliseconds[k]);
    return true;
}

bool SetReverbAttenuations(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    REVERB* reverb = Self(self);
    float attenuations[REVERB::kTaps], unused[REVERB::kTaps], coefficients[REVERB::kTaps];
    Current(*reverb, unused, coefficients);
    if (!FourNumbers(arguments, attenuations) ||
        !REVERB::IsStable(reverb->wetMix, reverb->decay, attenuations, coefficients))
        return false;
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        reverb->taps[k].attenuation = attenuations[k];
    return true;
}

bool SetReverbFrequencies(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    REVERB* reverb = Self(self);
    float hertz[REVERB::kTaps], attenuations[REVERB::kTaps], unused[REVERB::kTaps], coefficients[REVERB::kTaps];
    Current(*reverb, attenuations, unused);
    if (!FourNumbers(arguments, hertz))
        return false;
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        coefficients[k] = REVERB::Coefficient(hertz[k]);
    if (!REVERB::IsStable(reverb->wetMix, reverb->decay, attenuations, coefficients))
        return false;
    for (uint32_t k = 0; k < REVERB::kTaps; ++k)
        reverb->taps[k].f = coefficients[k];
    return true;
}

constexpr uint32_t NUM = TYPE_NUMERIC, NON = TYPE_NONE;

const NATIVE_ROW kReverbNatives[] = {
    {"_SetReverbDry", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetReverbDry>, "Reverb.", ""},
    {"_SetReverbDelays", 4, {NUM, NUM, NUM, NUM}, NON, MixerLockedNative<SetReverbDelays>, "Reverb.", ""},
    {"_SetReverbAttenuations", 4, {NUM, NUM, NUM, NUM}, NON, MixerLockedNative<SetReverbAttenuations>, "Reverb.", ""},
    {"_SetReverbFrequencies", 4, {NUM, NUM, NUM, NUM}, NON, MixerLockedNative<SetReverbFrequencies>, "Reverb.", ""},
    {"_SetReverbDecay", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetReverbDecay>, "Reverb.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_descriptor = nullptr;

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

NATIVE_FUNCTION& REVERB::Descriptor() { return EffectDescriptor(g_descriptor, kReverbNatives, kClassName, Create); }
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

bool REVERB::IsStable(float wetMix, float decay, const float attenuations[kTaps], const float coefficients[kTaps])
{
    double sum = 0.0;
    for (uint32_t k = 0; k < kTaps; ++k) {
        if (!(coefficients[k] > 0.0f && coefficients[k] <= kMaxCoefficient) || !std::isfinite(attenuations[k]))
            return false;
        sum += std::fabs(attenuations[k]);
    }
    return std::isfinite(wetMix) && std::isfinite(decay) && std::fabs(double(wetMix) * decay) * sum < 1.0;
}

bool REVERB::IsStable() const
{
    float attenuations[kTaps], coefficients[kTaps];
    Current(*this, attenuations, coefficients);
    return IsStable(wetMix, decay, attenuations, coefficients);
}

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

template <int kLayout>
void REVERB::Apply(float* block, uint32_t frames)
{
    if (!m_ring)
        return;
    constexpr uint32_t kLength = kRingFrames * kLayout;
    uint32_t write = writeIndex % kLength;
    const uint32_t count = frames * kLayout;
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t c = j % kLayout;
        float wet = 0.0f;
        for (TAP& tap : taps) {
            const uint32_t back = tap.delay * kLayout;
            const uint32_t r = write >= back ? write - back : write + kLength - back;
            const float low = tap.low[c] + tap.f * tap.band[c];
            const float high = m_ring[r] - low - tap.q * tap.band[c];
            const float band = tap.band[c] + tap.f * high;
            tap.low[c] = low;
            tap.high[c] = high;
            tap.band[c] = band;
            wet += (band * (1.0f - tap.blend) + low * tap.blend) * tap.attenuation;
        }
        const float output = block[j] * (1.0f - wetMix) + wet * wetMix;
        block[j] = output;
        m_ring[write] = output * decay;
        write = write + 1 == kLength ? 0 : write + 1;
    }
    writeIndex = write;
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
    if (!read || !IsStable(wet, readDecay, attenuations, coefficients))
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
