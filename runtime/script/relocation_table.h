// RELOCATION_TABLE: the runs of live objects that one collection moved, in
// arena order, each {first object, last object, delta = old - new}.
//
// A pointer p is rebased by the first entry with first <= p <= last (bounds
// included): p - delta. A pointer in no entry did not move. Deltas are
// computed modulo the pointer width, so a run may move up as well as down.
#pragma once

#include <cstdint>
#include <vector>

struct RELOCATION_ENTRY {
    uintptr_t first;
    uintptr_t last;
    uintptr_t delta;
};

struct RELOCATION_TABLE {
    std::vector<RELOCATION_ENTRY> entries;

    template <class T>
    T* Rebase(T* pointer) const
    {
        const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
        for (const RELOCATION_ENTRY& entry : entries)
            if (entry.first <= p && p <= entry.last)
                return reinterpret_cast<T*>(p - entry.delta);
        return pointer;
    }
    uintptr_t RebaseWord(uintptr_t p) const
    {
        for (const RELOCATION_ENTRY& entry : entries)
            if (entry.first <= p && p <= entry.last)
                return p - entry.delta;
        return p;
    }
};
