// The character's per-frame step, which the scene runs for every character
// before the physics step: the body follows the script process, the clocks
// of the playing animations advance, the height and the ground distance
// are measured, the scripts run, the slots are blended into the skin, the
// root motion is gathered, the fade of the previous group counts down and
// the node constraints apply; with the debug key held the box, velocity
// and heading are drawn.
//
// What always holds: without a running process or a skin the step ends
// early; without a blender no clock advances and nothing is blended;
// without a body no body work is done; each clock advances once per frame
// whatever number of slots plays it; script calls from here push exactly
// the arguments the called function takes, or are skipped with the stack
// as it was. The step never moves the body by the root motion (scripts
// read it). Main thread only.
#include <cmath>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/physics/debug_draw_shapes.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/navigation/level_items.h"
#include "runtime/physics/aabb.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr float kDebugLineLength = 100.0f;

// Calls the function with the numbers when it takes exactly `count`
// arguments and the main thread's stack has room for them; false (the
// stack as it was) otherwise.
bool CallWithNumbers(const SCRIPT_VALUE& function, const float* numbers, uint32_t count, int32_t extraInteger,
                     SCRIPT_VALUE* result)
{
    // The test comes before any push, so a refusal leaves the stack alone. A call that fills the
    // stack exactly to kStackLimit is still allowed.
    if (function.type != TYPE_FUNCTION || !MainVMThread ||
        MainVMThread->sp + int32_t(count) > int32_t(PLAYER::kStackLimit))
        return false;
    // Four arguments are the most this helper can carry. The fourth comes from extraInteger, so
    // numbers needs only three entries even when count is 4.
    SCRIPT_VALUE arguments[4];
    for (uint32_t i = 0; i < count && i < 4; ++i) {
        if (i == 3)
            arguments[i].InitInteger(extraInteger);
        else
            arguments[i].InitFloat(numbers[i]);
    }
    return CallScriptFunctionWith(function, arguments, count, result);
}

} // namespace

void PLAYER::UpdateAnimationOnly()
{
    // The flag holds back only SCRIPTABLE::UpdateFrame. The frame functions and motion functions
    // called from Blend still run in this mode.
    skipScripts = 1;
    UpdateFrame();
    skipScripts = 0;
}

float PLAYER::GetGroundDistance()
{
    // The probe length is also the answer when there is no world or no body to measure with.
    float distance = kGroundProbe;
    PHYSIC* world = scene ? scene->GetPhysic() : nullptr;
    if (world && body)
        world->GetGroundHeight(body, &footRadius, &distance);
    return distance;
}

void PLAYER::UpdateFrame()
{
    if (!m_process)
        return;
    // The list test must stay first: the flags are read only once the process is known to be
    // listed, so a pointer to one that has gone is not followed.
    const bool running = IsListedProcess(m_process) && (m_process->flags & PROCESS_ID::kAlive) &&
                         !(m_process->flags & PROCESS_ID::kEnded);
    // This stands before the early return so that the body of a stopped script is switched off as
    // well.
    if (body)
        body->SetActive(running);
    if (!running)
        return;
    m_profiler.Start();
    const float dt = GetFrameTime();
    // Both nodes are needed for the height below. Each way out after Start has to stop the
    // profiler, here and at the end.
    if (!rootNode || !headNode) {
        m_profiler.Stop();
        return;
    }
    // The clocks move before the scripts run and before Blend, so both see the frames of this
    // step.
    AdvanceClocks(dt);
    // The height is the vertical distance from root to head, for example 180 - 5 = 175. It is
    // taken before Blend, so it does not include the pose blended in this step.
    const float height = WorldZ(headNode.get()) - WorldZ(rootNode.get());
    cylinder.height = height;
    if (body) {
        body->SetHeight(height);
        body->distanceToFloor = GetGroundDistance();
    }
    if (SCENE_LEVEL* level = scene ? scene->GetLevel() : nullptr)
        level->GetLastHitName(floorMaterial);
    // Scripts run ahead of Blend, so a slot they start or change here is blended in the same
    // frame.
    if (!skipScripts)
        SCRIPTABLE::UpdateFrame();
    Blend(dt);
    // The countdown follows Blend, so the first blended frame of a fade uses the full remaining
    // count. Stopping at exactly 0 makes the next Blend treat the fade as finished.
    if (blendPreviousRemaining > 0.0f) {
        blendPreviousRemaining -= dt * kFadeFramesPerSecond;
        if (blendPreviousRemaining < 0.0f)
            blendPreviousRemaining = 0.0f;
    }
    ApplyNodeConstraints();
    DrawDebug();
    if (PHYSIC* world = scene ? scene->GetPhysic() : nullptr)
        world->Refresh();
    m_profiler.Stop();
}

void PLAYER::AdvanceClocks(float dt)
{
    if (!blender)
        return;
    const uint32_t n = CountActiveSlots();
    for (uint32_t i = 0; i < n; ++i) {
        const BLEND_SLOT& slot = blendSlots[i];
        bool seen = false;
        // Only the first slot that plays an animation moves its clock, and that slot's loop flag
        // decides what happens at the end. Later slots with the same animation are passed over.
        for (uint32_t j = 0; j < i && !seen; ++j)
            seen = blendSlots[j].animation == slot.animation;
        if (seen || slot.animation >= animations.size())
            continue;
        CHARACTER_ANIMATION& record = animations[slot.animation];
        qzcClock* clock = blender->GetClock(record.blenderIndex);
        if (!clock)
            continue;
        // Saved before the clock moves: previousFrame to currentFrame is the stretch played in
        // this step, which the script functions receive.
        record.previousFrame = clock->GetCurrentFrame();
        // raw is kept apart from the frame read back from the clock, because the end tests below
        // need the unwrapped value. A tick count of 1.0 with dt 0.02 at 30 frames per second gives
        // raw 30.6.
        const float raw = (clock->GetTickCount() + dt) * clock->GetFps();
        clock->SetCurrentFrame(raw);
        record.currentFrame = clock->GetCurrentFrame();
        const float end = clock->GetRange().end;
        // A slot that does not loop holds one frame before the end. With end 40, a raw of 39.2 is
        // set back to 39, and this repeats in each later step.
        if (!slot.loop && raw >= end - 1.0f) {
            clock->SetCurrentFrame(end - 1.0f);
            record.currentFrame = clock->GetCurrentFrame();
        } else if (slot.loop && raw >= end) {
            // The overrun is carried past the loop point so that no time is lost. With end 40, raw
            // 40.6 and loop point 10 the clock goes to 10.6. The current frame can then be below
            // the previous one, which CallOnFrameFunction looks for.
            clock->SetCurrentFrame((raw - end) + float(record.loopPoint));
            record.currentFrame = clock->GetCurrentFrame();
        }
    }
}

void PLAYER::Blend(float dt)
{
    animationProfiler.Start();
    // Cleared before the early return, so scripts read zero root motion when nothing is blended.
    for (int c = 0; c < 3; ++c)
        animationVelocity[c] = animationAngles[c] = 0.0f;
    const uint32_t n = CountActiveSlots();
    if (n == 0 || !blender) {
        animationProfiler.Stop();
        return;
    }
    // r is the share of the previous group and keep that of the current one. With 3 of 12 frames
    // remaining they are 0.25 and 0.75; without a fade they are 0 and 1, which silences the
    // previous group.
    float r = 0.0f;
    float keep = 1.0f;
    if (blendPreviousRemaining > 0.0f && blendPreviousFrames > 0.0f) {
        r = blendPreviousRemaining / blendPreviousFrames;
        keep = 1.0f - r;
    }
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float angles[3] = {0.0f, 0.0f, 0.0f};
    blender->Reset(0, blender->GetNodeCount() - 1);
    // Scripts called below may change the slots: each step reads them anew.
    for (uint32_t i = 0; i < kBlendSlots && blendSlots[i].active && blender; ++i) {
        const uint32_t animation = blendSlots[i].animation;
        if (animation >= animations.size())
            break;
        // This reference must not be used after CallOnFrameFunction, since the script may change
        // the animations. The index is therefore tested again before ApplySlotMotion.
        const CHARACTER_ANIMATION& record = animations[animation];
        float w = record.factor;
        // Slots below staticSlotCount keep their full factor during a fade. From there up to
        // currentSlotStart lies the previous group, and after it the current one.
        if (i >= staticSlotCount)
            w *= i < currentSlotStart ? r : keep;
        qzcClock* clock = blender->GetClock(record.blenderIndex);
        if (w > 0.0f) {
            // If no weight results or the clock is missing, w becomes 0, so the slot gives no root
            // motion either.
            const float e = ComputeSlotWeights(i, 0, n, w);
            if (e != 0.0f && clock)
                blender->AddBlend(record.blenderIndex, clock->GetCurrentFrame(), nodeBlends.data(),
                                  int32_t(nodeBlends.size()));
            else
                w = 0.0f;
        }
        // The call does not depend on w: a slot of the current group with zero weight still
        // reports its frames, while slots below currentSlotStart do not.
        if (i >= currentSlotStart && clock)
            CallOnFrameFunction(animation, *clock);
        if (w > 0.0f && animation < animations.size())
            ApplySlotMotion(i, w, translation, angles, dt);
    }
    // The summed translation is in the body's axes and is turned by the rows of its matrix; (0, 2,
    // 0) becomes twice row 1. The angles are added unturned. Without the flag both results stay
    // zero.
    if (takeAnimationForce) {
        const qzsMatrix3x4 m = GetBodyMatrix();
        for (int c = 0; c < 3; ++c) {
            animationVelocity[c] += translation[0] * m(0, c) + translation[1] * m(1, c) + translation[2] * m(2, c);
            animationAngles[c] += angles[c];
        }
    }
    // Tested again because a script called in the loop may have released the blender.
    if (blender)
        blender->Update(animationControl, 0.0f);
    animationProfiler.Stop();
}

void PLAYER::CallOnFrameFunction(uint32_t animation, const qzcClock& clock)
{
    if (animation >= animationFrameFunctions.Count() || animation >= animations.size())
        return;
    SCRIPT_VALUE function;
    // Held in a local value during the call, since the script may change the table it came from.
    function.Assign(animationFrameFunctions.At(animation));
    if (function.type != TYPE_FUNCTION)
        return;
    const CHARACTER_ANIMATION& record = animations[animation];
    const float start = clock.GetRange().start;
    // After a wrap the stretch starts at the loop point: previous 39.6, current 10.6 and loop
    // point 10 pass 10 and 10.6 when the range starts at 0. With loop point 0 the previous frame
    // is passed unchanged.
    float p = record.previousFrame;
    if (record.previousFrame > record.currentFrame && record.loopPoint > 0)
        p = float(record.loopPoint);
    const float numbers[3] = {p - start, record.currentFrame - start, clock.GetRange().end - start};
    CallWithNumbers(function, numbers, 3, 0, nullptr);
}

void PLAYER::ApplySlotMotion(uint32_t slot, float weight, float translation[3], float angles[3], float dt)
{
    const uint32_t animation = blendSlots[slot].animation;
    // A slot limited to a node list moves only those nodes and adds nothing to the root motion.
    if (blendSlots[slot].nodeList != -1 || weight == 0.0f || animation >= animations.size())
        return;
    const CHARACTER_ANIMATION& record = animations[animation];
    if (record.flags & CHARACTER_ANIMATION::kVelocityActive)
        for (int c = 0; c < 3; ++c)
            translation[c] += record.velocity[c] * weight;
    if (!(record.flags & CHARACTER_ANIMATION::kFunctionActive) || record.function.type != TYPE_FUNCTION)
        return;
    SCRIPT_VALUE function;
    function.Assign(record.function);
    // A function with three parameters gets the previous frame, the current frame and dt; one with
    // four also gets the animation index. Other counts are not called.
    const int32_t declared = DeclaredParameterCount(function);
    if (declared != 3 && declared != 4)
        return;
    const float numbers[3] = {record.previousFrame, record.currentFrame, dt};
    SCRIPT_VALUE result;
    // The script may change the animations, so record is not read from here on.
    if (!CallWithNumbers(function, numbers, uint32_t(declared), int32_t(animation), &result))
        return;
    float v[3];
    // Items 0 to 2 of the returned list are translation and items 3 to 5 are angles, each part
    // optional. At weight 0.5 the list (0, 2, 0, 0, 0, 5) adds 1 to y and 2.5 to the z angle.
    if (ListToPoint3(result, v, 0))
        for (int c = 0; c < 3; ++c)
            translation[c] += v[c] * weight;
    if (ListToPoint3(result, v, 3))
        for (int c = 0; c < 3; ++c)
            angles[c] += v[c] * weight;
}

void PLAYER::ApplyNodeConstraints()
{
    if (!body)
        return;
    if (positionConstraintNode) {
        const qzsPoint3f t = positionConstraintNode->GetNodeTM().getPosition();
        qzsPoint3f position;
        body->GetPosition(&position);
        // The body is shifted by the gap between the wanted point and the node. With the body at x
        // 100, the point at 50 and the node at 47, it goes to 103.
        const qzsPoint3f moved(position.x + positionConstraintPoint[0] - t.x,
                               position.y + positionConstraintPoint[1] - t.y,
                               position.z + positionConstraintPoint[2] - t.z);
        body->SetPosition(&moved);
        // Root motion and speed are cleared so that neither pulls the body off the constraint.
        for (float& v : animationVelocity)
            v = 0.0f;
        body->SetSpeed(0.0f, 0.0f, 0.0f);
    }
    if (!rotationConstraintNode)
        return;
    float x = pitch;
    float y = roll;
    float z = body->GetRotationZ();
    const qzsMatrix3x4& object = rotationConstraintNode->GetObjectTM();
    // Mode 1 corrects the heading only, mode 2 roll and heading, higher modes pitch too. Angles a
    // mode leaves out keep the values read above, and SetRotation runs in every mode.
    if (rotationConstraintMode == 1) {
        qzsPoint3f u = object.getRow(1);
        const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        if (length > 0.0f)
            u = qzsPoint3f(u.x / length, u.y / length, u.z / length);
        // The clamp keeps rounding from taking acos out of its domain. Row (1, 0, 0) gives -90 and
        // (-1, 0, 0) gives 450, the same direction as 90.
        float heading = -std::acos(std::fmax(-1.0f, std::fmin(1.0f, u.y))) * 180.0f / qzPI;
        if (u.x < 0.0f)
            heading = 360.0f - heading;
        z -= SignedAngleDegrees(rotationConstraintAngles[2], heading);
    } else if (rotationConstraintMode >= 2) {
        qzsPoint3f e;
        MatrixToEulerDegrees(object, e);
        if (rotationConstraintMode > 2)
            x -= SignedAngleDegrees(rotationConstraintAngles[0], e.x);
        y -= SignedAngleDegrees(rotationConstraintAngles[1], e.y);
        z -= SignedAngleDegrees(rotationConstraintAngles[2], e.z);
    }
    body->SetRotation(x, y, z);
}

void PLAYER::DrawDebug()
{
    if (!IsDebugKeyDown()) {
        if (path)
            path->SetHidden(true);
        return;
    }
    if (body) {
        const float h = body->GetHeight();
        qzsPoint3f position;
        body->GetPosition(&position);
        // The position is the bottom of the box. For height 180 the centre lies 90 above it, with
        // half sizes 18, 18 and 90.
        DebugDrawBox(AABB(qzsPoint3f(position.x, position.y, position.z + h / 2.0f),
                          qzsPoint3f(h / 10.0f, h / 10.0f, h / 2.0f)));
        const float* speed = body->GetSpeed();
        qzsPoint3f v(speed[0] * 100.0f, speed[1] * 100.0f, speed[2] * 100.0f);
        const float square = v.x * v.x + v.y * v.y + v.z * v.z;
        if (square > 0.0f) {
            const float length = std::sqrt(square);
            v = qzsPoint3f(v.x / length, v.y / length, v.z / length);
        }
        qzsColor32 red;
        red.r = 1.0f, red.g = 0.0f, red.b = 0.0f, red.a = 1.0f;
        const qzsPoint3f line[2] = {qzsPoint3f(position.x, position.y, position.z + 100.0f),
                                    qzsPoint3f(position.x + v.x, position.y + v.y, position.z + 100.0f + v.z)};
        DebugDrawLines(line, 1, red);
        const float a = body->GetRotationZ() * qzPI / 180.0f;
        qzsColor32 green;
        green.r = 0.0f, green.g = 1.0f, green.b = 0.0f, green.a = 1.0f;
        // Rotation 0 points along -y and 90 along +x.
        const qzsPoint3f heading[2] = {position,
                                       qzsPoint3f(position.x + kDebugLineLength * std::sin(a),
                                                  position.y - kDebugLineLength * std::cos(a), position.z)};
        DebugDrawLines(heading, 1, green);
    }
    if (path) {
        path->SetSelected(true);
        path->SetHidden(false);
    }
}
