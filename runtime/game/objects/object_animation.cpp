// The interactive object's one playing animation: starting it on the
// object's node, stepping its first clock once per update (wrapping at the
// ends when it loops, else stopping at the last frame reached and marking
// it finished), and the test of whether the last step passed over a window
// of frames.
//
// What always holds: frames are counted on the animation's first clock;
// `firstFrame` and `endFrame` are its range truncated, frames run from
// `firstFrame` to `endFrame` - 1; `previousFrame` is the clock's frame
// before the last step. An animation without a clock never moves. Main
// thread only.
#include <cmath>
#include <cstdint>

#include "runtime/game/objects/object.h"

namespace {

qzcClock* FirstClock(qzcScene* animation)
{
    return animation && animation->GetClockCount() > 0 ? animation->GetClock(0) : nullptr;
}

// The window a .. b against the span [lo, hi); a window given backwards
// counts too.
bool Meets(float a, float b, float lo, float hi)
{
    return (a >= lo && b < hi) || (lo <= a && a < hi) || (lo <= b && b < hi) || (a <= lo && b > hi);
}

// A range end truncated to a frame number; a clock range read from a file
// may be negative or not a number, which has no unsigned frame: 0.
uint32_t FrameNumber(float value)
{
    if (!(value > 0.0f))
        return 0;
    return value >= 4294967040.0f ? 4294967040u : uint32_t(value);
}

} // namespace

void OBJECT::PlayAnimation(uint32_t id, bool backwards, bool looping)
{
    if (node)
        qzRemoveAnimation(node.get());
    currentAnimation = animations[int32_t(id)];
    reverse = backwards ? 1 : 0;
    loop = looping ? 1 : 0;
    finished = 0;
    if (qzcClock* clock = FirstClock(currentAnimation.get())) {
        const qzsInterval& range = clock->GetRange();
        if (reverse)
            clock->SetCurrentFrame(range.end - 1.0f);
        else
            clock->SetCurrentTime(0.0f);
        previousFrame = clock->GetCurrentFrame();
        firstFrame = FrameNumber(range.start);
        endFrame = FrameNumber(range.end);
    }
    if (node)
        qzSetAnimation(node.get(), currentAnimation.get());
}

void OBJECT::StepAnimation(float dt)
{
    qzcClock* clock = FirstClock(currentAnimation.get());
    if (!clock)
        return;
    if (reverse)
        dt = -dt;
    previousFrame = clock->GetCurrentFrame();
    const float t = (clock->GetTickCount() + dt) * clock->GetFps();
    const float first = float(firstFrame);
    const float end = float(endFrame);
    float frame = t;
    if (t < first) {
        if (loop) {
            frame = t + end;
        } else {
            frame = first;
            finished = 1;
        }
    } else if (t >= end) {
        if (loop) {
            frame = t - end;
        } else {
            frame = end - 1.0f;
            finished = 1;
        }
    }
    clock->SetCurrentFrame(frame);
}

bool OBJECT::InAnimationFrame(qzcScene* animation, float a, float b) const
{
    qzcClock* clock = FirstClock(animation);
    if (!clock || animation != currentAnimation.get())
        return false;
    const float start = clock->GetRange().start;
    const float length = clock->GetRange().end - start;
    const float p = previousFrame - start;
    float c = clock->GetCurrentFrame() - start;
    if (p > c)
        c = p;
    if (std::trunc(p) == std::trunc(c))
        return false;
    return Meets(a, b, p, c) || (p <= 0.0f && Meets(a, b, p + length, length)) ||
           (c >= length && Meets(a, b, 0.0f, c - clock->GetRange().end - start));
}
