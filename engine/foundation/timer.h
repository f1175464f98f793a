// Timers over the high-resolution performance counter: qzcBaseTimer, the
// abstract interface (class id 5), and qzcTimer (class id 0x01000001, in the
// platform library), which reads the counter through platform/clock.h.
//
// Every time is in seconds as a 32-bit float; the divisions by the counter
// frequency are done in double precision. A timer is a plain engine object:
// it belongs to the thread that reads it.
#pragma once

#include "engine/foundation/reference.h"

class HALVEK_API qzcBaseTimer : public qzcReference {
    QZ_CLASS(qzcBaseTimer)
public:
    // Restarts from now: total time and elapsed time 0.
    virtual void Reset() = 0;
    // Takes a mark; the time since the previous mark becomes the elapsed time.
    virtual void Update() = 0;
    // From the reset to the last mark.
    virtual float GetTotalTime() = 0;
    // From the last mark to now; changes nothing.
    virtual float GetTime() = 0;
    // Counter ticks since the previous call (low 32 bits, wrapping).
    virtual uint32_t GetCycleCount() = 0;
    virtual float Convert(uint32_t cycles) = 0;

    // The time between the last two marks.
    float GetElapsedTime() const { return m_elapsed; }

protected:
    qzcBaseTimer() = default;

    float m_elapsed = 0.0f;
};

class HALVEK_API qzcTimer : public qzcBaseTimer {
    QZ_CLASS(qzcTimer)
public:
    void Reset() override;
    void Update() override;
    float GetTotalTime() override;
    float GetTime() override;
    uint32_t GetCycleCount() override;
    float Convert(uint32_t cycles) override;

protected:
    qzcTimer();

private:
    int64_t m_frequency;  // ticks per second
    int64_t m_start;      // mark of the last reset
    int64_t m_cycle;      // mark of the last GetCycleCount
    int64_t m_last;       // mark of the last update
};
