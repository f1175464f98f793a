// The manual clock and the engine timer class that reads it.
#include "tests/support/manual_timer.h"

#include <atomic>

#include "engine/Halvek.h"
#include "tests/support/class_override.h"

namespace {

// Read by the timers of every thread (a render thread has its own).
std::atomic<double> g_now{0.0};
std::atomic<double> g_step{0.0};

double AdvanceNow(double seconds)
{
    double now = g_now.load();
    while (!g_now.compare_exchange_weak(now, now + seconds)) {
    }
    return now + seconds;
}

} // namespace

class MANUAL_TIMER : public qzcTimer {
    QZ_CLASS(MANUAL_TIMER)
public:
    void Reset() override
    {
        m_start = m_last = g_now;
        m_elapsed = 0.0f;
    }
    void Update() override
    {
        const double now = g_now.load();
        m_elapsed = float(now - m_last);
        m_last = now;
    }
    float GetTime() override
    {
        return float(AdvanceNow(g_step.load()) - m_last);
    }
    float GetTotalTime() override { return float(m_last - m_start); }

protected:
    MANUAL_TIMER() : m_start(g_now), m_last(g_now) {}

private:
    double m_start;
    double m_last;
};

QZ_DEFINE_CLASS(MANUAL_TIMER, ManualTimer, 0xFF000F02u, {0x01000001})

namespace manual_clock {

void Install() { OverrideEngineClass(qzcTimer::StaticClass(), MANUAL_TIMER::StaticClass()); }

void Uninstall()
{
    RestoreEngineClass(qzcTimer::StaticClass(), MANUAL_TIMER::StaticClass());
    g_step = 0.0;
}

void SetStep(double seconds) { g_step = seconds; }
void Advance(double seconds) { AdvanceNow(seconds); }
double Now() { return g_now; }

} // namespace manual_clock
