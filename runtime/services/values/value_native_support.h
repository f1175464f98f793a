// What the native tables of the value classes share: argument reading,
// result building, messages, the static descriptors, and the natives that
// the classes holding plain floats have in common (component reads and
// writes, copies, sums, differences, lengths, exact equality).
//
// What always holds:
// - a native reads every argument and checks its own object before it
//   changes anything, and a native that makes an object computes its value
//   first: nothing it read lies in the arena across the allocation, which
//   may collect and move every object;
// - results go into the calling thread's result value (a collector root),
//   cleared first; a native without a result leaves it cleared.
#pragma once

#include <cstdint>

#include "runtime/services/values/value_classes.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/vm/vm_thread.h"

namespace value_natives {

// Shorthands of the row tables' type codes.
using namespace native_types;

// Every row's help text: the category of the value natives.
constexpr const char* kHelp = "Math.";

// A number argument (integer or float) as a float.
inline bool FloatArgument(const SCRIPT_VALUE& value, float& out)
{
    if (value.type != TYPE_NUMERIC)
        return false;
    out = value.AsFloat();
    return true;
}

// A row or column number of a matrix, 0 to 3 (floats truncated toward
// zero); anything else prints why through the print hook and fails.
bool IndexArgument(const SCRIPT_VALUE& value, const char* native, int32_t& out);

// Prints a message through the print hook, when one is installed.
void PrintMessage(const char* text);

// The native's own object when it is exactly of the class (the machine
// checks the class name only, which a script class may share).
template <class CLASS>
CLASS* Self(NATIVE_OBJECT* self)
{
    return self && self->GetClassRegistration() == CLASS::Registration() ? static_cast<CLASS*>(self) : nullptr;
}

// An object argument of exactly the class, or null.
template <class CLASS>
CLASS* Argument(const SCRIPT_VALUE& value)
{
    return ValueObjectOf<CLASS>(value);
}

inline bool NoResult(VM_THREAD* thread)
{
    thread->result.Clear();
    return true;
}

inline bool FloatResult(VM_THREAD* thread, float value)
{
    thread->result.Clear();
    thread->result.SetFloat(value);
    return true;
}

inline bool BooleanResult(VM_THREAD* thread, bool value)
{
    thread->result.Clear();
    thread->result.SetBoolean(value ? 1 : 0);
    return true;
}

// A new object of the class holding the value becomes the result; false
// when the arena is full.
template <class CLASS, class VALUE>
bool NewResult(VM_THREAD* thread, const VALUE& value)
{
    thread->result.Clear();
    CLASS* made = CLASS::New(value);
    if (!made)
        return false;
    thread->result.SetObject(made);
    return true;
}

// The class's static descriptor in `slot`, made on first use and rewritten
// with the same values at every registration: the table, the field list,
// no bound object, the class's factory, not iterable. Released by
// ReleaseValueClassDescriptors.
NATIVE_FUNCTION& StaticDescriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const ITEM_TYPE* fields,
                                  const char* name, NATIVE_OBJECT* (*create)());

// The natives shared by the value classes (Get and Set give and take the
// engine value: point, quaternion, plane or matrix).

// this = p.
template <class CLASS>
bool SetTo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    if (!me || !other)
        return false;
    me->Set(other->Get());
    return NoResult(thread);
}

// Every component from the numbers, in field order.
template <class CLASS>
bool SetAll(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    float values[CLASS::kFieldCount];
    if (!me)
        return false;
    for (uint32_t i = 0; i < CLASS::kFieldCount; ++i)
        if (!FloatArgument(arguments[i], values[i]))
            return false;
    for (uint32_t i = 0; i < CLASS::kFieldCount; ++i)
        me->SetComponent(i, values[i]);
    return NoResult(thread);
}

template <class CLASS, uint32_t INDEX>
bool SetComponent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    float value;
    if (!me || !FloatArgument(arguments[0], value))
        return false;
    me->SetComponent(INDEX, value);
    return NoResult(thread);
}

template <class CLASS, uint32_t INDEX>
bool GetComponent(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    return me && FloatResult(thread, me->GetComponent(INDEX));
}

// BOOLEAN: every component exactly equal (a NaN equals nothing, -0 equals 0).
template <class CLASS>
bool Equal(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    if (!me || !other)
        return false;
    bool equal = true;
    for (uint32_t i = 0; i < CLASS::kFieldCount; ++i)
        equal = equal && me->GetComponent(i) == other->GetComponent(i);
    return BooleanResult(thread, equal);
}

template <class CLASS>
bool Length(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    return me && FloatResult(thread, me->Get().norm());
}

// Divides by the length; a zero length gives non-finite components.
template <class CLASS>
bool Normalize(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    if (!me)
        return false;
    auto value = me->Get();
    value.normalize();
    me->Set(value);
    return NoResult(thread);
}

// New objects of this + p and this - p.
template <class CLASS>
bool Plus(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    return me && other && NewResult<CLASS>(thread, me->Get() + other->Get());
}

template <class CLASS>
bool Minus(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    return me && other && NewResult<CLASS>(thread, me->Get() - other->Get());
}

template <class CLASS>
bool PlusAssign(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    if (!me || !other)
        return false;
    me->Set(me->Get() + other->Get());
    return NoResult(thread);
}

template <class CLASS>
bool MinusAssign(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    if (!me || !other)
        return false;
    me->Set(me->Get() - other->Get());
    return NoResult(thread);
}

// New object this x q, and this = this x q (the product is made apart,
// so q may be this object).
template <class CLASS>
bool Times(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    return me && other && NewResult<CLASS>(thread, me->Get() * other->Get());
}

template <class CLASS>
bool TimesAssign(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    if (!me || !other)
        return false;
    me->Set(me->Get() * other->Get());
    return NoResult(thread);
}

// NUMERIC dot product of two points.
template <class CLASS>
bool Dot(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    CLASS* other = Argument<CLASS>(arguments[0]);
    return me && other && FloatResult(thread, me->Get() * other->Get());
}

// Every component of a point multiplied by s.
template <class CLASS>
bool Scale(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    CLASS* me = Self<CLASS>(self);
    float s;
    if (!me || !FloatArgument(arguments[0], s))
        return false;
    me->Set(me->Get() * s);
    return NoResult(thread);
}

} // namespace value_natives
