// One channel's block: resampling of its buffer (nearest earlier source
// frame, no interpolation filter) into the stereo or 5.1 layout and the
// mono block, the end or the loop of the sound, the seek crossfade and the
// channel's effect slots.
//
// What always holds: the mixer reads only source frames below what is
// decoded: while the buffer is decoding, a block whose frames are not all
// decoded yet (and not past the end) stays silent and the position stands;
// every output frame advances the position by the clamped step and a
// looping position is wrapped into [0, length), so a block always ends.
#include <algorithm>
#include <cmath>

#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/effect.h"

namespace {

constexpr uint32_t kBlockFrames = EFFECT::kBlockFrames;
constexpr uint32_t kOutputRate = 44100;
constexpr float kFullScale = 32127.0f;

float g_mono[kBlockFrames];
SOUND_CHANNEL* g_current = nullptr;

template <int kLayout>
void Silence(float* block, uint32_t from, uint32_t frames)
{
    std::fill(block + size_t(from) * kLayout, block + size_t(frames) * kLayout, 0.0f);
    std::fill(g_mono + from, g_mono + frames, 0.0f);
}

// One frame of the layout from a left and right sample: (l, r) in stereo,
// (l, r, 0, 0, l, r) in 5.1.
template <int kLayout>
void PutFrame(float* frame, float left, float right)
{
    frame[0] = left;
    frame[1] = right;
    if (kLayout == 6) {
        frame[2] = 0.0f;
        frame[3] = 0.0f;
        frame[4] = left;
        frame[5] = right;
    }
}

// Makes up to `frames` frames from a source of kSource channels (1 or 2;
// 0 stands for a source of more channels, which is silent); answers how
// many were made before a sound that does not loop ended. A sound that does
// not loop makes min(frames, trunc((length - position) / step)) frames: it
// ends when fewer are left than the block has.
template <int kLayout, int kSource>
uint32_t Resample(const int16_t* samples, double& position, double step, uint32_t length, bool loop, bool placed,
                  float* block, uint32_t frames)
{
    if (!loop) {
        const double count = std::trunc((double(length) - position) / step);
        if (count < double(frames))
            frames = count > 0.0 ? uint32_t(count) : 0u;
    }
    for (uint32_t k = 0; k < frames; ++k) {
        if (position >= double(length)) {
            if (!loop)
                return k;  // (the count's rounding: never a read past the end)
            position = std::fmod(position, double(length));
        }
        float left = 0.0f, right = 0.0f, mono = 0.0f;
        if (kSource > 0) {
            const int16_t* frame = samples + size_t(position) * kSource;
            left = float(frame[0]) / kFullScale;
            right = kSource == 2 ? float(frame[1]) / kFullScale : left;
            mono = kSource == 2 ? (left + right) * 0.5f : left;
        }
        g_mono[k] = mono;
        if (!placed)
            PutFrame<kLayout>(block + size_t(k) * kLayout, left, right);
        position += step;
    }
    if (loop && position >= double(length))
        position = std::fmod(position, double(length));
    return frames;
}

} // namespace

float* GetMonoBlock() { return g_mono; }

SOUND_CHANNEL* GetCurrentChannel() { return g_current; }

void SOUND_CHANNEL::MixStereo(float* block, uint32_t frames) { Mix<2>(block, frames); }

void SOUND_CHANNEL::MixMultichannel(float* block, uint32_t frames) { Mix<6>(block, frames); }

template <int kLayout>
void SOUND_CHANNEL::Mix(float* block, uint32_t frames)
{
    frames = std::min(frames, kBlockFrames);
    SOUND_BUFFER* buffer = m_buffer;
    if (!buffer) {
        Silence<kLayout>(block, 0, frames);
        return;
    }
    float step = m_speed * SoundTimeRatio.load(std::memory_order_relaxed) * float(buffer->sampleRate) /
                 float(kOutputRate);
    if (!(step > 0.0f)) {  // 0, negative, or not a number: the sound stands
        Silence<kLayout>(block, 0, frames);
        return;
    }
    step = std::min(step, kMaxStep);
    const uint32_t state = buffer->GetState();
    const int16_t* samples = buffer->GetSamples();
    const uint32_t frameBytes = buffer->GetFrameBytesInFile();
    if (!samples || frameBytes == 0) {
        Silence<kLayout>(block, 0, frames);
        if (state & SOUND_BUFFER::kDecoded)
            flags.fetch_and(~kPlaying);  // a decode that found nothing to play
        return;
    }
    const bool decoded = (state & SOUND_BUFFER::kDecoded) != 0;
    const uint32_t length =
        (decoded ? buffer->decodedSize.load(std::memory_order_acquire) : buffer->dataSize) / frameBytes;
    if (!decoded) {
        // Wait only while the frames this block needs (up to the end) are
        // not decoded yet; one frame of margin covers the rounding of the
        // position's sums.
        const uint32_t ready = buffer->decodedSize.load(std::memory_order_acquire) / frameBytes;
        const double needed = std::min(m_position + double(frames) * double(step) + 1.0, double(length));
        if (double(ready) < needed) {
            Silence<kLayout>(block, 0, frames);
            return;
        }
    }
    if (length == 0) {
        Silence<kLayout>(block, 0, frames);
        flags.fetch_and(~kPlaying);
        return;
    }

    const bool placed = m_3d != 0;
    if (placed)
        std::fill(block, block + size_t(frames) * kLayout, 0.0f);
    const bool loop = IsLooping();
    uint32_t made;
    switch (buffer->channels) {
    case 1: made = Resample<kLayout, 1>(samples, m_position, step, length, loop, placed, block, frames); break;
    case 2: made = Resample<kLayout, 2>(samples, m_position, step, length, loop, placed, block, frames); break;
    default: made = Resample<kLayout, 0>(samples, m_position, step, length, loop, placed, block, frames); break;
    }
    if (made < frames) {
        Silence<kLayout>(block, made, frames);
        flags.fetch_and(~kPlaying);
    }
    Crossfade<kLayout>(block, frames);
    RunEffects(block, frames, kLayout == 6);
}

// The first 256 frames fade from the samples saved at the old position
// (gain 1 falling by 1/256 a frame) to the new ones; in 5.1 only the front
// and back pairs take the blend.
template <int kLayout>
void SOUND_CHANNEL::Crossfade(float* block, uint32_t frames)
{
    if (m_crossfade <= 0)
        return;
    const uint32_t count = std::min(uint32_t(m_crossfade), frames);
    float gain = 1.0f;
    const float delta = 1.0f / float(m_crossfade);
    for (uint32_t k = 0; k < count; ++k) {
        const float savedLeft = float(m_saved[k * m_savedChannels]) / kFullScale;
        const float savedRight =
            m_savedChannels == 2 ? float(m_saved[k * m_savedChannels + 1]) / kFullScale : savedLeft;
        float* frame = block + size_t(k) * kLayout;
        frame[0] = savedLeft * gain + frame[0] * (1.0f - gain);
        frame[1] = savedRight * gain + frame[1] * (1.0f - gain);
        if (kLayout == 6) {
            frame[4] = savedLeft * gain + frame[4] * (1.0f - gain);
            frame[5] = savedRight * gain + frame[5] * (1.0f - gain);
        }
        gain = std::max(gain - delta, 0.0f);
    }
    m_crossfade = 0;
}

void SOUND_CHANNEL::RunEffects(float* block, uint32_t frames, bool multichannel)
{
    g_current = this;
    for (EFFECT* effect : m_effects) {
        if (!effect)
            continue;
        if (multichannel)
            effect->ProcessMultichannel(block, frames);
        else
            effect->Process(block, frames);
    }
    g_current = nullptr;
}
