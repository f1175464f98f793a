// The run loop's memory of its native call sites: what a CallNative found
// the last time it ran (the row VM::KnownRow answered for an object of a
// given type), so that its next calls from the same place skip the table,
// row and argument-count tests, which give the same answer until the
// tables' checks are cleared.
//
// What always holds: a site answers a row only for the position it was
// filled at, within the epoch it was filled in, for an object of the type
// it was filled for; the run moves to a new epoch whenever it clears
// KnownRow's checked tables (whatever ran since may have changed a
// program's natives or a descriptor), so a cached answer is always the one
// KnownRow would give. A miss is only slower: the caller asks KnownRow.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "runtime/script/objects/native_object.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/values/script_value.h"

class KNOWN_SITES {
public:
    // The row cached for the CallNative at `at` and `object`, or null.
    inline __attribute__((always_inline)) const NATIVE_ROW* Find(uint32_t at, const SCRIPT_VALUE& object) const
    {
        const SITE& site = m_sites[Slot(at)];
        if (site.at != at || site.epoch != m_epoch || object.type != TYPE_OBJECT)
            return nullptr;
        const NATIVE_OBJECT* self = object.GetObject();
        return self && &typeid(*self) == site.selfType ? site.row : nullptr;
    }
    // Records KnownRow's answer `row` (not null) for the CallNative at `at`
    // and `object`, of an object it took.
    void Remember(uint32_t at, const SCRIPT_VALUE& object, const NATIVE_ROW* row)
    {
        const NATIVE_OBJECT& self = *object.GetObject();
        m_sites[Slot(at)] = SITE{m_epoch, at, row, &typeid(self)};
    }
    // Every site forgotten (KnownRow's checked tables cleared).
    void Forget() { ++m_epoch; }

private:
    static constexpr uint32_t kSlotBits = 3;
    static uint32_t Slot(uint32_t at) { return (at * 0x9E3779B1u) >> (32 - kSlotBits); }
    struct SITE {
        uint64_t epoch;
        uint32_t at;
        const NATIVE_ROW* row;
        const std::type_info* selfType;
    };
    // Epoch 0 is no epoch of a run: the empty sites answer nothing.
    uint64_t m_epoch = 1;
    SITE m_sites[1u << kSlotBits] = {};
};
