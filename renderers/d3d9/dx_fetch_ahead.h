// Reading a draw loop's data ahead of its draws. At thousands of draws a
// draw waits mostly on memory that the draws between (the device's own work
// above all) have pushed out of the cache, and prefetch hints still left it
// waiting (the items lie on pages of their own). So every kDxTouchBatch
// items the data of items further on is read outright, a batch at a time so
// that the misses overlap: the items two batches ahead, and what the items
// of the next batch (read the batch before) reach through their pointers.
//
// What always holds: only reads, each inside the range it was given; the
// loop's results do not depend on them.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads one byte in every cache line [data, data + bytes) covers, each
// inside the range, so that the lines and their pages are at hand when the
// data is used.
inline void qzDxTouchLines(const void* data, size_t bytes)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(data), end = start + bytes;
    for (uintptr_t at = start; at < end; at = (at & ~uintptr_t(63)) + 64) {
        const char value = *reinterpret_cast<const volatile char*>(at);
        asm volatile("" : : "r"(value));
    }
}

constexpr size_t kDxTouchBatch = 8;

// Called with the index of the item about to be drawn, of count items: at
// the start of each batch, reads items [at + 2 batches, at + 3 batches)
// whole and lets reach(item) read what each item of [at + 1 batch, at + 2
// batches) points to.
template <class Item, class Reach>
void qzDxFetchAhead(Item* const* items, size_t count, size_t at, Reach reach)
{
    if (at % kDxTouchBatch != 0)
        return;
    for (size_t i = at + 2 * kDxTouchBatch; i < at + 3 * kDxTouchBatch && i < count; ++i)
        qzDxTouchLines(items[i], sizeof(Item));
    for (size_t i = at + kDxTouchBatch; i < at + 2 * kDxTouchBatch && i < count; ++i)
        reach(static_cast<const Item*>(items[i]));
}
