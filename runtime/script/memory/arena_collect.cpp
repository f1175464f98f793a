// MEMORY_MANAGER::Collect: mark from the roots, destroy what is unmarked,
// slide the marked blocks down in runs (clearing their marks) and rebase
// every pointer to them. The mark is the object base's flag, which no class
// overrides (it is cleared here without a virtual call per block), and a
// bit of the side bitmap of marks, which the sweep reads with the bitmap
// of blocks that may need their destructor: it finds the next block of
// either kind a word of bits at a time, so its cost follows the live
// blocks and the loud dead ones, never the dead quiet ones.
//
// Marking works through an explicit stack: values push the objects and
// lists they hold, and the loop here marks them one by one, so the depth of
// the object graph never reaches the C stack. As the sweep passes a run of
// live blocks it sets the bits of marks of all their granules, so that the
// bitmap then names every live byte; the relocation table reads a pointer's
// new place from it (live bytes before it), so a pointer anywhere inside a
// moved object is rebased in constant time, and a compaction takes no
// memory per run it moves (a first compaction finds no table to grow,
// whose fresh pages would cost its pause more than its work). Destructors
// of dead objects run before anything after them moves and touch no other
// arena object; a block marked for a quiet death is dropped without its
// destructor unless its on-change value owns something.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/script/memory/arena.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/mixer_lock.h"

namespace {

// The stack of the mark phase under way, or null outside one. Entries are
// object addresses, list addresses with bit 0 set.
std::vector<uintptr_t>* g_pending = nullptr;
constexpr uintptr_t kListBit = 1;
// How far ahead of its walk the sweep fetches blocks.
constexpr size_t kSweepPrefetchDistance = 4096;

// How long the sweep waits for the mixing thread to take the lock it was
// handed (a busy machine may leave the woken thread waiting for a core):
// longer means the lock is held elsewhere too (a native of an effect that
// allocated), and the sweep stops handing it over.
constexpr std::chrono::milliseconds kMixerHandOver{20};

// The mixer lock as the sweep holds it: taken once marking is done, and
// handed to the mixing thread between two steps whenever it waits, as long
// as no block the mixer reads has moved. Then the blocks not yet reached are
// where they were, the mixer reads none of the others, and every step (a
// destructor, a slide, a rebase) runs with the lock held. Once a block the
// mixer reads has moved, the lock is kept to the end of the collection, so
// the mixer never runs an effect before every pointer to it is rebased.
class MIXER_TURNS {
public:
    MIXER_TURNS() { GetMixerLock().Enter(); }
    ~MIXER_TURNS() { GetMixerLock().Leave(); }
    MIXER_TURNS(const MIXER_TURNS&) = delete;
    MIXER_TURNS& operator=(const MIXER_TURNS&) = delete;

    void Keep() { m_kept = true; }
    // Between two steps: lets a waiting mixer mix its block.
    void Turn()
    {
        if (m_kept || !MixerWaits())
            return;
        GetMixerLock().Leave();
        const auto limit = std::chrono::steady_clock::now() + kMixerHandOver;
        while (MixerWaits() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        if (MixerWaits())
            m_kept = true;
        GetMixerLock().Enter();
    }

private:
    bool m_kept = false;
};

} // namespace

void MarkObjectLater(NATIVE_OBJECT* object)
{
    // Not read here: during a collection whether it is marked is asked when
    // the collector comes to it, after fetching it ahead.
    if (g_pending)
        g_pending->push_back(reinterpret_cast<uintptr_t>(object));
    else if (!object->IsMarked())
        object->Mark();
}

void MarkListLater(LIST* list)
{
    static_assert(alignof(LIST) > kListBit, "list addresses leave bit 0 free");
    if (g_pending)
        g_pending->push_back(reinterpret_cast<uintptr_t>(list) | kListBit);
    else
        list->Mark();
}

void MEMORY_MANAGER::MarkFromRoots()
{
    m_markStack.clear();
    g_pending = &m_markStack;
    // Work taken off the stack waits kMarkAhead steps in a ring, its memory
    // fetched meanwhile, so the cache misses of walking the object graph
    // overlap instead of stalling one by one; an arena object whose bit of
    // marks is set is done already and is not read at all.
    // An instance of a script class holds its values after itself: four
    // lines cover one of a handful of fields.
    constexpr size_t kMarkAhead = 16;
    constexpr size_t kMarkFetchLines = 4;
    uintptr_t ring[kMarkAhead];
    auto drain = [&] {
        size_t head = 0;
        size_t waiting = 0;
        for (;;) {
            while (waiting < kMarkAhead && !m_markStack.empty()) {
                const uintptr_t work = m_markStack.back();
                m_markStack.pop_back();
                const auto* address = reinterpret_cast<const uint8_t*>(work & ~kListBit);
                if (!(work & kListBit)) {
                    const size_t offset = BlockOffsetOf(reinterpret_cast<const NATIVE_OBJECT*>(address));
                    if (offset < m_physicalUsed && m_marks.Test(offset))
                        continue;
                }
                for (size_t line = 0; line < kMarkFetchLines; ++line)
                    __builtin_prefetch(address + 64 * line);
                ring[(head + waiting) % kMarkAhead] = work;
                ++waiting;
            }
            if (waiting == 0)
                break;
            const uintptr_t work = ring[head];
            head = (head + 1) % kMarkAhead;
            --waiting;
            if (work & kListBit)
                reinterpret_cast<LIST*>(work & ~kListBit)->Mark();
            else
                reinterpret_cast<NATIVE_OBJECT*>(work)->Mark();  // returns at once when marked
        }
    };
    // Every VM_THREAD is a root, so marking the roots marks the threads.
    for (FIRST_REFERENCE* root : m_roots) {
        root->Mark();
        drain();
    }
    for (NATIVE_OBJECT** address : m_localRoots)
        if (*address) {
            (*address)->Mark();
            drain();
        }
    g_pending = nullptr;
}

void MEMORY_MANAGER::Collect()
{
    SCRIPT_LOCKED locked;
    const auto start = std::chrono::steady_clock::now();
    ++m_collections;

    // No arena object is marked between collections (marks are set only
    // while marking, and the slide below clears them), so no pass over
    // every block is needed first; the stress mode checks it.
    if (m_stress)
        ForEachObject([](NATIVE_OBJECT* object) {
            if (object->NATIVE_OBJECT::IsMarked())
                std::abort();
        });

    s_marking = this;
    MarkFromRoots();
    s_marking = nullptr;

    // The mixer runs effects while objects are marked: marking writes only
    // the objects' mark flags, which the mixer never reads, and takes each
    // channel's lock to read its effects. From here it mixes only between
    // steps, and only until a block it reads moves (MIXER_TURNS).
    MIXER_TURNS mixer;
    std::vector<size_t> mixerBlocks;  // offsets of the blocks the mixer reads, ascending
    {
        std::vector<const NATIVE_OBJECT*> read;
        ListMixerReads(read);
        for (const NATIVE_OBJECT* object : read)
            if (Holds(object))
                mixerBlocks.push_back(BlockOffsetOf(object));
        std::sort(mixerBlocks.begin(), mixerBlocks.end());
    }
    size_t nextMixerBlock = 0;

    uint8_t* const source = m_arena;
    if (m_stress && !m_spare)
        m_spare = NewBuffer();
    uint8_t* const destination = m_stress ? m_spare : m_arena;

    RELOCATION_TABLE& table = m_relocations;
    table.Clear();
    size_t movedRuns = 0;
    const size_t usedBefore = m_physicalUsed;
    size_t written = 0;
    uint32_t logicalUsed = 0;
    size_t offset = 0;
    for (;;) {
        mixer.Turn();
        // The next block that is marked or may need its destructor: the
        // blocks between are dead and quiet, and are never read.
        offset = BLOCK_BITS::NextInEither(m_marks, m_loudBlocks, offset, usedBefore);
        if (offset >= usedBefore)
            break;
        if (!m_marks.Test(offset)) {
            uint8_t* block = source + offset;
            NATIVE_OBJECT* object = ObjectOf(block);
            offset += BlockPhysicalSize(block);
            if (NeedsDestructor(object))
                object->~NATIVE_OBJECT();
            m_loudBlocks.Reset(block - source);
            continue;
        }
        const size_t runStart = offset;
        const size_t runTo = written;
        while (offset < usedBefore && m_marks.Test(offset)) {
            uint8_t* block = source + offset;
            // The next blocks' headers are read while this one is.
            __builtin_prefetch(block + kSweepPrefetchDistance);
            ObjectOf(block)->NATIVE_OBJECT::Unmark();
            logicalUsed += reinterpret_cast<BLOCK_HEADER*>(block)->logicalSize;
            // The bit moves down with its block (never past the next
            // block the sweep reads: runTo <= runStart).
            if (m_loudBlocks.Test(offset)) {
                m_loudBlocks.Reset(offset);
                m_loudBlocks.Set(runTo + offset - runStart);
            }
            offset += BlockPhysicalSize(block);
        }
        const size_t length = offset - runStart;
        // The run's granules, for the relocation table; the sweep reads no
        // mark bit below offset again.
        m_marks.SetRange(runStart, length);
        uint8_t* from = source + runStart;
        uint8_t* to = destination + written;
        if (from != to) {
            while (nextMixerBlock < mixerBlocks.size() && mixerBlocks[nextMixerBlock] < runStart)
                ++nextMixerBlock;
            if (nextMixerBlock < mixerBlocks.size() && mixerBlocks[nextMixerBlock] < offset)
                mixer.Keep();
            std::memmove(to, from, length);
            ++movedRuns;
        }
        written += length;
    }
    // The sweep came to every bit of possible destructor, cleared it and
    // set the survivors' at their new places, in the same bitmap: no pass
    // over the words and no second bitmap, whose pages of bits would be
    // touched for the first time in a pause. The marks are cleared once
    // every pointer is rebased.

    // Only the stress mode poisons what it left: elsewhere that would cost
    // the pause a pass over every freed byte.
    if (m_stress) {
        std::memset(source, kPoison, m_physicalUsed);
        m_spare = source;
        m_arena = destination;
    }
    m_physicalUsed = written;
    m_used = logicalUsed;

    if (movedRuns != 0) {
        table.Build(reinterpret_cast<uintptr_t>(source), usedBefore, reinterpret_cast<uintptr_t>(destination),
                    m_marks);
        for (FIRST_REFERENCE* root : m_roots) {
            root->Relocate(table);
            mixer.Turn();
        }
        for (NATIVE_OBJECT** address : m_localRoots)
            if (*address)
                *address = table.Rebase(*address);
        ForEachObject([&](NATIVE_OBJECT* object) {
            object->Relocate(table);
            mixer.Turn();
        });
    }
    table.Clear();
    m_marks.ClearBelow(usedBefore);
    m_lastRelocations = movedRuns;
    m_lastPause = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m_longestPause = std::max(m_longestPause, m_lastPause);
}
