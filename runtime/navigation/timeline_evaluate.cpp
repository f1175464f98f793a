// A timeline at work: the watched point projected onto the rail gives t,
// t places the camera on its path, the target on its own, interpolates
// the field of view and drives the animation's first clock; and the
// setters of the rail, its times and its field of view (see level_items.h).
//
// What always holds: t lies in [0, 1] (a rail of no length gives 0); the
// easing maps 0, 0.5 and 1 to themselves; an evaluation writes the target
// only when it answers true with the player not the target. Main thread
// only (the follow camera, the level's natives).
#include <algorithm>

#include "runtime/navigation/level_items.h"

namespace {

// The value between the two ends of a range at t.
float Between(const float range[2], float t) { return range[0] + t * (range[1] - range[0]); }

// The clock's frame at t of its range: ((end - 1) / fps) t fps + start, in
// this order, each step rounded to a float; folded into the range and its
// tick set from it. A clock of no rate has no frame to take: it is left.
void DriveClock(qzcClock& clock, float t)
{
    const qzsInterval& range = clock.GetRange();
    const float fps = clock.GetFps();
    if (fps == 0.0f)
        return;
    float f = (range.end - 1.0f) / fps;
    f = f * t;
    f = f * fps;
    f = f + range.start;
    clock.SetCurrentFrame(f);
}

} // namespace

float TIMELINE::ParamOf(const qzsPoint3f& q) const
{
    const qzsPoint3f d = segmentEnd - segmentStart;
    const float l = d.norm2();
    float t = 0.0f;
    if (l != 0.0f) {
        const float u = ((q - segmentStart) * d) / l;
        t = u > 0.0f ? std::min(u, 1.0f) : 0.0f;  // so also for NaN (a rail too long for floats)
    }
    if (!linear) {
        // Flat at both ends, steepest in the middle.
        const float x = 2.0f * t - 1.0f;
        const float ax = x < 0.0f ? -x : x;
        float e = 1.0f - (1.0f - ax) * (1.0f - ax);
        if (x < 0.0f)
            e = -e;
        t = (e + 1.0f) * 0.5f;
    }
    return t;
}

bool TIMELINE::Evaluate(const qzsPoint3f& q, qzsPoint3f& c, qzsPoint3f& g, float& v)
{
    const float t = ParamOf(q);
    if (animation) {
        if (animation->GetClockCount() > 0)
            DriveClock(*animation->GetClock(0), t);
        animation->Update(0);
        if (!cameraPath)
            return true;
    }
    if (!cameraPath)
        return false;
    cameraPath->GetPositionAt(Between(pathTimes, t), c);
    if (fovActive)
        v = Between(fovRange, t);
    if (playerIsTarget)
        return true;
    if (!targetPath)
        return false;
    targetPath->GetPositionAt(Between(targetPathTimes, t), g);
    return true;
}

void TIMELINE::SetSegment(const qzsPoint3f& a, const qzsPoint3f& b)
{
    segmentStart = a;
    segmentEnd = b;
    segmentSet = 1;
    if (display.Mesh()) {
        // A sphere about the rail's middle, through both ends.
        display.Mesh()->SetBoundingSphere(qzsSphere((a + b) * 0.5f, (a - b).norm() * 0.5f));
        display.Object()->Update(1);
    }
    displayDirty = 1;
}

void TIMELINE::SetTimes(float first, float second)
{
    pathTimes[0] = first;
    pathTimes[1] = second;
    SetSegment(segmentStart, segmentEnd);
}

void TIMELINE::SetTargetTimes(float first, float second)
{
    targetPathTimes[0] = first;
    targetPathTimes[1] = second;
    SetSegment(segmentStart, segmentEnd);
}

void TIMELINE::SetFov(bool active, float begin, float end)
{
    fovActive = active ? 1 : 0;
    fovRange[0] = begin;
    fovRange[1] = end;
}
