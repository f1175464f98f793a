// SOUND_CHANNEL: the 16 mixer channels. A channel plays one sound buffer
// into the mixer: it resamples the buffer into a float block once per block
// of 2048 frames, mixes it to mono for a sound placed in 3D, blends away the
// click of a seek and runs its eight effect slots over the block. Sounds,
// dialogue lines and video tracks take a free channel and drive it through a
// handle: generation | index, index in the low 8 bits, kNoChannel for none.
// A handle whose generation is outdated names the spare channel, which never
// plays, so old handles are harmless.
//
// What always holds:
// - the channel lock (one recursive lock for all channels) guards every
//   field of every channel; the flags are also atomic, so the IsPlaying,
//   IsPaused and IsAfterMaster reads need no lock;
// - lock order: the script lock, the mixer lock, then the channel lock.
//   The mixing thread holds the mixer lock for a whole block and takes the
//   channel lock inside it; script-side callers may hold the script lock
//   (natives) when they take the channel lock; nobody waits for the script
//   lock or the mixer lock while holding the channel lock;
// - a channel is started whole under the channel lock, its playing flag
//   last, so the mixer never sees a half-configured channel;
// - a channel with a buffer and no playing flag (stopped) is freed (buffer
//   null) by the mixing thread's next pass unless it is paused;
// - the position stays in [0, length) while a looping channel plays and
//   every mixed frame advances it by a step in [0, kMaxStep]: speed and
//   time ratio are clamped, so no pitch can stall or overrun the mixer;
// - the mono block and the current channel are used by the mixing thread
//   only, within one channel's pass.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/lock.h"

class EFFECT;
class SOUND_BUFFER;
struct RELOCATION_TABLE;
class PROCESS_ID;

// The game's time ratio (1.0 at start), published by the game engine every
// frame and read by the mixing thread: it scales every channel's speed.
extern std::atomic<float> SoundTimeRatio;

class SOUND_CHANNEL {
public:
    static constexpr uint32_t kChannelCount = 16;
    static constexpr uint32_t kEffectSlots = 8;
    static constexpr uint32_t kCrossfadeFrames = 256;
    // Largest step in source frames per output frame (16 octaves up):
    // bounds the work of one block whatever the pitch.
    static constexpr float kMaxStep = 65536.0f;

    static constexpr uint32_t kLoop = 0x01;
    static constexpr uint32_t kPlaying = 0x02;
    static constexpr uint32_t kPaused = 0x10;
    static constexpr uint32_t kAfterMaster = 0x20;

    SOUND_CHANNEL() = default;
    SOUND_CHANNEL(const SOUND_CHANNEL&) = delete;
    SOUND_CHANNEL& operator=(const SOUND_CHANNEL&) = delete;

    // Position in whole frames (truncated).
    uint32_t GetPosition() const;
    // Moves the play position (modulo the buffer's length); while playing,
    // the next block fades from the old position's samples to the new ones
    // over 256 frames.
    void SetPosition(uint32_t frame);
    // Fill the block with this channel's next frames (2 or 6 floats a frame)
    // and run its effects. Mixing thread only, with the mixer lock and the
    // channel lock held.
    void MixStereo(float* block, uint32_t frames);
    void MixMultichannel(float* block, uint32_t frames);

    bool IsPlaying() const { return (flags.load() & kPlaying) != 0; }
    bool IsPaused() const { return (flags.load() & kPaused) != 0; }
    bool IsAfterMaster() const { return (flags.load() & kAfterMaster) != 0; }
    bool IsLooping() const { return (flags.load() & kLoop) != 0; }
    void SetPaused(bool paused);
    void SetAfterMaster(bool after);
    // Slots 0 to 7 (null empties the slot); other slot numbers are ignored.
    void SetEffect(EFFECT* effect, uint32_t slot);
    EFFECT* GetEffect(uint32_t slot) const;
    // Empties the first slot holding the effect.
    void RemoveEffect(EFFECT* effect);
    // Speed factor (pitch), clamped to [0, kMaxStep]; NaN counts as 0.
    void SetSpeed(float speed);
    float GetSpeed() const;
    void Set3D(bool on);
    bool Is3D() const;
    SOUND_BUFFER* GetBuffer() const;
    bool HasEffects() const;

    // The collector root's work on the effect slots (channel lock taken).
    void Relocate(const RELOCATION_TABLE& table);
    void Mark();
    void DropProcess(PROCESS_ID* process);

    // Under the channel lock, by StartChannel: configures the channel whole
    // and sets its playing flag last; answers the new handle.
    uint32_t Start(uint32_t index, SOUND_BUFFER* buffer, bool loop, const struct CHANNEL_SETUP* setup);
    // Drops the buffer: the channel is free.
    void Free();

private:
    template <int kLayout>
    void Mix(float* block, uint32_t frames);
    template <int kLayout>
    void Crossfade(float* block, uint32_t frames);
    void RunEffects(float* block, uint32_t frames, bool multichannel);

    SOUND_BUFFER* m_buffer = nullptr;
    EFFECT* m_effects[kEffectSlots] = {};
    uint8_t m_3d = 0;

public:
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> generation{0};

private:
    double m_position = 0.0;
    float m_speed = 1.0f;
    int16_t m_saved[kCrossfadeFrames * 2] = {};
    uint16_t m_savedChannels = 0;
    int32_t m_crossfade = 0;
};

// What a sound configures on its channel before the channel plays.
struct CHANNEL_SETUP {
    float speed = 1.0f;
    EFFECT* effects[SOUND_CHANNEL::kEffectSlots] = {};
    bool is3D = false;
};

constexpr uint32_t kNoChannel = 0xFFFFFFFFu;

// The lock of every channel.
platform::CriticalSection& GetChannelLock();
class CHANNEL_LOCKED {
public:
    CHANNEL_LOCKED() { GetChannelLock().Enter(); }
    ~CHANNEL_LOCKED() { GetChannelLock().Leave(); }
    CHANNEL_LOCKED(const CHANNEL_LOCKED&) = delete;
    CHANNEL_LOCKED& operator=(const CHANNEL_LOCKED&) = delete;
};

// Channel 0 to 15, and the spare channel behind stale handles.
SOUND_CHANNEL& GetChannelAt(uint32_t index);
SOUND_CHANNEL& GetSpareChannel();
// Null for an index of 16 or more; the channel of the index for a handle
// below 256; the spare channel for an outdated generation.
SOUND_CHANNEL* GetChannel(uint32_t handle);
// Takes the first free channel: empties its effect slots (or takes the
// setup's), prepares the buffer (its decoding starts), moves to the next
// generation, position 0, speed 1.0 (or the setup's) and starts playing;
// the handle, or kNoChannel when all 16 channels are busy (or no buffer).
uint32_t StartChannel(SOUND_BUFFER* buffer, bool loop, const CHANNEL_SETUP* setup = nullptr);
// Clears the playing flag; the mixing thread frees the channel.
void StopChannel(uint32_t handle);
void StopAllChannels();
// Stops every channel and frees it at once, its effect slots emptied: for
// a shut-down with no mixing thread left to free them.
void FreeAllChannels();
void PauseAllChannels(bool pause);
// Frees at once every channel that plays the buffer (a dying buffer).
void StopBuffer(SOUND_BUFFER* buffer);
// Empties every slot of every channel that holds the effect.
void RemoveEffectFromChannels(EFFECT* effect);
// Whether one of the 16 channels has the buffer (call with the channel
// lock held to keep the answer true).
bool IsBufferOnAnyChannel(const SOUND_BUFFER* buffer);

// Mono block of the channel being mixed (2048 floats), read by the 3D mix
// and the vowel recogniser right after the channel filled it.
float* GetMonoBlock();
// The channel whose effects are running, null otherwise (the fader stops
// it at the end of a fade).
SOUND_CHANNEL* GetCurrentChannel();
