// DELAY: lines, natives, save record (see delay.h).
#include "runtime/sound/effects/delay.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/list.h"
#include "runtime/sound/effects/effect_classes.h"
#include "runtime/sound/output/sound_output.h"

namespace {

// The 5.1 channel of each line (script order: FL, FR, C, BL, BR, LFE).
constexpr uint32_t kLineChannel[DELAY::kLines] = {0, 1, 2, 4, 5, 3};

// The result is strictly greater than the delay, so the write index never laps onto the read
// index: 0 gives 1024, 1024 gives 2048, 22050 gives 32768. Doubling from 1024 keeps it a power of
// two, which the index masks need. The delay must stay below 2^31 or the doubling would wrap to 0;
// SetDelay checks kMaxDelay before it calls this.
uint32_t RingSizeFor(uint32_t delay)
{
    uint32_t size = DELAY::kMinRing;
    while (size <= delay)
        size *= 2;
    return size;
}

DELAY* DelayOf(NATIVE_OBJECT* self) { return static_cast<DELAY*>(self); }

// The six numbers of a list argument: false unless a list of exactly six
// finite numbers.
bool SixNumbers(const SCRIPT_VALUE& value, float out[DELAY::kLines])
{
    if (value.type != TYPE_LIST || !value.GetList() || value.GetList()->Count() != DELAY::kLines)
        return false;
    // A failure part way leaves the earlier numbers already in out, so callers read into a local
    // array and use it only on true.
    for (uint32_t i = 0; i < DELAY::kLines; ++i)
        if (!effect_natives::FiniteArgument(value.GetList()->At(i), out[i]))
            return false;
    return true;
}

bool SetDelayDry(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float dry;
    if (!effect_natives::FiniteArgument(arguments[0], dry))
        return false;
    DelayOf(self)->dry = dry;
    return true;
}

// Works in two passes: all six times are converted and checked first, so a bad last number leaves
// every line as it was. SetDelay then enters the mixer lock that MixerLockedNative already holds,
// which relies on that lock being recursive.
bool SetDelayDelays(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float seconds[DELAY::kLines];
    if (!SixNumbers(arguments[0], seconds))
        return false;
    uint32_t samples[DELAY::kLines];
    for (uint32_t i = 0; i < DELAY::kLines; ++i) {
        const double frames = double(seconds[i]) * SOUND_I::kSampleRate;
        // The range is tested on the double because converting a negative or too large value to
        // uint32_t is undefined. The bound is kMaxDelay + 1 since the conversion truncates:
        // 1048576.9 still becomes 1048576, the longest delay.
        if (!(frames >= 0.0) || frames >= double(DELAY::kMaxDelay) + 1.0)
            return false;
        samples[i] = uint32_t(frames);
    }
    DELAY* delay = DelayOf(self);
    for (uint32_t i = 0; i < DELAY::kLines; ++i)
        if (!delay->SetDelay(i, samples[i]))
            return false;
    return true;
}

bool SetDelayFeedbacks(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float feedbacks[DELAY::kLines];
    if (!SixNumbers(arguments[0], feedbacks))
        return false;
    // Beyond 1 an echo would grow without end.
    for (float feedback : feedbacks)
        if (feedback < -1.0f || feedback > 1.0f)
            return false;
    for (uint32_t i = 0; i < DELAY::kLines; ++i)
        DelayOf(self)->SetFeedback(i, feedbacks[i]);
    return true;
}

using namespace native_types;

const NATIVE_ROW kDelayNatives[] = {
    {"_SetDelayDry", 1, {NUM, NON, NON, NON}, NON, MixerLockedNative<SetDelayDry>, "SoundEffect.", ""},
    {"_SetDelayDelays", 1, {LST, NON, NON, NON}, NON, MixerLockedNative<SetDelayDelays>, "SoundEffect.", ""},
    {"_SetDelayFeedbacks", 1, {LST, NON, NON, NON}, NON, MixerLockedNative<SetDelayFeedbacks>, "SoundEffect.", ""},
    NATIVE_ROW_END,
};

NATIVE_FUNCTION* g_delayDescriptor = nullptr;

} // namespace

DELAY::DELAY()
{
    // The member initialisers have already set m_delay, so each ring fits its default: 2000
    // samples get a ring of 2048 and the mask 2047. The zeroed memory makes a line silent until
    // its first echo. If memory is short the ring stays null, RunLine skips the line and a later
    // SetDelay tries again.
    for (uint32_t i = 0; i < kLines; ++i) {
        const uint32_t size = RingSizeFor(m_delay[i]);
        m_ring[i] = static_cast<float*>(std::calloc(size, sizeof(float)));
        m_mask[i] = m_ring[i] ? size - 1 : 0;
    }
}

DELAY::~DELAY()
{
    for (float* ring : m_ring)
        std::free(ring);
}

NATIVE_FUNCTION& DELAY::Descriptor() { return EffectDescriptor(g_delayDescriptor, kDelayNatives, kClassName, nullptr); }
CLASS_REGISTRATION* DELAY::Registration() { return &DelayRegistration; }

bool DELAY::SetDelay(uint32_t line, uint32_t samples)
{
    if (line >= kLines || samples > kMaxDelay)
        return false;
    const uint32_t size = RingSizeFor(samples);
    MIXER_LOCKED mixer;  // the mixer reads the rings inside it
    // A ring that already has the right size is kept with its contents and read index, and only
    // the distance to the write index changes. A null ring is allocated whatever its mask says.
    if (!m_ring[line] || size != m_mask[line] + 1) {
        // The new ring is obtained before the old one is freed, so a failure leaves the line
        // running unchanged.
        auto* ring = static_cast<float*>(std::calloc(size, sizeof(float)));
        if (!ring)
            return false;
        std::free(m_ring[line]);
        m_ring[line] = ring;
        m_mask[line] = size - 1;
        // The old index could lie beyond a smaller ring, and the new ring is silent anyway.
        m_read[line] = 0;
    }
    m_delay[line] = samples;
    return true;
}

// A sample goes into the ring `delay` samples ahead of the one read (at
// delay 0 into the one read, after it is read), so a run of samples that
// is no longer than the delay, and wraps neither index, reads nothing the
// same run writes: each run is a plain loop over its samples.
void DELAY::RunLine(uint32_t line, float* samples, uint32_t stride, uint32_t frames)
{
    float* ring = m_ring[line];
    if (!ring)
        return;  // the line passes its input through
    const uint32_t mask = m_mask[line], size = mask + 1, delay = m_delay[line];
    // With delay 0 the limit is the whole ring; using the delay itself would give runs of 0
    // samples and the loop would never end.
    const uint32_t longest = delay == 0 ? size : delay;
    // The member dry weighs the delayed signal and 1 - dry the input, hence the local name wet.
    const float feedback = m_feedback[line], wet = dry, kept = 1.0f - dry;
    uint32_t read = m_read[line];
    for (uint32_t done = 0; done < frames;) {
        const uint32_t write = (read + delay) & mask;
        // Each run stops at the first index to reach the ring's end. With delay 2000, a ring of
        // 2048, read 0 and 2048 frames, the write index is 2000 and the first run is 48; then read
        // is 48, write is 0, and a second run of 2000 finishes the block.
        const uint32_t run = std::min({frames - done, longest, size - read, size - write});
        const float* from = ring + read;
        float* to = ring + write;
        float* x = samples + size_t(done) * stride;
        if (delay == 0) {
            for (uint32_t i = 0; i < run; ++i) {
                // The block is processed in place, so the input is taken before the output
                // replaces it. Here from and to are the same cell, which still holds what was
                // written one whole ring earlier.
                const float input = x[size_t(i) * stride];
                const float fed = feedback * from[i] + input;
                to[i] = fed;
                x[size_t(i) * stride] = input * kept + fed * wet;
            }
        } else {
            for (uint32_t i = 0; i < run; ++i) {
                const float input = x[size_t(i) * stride];
                const float delayed = from[i];
                // With feedback 0.5 and dry 1.0 an impulse of 1 is silent at first, comes out as 1
                // after one delay and as 0.5 after two.
                to[i] = feedback * delayed + input;
                x[size_t(i) * stride] = input * kept + delayed * wet;
            }
        }
        read = (read + run) & mask;
        done += run;
    }
    // The next block continues from here, so echoes run on across block borders.
    m_read[line] = read;
}

void DELAY::Process(float* block, uint32_t frames)
{
    // Samples are interleaved, so the right line starts one float in with the same stride. The
    // other four lines keep their rings and read indices untouched.
    RunLine(0, block, 2, frames);
    RunLine(1, block + 1, 2, frames);
}

void DELAY::ProcessMultichannel(float* block, uint32_t frames)
{
    for (uint32_t line = 0; line < kLines; ++line)
        RunLine(line, block + kLineChannel[line], 6, frames);
}

bool DELAY::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    bool good = io.WriteULong(kTagData);
    // The write stands before good in the expression so that it runs even after a failure; the end
    // tag is likewise always attempted.
    for (float feedback : m_feedback)
        good = io.WriteFloat(feedback) && good;
    return io.WriteULong(kTagEnd) && good;
}

NATIVE_OBJECT* DELAY::Load(IO& io, VM_THREAD*)
{
    MIXER_LOCKED mixer;  // the mixer reads and writes the fields
    float feedbacks[kLines];
    // Reading goes into a copy that starts with the current values: a failed or out-of-range
    // record changes nothing, and a record without the data tag keeps the present feedbacks.
    std::copy(m_feedback, m_feedback + kLines, feedbacks);
    const bool read = ReadEffectRecord(
        io,
        [&] {
            for (float& feedback : feedbacks)
                if (!io.ReadFloat(feedback))
                    return false;
            return true;
        },
        [] { return true; }, true);
    if (!read)
        return nullptr;
    for (float feedback : feedbacks)
        if (!(feedback >= -1.0f && feedback <= 1.0f))
            return nullptr;
    std::copy(feedbacks, feedbacks + kLines, m_feedback);
    return this;
}
