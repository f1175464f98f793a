// RELOCATION_TABLE: where one collection moved the live blocks of the
// arena, read from the bits of their granules.
//
// The collector slides the live blocks, in address order, into a packed
// run from the start of the destination buffer (the same buffer, or the
// other one in the stress mode). So a live byte at old offset x lands at
// destination + 16 * (live granules before x's granule) + x % 16: the
// table needs only the bits of the live granules (the collector's bitmap
// of marks, filled to whole blocks as the sweep passes them) and, for each
// line of kWordsPerCount words of bits (8 KB of the old arena, one cache
// line of bits), the count of live granules before it. A rebase is then a
// bit test and a few popcounts within one line of bits, whatever the number
// of runs that moved, and the only memory the table owns is one count per
// 8 KB of the blocks collected: a compaction takes no memory per run, so
// the first one in a process touches no more fresh pages than the next
// (the counts' room is kept from one collection to the next).
//
// What always holds: a pointer outside the old blocks, or into a granule
// that held no live block, did not move and is returned unchanged; a
// pointer anywhere inside a live block moves with it. The bits read stay
// as they were from Build to Clear (the collector clears its marks only
// after every pointer is rebased). Only the collecting thread reads or
// writes a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/script/memory/block_bits.h"

struct RELOCATION_TABLE {
    static constexpr size_t kWordsPerCount = 8;

    // Moves nothing; the room stays.
    void Clear()
    {
        m_base = 0;
        m_size = 0;
        m_live = nullptr;
    }

    // The blocks of [base, base + size) whose granules are set in `live`
    // (offsets from base) moved, packed in their order, to destination.
    void Build(uintptr_t base, size_t size, uintptr_t destination, const BLOCK_BITS& live)
    {
        const size_t words = BLOCK_BITS::WordsFor(size + (size_t(1) << BLOCK_BITS::kGranuleShift) - 1);
        m_before.resize((words + kWordsPerCount - 1) / kWordsPerCount);
        uint32_t before = 0;
        for (size_t word = 0; word < words; ++word) {
            if (word % kWordsPerCount == 0)
                m_before[word / kWordsPerCount] = before;
            before += uint32_t(__builtin_popcountll(live.Word(word)));
        }
        m_base = base;
        m_size = size;
        m_destination = destination;
        m_live = live.Words();
    }

    uintptr_t RebaseWord(uintptr_t p) const
    {
        const uintptr_t offset = p - m_base;  // past m_size too when p < m_base
        if (offset >= m_size)
            return p;
        const size_t granule = offset >> BLOCK_BITS::kGranuleShift;
        const size_t index = granule >> 6;
        const uint64_t word = m_live[index];
        const unsigned bit = unsigned(granule & 63);
        if (!((word >> bit) & 1))
            return p;
        uintptr_t before = m_before[index / kWordsPerCount] +
                           uintptr_t(__builtin_popcountll(word & ((uint64_t(1) << bit) - 1)));
        for (size_t other = index - index % kWordsPerCount; other < index; ++other)
            before += uintptr_t(__builtin_popcountll(m_live[other]));
        return m_destination + (before << BLOCK_BITS::kGranuleShift) +
               (offset & ((uintptr_t(1) << BLOCK_BITS::kGranuleShift) - 1));
    }

    template <class T>
    T* Rebase(T* pointer) const
    {
        return reinterpret_cast<T*>(RebaseWord(reinterpret_cast<uintptr_t>(pointer)));
    }

private:
    uintptr_t m_base = 0;
    size_t m_size = 0;  // 0: nothing moved
    uintptr_t m_destination = 0;
    const uint64_t* m_live = nullptr;
    // Live granules before each line of words of bits. A count fits 32 bits: the
    // logical budget is 32-bit and a buffer holds kPhysicalPerLogical times
    // as many bytes, far fewer than 2^32 granules of 16 bytes.
    std::vector<uint32_t> m_before;
};
