// The per-thread cache of list slot blocks.
#include "runtime/script/values/list_slots.h"

#include <cstdlib>
#include <new>

#include "runtime/script/values/script_value.h"

namespace list_slots {
namespace {

constexpr uint32_t kSizes = 32;

struct CACHE {
    SCRIPT_VALUE* blocks[kSizes][kCachedBlocksPerSize] = {};
    uint32_t counts[kSizes] = {};
    uint64_t bytes = 0;
};

// The thread's cache, made on first use; after the thread's end it is gone
// and blocks go straight to the allocator.
thread_local CACHE* t_cache = nullptr;
thread_local bool t_ended = false;

struct CACHE_OWNER {
    ~CACHE_OWNER()
    {
        if (CACHE* cache = t_cache) {
            for (uint32_t size = 0; size < kSizes; ++size)
                for (uint32_t i = 0; i < cache->counts[size]; ++i)
                    std::free(cache->blocks[size][i]);
            delete cache;
        }
        t_cache = nullptr;
        t_ended = true;
    }
};
thread_local CACHE_OWNER t_owner;

CACHE* Cache()
{
    if (!t_cache && !t_ended) {
        t_cache = new CACHE();
        (void)&t_owner;  // its destructor frees the cache at the thread's end
    }
    return t_cache;
}

uint32_t SizeIndex(uint32_t capacity)
{
    uint32_t index = 0;
    while ((1u << index) < capacity)
        ++index;
    return index;
}

size_t BlockBytes(uint32_t capacity) { return size_t(capacity) * sizeof(SCRIPT_VALUE); }

void Unset(SCRIPT_VALUE* slots, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i)
        new (&slots[i]) SCRIPT_VALUE();
}

SCRIPT_VALUE* TakeCached(uint32_t capacity)
{
    CACHE* cache = Cache();
    const uint32_t size = SizeIndex(capacity);
    if (!cache || size >= kSizes || cache->counts[size] == 0)
        return nullptr;
    cache->bytes -= BlockBytes(capacity);
    return cache->blocks[size][--cache->counts[size]];
}

}  // namespace

uint32_t BlockSize(uint32_t count)
{
    uint32_t size = 1;
    while (size < count && size < (1u << 31))
        size <<= 1;
    return size;
}

SCRIPT_VALUE* Acquire(uint32_t capacity)
{
    SCRIPT_VALUE* block = TakeCached(capacity);
    if (!block) {
        block = static_cast<SCRIPT_VALUE*>(std::malloc(BlockBytes(capacity)));
        if (!block)
            throw std::bad_alloc();
    }
    Unset(block, 0, capacity);
    return block;
}

SCRIPT_VALUE* Grow(SCRIPT_VALUE* block, uint32_t from, uint32_t to)
{
    // Grown in place or by remapping its pages where the allocator can: a
    // list that grows item by item never copies itself into a cold block.
    SCRIPT_VALUE* grown = static_cast<SCRIPT_VALUE*>(std::realloc(static_cast<void*>(block), BlockBytes(to)));
    if (!grown)
        throw std::bad_alloc();
    Unset(grown, from, to);
    return grown;
}

void Release(SCRIPT_VALUE* block, uint32_t capacity)
{
    if (!block)
        return;
    CACHE* cache = Cache();
    const uint32_t size = SizeIndex(capacity);
    if (cache && size < kSizes && cache->counts[size] < kCachedBlocksPerSize &&
        cache->bytes + BlockBytes(capacity) <= kCachedBytes) {
        cache->blocks[size][cache->counts[size]++] = block;
        cache->bytes += BlockBytes(capacity);
        return;
    }
    std::free(block);
}

}  // namespace list_slots
