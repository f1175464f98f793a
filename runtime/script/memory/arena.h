// Script memory (memory/): the collected arena, its collector and the indexes kept beside it.
//
// MEMORY_MANAGER: the collected arena of script objects and its roots.
//
// Objects are allocated by a pointer bump in one buffer, back to back, each
// behind a block header {physical size, logical size, 64-bit id}; blocks are
// walked by their sizes, so no link to the next block is stored. A block
// marked for a quiet death (a flag of its object) is dropped, once garbage,
// without its destructor (an object that owns nothing outside the arena at
// that time). Beside the buffer, bitmaps with a bit per 16 bytes name the
// start of every block that may need its destructor when it dies (every
// block but those marked quiet whose on-change value owned nothing since)
// and, during a collection, of every marked block: the collection visits
// those blocks only, and a run of dead quiet blocks costs it a few words of
// bits. Two
// budgets are kept: the logical one counts what the system reports (each
// class's listed size plus 4 bytes a block, 16 MB by default); the physical
// buffer holds kPhysicalPerLogical times as many bytes, and every class
// checks at compile time that its block fits that ratio, so the logical
// budget is the only one that runs out.
//
// What always holds:
// - every block holds a constructed NATIVE_OBJECT at its start + 16, whose
//   NATIVE_OBJECT part is at offset 0 of the object;
// - a collection (mark from every root, destroy the unmarked, slide the
//   marked down) runs with the script lock held, so it never overlaps an
//   instruction, a native, a fill or effect processing; every root's
//   Relocate and every object's Relocate then rebase the pointers they hold;
// - marking never recurses through what objects hold: while a collection
//   marks, a value hands the object or list it holds to the collector's
//   stack of pending work (MarkObjectLater, MarkListLater), which the
//   collector drains, so a chain of any length marks in constant C stack;
// - between collections nothing moves and no arena object is marked;
// - a block whose bit of possible destructor is clear is quiet and its
//   object's on-change value owns nothing (SetQuietDeath cleared the bit
//   and no OnChange() for writing came since); the marked bits are set
//   exactly for the marked arena objects while marking; from the sweep to
//   the end of the rebase they cover every granule of the surviving blocks
//   swept (what the relocation table reads); outside a collection they are
//   all clear;
// - in the stress mode every allocation collects first, every collection
//   moves every live object into the other of two buffers, and the buffer it
//   left is filled with 0xAB, so a pointer that was not rebased reads poison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/script/memory/block_bits.h"
#include "runtime/script/memory/relocation_table.h"
#include "runtime/script/objects/native_object.h"
#include "runtime/script/vm/script_lock.h"

class MEMORY_MANAGER {
public:
    static constexpr uint32_t kDefaultSize = 16u * 1024u * 1024u;
    // Logical bytes a block adds to its object.
    static constexpr uint32_t kBlockOverhead = 4;
    static constexpr uint32_t kPhysicalPerLogical = 4;
    static constexpr size_t kHeaderSize = 16;
    static constexpr uint8_t kPoison = 0xAB;
    // How far past the end of the used blocks allocation prefetches.
    static constexpr size_t kPrefetchDistance = 1024;

    static constexpr size_t PhysicalBlockSize(size_t objectSize)
    {
        return kHeaderSize + ((objectSize + 15) & ~size_t(15));
    }

    explicit MEMORY_MANAGER(uint32_t logicalSize);
    ~MEMORY_MANAGER();
    MEMORY_MANAGER(const MEMORY_MANAGER&) = delete;
    MEMORY_MANAGER& operator=(const MEMORY_MANAGER&) = delete;

    // Memory for an object of the given logical and physical sizes, or null
    // when it does not fit after one collection. The caller constructs the
    // object there before it lets go of the script lock (NewInArena).
    void* Allocate(uint32_t logicalSize, size_t physicalSize);
    // The same for a caller that holds the script lock: a pointer bump when
    // the block fits without a collection.
    void* AllocateHeld(uint32_t logicalSize, size_t physicalSize)
    {
        if (!BumpFits(logicalSize, physicalSize))
            return Allocate(logicalSize, physicalSize);
        return Bump(logicalSize + kBlockOverhead, PhysicalBlockSize(physicalSize));
    }
    // Whether AllocateHeld takes the block by a pointer bump, without a
    // collection.
    bool BumpFits(uint32_t logicalSize, size_t physicalSize) const
    {
        return BlocksFit(uint64_t(logicalSize) + kBlockOverhead, PhysicalBlockSize(physicalSize));
    }
    // Whether one object of each class T fits, all together, without a
    // collection: never while every allocation collects. With the script
    // lock held, allocations of those objects are then pointer bumps.
    template <class... T>
    bool HasRoomFor() const
    {
        const uint64_t need = ((uint64_t(T::kArenaSize) + kBlockOverhead) + ...);
        const size_t physicalNeed = (PhysicalBlockSize(sizeof(T)) + ...);
        return BlocksFit(need, physicalNeed);
    }
    // NewInArenaHeld<T> followed by SetQuietDeath(object, true), for a
    // caller holding the script lock that found room for the block
    // (BumpFits or HasRoomFor answered true): a pointer bump, no collection.
    // T's constructor leaves the on-change value unset (it owns nothing), so
    // the block's bit of possible destructor is never set.
    template <class T>
    T* NewQuietInRoom();
    // Lets a collection drop the object, once it is garbage, without calling
    // its destructor: the caller says the destructor would free nothing
    // (the object base's on-change value is checked apart); false undoes
    // it. Kept in the object's flags and, for an object in the arena, in
    // the bitmap of blocks that may need their destructor.
    static void SetQuietDeath(NATIVE_OBJECT* object, bool quiet);
    // Records, during a collection's mark phase, that an arena object is
    // marked (NATIVE_OBJECT::MarkSelf calls it when it sets the mark).
    static void NoteMarked(const NATIVE_OBJECT* object)
    {
        if (MEMORY_MANAGER* manager = s_marking) {
            const size_t offset = manager->BlockOffsetOf(object);
            if (offset < manager->m_physicalUsed)
                manager->m_marks.Set(offset);
        }
    }
    // Marks, during a collection's mark phase, an arena object whose Mark
    // would set its mark alone (it holds nothing to mark, its on-change
    // value neither): the flag and the bit, as MarkSelf does; nothing when
    // it is marked already.
    static void MarkLeaf(NATIVE_OBJECT* object)
    {
        if (object->m_flags & NATIVE_OBJECT::kMarked)
            return;
        object->m_flags |= NATIVE_OBJECT::kMarked;
        NoteMarked(object);
    }
    static uint64_t StampedId(const void* object)
    {
        return reinterpret_cast<const BLOCK_HEADER*>(static_cast<const uint8_t*>(object) - kHeaderSize)->id;
    }

    // The last refusal of Allocate, once: the logical bytes in use then and
    // the budget; false when none came since the last call, or when a
    // block was allocated after it (the refusal no longer tells why a
    // later failure happened).
    bool TakeRefusal(uint32_t& used, uint32_t& size);

    void Collect();
    NATIVE_OBJECT* FindObject(uint64_t id);
    void DropProcess(PROCESS_ID* process);

    void AddRoot(FIRST_REFERENCE* root);
    void RemoveRoot(FIRST_REFERENCE* root);
    bool HasRoot(const FIRST_REFERENCE* root) const;
    size_t GetRootCount() const { return m_roots.size(); }
    // Object-pointer variables of native code that run without a thread.
    void AddLocalRoot(NATIVE_OBJECT** address);
    void RemoveLocalRoot(NATIVE_OBJECT** address);

    // Whether the address lies in a block of the arena (objects there move;
    // objects elsewhere never do).
    bool Holds(const void* address) const
    {
        const uint8_t* at = static_cast<const uint8_t*>(address);
        return at >= m_arena && at < m_arena + m_physicalUsed;
    }
    uint32_t GetUsed() const { return m_used; }
    uint32_t GetFree() const { return m_size - m_used; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetObjectCount() const;
    uint32_t GetCollectionCount() const { return m_collections; }
    // How long collections held everything up, in seconds: the last one
    // and the longest since the last reset.
    double GetLastPause() const { return m_lastPause; }
    double GetLongestPause() const { return m_longestPause; }
    void ResetLongestPause() { m_longestPause = 0; }
    // Runs of live blocks the last collection moved.
    size_t GetLastRelocationCount() const { return m_lastRelocations; }
    uint64_t GetNextId() const { return m_nextId; }

    void SetStress(bool on)
    {
        m_stress = on;
        m_bumpLimit = on ? 0 : m_size;
    }
    bool IsStress() const { return m_stress; }

    template <class F>
    void ForEachObject(F&& visit)
    {
        for (size_t offset = 0; offset < m_physicalUsed;) {
            uint8_t* block = m_arena + offset;
            offset += BlockPhysicalSize(block);
            visit(ObjectOf(block));
        }
    }

private:
    struct BLOCK_HEADER {
        uint32_t physicalSize;
        uint32_t logicalSize;
        uint64_t id;
    };
    static_assert(sizeof(BLOCK_HEADER) == kHeaderSize, "the header keeps objects 16-byte aligned");

    // Physical sizes are multiples of 16: the low bits are kept clear.
    static constexpr uint32_t kSizeFlags = 15;

    static uint32_t BlockPhysicalSize(const uint8_t* block)
    {
        return reinterpret_cast<const BLOCK_HEADER*>(block)->physicalSize & ~kSizeFlags;
    }
    static BLOCK_HEADER* HeaderOf(void* object)
    {
        return reinterpret_cast<BLOCK_HEADER*>(static_cast<uint8_t*>(object) - kHeaderSize);
    }
    // Where the block of an object starts, from the buffer's start (past
    // the end for an object that is not in the arena).
    size_t BlockOffsetOf(const NATIVE_OBJECT* object) const
    {
        return reinterpret_cast<uintptr_t>(object) - kHeaderSize - reinterpret_cast<uintptr_t>(m_arena);
    }
    static NATIVE_OBJECT* ObjectOf(uint8_t* block)
    {
        return std::launder(reinterpret_cast<NATIVE_OBJECT*>(block + kHeaderSize));
    }
    // Whether blocks of these logical sizes (with their block overheads)
    // and physical block sizes, summed, fit by pointer bumps.
    bool BlocksFit(uint64_t logicalNeed, size_t physicalNeed) const
    {
        return m_used + logicalNeed <= m_bumpLimit && physicalNeed <= m_physicalSize - m_physicalUsed;
    }
    // Takes a block that fits: header, id, budgets; its bit of possible
    // destructor set.
    void* Bump(uint32_t need, size_t physicalNeed)
    {
        m_loudBlocks.Set(m_physicalUsed);
        return BumpQuiet(need, physicalNeed);
    }
    // The same with that bit left clear, for an object marked for a quiet
    // death as soon as it is built (NewQuietInRoom).
    __attribute__((always_inline)) void* BumpQuiet(uint32_t need, size_t physicalNeed)
    {
        uint8_t* block = m_arena + m_physicalUsed;
        BLOCK_HEADER* header = reinterpret_cast<BLOCK_HEADER*>(block);
        header->physicalSize = uint32_t(physicalNeed);
        header->logicalSize = need;
        header->id = m_nextId++;
        m_physicalUsed += physicalNeed;
        m_used += need;
        // Blocks are taken in address order: ask for the bytes the next
        // blocks will take while this one is built, so that building them
        // does not wait for memory the last collection left cold. Unrolled:
        // a few prefetches for a block of a known size, no loop.
#pragma GCC unroll 8
        for (size_t ahead = 0; ahead < physicalNeed; ahead += 64)
            __builtin_prefetch(m_arena + m_physicalUsed + kPrefetchDistance + ahead, 1);
        return block + kHeaderSize;
    }
    uint8_t* NewBuffer() const;
    void MarkFromRoots();
    // Whether a dead object must be destroyed: it is not quiet, or its
    // on-change value owns a text or a list, which its release would free.
    static bool NeedsDestructor(const NATIVE_OBJECT* object)
    {
        return !(object->m_flags & NATIVE_OBJECT::kQuietDeath) || OwnsOutsideTheArena(object->m_onChange);
    }
    static bool OwnsOutsideTheArena(const SCRIPT_VALUE& value)
    {
        return !value.IsReference() && value.a != 0 && (value.type == TYPE_STRING || value.type == TYPE_LIST);
    }
    friend void NoteOnChangeWrite(NATIVE_OBJECT* object);

    uint32_t m_size;            // logical budget
    uint32_t m_used = 0;        // logical bytes in use
    uint32_t m_bumpLimit;       // what a pointer bump may fill: m_size, 0 in the stress mode
    size_t m_physicalSize;      // bytes of each buffer
    size_t m_physicalUsed = 0;  // bytes of blocks from the buffer's start
    uint8_t* m_arena;
    uint8_t* m_spare = nullptr;  // the other buffer of the stress mode
    std::vector<FIRST_REFERENCE*> m_roots;
    std::vector<NATIVE_OBJECT**> m_localRoots;
    // The pending work of the mark phase and the counts of the relocation
    // table, kept (with their room) between collections.
    std::vector<uintptr_t> m_markStack;
    RELOCATION_TABLE m_relocations;
    // Block starts that may need a destructor (clear past the used blocks;
    // the sweep moves each live block's bit down with it), and the marked
    // blocks (all clear outside a collection).
    BLOCK_BITS m_loudBlocks;
    BLOCK_BITS m_marks;
    // The manager whose mark phase is under way, or null.
    inline static MEMORY_MANAGER* s_marking = nullptr;
    uint64_t m_nextId = 0;
    // Allocate's last refusal: the bytes in use then and the id the next
    // block would have had (kNoRefusal when taken).
    static constexpr uint64_t kNoRefusal = ~uint64_t(0);
    uint64_t m_refusedAt = kNoRefusal;
    uint32_t m_refusedUsed = 0;
    uint32_t m_collections = 0;
    // FindObject's index: the offsets of the blocks in address order, which
    // is id order (blocks are taken with rising ids and a collection keeps
    // their order). Built when asked, extended by the blocks taken since,
    // built again after a collection.
    std::vector<size_t> m_findIndex;
    size_t m_findIndexedTo = 0;
    uint32_t m_findIndexCollections = 0;
    double m_lastPause = 0;
    double m_longestPause = 0;
    size_t m_lastRelocations = 0;
    bool m_stress = false;
};

// Marking of what a value holds: during a collection's mark phase the
// object or list goes onto the collector's stack and is marked when the
// collector comes to it; outside a collection it is marked at once.
void MarkObjectLater(NATIVE_OBJECT* object);
void MarkListLater(LIST* list);

// The process's arena (null before CreateMemoryManager and after its
// release); read in line, since every allocation asks for it.
namespace arena_detail {
extern MEMORY_MANAGER* g_manager;
}  // namespace arena_detail
inline MEMORY_MANAGER* GetMemoryManager() { return arena_detail::g_manager; }

inline void MEMORY_MANAGER::SetQuietDeath(NATIVE_OBJECT* object, bool quiet)
{
    object->m_flags = (object->m_flags & ~NATIVE_OBJECT::kQuietDeath) | (quiet ? NATIVE_OBJECT::kQuietDeath : 0);
    MEMORY_MANAGER* manager = GetMemoryManager();
    if (!manager || !manager->Holds(object))
        return;
    const size_t offset = manager->BlockOffsetOf(object);
    // What NeedsDestructor answers, knowing the flag just written.
    if (!quiet || OwnsOutsideTheArena(object->m_onChange))
        manager->m_loudBlocks.Set(offset);
    else
        manager->m_loudBlocks.Reset(offset);
}

MEMORY_MANAGER* CreateMemoryManager(uint32_t logicalSize = MEMORY_MANAGER::kDefaultSize);
// Destroys every object still in the arena (ending a running native call
// mark first), then the manager.
void ReleaseMemoryManager();

// Whether T gives every member of its own and of its bases an initial value
// (it says so with `static constexpr bool kEveryMemberInitialised = true`),
// so that its blocks are constructed without zeroing them first.
template <class T, class = void>
struct ArenaSkipsZeroing : std::false_type {};
template <class T>
struct ArenaSkipsZeroing<T, std::void_t<decltype(T::kEveryMemberInitialised)>>
    : std::bool_constant<T::kEveryMemberInitialised> {};

namespace arena_detail {
// Constructs a T in the arena block memory (from `args`, when given) and
// gives it the block's stamped id.
template <class T, class... ARGS>
__attribute__((always_inline)) inline T* ConstructInBlock(void* memory, ARGS&&... args)
{
    static_assert(MEMORY_MANAGER::PhysicalBlockSize(sizeof(T)) <=
                      MEMORY_MANAGER::kPhysicalPerLogical *
                          (T::kArenaSize + MEMORY_MANAGER::kBlockOverhead),
                  "the physical buffer must hold as many blocks as the logical budget");
    T* object;
    if constexpr (sizeof...(ARGS) != 0)
        object = new (memory) T(std::forward<ARGS>(args)...);
    else if constexpr (ArenaSkipsZeroing<T>::value)
        object = new (memory) T;  // every member has its initial value
    else
        object = new (memory) T();  // zeroes what the class leaves unset, then constructs
    if (static_cast<void*>(static_cast<NATIVE_OBJECT*>(object)) != memory)
        std::abort();  // the collector destroys and moves blocks as NATIVE_OBJECTs
    object->SetId(MEMORY_MANAGER::StampedId(memory));
    return object;
}
}  // namespace arena_detail

// Allocates and constructs a T in the arena (from `args`, when given),
// keeping the stamped id; null when the arena is full. T names its logical
// size in T::kArenaSize. The caller holds the script lock, so that no
// collection comes between the allocation and the constructor.
template <class T, class... ARGS>
__attribute__((always_inline)) inline T* NewInArenaHeld(ARGS&&... args)
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    if (!manager)
        return nullptr;
    void* memory = manager->AllocateHeld(T::kArenaSize, sizeof(T));
    if (!memory)
        return nullptr;
    return arena_detail::ConstructInBlock<T>(memory, std::forward<ARGS>(args)...);
}

// The same for any caller: takes the script lock for the allocation.
template <class T>
T* NewInArena()
{
    SCRIPT_LOCKED locked;
    return NewInArenaHeld<T>();
}

template <class T>
__attribute__((always_inline)) inline T* MEMORY_MANAGER::NewQuietInRoom()
{
    T* object = arena_detail::ConstructInBlock<T>(
        BumpQuiet(T::kArenaSize + kBlockOverhead, PhysicalBlockSize(sizeof(T))));
    // A fresh object's flags hold nothing but what this sets.
    static_cast<NATIVE_OBJECT*>(object)->m_flags |= NATIVE_OBJECT::kQuietDeath;
    return object;
}
