// The blocks of value slots behind lists. A list's slots come in blocks
// of a power-of-two count; a freed block is kept by the thread that freed
// it, by size, for the next list of that size, so a list copied and
// dropped again and again (a foreach over a list variable, a list passed
// to a function) reuses one block instead of going back to the C
// allocator, which would trim the process heap on every free.
//
// What always holds: a block handed out has every slot unset; a block
// handed back has every slot cleared (values are plain memory, so a block
// moves bitwise). Each thread keeps at most kCachedBlocksPerSize blocks of
// each size and kCachedBytes in all; the rest goes back to the allocator.
// A thread's blocks are freed when it ends; blocks handed back after that
// (lists deleted at the program's exit) go straight to the allocator.
#pragma once

#include <cstdint>

struct SCRIPT_VALUE;

namespace list_slots {

// A few of each size cover a list, its copy on the stack and the copy a
// call makes of it; the byte bound keeps long lists from pinning memory.
constexpr uint32_t kCachedBlocksPerSize = 4;
constexpr uint64_t kCachedBytes = 64ull << 20;

// The smallest power of two at or above `count` (1 for 0).
uint32_t BlockSize(uint32_t count);
// A block of `capacity` unset slots (a power of two); throws
// std::bad_alloc when memory runs out.
SCRIPT_VALUE* Acquire(uint32_t capacity);
// The block of `from` slots grown to `to` (both powers of two) by the
// allocator, its values moved, the new slots unset.
SCRIPT_VALUE* Grow(SCRIPT_VALUE* block, uint32_t from, uint32_t to);
// Takes back a block of cleared slots.
void Release(SCRIPT_VALUE* block, uint32_t capacity);

}  // namespace list_slots
