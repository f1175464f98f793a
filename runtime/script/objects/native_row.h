// Native functions: the calling contract, the rows of a native table and
// NATIVE_FUNCTION, the descriptor through which a program sees one class.
//
// What always holds: a table ends with a row whose name is null; a row's
// index is what compiled code stores, so rows are never reordered; a
// descriptor is a collector root that marks and rebases its bound object.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/script/objects/native_object.h"

// A native writes its result into the thread's result value and answers
// false on failure, before changing anything when an argument is wrong.
using NATIVE_FN = bool (*)(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// What a row promises of its native (NATIVE_ROW::flags).
// NATIVE_ROW_PLAIN: the native runs no script code, allocates nothing in
// the arena and leaves its thread and every program as they are: it never
// lets go of the script lock and never changes the thread's stack, frames,
// pc or running flag, nor any program's code, tracer or limits. The run
// loop then carries on after an answered call without reading the thread
// again. A native that may do any of these must not carry it.
constexpr uint32_t NATIVE_ROW_PLAIN = 1u << 0;

// A row's fast way (NATIVE_ROW::fast), which the run loop may take instead
// of its function for a call on an object of the row's class with at most
// two arguments: `first` and `second` are the call's arguments, where they
// lie (on the stack or in the caller's variables; null past its count). It
// answers true having done exactly what the function does with them (its
// result written to `result`, the thread's result value), or false having
// changed nothing: the call then goes the usual way. It runs no script
// code, never fails (a call that would fail answers false), never collects
// (it allocates only what fits without a collection, and nothing while
// every allocation collects) and leaves the thread, every program (its
// natives among them) and every descriptor as they are. It runs with the
// script lock held, without the object's native-call mark, and never while
// an on-change function would be due after the call or while stepping.
using NATIVE_FAST = bool (*)(NATIVE_OBJECT* self, const SCRIPT_VALUE* first, const SCRIPT_VALUE* second,
                             SCRIPT_VALUE& result);

struct NATIVE_ROW {
    const char* name;
    uint32_t required;
    uint32_t types[4];
    uint32_t result;
    NATIVE_FN function;
    const char* help;
    const char* extra;
    uint32_t flags = 0;
    NATIVE_FAST fast = nullptr;
};

#define NATIVE_ROW_END {nullptr, 0, {TYPE_NONE, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, nullptr, nullptr, nullptr}

// One entry of the item types of an iterable class, or of the field list of
// a class that is not; closed by {TYPE_NONE, ""}.
struct ITEM_TYPE {
    uint32_t type;
    const char* className;
};

struct NATIVE_FUNCTION : FIRST_REFERENCE {
    const NATIVE_ROW* table = nullptr;
    const ITEM_TYPE* itemTypes = nullptr;
    NATIVE_OBJECT* self = nullptr;
    const char* name = nullptr;
    NATIVE_OBJECT* (*create)() = nullptr;
    uint8_t iterable = 0;

    NATIVE_FUNCTION() = default;
    NATIVE_FUNCTION(const NATIVE_ROW* rows, const ITEM_TYPE* items, const char* className,
                    NATIVE_OBJECT* (*creator)(), uint8_t isIterable)
        : table(rows), itemTypes(items), name(className), create(creator), iterable(isIterable)
    {
    }

    // Null at or past the end row.
    const NATIVE_ROW* GetRow(uint32_t n) const;
    uint32_t GetRowArgumentCount(uint32_t n) const;
    uint32_t GetRowResultType(uint32_t n) const;
    const char* GetRowExtra(uint32_t n) const;
    bool HasRowNamed(const char* rowName) const;
    bool FindRowNamed(const char* rowName, uint32_t& index) const;
    bool CallRow(uint32_t n, SCRIPT_VALUE* arguments, VM_THREAD* thread) const;

    void Relocate(const RELOCATION_TABLE& table) override;
    void Mark() override;
    void DropProcess(PROCESS_ID*) override {}
};

// A class's descriptor held in `slot`: made on first use, and rewritten with
// the same values at every registration (the table, the item types, no
// bound object, the class name, the factory, whether it is iterable).
NATIVE_FUNCTION& ClassDescriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const ITEM_TYPE* itemTypes,
                                 const char* name, NATIVE_OBJECT* (*create)(), uint8_t iterable = 0);

// A family of class descriptors made on first use (by ClassDescriptor) and
// deleted together: each slot is listed when its descriptor is made, and
// Release deletes every one and empties its slot.
class DESCRIPTOR_SLOTS {
public:
    NATIVE_FUNCTION& Descriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const ITEM_TYPE* itemTypes,
                                const char* name, NATIVE_OBJECT* (*create)());
    void Release();

private:
    std::vector<NATIVE_FUNCTION**> m_slots;
};

// The number argument of a native: an integer, or a float truncated toward
// zero; false for any other type.
bool GetNumberArgument(const SCRIPT_VALUE& value, int32_t& out);
