// The run loop's memory of its native call sites: what a CallNative found
// the last time it ran (the row VM::KnownRow answered for an object of a
// given type), so that its next calls from the same place skip the table,
// row and argument-count tests, which give the same answer until the
// tables' checks are cleared.
//
// What always holds: a site answers a row only for the position it was
// filled at, for an object of the type it was filled for, and only until
// the run clears KnownRow's checked tables (whatever ran since may have
// changed a program's natives or a descriptor), which empties every site;
// so a cached answer is always the one KnownRow would give. A site that
// holds a position holds a row. A miss is only slower: the caller asks
// KnownRow.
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
        return object.type == TYPE_OBJECT ? FindObject(at, object.GetObject()) : nullptr;
    }
    // Find for a value known to hold an object, `self` (which may be null).
    inline __attribute__((always_inline)) const NATIVE_ROW* FindObject(uint32_t at, const NATIVE_OBJECT* self) const
    {
        const SITE& site = m_sites[Slot(at)];
        if (site.at != at || !self || &typeid(*self) != site.selfType)
            return nullptr;
        if (!site.row)
            __builtin_unreachable();  // a site that holds a position holds a row
        return site.row;
    }
    // Records KnownRow's answer `row` (not null) for the CallNative at `at`
    // and `object`, of an object it took.
    void Remember(uint32_t at, const SCRIPT_VALUE& object, const NATIVE_ROW* row)
    {
        const NATIVE_OBJECT& self = *object.GetObject();
        m_sites[Slot(at)] = SITE{at, row, &typeid(self)};
        m_filled = true;
    }
    // Every site forgotten (KnownRow's checked tables cleared): often, so
    // only when a site was filled since.
    void Forget()
    {
        if (!m_filled)
            return;
        for (SITE& site : m_sites)
            site.at = kNoSite;
        m_filled = false;
    }

private:
    static constexpr uint32_t kSlotBits = 3;
    static uint32_t Slot(uint32_t at) { return (at * 0x9E3779B1u) >> (32 - kSlotBits); }
    // No CallNative starts here: its five bytes would pass the largest
    // position.
    static constexpr uint32_t kNoSite = ~0u;
    struct SITE {
        uint32_t at = kNoSite;
        const NATIVE_ROW* row = nullptr;
        const std::type_info* selfType = nullptr;
    };
    SITE m_sites[1u << kSlotBits];
    bool m_filled = false;  // a site holds a position
};
