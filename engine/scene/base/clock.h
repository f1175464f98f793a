// qzcClock: the time base of one animation. Turns seconds into frames at a
// frame rate and folds every frame that leaves the range back into it by the
// behaviour of the end it left by (clamp, loop, ping-pong).
//
// What must always hold: the current frame is the folded form of the
// unclipped frame as of the last positioning or step. Every product and sum
// is rounded to a 32-bit float before it is stored or used further.
#pragma once

#include "engine/foundation/reference.h"

enum qzOutOfRangeType : int32_t {
    qzORT_CLAMP = 0,
    qzORT_LOOP = 1,
    qzORT_PINGPONG = 2,
};

struct qzsInterval {
    float start, end;
};

class HALVEK_API qzcClock : public qzcReference {
    QZ_CLASS(qzcClock)
public:
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    const qzsInterval& GetRange() const { return m_range; }
    qzOutOfRangeType GetStartBehavior() const { return m_startBehavior; }
    qzOutOfRangeType GetEndBehavior() const { return m_endBehavior; }
    float GetFps() const { return m_fps; }
    float GetCurrentFrame() const { return m_frame; }
    float GetUnclippedFrame() const { return m_unclipped; }
    float GetFrameStep() const { return m_frameStep; }
    float GetTickCount() const { return m_time; }
    float GetTimeStep() const { return m_timeStep; }

    void SetRange(float start, float end) { m_range = {start, end}; }
    void SetStartBehavior(qzOutOfRangeType behavior) { m_startBehavior = behavior; }
    void SetEndBehavior(qzOutOfRangeType behavior) { m_endBehavior = behavior; }
    void SetRangeBehavior(qzOutOfRangeType start, qzOutOfRangeType end);
    void SetFps(float fps) { m_fps = fps; }

    void SetCurrentTime(float t);
    void SetCurrentFrame(float f);
    void StepByTime(float dt);
    void StepByFrame(float df);
    void Update(float dt);

    // Folds frame into the range: -1 when clamped at the start, 1 when
    // clamped at the end, else 0. A range of zero length folds to its start
    // under loop and ping-pong (no remainder by zero).
    static int32_t WrapFrame(qzOutOfRangeType startBehavior, qzOutOfRangeType endBehavior,
                             const qzsInterval& range, float& frame);

protected:
    qzcClock() = default;

private:
    qzsInterval m_range = {0.0f, 0.0f};
    qzOutOfRangeType m_startBehavior = qzORT_CLAMP;
    qzOutOfRangeType m_endBehavior = qzORT_LOOP;
    float m_fps = 30.0f;
    float m_frame = 0.0f;
    float m_unclipped = 0.0f;
    float m_frameStep = 0.0f;
    float m_time = 0.0f;
    float m_timeStep = 0.0f;
};
