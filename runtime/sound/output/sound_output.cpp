// The output's globals (pointer, device opener, print callback, volume),
// SOUND_I's master-bus slots and listeners, and the life of SOUND_DIRECTX:
// device start, pause, resume and destruction. The mixing thread's loops
// are in output_feed.cpp, the master mix in master_mix.cpp.
#include "runtime/sound/output/sound_output.h"

#include "platform/audio.h"
#include "platform/clock.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/vm/mixer_lock.h"

namespace {

std::atomic<SOUND_I*> g_output{nullptr};
std::atomic<SOUND_DEVICE_OPENER> g_opener{nullptr};
std::atomic<SOUND_PRINT> g_print{nullptr};
std::atomic<float> g_volume{1.0f};

// The ring formats tried in order: channel counts of the device.
constexpr uint32_t kFormats[] = {8, 6, 2};

} // namespace

SOUND_I* GetSoundOutput() { return g_output.load(); }

void SetSoundDeviceOpener(SOUND_DEVICE_OPENER opener) { g_opener.store(opener); }

void SetSoundPrintCallback(SOUND_PRINT print) { g_print.store(print); }

void SoundPrint(const char* text)
{
    if (SOUND_PRINT print = g_print.load())
        print(text);
}

void SetGlobalOutputVolume(float volume) { g_volume.store(volume, std::memory_order_relaxed); }

float GetGlobalOutputVolume() { return g_volume.load(std::memory_order_relaxed); }

SOUND_I* SoundInit(void* window, bool silent)
{
    SoundRelease();
    if (silent)
        return nullptr;
    const SOUND_DEVICE_OPENER opener = g_opener.load();
    std::unique_ptr<platform::AudioDevice> device = opener ? opener() : platform::OpenAudioDevice();
    if (!device)
        return nullptr;
    new SOUND_DIRECTX(window, std::move(device));
    return GetSoundOutput();
}

void SoundRelease() { delete g_output.exchange(nullptr); }

// ---- SOUND_I

SOUND_I::SOUND_I()
{
    const LISTENER defaults;
    for (uint32_t index = 0; index < kListeners; ++index)
        SetListener(index, defaults);
    for (std::atomic<EFFECT*>& slot : m_master)
        slot.store(nullptr);
}

SOUND_I::~SOUND_I()
{
    SOUND_I* self = this;
    g_output.compare_exchange_strong(self, nullptr);
}

void SOUND_I::SetPaused(bool pause)
{
    if (pause)
        m_flags.fetch_or(kPaused);
    else
        m_flags.fetch_and(~kPaused);
}

bool SOUND_I::IsPaused() const { return (m_flags.load() & kPaused) != 0; }

void SOUND_I::AddMasterEffect(EFFECT* effect)
{
    MIXER_LOCKED mixer;
    for (std::atomic<EFFECT*>& slot : m_master)
        if (!slot.load()) {
            slot.store(effect);
            return;
        }
}

void SOUND_I::RemoveMasterEffect(EFFECT* effect)
{
    MIXER_LOCKED mixer;
    for (std::atomic<EFFECT*>& slot : m_master)
        if (slot.load() == effect) {
            slot.store(nullptr);
            return;
        }
}

void SOUND_I::DropMasterEffect(EFFECT* effect)
{
    MIXER_LOCKED mixer;
    for (std::atomic<EFFECT*>& slot : m_master)
        if (slot.load() == effect)
            slot.store(nullptr);
}

EFFECT* SOUND_I::GetMasterEffect(uint32_t slot) const { return slot < kMasterSlots ? m_master[slot].load() : nullptr; }

void SOUND_I::RelocateMasterEffects(const RELOCATION_TABLE& table)
{
    for (std::atomic<EFFECT*>& slot : m_master)
        if (EFFECT* effect = slot.load())
            slot.store(table.Rebase(effect));
}

void SOUND_I::SetListener(uint32_t index, const LISTENER& listener)
{
    if (index >= kListeners)
        return;
    const float* parts[4] = {listener.position, listener.forward, listener.up, listener.right};
    for (uint32_t part = 0; part < 4; ++part)
        for (uint32_t axis = 0; axis < 3; ++axis)
            m_listeners[index][part * 3 + axis].store(parts[part][axis], std::memory_order_relaxed);
}

SOUND_I::LISTENER SOUND_I::GetListener(uint32_t index) const
{
    LISTENER listener;
    if (index >= kListeners)
        return listener;
    float* parts[4] = {listener.position, listener.forward, listener.up, listener.right};
    for (uint32_t part = 0; part < 4; ++part)
        for (uint32_t axis = 0; axis < 3; ++axis)
            parts[part][axis] = m_listeners[index][part * 3 + axis].load(std::memory_order_relaxed);
    return listener;
}

// ---- SOUND_DIRECTX

SOUND_DIRECTX::SOUND_DIRECTX(void* window, std::unique_ptr<platform::AudioDevice> device)
    : m_device(std::move(device)), m_window(window)
{
    g_output.store(this);
    StartDevice();
}

SOUND_DIRECTX::~SOUND_DIRECTX()
{
    StopThread();
    {
        std::lock_guard<std::mutex> hold(m_deviceLock);
        m_device.reset();
        m_hasRing = false;
    }
    for (uint32_t slot = 0; slot < kMasterSlots; ++slot)
        if (EFFECT* effect = GetMasterEffect(slot))
            RemoveMasterEffect(effect);
}

void SOUND_DIRECTX::StartDevice()
{
    if (!m_device->SetCooperativeLevel(m_window, true) && !m_device->SetCooperativeLevel(m_window, false))
        return;  // silent: no ring, no thread
    if (platform::ProcessorCount() > 1)
        m_flags.fetch_or(kMultiprocessor);
    {
        std::lock_guard<std::mutex> hold(m_deviceLock);
        m_hasRing = false;
        m_outputChannels = 2;  // also the layout of a mix without a ring
        for (uint32_t channels : kFormats)
            if (m_device->CreateBuffer(channels, kRingFrames)) {
                m_outputChannels = channels;
                m_hasRing = true;
                break;
            }
    }
    if (m_outputChannels > 2)
        m_flags.fetch_or(kMultichannel);
    else
        m_flags.fetch_and(~kMultichannel);
    if (m_hasRing)
        m_device->Play();
    m_running.store(1);
    m_stopped.store(0);
    if (!m_thread.Start(ThreadBody, this, platform::ThreadPriority::TimeCritical))
        m_stopped.store(1);
}

void SOUND_DIRECTX::ThreadBody(void* self)
{
    auto* output = static_cast<SOUND_DIRECTX*>(self);
    if (!output->m_hasRing)
        output->MixWithoutDevice();
    else
        output->Feed(output->m_outputChannels > 2);
}

void SOUND_DIRECTX::StopThread()
{
    m_running.store(0);
    if (!m_thread.IsStarted())
        return;  // never started: nothing to wait for
    m_thread.Join();
}

void SOUND_DIRECTX::SetPaused(bool pause)
{
    if (pause) {
        if (IsPaused())
            return;
        StopThread();
        {
            std::lock_guard<std::mutex> hold(m_deviceLock);
            m_device->Stop();
            m_device->ReleaseBuffer();
            m_hasRing = false;
        }
        m_flags.fetch_or(kPaused);
    } else if (IsPaused()) {
        StartDevice();
        m_flags.fetch_and(~kPaused);
    }
}

uint32_t SOUND_DIRECTX::GetPlayPosition()
{
    std::lock_guard<std::mutex> hold(m_deviceLock);
    uint32_t play = 0, write = 0;
    if (!m_hasRing || !m_device->GetCurrentPosition(play, write))
        return 0;
    int64_t frames = int64_t(play / (m_outputChannels * 2)) - int64_t(m_playAtWrite.load());
    if (frames < 0)
        frames += kRingFrames;
    return uint32_t(frames);
}
