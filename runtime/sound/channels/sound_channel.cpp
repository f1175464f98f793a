// The channel array, the spare channel, handles, starting and stopping,
// the channel settings and the seek position. The mixing of one block is
// in channel_mix.cpp.
#include "runtime/sound/channels/sound_channel.h"

#include <algorithm>
#include <cstring>

#include "runtime/script/memory/relocation_table.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/effects/effect.h"

// Multiplied into the step of each channel's block together with its speed and rate; at 0 or below
// Mix writes silence and the position stands.
std::atomic<float> SoundTimeRatio{1.0f};

namespace {

SOUND_CHANNEL g_channels[SOUND_CHANNEL::kChannelCount];
// Takes what is done through a stale handle, so callers need no null check for it; StartChannel
// searches only g_channels and never hands it out.
SOUND_CHANNEL g_spare;

constexpr uint32_t kIndexMask = 0xFF;
constexpr uint32_t kGenerationStep = 0x100;

float ClampSpeed(float speed)
{
    // Written as a negated comparison because NaN fails every comparison and so lands here too.
    if (!(speed >= 0.0f))
        return 0.0f;  // negative, or not a number
    return speed > SOUND_CHANNEL::kMaxStep ? SOUND_CHANNEL::kMaxStep : speed;
}

} // namespace

platform::CriticalSection& GetChannelLock()
{
    // Built on the first call, so code running during static initialisation can already use it.
    static platform::CriticalSection lock;
    return lock;
}

SOUND_CHANNEL& GetChannelAt(uint32_t index) { return g_channels[index % SOUND_CHANNEL::kChannelCount]; }

SOUND_CHANNEL& GetSpareChannel() { return g_spare; }

// The low 8 bits of a handle are the index, the rest the generation of the start that made it.
// With generation 0x400, handle 0x405 gives channel 5; after the next start there (0x500) the same
// handle gives the spare channel. An index outside the array gives null.
SOUND_CHANNEL* GetChannel(uint32_t handle)
{
    const uint32_t index = handle & kIndexMask;
    if (index >= SOUND_CHANNEL::kChannelCount)
        return nullptr;
    SOUND_CHANNEL& channel = g_channels[index];
    // A handle without generation bits is a bare index and reaches the channel whatever it plays
    // now.
    if (handle < kGenerationStep)
        return &channel;
    if ((handle & ~kIndexMask) != channel.generation.load())
        return &g_spare;
    return &channel;
}

uint32_t SOUND_CHANNEL::Start(uint32_t index, SOUND_BUFFER* buffer, bool loop, const CHANNEL_SETUP* setup)
{
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
        m_effects[slot] = setup ? setup->effects[slot] : nullptr;
    buffer->Prepare();
    const uint32_t next = generation.load() + kGenerationStep;
    // From here handles of the channel's previous sound no longer match and resolve to the spare
    // channel.
    generation.store(next);
    m_position = 0.0;
    m_buffer = buffer;
    m_speed = setup ? ClampSpeed(setup->speed) : 1.0f;
    m_3d = setup && setup->is3D ? 1 : 0;
    // Frames saved by a seek in the previous sound must not fade into this one.
    m_crossfade = 0;
    // Stores the whole word, so a pause or after-master bit left by the previous sound is dropped.
    flags.store(loop ? kLoop | kPlaying : kPlaying);
    return next | index;
}

void SOUND_CHANNEL::Free() { m_buffer = nullptr; }

uint32_t StartChannel(SOUND_BUFFER* buffer, bool loop, const CHANNEL_SETUP* setup)
{
    if (!buffer)
        return kNoChannel;
    CHANNEL_LOCKED hold;
    // A channel is free when it has no buffer, not when it stops playing: a stopped one stays
    // taken until Free. The lock is held across search and start so that two callers cannot take
    // the same channel; GetBuffer takes it again inside, so it must allow re-entry by its owner.
    for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index)
        if (!g_channels[index].GetBuffer())
            return g_channels[index].Start(index, buffer, loop, setup);
    return kNoChannel;
}

void StopChannel(uint32_t handle)
{
    // Clears only the playing bit; buffer, effects and generation stay, so the handle still
    // resolves to this channel.
    if (SOUND_CHANNEL* channel = GetChannel(handle))
        channel->flags.fetch_and(~SOUND_CHANNEL::kPlaying);
}

void StopAllChannels()
{
    CHANNEL_LOCKED hold;
    for (SOUND_CHANNEL& channel : g_channels)
        if (channel.GetBuffer())
            channel.flags.fetch_and(~SOUND_CHANNEL::kPlaying);
}

void FreeAllChannels()
{
    StopAllChannels();
    CHANNEL_LOCKED hold;
    for (SOUND_CHANNEL& channel : g_channels) {
        for (uint32_t slot = 0; slot < SOUND_CHANNEL::kEffectSlots; ++slot)
            channel.SetEffect(nullptr, slot);
        channel.Free();
    }
}

void PauseAllChannels(bool pause)
{
    CHANNEL_LOCKED hold;
    for (SOUND_CHANNEL& channel : g_channels)
        if (channel.GetBuffer())
            channel.SetPaused(pause);
}

void StopBuffer(SOUND_BUFFER* buffer)
{
    CHANNEL_LOCKED hold;
    for (SOUND_CHANNEL& channel : g_channels)
        if (channel.GetBuffer() == buffer) {
            // Both the bit and the pointer go under one hold of the lock, so on return no channel
            // in the array refers to the buffer.
            channel.flags.fetch_and(~SOUND_CHANNEL::kPlaying);
            channel.Free();
        }
}

void RemoveEffectFromChannels(EFFECT* effect)
{
    CHANNEL_LOCKED hold;
    for (SOUND_CHANNEL& channel : g_channels)
        for (uint32_t slot = 0; slot < SOUND_CHANNEL::kEffectSlots; ++slot)
            if (channel.GetEffect(slot) == effect)
                channel.SetEffect(nullptr, slot);
    // The spare channel can hold the effect too, set through a stale handle, and would keep a
    // dangling pointer.
    for (uint32_t slot = 0; slot < SOUND_CHANNEL::kEffectSlots; ++slot)
        if (g_spare.GetEffect(slot) == effect)
            g_spare.SetEffect(nullptr, slot);
}

bool IsBufferOnAnyChannel(const SOUND_BUFFER* buffer)
{
    CHANNEL_LOCKED hold;
    // A channel that has stopped but was not freed still counts.
    for (const SOUND_CHANNEL& channel : g_channels)
        if (channel.GetBuffer() == buffer)
            return true;
    return false;
}

uint32_t SOUND_CHANNEL::GetPosition() const
{
    CHANNEL_LOCKED hold;
    return uint32_t(m_position);
}

void SOUND_CHANNEL::SetPosition(uint32_t frame)
{
    CHANNEL_LOCKED hold;
    const uint32_t length = m_buffer ? m_buffer->GetLength() : 0;
    if (length == 0) {
        // Without a length there is nothing to wrap by, so the frame is kept as given.
        m_position = frame;
        return;
    }
    const int16_t* samples = m_buffer->GetSamples();
    const uint32_t channels = m_buffer->channels;
    if (double(frame) != m_position && samples && channels <= 2) {
        // The old position's next frames, for the crossfade; frames past
        // what is decoded (or past the end) are silence.
        const uint32_t decoded = m_buffer->IsDecoded() ? length : std::min(m_buffer->GetDecodedFrames(), length);
        // The old position is read here, before it is overwritten below. With 1000 decoded frames
        // and position 900, 100 real frames are saved and the rest are zeros; testing from <
        // decoded first keeps the unsigned subtraction from wrapping.
        const uint32_t from = uint32_t(m_position);
        for (uint32_t k = 0; k < kCrossfadeFrames; ++k)
            for (uint32_t c = 0; c < channels; ++c)
                m_saved[k * channels + c] =
                    from < decoded && k < decoded - from ? samples[size_t(from + k) * channels + c] : int16_t(0);
        // Crossfade uses this as the stride through m_saved, so it must match the layout just
        // written.
        m_savedChannels = uint16_t(channels);
        m_crossfade = int32_t(kCrossfadeFrames);
    }
    // A frame past the end wraps: 1200 in a sound of 1000 frames becomes 200.
    m_position = frame % length;
}

void SOUND_CHANNEL::SetPaused(bool paused)
{
    CHANNEL_LOCKED hold;
    if (paused)
        flags.fetch_or(kPaused);
    else
        flags.fetch_and(~kPaused);
}

void SOUND_CHANNEL::SetAfterMaster(bool after)
{
    CHANNEL_LOCKED hold;
    if (after)
        flags.fetch_or(kAfterMaster);
    else
        flags.fetch_and(~kAfterMaster);
}

void SOUND_CHANNEL::SetEffect(EFFECT* effect, uint32_t slot)
{
    if (slot >= kEffectSlots)
        return;
    CHANNEL_LOCKED hold;
    m_effects[slot] = effect;
}

EFFECT* SOUND_CHANNEL::GetEffect(uint32_t slot) const
{
    if (slot >= kEffectSlots)
        return nullptr;
    CHANNEL_LOCKED hold;
    return m_effects[slot];
}

void SOUND_CHANNEL::RemoveEffect(EFFECT* effect)
{
    CHANNEL_LOCKED hold;
    for (EFFECT*& slot : m_effects)
        if (slot == effect) {
            // Only the first slot holding the effect is cleared; RemoveEffectFromChannels clears
            // them all.
            slot = nullptr;
            return;
        }
}

void SOUND_CHANNEL::SetSpeed(float speed)
{
    CHANNEL_LOCKED hold;
    m_speed = ClampSpeed(speed);
}

float SOUND_CHANNEL::GetSpeed() const
{
    CHANNEL_LOCKED hold;
    return m_speed;
}

void SOUND_CHANNEL::Set3D(bool on)
{
    CHANNEL_LOCKED hold;
    // While this is set, Mix fills only the mono block from the samples and hands the effects a
    // zeroed output block.
    m_3d = on ? 1 : 0;
}

bool SOUND_CHANNEL::Is3D() const
{
    CHANNEL_LOCKED hold;
    return m_3d != 0;
}

SOUND_BUFFER* SOUND_CHANNEL::GetBuffer() const
{
    CHANNEL_LOCKED hold;
    return m_buffer;
}

bool SOUND_CHANNEL::HasEffects() const
{
    CHANNEL_LOCKED hold;
    for (const EFFECT* effect : m_effects)
        if (effect)
            return true;
    return false;
}

// Rewrites each occupied slot with the address the table gives for its effect; empty slots stay
// null.
void SOUND_CHANNEL::Relocate(const RELOCATION_TABLE& table)
{
    CHANNEL_LOCKED hold;
    for (EFFECT*& effect : m_effects)
        if (effect)
            effect = table.Rebase(effect);
}

void SOUND_CHANNEL::Mark()
{
    CHANNEL_LOCKED hold;
    // An effect shared by several slots or channels is marked once, as later visits find it
    // marked.
    for (EFFECT* effect : m_effects)
        if (effect && !effect->IsMarked())
            effect->Mark();
}

void SOUND_CHANNEL::DropProcess(PROCESS_ID* process)
{
    CHANNEL_LOCKED hold;
    for (EFFECT* effect : m_effects)
        if (effect)
            effect->DropProcess(process);
}
