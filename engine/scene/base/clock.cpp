// qzcClock: stepping, folding and the clock's chunks.
#include "engine/scene/base/clock.h"

#include <cmath>

#include "engine/foundation/storage.h"

// Keeps an unfolded frame position that steps accumulate in, and derives the current frame from it
// by looping, ping-ponging or clamping at the ends of the range. Setters and steppers all store
// the raw position first and then pass a copy through WrapFrame. Saving writes the behaviors,
// range and rate but no position, while CopyIt carries the running position over as well.
QZ_DEFINE_CLASS(qzcClock, Clock, 25, {0})

namespace {

constexpr uint32_t kBehaviorChunk = qzFourCC("ort ");
constexpr uint32_t kRangeChunk = qzFourCC("rang");
constexpr uint32_t kFpsChunk = qzFourCC("fps ");

// Ping-pong: the count of whole lengths is tested for parity in floating
// point, so a frame far outside the range cannot overflow an integer.
bool OddCount(float d, float len)
{
    const float n = std::trunc(d / len);
    return std::fmod(n, 2.0f) != 0.0f;
}

} // namespace

// Folds frame in place. Answers -1 or 1 when it was clamped to start or end, and 0 when it was
// inside the range or was folded. The end itself counts as outside, so a clamped clock standing on
// it answers 1.
int32_t qzcClock::WrapFrame(qzOutOfRangeType startBehavior, qzOutOfRangeType endBehavior, const qzsInterval& range,
                            float& frame)
{
    const float start = range.start;
    const float end = range.end;
    const float len = end - start;
    if (frame < start) {
        if (startBehavior == qzORT_LOOP || startBehavior == qzORT_PINGPONG) {
            // An empty range has no length to fold by: fmod with 0 would give NaN.
            if (len == 0.0f) {
                frame = start;
                return 0;
            }
            const float d = start - frame;
            // With range 0 to 10 and frame -13, d is 13 and r is 3. Looping gives 10 - 3 = 7;
            // ping-pong has one whole length, an odd count, and also gives 7. At -3 the count is
            // 0, so ping-pong gives 3.
            const float r = std::fmod(d, len);
            if (startBehavior == qzORT_LOOP)
                frame = end - r;
            else
                frame = OddCount(d, len) ? end - r : start + r;
            return 0;
        }
        frame = start;
        return -1;
    }
    if (frame >= end) {
        if (endBehavior == qzORT_LOOP || endBehavior == qzORT_PINGPONG) {
            if (len == 0.0f) {
                frame = start;
                return 0;
            }
            const float d = frame - start;
            // With range 0 to 10, looping takes frame 23 to 3, and ping-pong takes 13 to 10 - 3 =
            // 7.
            const float r = std::fmod(d, len);
            if (endBehavior == qzORT_LOOP)
                frame = start + r;
            else
                frame = (!OddCount(d, len) || r == 0.0f) ? start + r : end - r;
            return 0;
        }
        frame = end;
        return 1;
    }
    return 0;
}

void qzcClock::SetRangeBehavior(qzOutOfRangeType start, qzOutOfRangeType end)
{
    m_startBehavior = start;
    m_endBehavior = end;
}

void qzcClock::SetCurrentTime(float t)
{
    const float frame = t * m_fps;
    m_unclipped = frame;
    m_frame = frame;
    WrapFrame(m_startBehavior, m_endBehavior, m_range, m_frame);
    // Taken from the folded frame, so the time stays within the range too, unlike in Update.
    m_time = m_frame / m_fps;
}

void qzcClock::SetCurrentFrame(float f)
{
    m_unclipped = f;
    m_frame = f;
    WrapFrame(m_startBehavior, m_endBehavior, m_range, m_frame);
    m_time = m_frame / m_fps;
}

void qzcClock::StepByTime(float dt)
{
    m_timeStep = dt;
    m_frameStep = dt * m_fps;
    // Steps add to the unfolded position, because the folded one has lost its direction: in
    // ping-pong over 0 to 10, 12 shows as 8 and a step of 1 must show 7, not 9.
    m_unclipped = m_unclipped + m_frameStep;
    m_frame = m_unclipped;
    WrapFrame(m_startBehavior, m_endBehavior, m_range, m_frame);
}

void qzcClock::StepByFrame(float df)
{
    m_frameStep = df;
    m_unclipped = m_unclipped + df;
    m_frame = m_unclipped;
    WrapFrame(m_startBehavior, m_endBehavior, m_range, m_frame);
}

void qzcClock::Update(float dt)
{
    // Time runs on unfolded here, even while the frame loops or is clamped.
    m_time = m_time + dt;
    m_timeStep = dt;
    m_frameStep = dt * m_fps;
    m_unclipped = m_unclipped + m_frameStep;
    m_frame = m_unclipped;
    WrapFrame(m_startBehavior, m_endBehavior, m_range, m_frame);
}

void qzcClock::SaveChunk(qzcStorage* storage)
{
    const int32_t behaviors[2] = {m_startBehavior, m_endBehavior};
    storage->Write(behaviors, sizeof(behaviors), kBehaviorChunk);
    storage->Write(&m_range, sizeof(m_range), kRangeChunk);
    storage->Write(&m_fps, sizeof(m_fps), kFpsChunk);
    qzcReference::SaveChunk(storage);
}

qzEcode qzcClock::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kBehaviorChunk: {
        int32_t behaviors[2];
        const qzEcode result = storage->Read(behaviors, sizeof(behaviors));
        if (result != qzOK)
            return result;
        // The stored numbers are not checked; WrapFrame clamps for a value that is neither loop
        // nor ping-pong.
        m_startBehavior = qzOutOfRangeType(behaviors[0]);
        m_endBehavior = qzOutOfRangeType(behaviors[1]);
        return qzOK;
    }
    case kRangeChunk: {
        qzsInterval range;
        const qzEcode result = storage->Read(&range, sizeof(range));
        if (result != qzOK)
            return result;
        m_range = range;
        // A loaded range puts the clock at its start, since no position is saved.
        m_frame = m_unclipped = range.start;
        return qzOK;
    }
    case kFpsChunk: {
        float fps;
        const qzEcode result = storage->Read(&fps, sizeof(fps));
        if (result != qzOK)
            return result;
        m_fps = fps;
        return qzOK;
    }
    default:
        return qzcReference::LoadChunk(chunk, storage);
    }
}

qzEcode qzcClock::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcReference::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcClock* from = static_cast<qzcClock*>(source);
    m_range = from->m_range;
    m_startBehavior = from->m_startBehavior;
    m_endBehavior = from->m_endBehavior;
    m_fps = from->m_fps;
    m_frame = from->m_frame;
    m_unclipped = from->m_unclipped;
    m_frameStep = from->m_frameStep;
    m_time = from->m_time;
    m_timeStep = from->m_timeStep;
    return qzOK;
}
