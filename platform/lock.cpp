// Events over a mutex and a condition variable.
//
// m_set is read and written only under m_mutex. An auto-reset event is
// cleared by the one waiter it releases, so each Set lets through at most one
// thread; a manual-reset event stays set, releasing every waiter, until Reset.
#include "platform/lock.h"

#include <chrono>

namespace platform {

void Event::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    if (m_manualReset)
        m_changed.notify_all();
    else
        m_changed.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::Wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto isSet = [this] { return m_set; };
    if (milliseconds == kInfinite)
        m_changed.wait(lock, isSet);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet))
        return false;
    if (!m_manualReset)
        m_set = false;
    return true;
}

} // namespace platform
