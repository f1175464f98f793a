// Locks and events with the behaviour the system's code expects: critical
// sections are recursive (the owning thread may enter again), events are
// auto-reset (one waiter released per signal) or manual-reset.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false)
        : m_manualReset(manualReset), m_set(initiallySet) {}
    void Set();
    void Reset();
    // Waits until set; an auto-reset event is cleared again by the waiter it
    // releases. kInfinite waits for ever; answers false on a time-out.
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
    bool Wait(uint32_t milliseconds = kInfinite);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_manualReset;
    bool m_set;
};

} // namespace platform
