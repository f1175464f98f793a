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
#include <cstdint>

#include "runtime/level/animation_frames.h"
#include "runtime/level/objects/object.h"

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
        RestartClock(*clock, reverse);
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
    previousFrame = clock->GetCurrentFrame();
    bool ended = false;
    const float frame = NextPlayFrame(*clock, dt, reverse, firstFrame, endFrame, loop, ended);
    if (ended)
        finished = 1;
    clock->SetCurrentFrame(frame);
}

bool OBJECT::InAnimationFrame(qzcScene* animation, float a, float b) const
{
    qzcClock* clock = FirstClock(animation);
    if (!clock || animation != currentAnimation.get())
        return false;
    return PassedFrameWindow(*clock, previousFrame, a, b);
}
