// NATIVE_OBJECT base behaviour and the collector roots FIRST_REFERENCE and
// FIRST_REFERENCE_LIST.
#include "runtime/script/objects/native_object.h"

#include <cstring>

#include "runtime/script/memory/arena.h"
#include "runtime/script/values/list.h"

// Gives script objects their shared mark, relocate and process-drop steps, and ties each collector
// root's lifetime to the memory manager's root list. An object passes these steps on to its
// on-change value, while a list root passes them to its LIST. Additions to a list root touch only
// the LIST; its lookup index is filled in later, when a membership question is asked.
bool NATIVE_OBJECT::IsA(const char* name) const
{
    return name && std::strcmp(name, GetClassName()) == 0;
}

bool NATIVE_OBJECT::MarkSelf()
{
    if (IsMarked())
        return false;
    // Set before m_onChange is followed, so a reference cycle leading back here stops at the test
    // above instead of recursing without end.
    m_flags |= kMarked;
    MEMORY_MANAGER::NoteMarked(this);
    m_onChange.Mark();
    return true;
}

void NATIVE_OBJECT::Mark() { MarkSelf(); }

void NATIVE_OBJECT::Relocate(const RELOCATION_TABLE& table) { m_onChange.Relocate(table); }

void NATIVE_OBJECT::DropProcess(PROCESS_ID* process) { m_onChange.DropProcess(process); }

NATIVE_OBJECT::~NATIVE_OBJECT()
{
    m_flags &= ~kInNativeCall;
    m_onChange.Clear();
}

FIRST_REFERENCE::FIRST_REFERENCE()
{
    MEMORY_MANAGER* manager = GetMemoryManager();
    // A root may be constructed before the manager exists, so the first one creates it. The
    // destructor only looks it up and skips removal when there is none.
    if (!manager)
        manager = CreateMemoryManager();
    manager->AddRoot(this);
}

FIRST_REFERENCE::~FIRST_REFERENCE()
{
    if (MEMORY_MANAGER* manager = GetMemoryManager())
        manager->RemoveRoot(this);
}

FIRST_REFERENCE_LIST::FIRST_REFERENCE_LIST() : m_list(new LIST()) {}

FIRST_REFERENCE_LIST::~FIRST_REFERENCE_LIST() { delete m_list; }

void FIRST_REFERENCE_LIST::Relocate(const RELOCATION_TABLE& table) { m_list->Relocate(table); }

void FIRST_REFERENCE_LIST::Mark() { m_list->Mark(); }

void FIRST_REFERENCE_LIST::DropProcess(PROCESS_ID* process)
{
    m_list->DropProcess(process);
    // The set is keyed by address, so a stale entry could match a later process allocated at the
    // same place.
    m_processes.erase(process);
}

void FIRST_REFERENCE_LIST::CatchUp()
{
    // A shorter list means indexed entries are gone: with 5 indexed and 2 left, both sets are
    // rebuilt from entry 0.
    if (m_list->Count() < m_indexed) {
        m_objectIds.clear();
        m_processes.clear();
        m_indexed = 0;
    }
    for (; m_indexed < m_list->Count(); ++m_indexed) {
        const SCRIPT_VALUE& entry = m_list->At(m_indexed);
        if (entry.type == TYPE_OBJECT && entry.GetObject())
            m_objectIds.insert(entry.GetObject()->GetId());
        else if (entry.type == TYPE_PROCESSID && entry.GetProcessID())
            m_processes.insert(entry.GetProcessID());
    }
}

bool FIRST_REFERENCE_LIST::HoldsObject(const NATIVE_OBJECT* object)
{
    CatchUp();
    return m_objectIds.count(object->GetId()) != 0;
}

bool FIRST_REFERENCE_LIST::HoldsProcess(const PROCESS_ID* process)
{
    CatchUp();
    return m_processes.count(process) != 0;
}

void FIRST_REFERENCE_LIST::AddObject(NATIVE_OBJECT* object)
{
    SCRIPT_VALUE entry;
    entry.SetObject(object);
    m_list->AddLast(entry);
}

void FIRST_REFERENCE_LIST::AddProcess(PROCESS_ID* process)
{
    SCRIPT_VALUE entry;
    entry.SetProcessID(process);
    m_list->AddLast(entry);
}
