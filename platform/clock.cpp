// Time and processor services over CLOCK_MONOTONIC and the C++ thread library.
//
// The performance counter counts nanoseconds, so its frequency is fixed at
// 1e9 ticks per second and never goes backwards. Every script call reads it
// twice (the always-on function timings), so on x86-64 processors with an
// invariant time-stamp counter it is read from that counter, converted to
// nanoseconds with a scale measured once against CLOCK_MONOTONIC (a read
// of the time-stamp counter costs a fraction of clock_gettime's); elsewhere
// it is clock_gettime itself. Ticks() (clock.h) reads that time-stamp
// counter raw, and TickFrequency() is its rate from the same measure.
#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <x86intrin.h>
#define ZANT_TSC_CLOCK 1
#endif

namespace platform {

namespace {
constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosecondsPerSecond + int64_t(now.tv_nsec);
}

#if ZANT_TSC_CLOCK
// The processor says its time-stamp counter runs at a constant rate in
// every power state (CPUID 0x80000007, EDX bit 8).
bool HasInvariantTsc()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx) && (edx & (1u << 8));
}

// The time-stamp counter mapped onto CLOCK_MONOTONIC: nanoseconds =
// base + (counter - baseTicks) * scale / 2^32. Usable only when the
// processor says the counter runs at a constant rate in every power state
// (CPUID 0x80000007, EDX bit 8), so that the one scale holds for the
// whole run and on every core.
struct TSC_SCALE {
    bool usable = false;
    int64_t base = 0;
    uint64_t baseTicks = 0;
    uint64_t scale = 0;  // nanoseconds per tick, 32.32 fixed point
    // Counter ticks per second as measured (at least 1), whether or not
    // the rate is plausible enough for PerformanceCounter.
    int64_t ticksPerSecond = 1;

    // Out of line: the measure is made once, and kept apart it leaves the
    // counter's reading free of its registers.
    __attribute__((noinline)) TSC_SCALE()
    {
        if (!HasInvariantTsc())
            return;
        // Each end of the measure is a monotonic reading between two
        // counter reads, the tightest pair of a few (a thread preempted
        // between the reads would place its reading anywhere in between),
        // the ends about two milliseconds apart.
        auto sample = [](int64_t& nanoseconds, uint64_t& ticks) {
            uint64_t tightest = UINT64_MAX;
            for (int attempt = 0; attempt < 16 && tightest > 2000; ++attempt) {
                const uint64_t before = __rdtsc();
                const int64_t reading = MonotonicNanoseconds();
                const uint64_t after = __rdtsc();
                if (after >= before && after - before < tightest) {
                    tightest = after - before;
                    nanoseconds = reading;
                    ticks = before + (after - before) / 2;
                }
            }
        };
        int64_t startNs = 0, endNs = 0;
        uint64_t startTicks = 0, endTicks = 0;
        sample(startNs, startTicks);
        do
            sample(endNs, endTicks);
        while (endNs - startNs < 2000000);
        if (endTicks <= startTicks)
            return;
        const long double perSecond =
            (long double)(endTicks - startTicks) * 1e9L / (long double)(endNs - startNs);
        ticksPerSecond = perSecond < 1.0L ? 1 : int64_t(perSecond + 0.5L);
        const long double perTick = (long double)(endNs - startNs) / (long double)(endTicks - startTicks);
        // A counter slower than 1 MHz or faster than 100 GHz is no
        // time-stamp counter to trust.
        if (perTick > 1000.0L || perTick < 0.01L)
            return;
        scale = uint64_t(perTick * 4294967296.0L);
        base = endNs;
        baseTicks = endTicks;
        usable = true;
    }
};

const TSC_SCALE& TscScale()
{
    static const TSC_SCALE scale;
    return scale;
}

#endif
}  // namespace

namespace clock_detail {
#if ZANT_TSC_CLOCK
// Only the processor's word is asked before main: the rate is measured
// (two milliseconds) the first time a report asks for it.
const bool g_ticksFromTsc = HasInvariantTsc();
#else
const bool g_ticksFromTsc = false;
#endif
}  // namespace clock_detail

int64_t TickFrequency()
{
#if ZANT_TSC_CLOCK
    if (clock_detail::g_ticksFromTsc)
        return TscScale().ticksPerSecond;
#endif
    return PerformanceFrequency();
}

int64_t PerformanceCounter()
{
#if ZANT_TSC_CLOCK
    const TSC_SCALE& tsc = TscScale();
    if (tsc.usable) {
        // Signed: a core whose counter trails the calibrating core's by a
        // few ticks gives a time just before the base, not a wrap.
        const int64_t ticks = int64_t(__rdtsc() - tsc.baseTicks);
        return tsc.base + int64_t((__int128(ticks) * __int128(tsc.scale)) >> 32);
    }
#endif
    return MonotonicNanoseconds();
}

int64_t PerformanceFrequency() { return kNanosecondsPerSecond; }

void Sleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int ProcessorCount()
{
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(count);
}

} // namespace platform
