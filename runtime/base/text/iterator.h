// ITERATOR: the indexed-collection interface of the script collections
// (STRING here; the script lists, vectors and dictionaries with the script
// values). The virtual machine indexes, counts and iterates every collection
// through it. The slot order is fixed: destructor, GetItem, GetItemCopy,
// SetItem, SetItemInThread, Add, GetCount.
#pragma once

#include <cstdint>

struct SCRIPT_VALUE;
class VM_THREAD;

class ITERATOR {
public:
    virtual ~ITERATOR() = default;
    // The stored value at the index; out of range: the flag is set and a
    // shared unset value comes back.
    virtual SCRIPT_VALUE* GetItem(uint32_t index, bool& outOfRange) = 0;
    // Copies the item into `out`; false when the index is out of range.
    virtual bool GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD* thread) = 0;
    virtual bool SetItem(uint32_t index, const SCRIPT_VALUE& value) = 0;
    virtual bool SetItemInThread(uint32_t index, const SCRIPT_VALUE& value, VM_THREAD* thread) = 0;
    virtual bool Add(const SCRIPT_VALUE& value, VM_THREAD* thread) = 0;
    virtual uint32_t GetCount() = 0;
};
