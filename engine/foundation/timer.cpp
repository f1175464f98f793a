// qzcBaseTimer and qzcTimer: marks of the platform performance counter
// turned into seconds. GetCycleCount keeps only the low 32 bits of the tick
// difference, so with the nanosecond counter it measures intervals below
// about 4.29 s.
#include "engine/foundation/timer.h"

#include "platform/clock.h"

QZ_DEFINE_ABSTRACT_CLASS(qzcBaseTimer, BaseTimer, 5, {0})
QZ_DEFINE_CLASS(qzcTimer, Timer, 0x01000001, {5})

namespace {

float Seconds(int64_t ticks, int64_t frequency) { return float(double(ticks) / double(frequency)); }

} // namespace

// The cycle mark starts with the others, so the first GetCycleCount measures
// from construction.
qzcTimer::qzcTimer()
{
    m_frequency = platform::PerformanceFrequency();
    m_last = platform::PerformanceCounter();
    m_start = m_last;
    m_cycle = m_last;
}

void qzcTimer::Reset()
{
    m_frequency = platform::PerformanceFrequency();
    m_last = platform::PerformanceCounter();
    m_start = m_last;
    m_elapsed = 0.0f;
}

void qzcTimer::Update()
{
    const int64_t now = platform::PerformanceCounter();
    m_elapsed = Seconds(now - m_last, m_frequency);
    m_last = now;
}

float qzcTimer::GetTime() { return Seconds(platform::PerformanceCounter() - m_last, m_frequency); }

float qzcTimer::GetTotalTime() { return Seconds(m_last - m_start, m_frequency); }

uint32_t qzcTimer::GetCycleCount()
{
    const int64_t previous = m_cycle;
    m_cycle = platform::PerformanceCounter();
    return uint32_t(uint64_t(m_cycle)) - uint32_t(uint64_t(previous));
}

float qzcTimer::Convert(uint32_t cycles) { return float(double(cycles) / double(m_frequency)); }
