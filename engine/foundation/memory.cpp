// qzMalloc, qzRealloc and qzFree over the C heap (memory.h).
//
// What always holds:
// - the live counters are atomic and every other state is the block's own
//   header, so any thread may allocate and free (the engine thread, the
//   render thread, decode threads);
// - a block is counted from its stamp to its free: a refused qzRealloc
//   leaves the old block, its header and the counters untouched;
// - a damaged guard is reported (one warning line); the block is still
//   uncounted and freed.
#include "engine/foundation/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/log.h"

namespace {

struct BlockHeader {
    uint32_t size;
    uint32_t guard;
    uint32_t padding[2];
};
static_assert(sizeof(BlockHeader) == qzMEMORY_HEADER, "engine block header is 16 bytes");

// Counted by every thread that allocates (the engine thread, the render
// thread drawing the statistics overlay, decode threads) and read by the
// render thread for the frame statistics.
std::atomic<uint32_t> g_liveBlocks{0};
std::atomic<uint32_t> g_liveBytes{0};

BlockHeader* HeaderOf(void* p)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - qzMEMORY_HEADER);
}

void* Stamp(void* block, size_t n)
{
    BlockHeader* header = static_cast<BlockHeader*>(block);
    header->size = uint32_t(n);
    header->guard = qzMEMORY_GUARD;
    header->padding[0] = header->padding[1] = 0;
    g_liveBlocks += 1;
    g_liveBytes += uint32_t(n);
    return static_cast<char*>(block) + qzMEMORY_HEADER;
}

} // namespace

void* qzMalloc(size_t n)
{
    if (n > qzMEMORY_MAX_BLOCK)
        return nullptr;
    void* block = std::malloc(n + qzMEMORY_HEADER);
    return block ? Stamp(block, n) : nullptr;
}

void qzFree(void* p)
{
    if (!p)
        return;
    BlockHeader* header = HeaderOf(p);
    if (header->guard != qzMEMORY_GUARD)
        qzLogWarning("qzFree -> Memory block corrupted!\n");
    g_liveBlocks -= 1;
    g_liveBytes -= header->size;
    std::free(header);
}

void* qzRealloc(void* p, size_t n)
{
    if (!p)
        return qzMalloc(n);
    if (n > qzMEMORY_MAX_BLOCK)
        return nullptr;
    BlockHeader* header = HeaderOf(p);
    if (header->guard != qzMEMORY_GUARD)
        qzLogWarning("qzRealloc -> Memory block corrupted!\n");
    const uint32_t oldSize = header->size;
    void* block = std::realloc(header, n + qzMEMORY_HEADER);
    if (!block)
        return nullptr;
    g_liveBlocks -= 1;
    g_liveBytes -= oldSize;
    return Stamp(block, n);
}

uint32_t qzGetAllocatedMemorySize() { return g_liveBytes.load(); }
uint32_t qzGetAllocatedMemoryBlock() { return g_liveBlocks.load(); }
