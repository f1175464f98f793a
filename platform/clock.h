// Time and processor services: the high-resolution performance counter,
// sleeping and the processor count.
#pragma once

#include <cstdint>

namespace platform {

// Monotonic counter in ticks, and ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

// Sleep(0) gives up the rest of the time slice.
void Sleep(uint32_t milliseconds);

int ProcessorCount();

} // namespace platform
