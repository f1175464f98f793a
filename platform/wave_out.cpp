// The wave output over a second SDL2 audio device, or over the monotonic
// clock when no device can be opened.
//
// SDL pulls sound through a callback on its own audio thread: the callback
// takes the ring's mutex, copies the next period of frames from the read
// position (wrapping round the ring) and adds them to the count. The device
// plays a period over the time after the callback took it, so while the
// output is started the frames of the last callback count only as they
// come due on the clock: the count does not run a period ahead of the
// sound (paused, it is every frame taken). The read position is touched
// under the ring's mutex only, the count under the clock's. SDL's pause is
// what stops the callback, and SDL_CloseAudioDevice waits for a running
// one, so the ring is never read after the output is gone.
#include "platform/wave_out.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

// Frames SDL asks for per callback: about 23 ms at 44100 Hz.
constexpr uint16_t kWaveOutPeriodFrames = 1024;

class DeviceWaveOut final : public WaveOut {
public:
    DeviceWaveOut(uint32_t channels, const int16_t* ring, uint32_t frames)
        : m_channels(channels), m_ring(ring), m_frames(frames)
    {
    }
    ~DeviceWaveOut() override
    {
        SDL_CloseAudioDevice(m_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool Open(uint32_t rate)
    {
        m_rate = rate;
        SDL_AudioSpec wanted{};
        wanted.freq = int(rate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = uint8_t(m_channels);
        wanted.samples = kWaveOutPeriodFrames;
        wanted.callback = Callback;
        wanted.userdata = this;
        // SDL converts to what the hardware takes; the ring keeps its layout.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        return m_device != 0;
    }

    void Start() override
    {
        {
            std::lock_guard<std::mutex> clock(m_clockMutex);
            m_started = true;
            m_lastFrames = 0;
        }
        SDL_PauseAudioDevice(m_device, 0);
    }
    void Pause() override
    {
        SDL_PauseAudioDevice(m_device, 1);
        std::lock_guard<std::mutex> clock(m_clockMutex);
        m_started = false;
    }
    void Reset() override
    {
        SDL_PauseAudioDevice(m_device, 1);
        std::lock_guard<std::mutex> hold(m_mutex);
        std::lock_guard<std::mutex> clock(m_clockMutex);
        m_read = 0;
        m_count = 0;
        m_started = false;
    }
    uint32_t Position() override
    {
        std::lock_guard<std::mutex> clock(m_clockMutex);
        if (!m_started || m_lastFrames == 0)
            return m_count;
        const double due = std::chrono::duration<double>(Clock::now() - m_lastFill).count() * double(m_rate);
        const uint32_t pending = due >= double(m_lastFrames) ? 0 : m_lastFrames - uint32_t(due);
        return m_count - pending;
    }
    bool Audible() const override { return true; }
    std::unique_lock<std::mutex> HoldRing() override { return std::unique_lock<std::mutex>(m_mutex); }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int bytes)
    {
        static_cast<DeviceWaveOut*>(self)->Fill(stream, uint32_t(bytes));
    }
    void Fill(uint8_t* stream, uint32_t bytes)
    {
        const uint32_t frameBytes = m_channels * 2;
        uint32_t wanted = bytes / frameBytes;
        const uint32_t played = wanted;
        std::lock_guard<std::mutex> hold(m_mutex);
        while (wanted > 0) {
            const uint32_t run = std::min(wanted, m_frames - m_read);
            std::memcpy(stream, m_ring + size_t(m_read) * m_channels, size_t(run) * frameBytes);
            stream += size_t(run) * frameBytes;
            m_read = (m_read + run) % m_frames;
            wanted -= run;
        }
        std::lock_guard<std::mutex> clock(m_clockMutex);
        m_count += played;
        m_lastFrames = played;
        m_lastFill = Clock::now();
    }

    using Clock = std::chrono::steady_clock;
    SDL_AudioDeviceID m_device = 0;
    const uint32_t m_channels;
    const int16_t* const m_ring;
    const uint32_t m_frames;
    std::mutex m_mutex;
    uint32_t m_read = 0;  // under m_mutex
    uint32_t m_rate = 0;
    // Taken inside m_mutex where both are held.
    std::mutex m_clockMutex;
    // Under m_clockMutex: frames taken since opened or reset (wrapping),
    // whether started, and the last callback's frames and time.
    uint32_t m_count = 0;
    bool m_started = false;
    uint32_t m_lastFrames = 0;
    Clock::time_point m_lastFill;
};

// Silent: the count is the time spent started, in frames of the rate.
class ClockWaveOut final : public WaveOut {
public:
    explicit ClockWaveOut(uint32_t rate) : m_rate(rate) {}

    void Start() override
    {
        if (!m_running) {
            m_running = true;
            m_since = Clock::now();
        }
    }
    void Pause() override
    {
        m_base = Position();
        m_running = false;
    }
    void Reset() override
    {
        m_running = false;
        m_base = 0;
    }
    uint32_t Position() override
    {
        if (!m_running)
            return m_base;
        const double seconds = std::chrono::duration<double>(Clock::now() - m_since).count();
        return m_base + uint32_t(uint64_t(seconds * double(m_rate)));
    }
    bool Audible() const override { return false; }
    std::unique_lock<std::mutex> HoldRing() override { return std::unique_lock<std::mutex>(m_mutex); }

private:
    using Clock = std::chrono::steady_clock;
    const uint32_t m_rate;
    bool m_running = false;
    uint32_t m_base = 0;
    Clock::time_point m_since;
    std::mutex m_mutex;
};

} // namespace

std::unique_ptr<WaveOut> OpenWaveOut(uint32_t channels, uint32_t rate, const int16_t* ring, uint32_t frames)
{
    if (channels == 0 || channels > 8 || rate == 0 || frames == 0 || !ring)
        return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        auto device = std::make_unique<DeviceWaveOut>(channels, ring, frames);
        if (device->Open(rate))
            return device;
        // The destructor closes nothing and balances the subsystem's count.
    }
    return std::make_unique<ClockWaveOut>(rate);
}

} // namespace platform
