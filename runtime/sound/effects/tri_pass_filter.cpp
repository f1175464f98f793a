// TRI_PASS_FILTER: the filter, natives, save record (see tri_pass_filter.h).
#include "runtime/sound/effects/tri_pass_filter.h"

#include <algorithm>

#include "engine/foundation/types.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/vm_thread.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/effects/lanes.h"

namespace {

TRI_PASS_FILTER* TriPassFilterOf(NATIVE_OBJECT* self) { return static_cast<TRI_PASS_FILTER*>(self); }

template <bool (TRI_PASS_FILTER::*kSet)(float)>
bool SetOne(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float value;
    MIXER_LOCKED mixer;
    if (!effect_natives::FiniteArgument(arguments[0], value) || !(TriPassFilterOf(self)->*kSet)(value))
        return false;
    thread->result.Clear();
    return true;
}

using namespace native_types;
constexpr const char* kHelp = "Edit. param 1 : x2d param2 : y2d . return nothing";

const NATIVE_ROW kFilterNatives[] = {
    {"_SetMode", 1, {NUM, NON, NON, NON}, NON, SetOne<&TRI_PASS_FILTER::SetMode>, kHelp, ""},
    {"_SetResonance", 1, {NUM, NON, NON, NON}, NON, SetOne<&TRI_PASS_FILTER::SetResonance>, kHelp, ""},
    {"_SetCutFrequency", 1, {NUM, NON, NON, NON}, NON, SetOne<&TRI_PASS_FILTER::SetCutFrequency>, kHelp, ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_triPassFilterDescriptor = nullptr;

} // namespace

TRI_PASS_FILTER::TRI_PASS_FILTER() : f(Coefficient(100.0f)) {}

NATIVE_FUNCTION& TRI_PASS_FILTER::Descriptor()
{
    return EffectDescriptor(g_triPassFilterDescriptor, kFilterNatives, kClassName, Create);
}
CLASS_REGISTRATION* TRI_PASS_FILTER::Registration() { return &TriPassFilterRegistration; }

float TRI_PASS_FILTER::Coefficient(float hertz) { return 2.0f * std::sin(hertz * qzPI / 44100.0f); }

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

namespace {

using lanes::FLOAT4;

// The block form of the rule over groups of four frames of one channel. In
// exact arithmetic a step is linear: with the state s = (low, band) before
// it and the input x,
//   s' = A s + B x,  A = [1 f; -f 1-f^2-fq],  B = [0; f],
//   output = c s + d x,
// with c = m [-1 -(f+q)] + (1-m) A[row 2], d = m + (1-m) f for the
// high-pass, c = m [1 f] + (1-m) A[row 2], d = (1-m) f for the low-pass.
// So frame k of a group (k = 0..3) is
//   output(k) = c A^k s(0) + sum over i < k of c A^(k-1-i) B x(i) + d x(k),
// and the state after the group is A^4 s(0) + sum of A^(3-i) B x(i). Each
// lane of a vector below is one frame of the group; the coefficients are
// worked out in doubles and rounded once. The state's change over the
// group is carried, not the state itself, as the rule adds to its state:
// a slow filter (A^4 close to the identity) then loses nothing to the
// rounding of a coefficient near 1.
struct BLOCK_FORM {
    FLOAT4 outputFromLow, outputFromBand, outputFromInput[4];
    // Lane 0 the change of low, lane 1 the change of band, over the group.
    FLOAT4 changeFromLow, changeFromBand, changeFromInput[4];
};

BLOCK_FORM MakeBlockForm(float f32, float q32, float m32, bool highPass)
{
    const double f = f32, q = q32, m = m32;
    const double a[2][2] = {{1.0, f}, {-f, 1.0 - f * f - f * q}};
    const double c[2] = {highPass ? -m + (1.0 - m) * a[1][0] : m + (1.0 - m) * a[1][0],
                         highPass ? -m * (f + q) + (1.0 - m) * a[1][1] : m * f + (1.0 - m) * a[1][1]};
    const double d = highPass ? m + (1.0 - m) * f : (1.0 - m) * f;
    double power[5][2][2];  // A^0 .. A^4
    power[0][0][0] = power[0][1][1] = 1.0;
    power[0][0][1] = power[0][1][0] = 0.0;
    for (int k = 1; k <= 4; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                power[k][i][j] = power[k - 1][i][0] * a[0][j] + power[k - 1][i][1] * a[1][j];
    // A^k B is column 2 of A^k times f; c A^k B likewise.
    auto cPower = [&](int k, int column) { return c[0] * power[k][0][column] + c[1] * power[k][1][column]; };
    BLOCK_FORM form{};
    for (int k = 0; k < 4; ++k) {
        form.outputFromLow[k] = float(cPower(k, 0));
        form.outputFromBand[k] = float(cPower(k, 1));
        for (int i = 0; i < 4; ++i)
            form.outputFromInput[i][k] = float(k == i ? d : k > i ? cPower(k - 1 - i, 1) * f : 0.0);
    }
    form.changeFromLow[0] = float(power[4][0][0] - 1.0);
    form.changeFromLow[1] = float(power[4][1][0]);
    form.changeFromBand[0] = float(power[4][0][1]);
    form.changeFromBand[1] = float(power[4][1][1] - 1.0);
    for (int i = 0; i < 4; ++i) {
        form.changeFromInput[i][0] = float(power[3 - i][0][1] * f);
        form.changeFromInput[i][1] = float(power[3 - i][1][1] * f);
    }
    return form;
}

} // namespace

// One channel, `stride` floats between its samples: groups of four frames
// by the block form, the frames left by the rule itself. False when a
// state or an output left the state bound.
bool TRI_PASS_FILTER::RunChannel(float* samples, uint32_t stride, uint32_t frames, int channel)
{
    const BLOCK_FORM form = MakeBlockForm(f, q, mode, highPass != 0);
    FLOAT4 state = {low[channel], band[channel], 0.0f, 0.0f};
    lanes::INT4 inRange = lanes::InBound(state);
    uint32_t k = 0;
    for (; k + 4 <= frames; k += 4) {
        float* x = samples + size_t(k) * stride;
        const float x0 = x[0], x1 = x[stride], x2 = x[2 * size_t(stride)], x3 = x[3 * size_t(stride)];
        const float low0 = state[0], band0 = state[1];
        const FLOAT4 output = ((form.outputFromInput[0] * x0 + form.outputFromInput[1] * x1) +
                               (form.outputFromInput[2] * x2 + form.outputFromInput[3] * x3) +
                               form.outputFromBand * band0) +
                              form.outputFromLow * low0;
        const FLOAT4 change = ((form.changeFromInput[0] * x0 + form.changeFromInput[1] * x1) +
                               (form.changeFromInput[2] * x2 + form.changeFromInput[3] * x3) +
                               form.changeFromBand * band0) +
                              form.changeFromLow * low0;
        state += change;
        inRange &= lanes::InBound(output) & lanes::InBound(state);
        x[0] = output[0];
        x[stride] = output[1];
        x[2 * size_t(stride)] = output[2];
        x[3 * size_t(stride)] = output[3];
    }
    float l = state[0], b = state[1];
    bool tailInRange = true;
    for (; k < frames; ++k) {
        float& x = samples[size_t(k) * stride];
        l = l + f * b;
        const float h = x - l - q * b;
        b = b + f * h;
        x = (highPass ? h : l) * mode + b * (1.0f - mode);
        tailInRange = tailInRange & InStateRange(l) & InStateRange(b) & InStateRange(x);
    }
    low[channel] = l;
    band[channel] = b;
    return tailInRange && lanes::AllSet(inRange);
}

template <int kLayout>
void TRI_PASS_FILTER::Apply(float* block, uint32_t frames)
{
    bool inRange = true;
    for (int c = 0; c < kLayout; ++c)
        inRange = RunChannel(block + c, kLayout, frames, c) && inRange;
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
