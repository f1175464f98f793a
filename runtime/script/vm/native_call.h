// One native call of the run loop, once its row and object are known:
// shared by CallNative's handler and the run loop's own fast path, so that
// both give one behaviour (the object a root for the whole call, the call
// marks, the failure box, the on-change hook, the roots check, the pops).
//
// What always holds: called with the script lock held and the thread's pc
// just past the whole CallNative instruction (sp and pc written back); the
// arguments are the `count` values on top of the stack.
#pragma once

#include <cstdint>
#include <cstddef>

#include "runtime/script/objects/native_row.h"
#include "runtime/script/vm/guarded_call.h"
#include "runtime/script/vm/vm.h"
#include "runtime/script/vm/vm_thread.h"

// What follows a native call that did not simply answer (it failed, its
// object has an on-change function to call, or it left roots behind):
// NATIVE_POP when the call is over and its values are popped,
// NATIVE_AGAIN when it is to run again (pc back on its opcode, nothing
// popped), NATIVE_FAILED when the run fails. `self` is the rooted
// variable of the call.
enum NATIVE_OUTCOME { NATIVE_FAILED, NATIVE_POP, NATIVE_AGAIN };
NATIVE_OUTCOME FinishUnusualNativeCall(VM& vm, VM_THREAD& t, const NATIVE_ROW& row, NATIVE_OBJECT*& self,
                                       bool answered, uint32_t opcodeAt, size_t roots);

// Whether a native call on `object` is followed by its on-change function
// (run only while the tracer is enabled).
inline __attribute__((always_inline)) bool OnChangeDue(const VM& vm, const NATIVE_OBJECT& object)
{
    return vm.tracerEnabled && object.OnChange().type == TYPE_FUNCTION;
}

// SCRIPT_VALUE::Clear of a popped value, in line: only an owned text or
// list leaves it.
inline __attribute__((always_inline)) void ClearPopped(SCRIPT_VALUE& v)
{
    if (!(v.flags & SCRIPT_VALUE::kReference) && v.a != 0 && (v.type == TYPE_STRING || v.type == TYPE_LIST)) {
        v.Clear();
        return;
    }
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 0;
    v.type = TYPE_NONE;
}

// How a native call went: failed (the run fails), answered (the values
// popped, nothing else to do), or over another way (after the failure box,
// the on-change function or the roots check: the call may be to run again).
enum CALL_ENDING { CALL_FAILED, CALL_ANSWERED, CALL_OTHER };

// Runs `row` on `self` with the `count` arguments on top of the stack, then
// pops `popped` values (the arguments, and the object when it was
// stacked), saying how the call went. (Forced inline: the run loop is too
// large for the compiler to inline it of its own accord.)
inline __attribute__((always_inline)) CALL_ENDING CallNativeOn(VM& vm, VM_THREAD& t, const NATIVE_ROW& row,
                                                                NATIVE_OBJECT* self, int32_t count, int32_t popped,
                                                                uint32_t opcodeAt)
{
    // Self stays a root of the thread for the whole call, so that a
    // collection inside the native rebases it.
    t.PushRootHeld(&self);
    const size_t roots = t.GetExtraRootCount();
    self->BeginNativeCall();
    const bool answered = CallNativeGuarded(row.function, vm, t.values + (t.sp - count), &t, self);
    self->EndNativeCall();
    NATIVE_OUTCOME outcome = NATIVE_POP;
    CALL_ENDING how = CALL_ANSWERED;
    if (__builtin_expect(!answered || t.GetExtraRootCount() != roots ||
                             OnChangeDue(vm, *self),
                         0)) {
        outcome = FinishUnusualNativeCall(vm, t, row, self, answered, opcodeAt, roots);
        how = outcome == NATIVE_FAILED ? CALL_FAILED : CALL_OTHER;
    }
    t.PopRootHeld(&self);
    if (outcome == NATIVE_POP) {
        for (int32_t i = 0; i < popped; ++i)
            ClearPopped(t.values[--t.sp]);
    }
    return how;
}

// CallNativeOn answering whether the run goes on.
inline __attribute__((always_inline)) bool InvokeNative(VM& vm, VM_THREAD& t, const NATIVE_ROW& row, NATIVE_OBJECT* self, int32_t count,
                         int32_t popped, uint32_t opcodeAt)
{
    return CallNativeOn(vm, t, row, self, count, popped, opcodeAt) != CALL_FAILED;
}

// Pops a call on a stacked object: its `count` arguments, then the object,
// which owns nothing (sp is the stack top, moved down past them).
inline __attribute__((always_inline)) void PopStackedCall(SCRIPT_VALUE* values, int32_t& sp, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        ClearPopped(values[--sp]);
    SCRIPT_VALUE& object = values[--sp];
    if (object.type != TYPE_OBJECT)
        ClearPopped(object);
    object.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    object.a = 0;
    object.type = TYPE_NONE;
}

// InvokeNative of a native on the object stacked just below its `count`
// arguments, then all of them popped. The stacked value is a root of the
// thread already (a collection inside the native or its on-change function
// rebases it), so the object is read from it again after the call rather
// than being made a root of its own for the call.
inline __attribute__((always_inline)) CALL_ENDING InvokeStackedNative(VM& vm, VM_THREAD& t, const NATIVE_ROW& row,
                                                                       int32_t count, uint32_t opcodeAt)
{
    SCRIPT_VALUE& stacked = t.values[t.sp - count - 1];
    NATIVE_OBJECT* self = stacked.GetObject();
    const size_t roots = t.GetExtraRootCount();
    self->BeginNativeCall();
    const bool answered = CallNativeGuarded(row.function, vm, t.values + (t.sp - count), &t, self);
    if (stacked.type == TYPE_OBJECT && stacked.GetObject())
        self = stacked.GetObject();
    self->EndNativeCall();
    NATIVE_OUTCOME outcome = NATIVE_POP;
    CALL_ENDING how = CALL_ANSWERED;
    if (__builtin_expect(!answered || t.GetExtraRootCount() != roots ||
                             OnChangeDue(vm, *self),
                         0)) {
        outcome = FinishUnusualNativeCall(vm, t, row, self, answered, opcodeAt, roots);
        how = outcome == NATIVE_FAILED ? CALL_FAILED : CALL_OTHER;
    }
    if (outcome == NATIVE_POP) {
        int32_t sp = t.sp;
        PopStackedCall(t.values, sp, count);
        t.sp = sp;
    }
    return how;
}
