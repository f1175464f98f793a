// The run loop's fast paths on values (run_loop.cpp and the parts of it
// it includes, its only reader): plain values (numbers and booleans)
// copied, stored and dropped in place, the loop's reads of the code, and
// the fields of plain instances of script classes.
//
// What always holds: each helper gives exactly what SCRIPT_VALUE's own
// operations (or the handler it names) would leave, on the values it
// accepts, and a helper that answers false has changed nothing; every
// helper is forced inline: the run loop is too large for the compiler to
// inline them of its own accord.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/script_value.h"
#include "runtime/script/vm/native_call.h"
#include "runtime/script/vm/vm_numbers.h"
#include "runtime/script/vm/vm_thread.h"

#define ZANT_INLINE inline __attribute__((always_inline))

namespace {

// Plain values in the loop's fast paths: numbers and booleans own nothing,
// so they are copied and dropped in place, exactly as SCRIPT_VALUE's own
// operations would leave them.
ZANT_INLINE bool IsNumberOrBoolean(const SCRIPT_VALUE& v) { return v.type == TYPE_NUMERIC || v.type == TYPE_BOOLEAN; }
ZANT_INLINE bool OwnsNothing(const SCRIPT_VALUE& v)
{
    return v.type == TYPE_NUMERIC || v.type == TYPE_BOOLEAN || v.type == TYPE_NONE || v.type == TYPE_NIL;
}
// Clear of a value that owns nothing.
ZANT_INLINE void Unset(SCRIPT_VALUE& v)
{
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 0;
    v.type = TYPE_NONE;
}
ZANT_INLINE void StoreIntegerIn(SCRIPT_VALUE& v, int32_t value)
{
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 1;
    v.b = uint32_t(value);
}
ZANT_INLINE void StoreFloatIn(SCRIPT_VALUE& v, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = 0;
    v.b = bits;
}
ZANT_INLINE void StoreNumberIn(SCRIPT_VALUE& v, NUMBER n)
{
    v.type = TYPE_NUMERIC;
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.a = n.integer ? 1 : 0;
    v.b = n.bits;
}
// StoreNumberIn by the kind of the number, as StoreIntegerIn or
// StoreFloatIn: where the number is the answer of a rule of vm_numbers.h,
// the compiler merges this test with the rule's own test of the kinds.
ZANT_INLINE void StoreKindOfNumberIn(SCRIPT_VALUE& v, NUMBER n)
{
    if (n.integer)
        StoreIntegerIn(v, int32_t(n.bits));
    else
        StoreFloatIn(v, FloatOf(n));
}
// A number or boolean copied into an unset slot (SCRIPT_VALUE::Assign).
ZANT_INLINE void CopyPlainInto(SCRIPT_VALUE& slot, const SCRIPT_VALUE& source)
{
    slot.type = source.type;
    slot.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    if (source.type == TYPE_NUMERIC) {
        slot.a = source.a;
        slot.b = source.b;
    } else {
        slot.a = (slot.a & ~uintptr_t(0xFF)) | uint8_t(source.a);
    }
}
// SCRIPT_VALUE::SetFunction into an unset value, kept in the loop.
ZANT_INLINE void StoreFunctionIn(SCRIPT_VALUE& v, NATIVE_OBJECT* bound, FUNCTION* function)
{
    v.type = TYPE_FUNCTION;
    v.a = reinterpret_cast<uintptr_t>(bound);
    v.b = reinterpret_cast<uintptr_t>(function);
}
// The base by which the loop's fast paths find locals: the frame's base,
// or the stack's end for a frame based past it (whose locals wrap around
// the 16-bit index: only the handlers reach them). A local's index is then
// base plus its byte, within the stack or its guard slots, which are unset.
ZANT_INLINE uint32_t FastBase(uint32_t frameBase) { return std::min<uint32_t>(frameBase, VM_THREAD::kStackSize); }
ZANT_INLINE uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
ZANT_INLINE uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// SCRIPT_VALUE::Clear, kept in the loop (native_call.h).
ZANT_INLINE void ClearValue(SCRIPT_VALUE& v) { ClearPopped(v); }

// Clear of the result register, which is mostly unset already.
ZANT_INLINE void ClearResult(SCRIPT_VALUE& r)
{
    if (r.type != TYPE_NONE || r.a != 0 || (r.flags & SCRIPT_VALUE::kReference))
        r.Clear();
}

// Whether PushResult; Pop 1 of the result `r`, with sp the stack top, only
// unsets it: it pushes a number, a boolean or nothing, which would own
// nothing and be popped at once, its slot left unset as every value at sp
// and above.
ZANT_INLINE bool ResultDroppable(const SCRIPT_VALUE& r, int32_t sp)
{
    return sp + 1 < VM_THREAD::kStackSize && (IsNumberOrBoolean(r) || r.type == TYPE_NONE);
}

// A value that only ever holds a number or a boolean, which own nothing:
// it needs no destructor.
union PLAIN_VALUE {
    SCRIPT_VALUE value;
    PLAIN_VALUE() : value() {}
    ~PLAIN_VALUE() {}
};

ZANT_INLINE void StoreBooleanIn(SCRIPT_VALUE& v, bool answer)
{
    v.flags &= uint8_t(~SCRIPT_VALUE::kReference);
    v.type = TYPE_BOOLEAN;
    v.a = answer ? 1 : 0;
}

// An instance of a script class itself (not of a kind derived from it),
// whose fields the fast paths may read and write in place.
ZANT_INLINE SCRIPTABLE_OBJECT* PlainInstance(const SCRIPT_VALUE& v)
{
    if (v.type != TYPE_OBJECT || !v.GetObject())
        return nullptr;
    NATIVE_OBJECT* object = v.GetObject();
    // The same type information object (the usual case; anything else
    // takes the handlers' way).
    return &typeid(*object) == &typeid(SCRIPTABLE_OBJECT) ? static_cast<SCRIPTABLE_OBJECT*>(object) : nullptr;
}

// GetObjectField of a number or boolean field of a plain instance: its
// copy into `slot`. False, with nothing changed, for any other case (the
// handler's way).
ZANT_INLINE bool CopyPlainField(SCRIPTABLE_OBJECT* instance, uint32_t field, SCRIPT_VALUE& slot)
{
    if (!instance || field >= instance->SCRIPTABLE_OBJECT::GetFieldCount() ||
        !IsNumberOrBoolean(instance->Values()[field]))
        return false;
    const SCRIPT_VALUE& source = instance->Values()[field];
    instance->NATIVE_OBJECT::BeginNativeCall();
    instance->NATIVE_OBJECT::EndNativeCall();
    ClearValue(slot);
    slot.type = source.type;
    if (source.type == TYPE_BOOLEAN) {
        slot.a = uint8_t(source.a);
        slot.b = 0;
    } else {
        slot.a = source.a;
        slot.b = source.b;
    }
    return true;
}

// SetObjectField of a number or boolean `value` (SCRIPT_VALUE::MoveFrom)
// into a field that owns nothing, of a plain instance without an on-change
// function to call. False, with nothing changed, for any other case.
ZANT_INLINE bool MovePlainIntoField(SCRIPTABLE_OBJECT* instance, uint32_t field, SCRIPT_VALUE& value)
{
    if (!instance || field >= instance->SCRIPTABLE_OBJECT::GetFieldCount())
        return false;
    SCRIPT_VALUE& target = instance->Values()[field];
    const SCRIPT_VALUE& onChange = instance->OnChange();
    if (!IsNumberOrBoolean(value) || value.IsReference() || !OwnsNothing(target) ||
        (onChange.type == TYPE_FUNCTION && onChange.GetFunction() && onChange.GetFunction()->parameterCount == 2))
        return false;
    instance->NATIVE_OBJECT::BeginNativeCall();
    ClearValue(target);
    target.type = value.type;
    target.a = value.a;
    target.b = value.b;
    Unset(value);
    instance->NATIVE_OBJECT::EndNativeCall();
    return true;
}

// The rows of "_Add" and "_Get" of "Dictionnary" (row order is part of
// the compiled form: they never move). A row of that table is only found
// for a dictionary.
const NATIVE_ROW* const kDictionaryAdd = HashMapNatives + 0;
const NATIVE_ROW* const kDictionaryGet = HashMapNatives + 2;

}  // namespace
