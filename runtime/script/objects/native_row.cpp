// NATIVE_FUNCTION row accessors and collector operations.
#include "runtime/script/objects/native_row.h"

#include <cstring>

#include "runtime/script/memory/relocation_table.h"

// Finds and calls the rows of native function tables, and manages the descriptors that point to
// them. A table has no stored length: it ends at the first row whose name is null, and both
// searches rely on that. The per-row accessors go through GetRow, so a bad index gives a default
// instead of a read past the end. Descriptors live in slots owned by the caller, which
// DESCRIPTOR_SLOTS remembers for release.
const NATIVE_ROW* NATIVE_FUNCTION::GetRow(uint32_t n) const
{
    if (!table)
        return nullptr;
    // Walks instead of indexing directly: in a table of three rows, n = 3 meets the null name and
    // yields null.
    for (uint32_t i = 0; table[i].name; ++i)
        if (i == n)
            return &table[i];
    return nullptr;
}

uint32_t NATIVE_FUNCTION::GetRowArgumentCount(uint32_t n) const
{
    const NATIVE_ROW* row = GetRow(n);
    return row ? row->required : 0;
}

uint32_t NATIVE_FUNCTION::GetRowResultType(uint32_t n) const
{
    const NATIVE_ROW* row = GetRow(n);
    return row ? row->result : uint32_t(TYPE_NONE);
}

const char* NATIVE_FUNCTION::GetRowExtra(uint32_t n) const
{
    const NATIVE_ROW* row = GetRow(n);
    return row ? row->extra : nullptr;
}

bool NATIVE_FUNCTION::HasRowNamed(const char* rowName) const
{
    uint32_t index;
    return FindRowNamed(rowName, index);
}

bool NATIVE_FUNCTION::FindRowNamed(const char* rowName, uint32_t& index) const
{
    if (!table || !rowName)
        return false;
    // The first of several equal names wins, and index stays unwritten when none matches.
    for (uint32_t i = 0; table[i].name; ++i)
        if (std::strcmp(table[i].name, rowName) == 0) {
            index = i;
            return true;
        }
    return false;
}

bool NATIVE_FUNCTION::CallRow(uint32_t n, SCRIPT_VALUE* arguments, VM_THREAD* thread) const
{
    const NATIVE_ROW* row = GetRow(n);
    // False can mean a missing row, a null function or a failed call.
    return row && row->function && row->function(arguments, thread, self);
}

void NATIVE_FUNCTION::Relocate(const RELOCATION_TABLE& relocation)
{
    if (self)
        self = relocation.Rebase(self);
}

void NATIVE_FUNCTION::Mark()
{
    if (self)
        self->Mark();
}

NATIVE_FUNCTION& DESCRIPTOR_SLOTS::Descriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table,
                                              const ITEM_TYPE* itemTypes, const char* name,
                                              NATIVE_OBJECT* (*create)())
{
    // Tested before ClassDescriptor fills the slot, so repeated calls record it once. The slot's
    // address is kept, so the slot must outlive Release.
    if (!slot)
        m_slots.push_back(&slot);
    return ClassDescriptor(slot, table, itemTypes, name, create);
}

void DESCRIPTOR_SLOTS::Release()
{
    for (NATIVE_FUNCTION** slot : m_slots) {
        delete *slot;
        *slot = nullptr;
    }
    m_slots.clear();
}

NATIVE_FUNCTION& ClassDescriptor(NATIVE_FUNCTION*& slot, const NATIVE_ROW* table, const ITEM_TYPE* itemTypes,
                                 const char* name, NATIVE_OBJECT* (*create)(), uint8_t iterable)
{
    if (!slot)
        slot = new NATIVE_FUNCTION();
    // An existing descriptor is refilled in place, so earlier references to it stay valid, but any
    // bound self is cleared.
    slot->table = table;
    slot->itemTypes = itemTypes;
    slot->self = nullptr;
    slot->name = name;
    slot->create = create;
    slot->iterable = iterable;
    return *slot;
}

bool GetNumberArgument(const SCRIPT_VALUE& value, int32_t& out)
{
    // On any other type, out keeps its old value.
    if (value.type != TYPE_NUMERIC)
        return false;
    out = value.AsInteger();
    return true;
}
