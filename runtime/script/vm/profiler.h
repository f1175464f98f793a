// PROFILER: a call counter and the accumulated performance-counter ticks of
// one script function or one scripted object; the reports of a scripted
// object's timings.
//
// What always holds: total only grows between resets; seconds are ticks
// divided by the counter frequency queried when a report is made. Start and
// Stop run around every script call (the run loop calls StartAt and StopAt
// with the values it reads, one read serving neighbouring calls and
// returns), so they stay inline and call nothing out of line: one increment
// and a read of the raw tick counter (platform::Ticks, the time-stamp
// counter itself where it is steady, turned into seconds only by the
// reports), unless a test has put a fake clock in (a well-predicted test of
// one pointer).
#pragma once

#include <cstdint>

#include "platform/clock.h"

class FUNCTION;
class IO;

class PROFILER {
public:
    using COUNTER = int64_t (*)();

    PROFILER() = default;
    explicit PROFILER(FUNCTION* timed) : owner(timed) {}
    virtual ~PROFILER() = default;

    __attribute__((always_inline)) void Start() { StartAt(Now()); }
    __attribute__((always_inline)) void Stop() { StopAt(Now()); }
    // Start and Stop with the counter value `now` read by the caller, which
    // may share one read between a return and the calls that follow it.
    __attribute__((always_inline)) void StartAt(int64_t now)
    {
        ++calls;
        start = now;
    }
    __attribute__((always_inline)) void StopAt(int64_t now) { total += now - start; }
    void Reset()
    {
        calls = 0;
        total = 0;
    }

    // Accumulated ticks in seconds, and seconds per call ("0" in reports
    // when the profiler never ran).
    double GetTotalSeconds() const;
    double GetSecondsPerCall() const;

    // "<process name>.<function name> <seconds per call> <calls> <total
    // seconds>" ("UNKNOWN." without an owner), then "\r\n", each written as
    // UTF-8 text with its 0 byte. The AND of the writes.
    static bool WriteLine(IO& io, const PROFILER& profiler);

    // Replaces the clock of every profiler (a test's fake clock); nulls
    // restore the tick counter.
    static void SetCounter(COUNTER counter, COUNTER frequency);
    static int64_t CounterFrequency() { return s_frequency ? s_frequency() : platform::TickFrequency(); }

    FUNCTION* owner = nullptr;
    uint32_t calls = 0;
    int64_t total = 0;
    int64_t start = 0;

    // The counter. Forced inline: the run loop is too large for the
    // compiler to inline it there on its own accord, and a call around a
    // read costs as much as the read.
    __attribute__((always_inline)) static int64_t Now()
    {
        if (__builtin_expect(s_counter != nullptr, 0))
            return s_counter();
        return platform::Ticks();
    }

private:
    // Null: the tick counter and its frequency.
    static inline COUNTER s_counter = nullptr;
    static inline COUNTER s_frequency = nullptr;
};
