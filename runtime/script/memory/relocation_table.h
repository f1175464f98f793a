// RELOCATION_TABLE: the runs of live objects that one collection moved, in
// arena order, each {first object, last object, delta = old - new}.
//
// A pointer p is rebased by the entry with first <= p <= last (bounds
// included): p - delta. A pointer in no entry did not move. Deltas are
// computed modulo the pointer width, so a run may move up as well as down.
//
// What always holds: entries are appended in increasing address order and
// never overlap, so at most one entry holds a pointer. Rebasing costs
// O(1) on average once the collector has indexed the table (Index: a
// directory of the old arena in 1 KB pages, each page naming the first
// entry that reaches into it, then a short search inside the page);
// without the index it is a binary search; the entry found last is tried
// first. Only the collecting thread reads or writes a table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

struct RELOCATION_ENTRY {
    uintptr_t first;
    uintptr_t last;
    uintptr_t delta;
};

struct RELOCATION_TABLE {
    static constexpr unsigned kPageShift = 10;

    std::vector<RELOCATION_ENTRY> entries;

    // Empty and not indexed; the room stays.
    void Clear()
    {
        entries.clear();
        m_indexed = false;
        m_hit = kNoHit;
    }

    // Builds the page directory over [base, base + size), which holds every
    // entry.
    void Index(uintptr_t base, size_t size)
    {
        m_base = base;
        m_end = base + size;
        const size_t pages = (size >> kPageShift) + 1;
        m_pages.assign(pages + 1, uint32_t(entries.size()));
        size_t entry = 0;
        for (size_t page = 0; page < pages; ++page) {
            const uintptr_t start = base + (uintptr_t(page) << kPageShift);
            while (entry < entries.size() && entries[entry].last < start)
                ++entry;
            m_pages[page] = uint32_t(entry);
        }
        m_indexed = true;
    }

    uintptr_t RebaseWord(uintptr_t p) const
    {
        // Pointers rebased one after another mostly lie in one run: the
        // entry that held the last one is tried first.
        if (p >= m_hit.first && p <= m_hit.last)
            return p - m_hit.delta;
        return RebaseSearched(p);
    }

    template <class T>
    T* Rebase(T* pointer) const
    {
        return reinterpret_cast<T*>(RebaseWord(reinterpret_cast<uintptr_t>(pointer)));
    }

private:
    static constexpr RELOCATION_ENTRY kNoHit = {~uintptr_t(0), 0, 0};  // holds no pointer

    uintptr_t RebaseSearched(uintptr_t p) const
    {
        if (entries.empty() || p < entries.front().first || p > entries.back().last)
            return p;
        size_t low, high;  // the entry holding p, if any, lies in [low, high)
        if (m_indexed && p >= m_base && p < m_end) {
            const size_t page = (p - m_base) >> kPageShift;
            low = m_pages[page];
            high = std::min(entries.size(), size_t(m_pages[page + 1]) + 1);
        } else {
            low = 0;
            high = entries.size();
        }
        // The first entry whose last byte is at or after p.
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (entries[middle].last < p)
                low = middle + 1;
            else
                high = middle;
        }
        if (low < entries.size() && entries[low].first <= p) {
            m_hit = entries[low];
            return p - m_hit.delta;
        }
        return p;
    }

    uintptr_t m_base = 0;
    uintptr_t m_end = 0;
    bool m_indexed = false;
    std::vector<uint32_t> m_pages;
    // The entry that held the last pointer found in one (kNoHit after a
    // Clear). Entries are only appended between Clears, so it stays true.
    mutable RELOCATION_ENTRY m_hit = kNoHit;
};
