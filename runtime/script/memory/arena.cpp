// MEMORY_MANAGER: allocation, roots, lookup and process drop. The
// collection itself is in arena_collect.cpp.
#include "runtime/script/memory/arena.h"

#include <algorithm>
#include <cstring>

namespace arena_detail {

MEMORY_MANAGER* g_manager = nullptr;

} // namespace arena_detail

using arena_detail::g_manager;

void NoteOnChangeWrite(NATIVE_OBJECT* object)
{
    MEMORY_MANAGER* manager = g_manager;
    if (manager && manager->Holds(object))
        manager->m_loudBlocks.Set(manager->BlockOffsetOf(object));
}

MEMORY_MANAGER* CreateMemoryManager(uint32_t logicalSize)
{
    SCRIPT_LOCKED locked;
    if (!g_manager)
        g_manager = new MEMORY_MANAGER(logicalSize);
    return g_manager;
}

void ReleaseMemoryManager()
{
    SCRIPT_LOCKED locked;
    delete g_manager;
    g_manager = nullptr;
}

MEMORY_MANAGER::MEMORY_MANAGER(uint32_t logicalSize)
    : m_size(logicalSize),
      m_bumpLimit(logicalSize),
      m_physicalSize((size_t(logicalSize) * kPhysicalPerLogical + 15) & ~size_t(15)),
      m_arena(NewBuffer()),
      m_loudBlocks(m_physicalSize),
      m_marks(m_physicalSize)
{
}

MEMORY_MANAGER::~MEMORY_MANAGER()
{
    ForEachObject([](NATIVE_OBJECT* object) {
        if (object->IsInNativeCall())
            object->EndNativeCall();
        object->~NATIVE_OBJECT();
    });
    std::free(m_arena);
    std::free(m_spare);
}

uint8_t* MEMORY_MANAGER::NewBuffer() const
{
    // Aligned for the 16-byte headers; never touched beyond what is used,
    // so the physical reserve costs little real memory.
    void* buffer = std::aligned_alloc(16, std::max<size_t>(m_physicalSize, 16));
    if (!buffer)
        throw std::bad_alloc();
    return static_cast<uint8_t*>(buffer);
}

void* MEMORY_MANAGER::Allocate(uint32_t logicalSize, size_t physicalSize)
{
    SCRIPT_LOCKED locked;
    const uint64_t need = uint64_t(logicalSize) + kBlockOverhead;
    const size_t physicalNeed = PhysicalBlockSize(physicalSize);
    auto fits = [&] {
        return need <= GetFree() && physicalNeed <= m_physicalSize - m_physicalUsed;
    };
    if (m_stress || !fits())
        Collect();
    if (!fits()) {
        m_refusedAt = m_nextId;
        m_refusedUsed = m_used;
        return nullptr;
    }
    return Bump(uint32_t(need), physicalNeed);
}

bool MEMORY_MANAGER::TakeRefusal(uint32_t& used, uint32_t& size)
{
    SCRIPT_LOCKED locked;
    const bool fresh = m_refusedAt == m_nextId;
    m_refusedAt = kNoRefusal;
    used = m_refusedUsed;
    size = m_size;
    return fresh;
}

NATIVE_OBJECT* MEMORY_MANAGER::FindObject(uint64_t id)
{
    SCRIPT_LOCKED locked;
    if (m_findIndexCollections != m_collections || m_findIndexedTo > m_physicalUsed) {
        m_findIndex.clear();
        m_findIndexedTo = 0;
        m_findIndexCollections = m_collections;
    }
    for (; m_findIndexedTo < m_physicalUsed; m_findIndexedTo += BlockPhysicalSize(m_arena + m_findIndexedTo))
        m_findIndex.push_back(m_findIndexedTo);
    const auto idAt = [&](size_t offset) { return reinterpret_cast<const BLOCK_HEADER*>(m_arena + offset)->id; };
    const auto found = std::lower_bound(m_findIndex.begin(), m_findIndex.end(), id,
                                        [&](size_t offset, uint64_t wanted) { return idAt(offset) < wanted; });
    return found != m_findIndex.end() && idAt(*found) == id ? ObjectOf(m_arena + *found) : nullptr;
}

void MEMORY_MANAGER::DropProcess(PROCESS_ID* process)
{
    SCRIPT_LOCKED locked;
    // A root's drop may destroy other roots: walk a copy and reach only
    // those still listed. A root found at its own place in the list is
    // listed; only when the list has changed under the walk is it searched
    // for, so a drop costs one pass over the roots, not one per root (a
    // scene clearing thousands of objects drops as many processes).
    const std::vector<FIRST_REFERENCE*> roots = m_roots;
    for (size_t i = 0; i < roots.size(); ++i)
        if ((i < m_roots.size() && m_roots[i] == roots[i]) || HasRoot(roots[i]))
            roots[i]->DropProcess(process);
    ForEachObject([&](NATIVE_OBJECT* object) { object->DropProcess(process); });
}

uint32_t MEMORY_MANAGER::GetObjectCount() const
{
    uint32_t count = 0;
    for (size_t offset = 0; offset < m_physicalUsed; offset += BlockPhysicalSize(m_arena + offset))
        ++count;
    return count;
}

void MEMORY_MANAGER::AddRoot(FIRST_REFERENCE* root)
{
    SCRIPT_LOCKED locked;
    if (std::find(m_roots.rbegin(), m_roots.rend(), root) == m_roots.rend())
        m_roots.push_back(root);
}

void MEMORY_MANAGER::RemoveRoot(FIRST_REFERENCE* root)
{
    SCRIPT_LOCKED locked;
    m_roots.erase(std::remove(m_roots.begin(), m_roots.end(), root), m_roots.end());
}

bool MEMORY_MANAGER::HasRoot(const FIRST_REFERENCE* root) const
{
    return std::find(m_roots.begin(), m_roots.end(), root) != m_roots.end();
}

void MEMORY_MANAGER::AddLocalRoot(NATIVE_OBJECT** address)
{
    SCRIPT_LOCKED locked;
    if (std::find(m_localRoots.rbegin(), m_localRoots.rend(), address) == m_localRoots.rend())
        m_localRoots.push_back(address);
}

void MEMORY_MANAGER::RemoveLocalRoot(NATIVE_OBJECT** address)
{
    SCRIPT_LOCKED locked;
    m_localRoots.erase(std::remove(m_localRoots.begin(), m_localRoots.end(), address), m_localRoots.end());
}
