// Core natives of small mathematics: the random seed ("_Randomize"), the
// signed difference of two angles ("_SubAngle") and the meeting of two
// time windows on a looping track ("_Framing").
//
// What always holds: the angle is computed in single precision with the
// constant 3.14159 for pi, as scripts were tuned against; the seed set here
// is the calling thread's own seed of the Rand instruction.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "runtime/script/natives/core_natives.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

namespace core_natives {

namespace {

constexpr float kPi = 3.14159f;

bool NumberAsFloat(const SCRIPT_VALUE& value, float& out)
{
    if (value.type != TYPE_NUMERIC)
        return false;
    out = value.AsFloat();
    return true;
}

float SubtractAngles(float first, float second)
{
    const float r1 = first * kPi / 180.0f;
    const float r2 = second * kPi / 180.0f;
    const float c = std::clamp(std::cos(r2) * std::cos(r1) + std::sin(r2) * std::sin(r1), -1.0f, 1.0f);
    float d = std::acos(c);
    if (std::cos(r1) * std::sin(r2) - std::cos(r2) * std::sin(r1) < 0.0f)
        d = -d;
    const float e = d * 180.0f / kPi;
    return e > 180.0f ? 360.0f - e : e;
}

// Whether (previous1, next1] meets (previous2, next2] on a track that loops
// at `end`, the second window taken also past the loop point.
bool WindowsMeet(float previous1, float next1, float previous2, float next2, float end)
{
    const float a = previous1;
    const float b = next1;
    auto meets = [a, b](float c, float d) {
        return (c <= a && d > b) || (c <= a && d > a) || (c <= b && d > b) || (c >= a && d < b);
    };
    return meets(previous2, next2) || (previous2 < 0.0f && meets(previous2 + end, end)) ||
           (next2 >= end && meets(0.0f, next2 - end));
}

} // namespace

bool Randomize(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    VM::randomSeed = uint32_t(uint64_t(std::time(nullptr)));
    thread->result.Clear();
    return true;
}

bool SubAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    float first;
    float second;
    if (!NumberAsFloat(arguments[0], first) || !NumberAsFloat(arguments[1], second))
        return false;
    thread->result.Clear();
    thread->result.SetFloat(SubtractAngles(first, second));
    return true;
}

bool Framing(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    float previous1;
    float next1;
    if (!NumberAsFloat(arguments[0], previous1) || !NumberAsFloat(arguments[1], next1) ||
        arguments[2].type != TYPE_LIST || !arguments[2].GetList())
        return false;
    const LIST& window = *arguments[2].GetList();
    float second[3];
    for (uint32_t i = 0; i < 3; ++i)
        if (i >= window.Count() || !NumberAsFloat(window.At(i), second[i]))
            return false;
    SetResultBoolean(thread, WindowsMeet(previous1, next1, second[0], second[1], second[2]));
    return true;
}

} // namespace core_natives
