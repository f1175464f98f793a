// Helpers of the instruction handlers: operand reads from the code and
// bounded access to the thread's stack and locals.
//
// What always holds: every read of a stack slot below sp is guarded by a
// check of sp; a push happens only when sp is below the stack size.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>

#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

namespace vm_ops {

inline uint8_t U8(VM& vm, VM_THREAD& t) { return vm.code[t.pc++]; }
inline uint16_t U16(VM& vm, VM_THREAD& t)
{
    const uint16_t value = uint16_t(vm.code[t.pc] | (vm.code[t.pc + 1] << 8));
    t.pc += 2;
    return value;
}
inline uint32_t U32(VM& vm, VM_THREAD& t)
{
    const uint8_t* p = vm.code + t.pc;
    t.pc += 4;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline bool Has(const VM_THREAD& t, int32_t n) { return t.sp >= n; }
inline SCRIPT_VALUE& Top(VM_THREAD& t, int32_t fromTop = 1) { return t.values[t.sp - fromTop]; }

// The unset slot at sp, or null when the stack is full.
inline SCRIPT_VALUE* Slot(VM_THREAD& t)
{
    if (t.sp >= VM_THREAD::kStackSize)
        return nullptr;
    return &t.values[t.sp];
}
inline bool PushInteger(VM_THREAD& t, int32_t value)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->SetInteger(value);
    ++t.sp;
    return true;
}
inline bool PushFloat(VM_THREAD& t, float value)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->SetFloat(value);
    ++t.sp;
    return true;
}
inline bool PushBoolean(VM_THREAD& t, bool value)
{
    SCRIPT_VALUE* slot = Slot(t);
    if (!slot)
        return false;
    slot->SetBoolean(value ? 1 : 0);
    ++t.sp;
    return true;
}
// Numbers and booleans are plain words: the run loop's most frequent moves
// copy and drop them in place, as SCRIPT_VALUE's own operations would;
// every other type goes through those operations (ownership, references).
inline bool IsPlain(const SCRIPT_VALUE& v)
{
    return v.type == TYPE_NUMERIC || v.type == TYPE_BOOLEAN || v.type == TYPE_NONE || v.type == TYPE_NIL;
}
inline void DropValue(SCRIPT_VALUE& v)
{
    if (IsPlain(v)) {
        v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
        v.a = 0;
        v.type = TYPE_NONE;
    } else {
        v.Clear();
    }
}
// Copies into an unset slot (SCRIPT_VALUE::Assign).
inline void CopyInto(SCRIPT_VALUE& slot, const SCRIPT_VALUE& source)
{
    if (source.type == TYPE_NUMERIC) {
        slot.type = TYPE_NUMERIC;
        slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
        slot.a = source.a;
        slot.b = source.b;
    } else if (source.type == TYPE_BOOLEAN) {
        slot.type = TYPE_BOOLEAN;
        slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
        slot.a = source.a & 0xFFu;
    } else {
        slot.Assign(source);
    }
}
inline void PopOne(VM_THREAD& t) { DropValue(t.values[--t.sp]); }

// Local n of the current frame, or null when it lies outside the stack.
inline SCRIPT_VALUE* LocalAt(VM_THREAD& t, uint32_t n)
{
    const uint32_t index = (t.GetFrameBase() + n) & 0xFFFFu;
    return index < uint32_t(VM_THREAD::kStackSize) ? &t.values[index] : nullptr;
}
inline uint32_t LocalIndex(VM_THREAD& t, uint32_t n) { return (t.GetFrameBase() + n) & 0xFFFFu; }

// Closes the innermost frame: every value from its base up to the top is
// unset (those above the top are unset already), sp = base.
inline void CloseFrame(VM_THREAD& t)
{
    if (t.frameCount <= 0)
        return;
    const int32_t base = int32_t(std::min<uint32_t>(t.GetFrameBase(), uint32_t(VM_THREAD::kStackSize)));
    --t.frameCount;
    while (t.sp > base)
        t.values[--t.sp].Clear();
    if (t.sp < base)
        return;  // a frame above the top: nothing of it is stacked
}

inline GLOBAL* GlobalAt(VM& vm, uint32_t g) { return g < vm.globalCount ? &vm.globals[g] : nullptr; }

}  // namespace vm_ops
