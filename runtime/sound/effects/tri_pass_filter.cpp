// TRI_PASS_FILTER: the filter, natives, save record (see tri_pass_filter.h).
#include "runtime/sound/effects/tri_pass_filter.h"

#include <algorithm>

#include "runtime/script/memory/arena.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect_classes.h"

namespace {

constexpr float kPi = 3.14159265358979f;

TRI_PASS_FILTER* Self(NATIVE_OBJECT* self) { return static_cast<TRI_PASS_FILTER*>(self); }

template <bool (TRI_PASS_FILTER::*kSet)(float)>
bool SetOne(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float value;
    MIXER_LOCKED mixer;
    if (!effect_natives::FiniteArgument(arguments[0], value) || !(Self(self)->*kSet)(value))
        return false;
    thread->result.Clear();
    return true;
}

constexpr uint32_t NUM = TYPE_NUMERIC, NON = TYPE_NONE;
constexpr const char* kHelp = "Edit. param 1 : x2d param2 : y2d . return nothing";

const NATIVE_ROW kFilterNatives[] = {
    {"_SetMode", 1, {NUM, NON, NON, NON}, NON, SetOne<&TRI_PASS_FILTER::SetMode>, kHelp, ""},
    {"_SetResonance", 1, {NUM, NON, NON, NON}, NON, SetOne<&TRI_PASS_FILTER::SetResonance>, kHelp, ""},
    {"_SetCutFrequency", 1, {NUM, NON, NON, NON}, NON, SetOne<&TRI_PASS_FILTER::SetCutFrequency>, kHelp, ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_descriptor = nullptr;

} // namespace

TRI_PASS_FILTER::TRI_PASS_FILTER() : f(Coefficient(100.0f)) {}

NATIVE_FUNCTION& TRI_PASS_FILTER::Descriptor()
{
    return EffectDescriptor(g_descriptor, kFilterNatives, kClassName, Create);
}
CLASS_REGISTRATION* TRI_PASS_FILTER::Registration() { return &TriPassFilterRegistration; }

float TRI_PASS_FILTER::Coefficient(float hertz) { return 2.0f * std::sin(hertz * kPi / 44100.0f); }

bool TRI_PASS_FILTER::SetMode(float value)
{
    if (!std::isfinite(value))
        return false;
    highPass = value < 0.0f ? 1 : 0;
    mode = std::fabs(value);
    return true;
}

bool TRI_PASS_FILTER::SetResonance(float value)
{
    if (!std::isfinite(value))
        return false;
    q = 1.0f / value;  // infinite at 0: the mix's guard silences the filter
    return true;
}

bool TRI_PASS_FILTER::SetCutFrequency(float hertz)
{
    if (!std::isfinite(hertz))
        return false;
    cutFrequency = hertz;
    f = Coefficient(hertz);
    return true;
}

template <int kLayout>
void TRI_PASS_FILTER::Apply(float* block, uint32_t frames)
{
    const float m = mode;
    bool inRange = true;
    for (uint32_t k = 0; k < frames; ++k)
        for (int c = 0; c < kLayout; ++c) {
            float& x = block[size_t(k) * kLayout + c];
            low[c] = low[c] + f * band[c];
            const float high = x - low[c] - q * band[c];
            band[c] = band[c] + f * high;
            x = (highPass ? high : low[c]) * m + band[c] * (1.0f - m);
            inRange = inRange & InStateRange(low[c]) & InStateRange(band[c]) & InStateRange(x);
        }
    if (!inRange) {
        std::fill(low, low + 6, 0.0f);
        std::fill(band, band + 6, 0.0f);
        std::fill(block, block + size_t(frames) * kLayout, 0.0f);
    }
}

void TRI_PASS_FILTER::Process(float* block, uint32_t frames) { Apply<2>(block, frames); }
void TRI_PASS_FILTER::ProcessMultichannel(float* block, uint32_t frames) { Apply<6>(block, frames); }

bool TRI_PASS_FILTER::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    bool good = io.WriteULong(kTagData);
    good = io.WriteFloat(highPass ? -mode : mode) && good;
    good = io.WriteFloat(1.0f / q) && good;
    good = io.WriteFloat(cutFrequency) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* TRI_PASS_FILTER::Load(IO& io, VM_THREAD*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    float readMode = highPass ? -mode : mode, resonance = 1.0f / q, hertz = cutFrequency;
    const bool read = ReadEffectRecord(
        io, [&] { return io.ReadFloat(readMode) && io.ReadFloat(resonance) && io.ReadFloat(hertz); },
        [] { return true; }, true);
    if (!read || !std::isfinite(readMode) || !std::isfinite(resonance) || !std::isfinite(hertz))
        return nullptr;
    SetMode(readMode);
    SetResonance(resonance);
    SetCutFrequency(hertz);
    return this;
}
