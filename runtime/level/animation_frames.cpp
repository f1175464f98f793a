// The frame arithmetic shared by level animation plays and the interactive
// object's animation (see animation_frames.h).
#include "runtime/level/animation_frames.h"

#include <cmath>

namespace {

// The window a .. b against the span [lo, hi); a window given backwards
// counts too.
bool Meets(float a, float b, float lo, float hi)
{
    return (a >= lo && b < hi) || (lo <= a && a < hi) || (lo <= b && b < hi) || (a <= lo && b > hi);
}

} // namespace

qzcClock* FirstClock(qzcScene* animation)
{
    return animation && animation->GetClockCount() > 0 ? animation->GetClock(0) : nullptr;
}

uint32_t FrameNumber(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 4294967040.0f ? 4294967040u : uint32_t(value);
}

void RestartClock(qzcClock& clock, bool reverse)
{
    clock.SetCurrentFrame(reverse ? clock.GetRange().end - 1.0f : 0.0f * clock.GetFps());
}

float NextPlayFrame(const qzcClock& clock, float dt, bool reverse, uint32_t first, uint32_t end, bool loop,
                    bool& finished)
{
    if (reverse)
        dt = -dt;
    const float t = clock.GetFps() * (clock.GetTickCount() + dt);
    const float low = float(first);
    const float high = float(end);
    if (t < low) {
        if (loop)
            return t + high;
        finished = true;
        return low;
    }
    if (t >= high) {
        if (loop)
            return t - high;
        finished = true;
        return high - 1.0f;
    }
    return t;
}

bool PassedFrameWindow(const qzcClock& clock, float previous, float a, float b)
{
    const float start = clock.GetRange().start;
    const float end = clock.GetRange().end;
    const float length = end - start;
    const float p = previous - start;
    float c = clock.GetCurrentFrame() - start;
    if (c < p)
        c = p;
    if (std::trunc(p) == std::trunc(c))
        return false;
    // The end wrap subtracts both range ends from the current frame.
    return Meets(a, b, p, c) || (p <= 0.0f && Meets(a, b, p + length, length)) ||
           (c >= length && Meets(a, b, 0.0f, c - end - start));
}
