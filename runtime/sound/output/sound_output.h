// SOUND_I: the program's one sound output, and SOUND_DIRECTX, its only
// implementation, over the platform's audio device. The output owns the
// master bus with its eight master-bus effect slots, the listener records
// the 3D mix reads, and pause and resume. A time-critical mixing thread
// mixes the 16 channels block by block (2048 frames at 44100 Hz) and copies
// each block, as 16-bit samples, into a looping ring of 3 blocks that the
// device plays (2 channels, or the 5.1 layout on 6- and 8-channel devices).
//
// How the program drives it:
// - at start, before the game engine is made: SoundInit(window, false);
// - every frame: the game engine stores its time ratio in SoundTimeRatio
//   (sound_channel.h) and, after the queued deletions of a pass of the main
//   loop, the loop calls ReleaseUnusedBuffers (sound_buffer.h);
// - while the game's window is not active: GetSoundOutput()->SetPaused(true),
//   then SetPaused(false) when it is again;
// - when a renderer starts in a window the editor offers: SoundRelease(),
//   then SoundInit(that window, false);
// - at the end, after input is released: SoundRelease().
//
// What always holds:
// - the global output pointer is set while an output exists, null
//   otherwise (no device: the program runs silent and every user skips its
//   sound work); the output is made, paused, resumed and deleted on the
//   main thread;
// - the mixing thread runs only between a device start and the next pause
//   or the destruction, which clear `running` and join it;
// - the mixing thread holds the mixer lock (mixer_lock.h) for each block
//   and never takes the script lock; the master-bus slots are changed and
//   read under the mixer lock;
//   listener records and the global output volume are atomic floats;
// - no allocation happens on the mixing thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/thread.h"

namespace platform {
class AudioDevice;
}
class EFFECT;
struct RELOCATION_TABLE;

class SOUND_I {
public:
    static constexpr uint32_t kSampleRate = 44100;
    static constexpr uint32_t kBlockFrames = 2048;
    static constexpr uint32_t kRingBlocks = 3;
    static constexpr uint32_t kRingFrames = kBlockFrames * kRingBlocks;
    static constexpr uint32_t kMasterSlots = 8;
    static constexpr uint32_t kListeners = 4;
    static constexpr uint32_t kMaxLayout = 6;

    // Flags.
    static constexpr uint32_t kPaused = 0x1;
    static constexpr uint32_t kMultichannel = 0x2;  // the device has 6 or 8 channels: 5.1 layout
    static constexpr uint32_t kMultiprocessor = 0x4;

    struct LISTENER {
        float position[3] = {0.0f, 0.0f, 0.0f};
        float forward[3] = {0.0f, 0.0f, 1.0f};
        float up[3] = {0.0f, 1.0f, 0.0f};
        float right[3] = {1.0f, 0.0f, 0.0f};
    };

    SOUND_I();
    SOUND_I(const SOUND_I&) = delete;
    SOUND_I& operator=(const SOUND_I&) = delete;

    // Sets or clears the paused flag (the device stops and starts in
    // SOUND_DIRECTX).
    virtual void SetPaused(bool pause);
    virtual bool IsPaused() const;
    // Frames the device's play cursor has advanced since the last block
    // was written (forward, across the ring's end); 0 without a device ring.
    virtual uint32_t GetPlayPosition() = 0;
    virtual uint32_t GetSampleRate() const = 0;
    virtual ~SOUND_I();

    // Puts the effect into the first empty master-bus slot (nothing when
    // all eight are taken); RemoveMasterEffect empties the first slot that
    // holds it, DropMasterEffect every slot (a dying effect).
    void AddMasterEffect(EFFECT* effect);
    void RemoveMasterEffect(EFFECT* effect);
    void DropMasterEffect(EFFECT* effect);
    EFFECT* GetMasterEffect(uint32_t slot) const;
    // The collector's rebase of the master-bus slots.
    void RelocateMasterEffects(const RELOCATION_TABLE& table);

    void SetListener(uint32_t index, const LISTENER& listener);
    LISTENER GetListener(uint32_t index) const;

    // One pass of the master mix into the master bus: stereo layout, or
    // 5.1 with the channels' multichannel mix. Mixing thread only.
    void MixStereo();
    void MixMultichannel();
    const float* GetMasterBus() const { return m_masterBus; }
    uint32_t GetFlags() const { return m_flags.load(); }

protected:
    std::atomic<uint32_t> m_flags{0};

private:
    template <int kLayout>
    void MixMaster();
    template <int kLayout>
    void MixChannelPass(uint32_t index, bool afterMaster);
    template <int kLayout>
    void RunMasterEffects();

    std::atomic<float> m_listeners[kListeners][12];
    std::atomic<EFFECT*> m_master[kMasterSlots];
    float m_channelBlock[kBlockFrames * kMaxLayout];
    float m_masterBus[kBlockFrames * kMaxLayout];
};

class SOUND_DIRECTX final : public SOUND_I {
public:
    // Starts the device for the window: cooperative level, the ring (8,
    // then 6, then 2 channels) and the mixing thread.
    SOUND_DIRECTX(void* window, std::unique_ptr<platform::AudioDevice> device);
    ~SOUND_DIRECTX() override;

    // Pausing stops the mixing thread and releases the ring; resuming
    // starts them again.
    void SetPaused(bool pause) override;
    uint32_t GetPlayPosition() override;
    uint32_t GetSampleRate() const override { return kSampleRate; }

    // 2, 6 or 8: the channels of the device's ring.
    uint32_t GetOutputChannels() const { return m_outputChannels; }
    bool IsMixing() const { return m_thread.IsStarted(); }
    // First frame, in the ring, of the block written last.
    uint32_t GetBlockStart() const { return m_blockStart.load(); }
    platform::AudioDevice* GetDevice() const { return m_device.get(); }

private:
    static void ThreadBody(void* self);
    void StartDevice();
    // Clears running and waits for the mixing thread to end (only when one
    // was started).
    void StopThread();
    void Feed(bool multichannel);
    void MixWithoutDevice();

    std::unique_ptr<platform::AudioDevice> m_device;
    void* m_window;
    platform::Thread m_thread;
    std::mutex m_deviceLock;  // ring creation and release against GetPlayPosition
    std::atomic<uint8_t> m_running{0};
    std::atomic<uint8_t> m_stopped{1};
    uint32_t m_outputChannels = 2;
    bool m_hasRing = false;
    std::atomic<uint32_t> m_blockStart{0};
    std::atomic<uint32_t> m_playAtWrite{0};
};

// Deletes the current output; with silent true answers null, else makes an
// output for the window and answers it (null when there is no device).
SOUND_I* SoundInit(void* window, bool silent);
void SoundRelease();
// The output, or null.
SOUND_I* GetSoundOutput();

// The device SoundInit opens: the platform's default output unless a test
// installs another (null restores the default).
using SOUND_DEVICE_OPENER = std::unique_ptr<platform::AudioDevice> (*)();
void SetSoundDeviceOpener(SOUND_DEVICE_OPENER opener);

// The print callback of the sound side (the game engine installs its debug
// print); SoundPrint does nothing while none is set.
using SOUND_PRINT = void (*)(const char* text);
void SetSoundPrintCallback(SOUND_PRINT print);
void SoundPrint(const char* text);

// The global output volume (1.0 at start), applied to the master bus when
// it is turned into 16-bit samples.
void SetGlobalOutputVolume(float volume);
float GetGlobalOutputVolume();

// One master-bus block as the device's 16-bit samples: every sample s
// becomes trunc(clamp(s x gain, -1, 1) x 32127), NaN 0; a 5.1 bus goes to
// 6 channels as it is and to 8 with two silent samples after each frame.
void ConvertMasterBlock(const float* bus, uint32_t frames, bool multichannelBus, uint32_t outputChannels,
                        float gain, int16_t* out);
