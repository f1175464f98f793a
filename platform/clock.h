// Time and processor services: the high-resolution performance counter,
// a raw tick counter for timing many short stretches, sleeping and the
// processor count.
//
// What always holds: Ticks() is inline and, once main has begun, reads one
// counter for the whole run (never the performance counter on some reads
// and the time-stamp counter on others), so differences of its readings
// divided by TickFrequency() are seconds.
#pragma once

#include <cstdint>

namespace platform {

// Monotonic counter in ticks, and ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

namespace clock_detail {
// Whether Ticks() reads the processor's time-stamp counter: set once,
// before main, from the processor's word that the counter runs at a
// constant rate; false until then and where there is none.
extern const bool g_ticksFromTsc;
}  // namespace clock_detail

// Ticks of the cheapest steady counter there is: the time-stamp counter
// itself where it runs at a constant rate (one instruction, with no
// conversion and no call), else the performance counter. Meant
// for timings read on every call of something frequent, turned into
// seconds only when reported.
inline int64_t Ticks()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_expect(clock_detail::g_ticksFromTsc, 1))
        return int64_t(__builtin_ia32_rdtsc());
#endif
    return PerformanceCounter();
}
// Ticks per second of Ticks(): the time-stamp counter's rate measured
// once against the monotonic clock, else PerformanceFrequency().
int64_t TickFrequency();

// Sleep(0) gives up the rest of the time slice.
void Sleep(uint32_t milliseconds);

int ProcessorCount();

} // namespace platform
