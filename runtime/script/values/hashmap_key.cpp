// Dictionary keys: hashes that agree with the language's equality.
#include "runtime/script/values/hashmap_key.h"

#include <cmath>
#include <cstring>

#include "runtime/base/text/string16.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/values/list.h"

namespace {

// Turns a script value into a 64-bit hash for the dictionary's table, and tells whether a key
// depends on a given process. HashKey picks a class for the value, seeds Combine with it and folds
// in the content, calling itself for the items of a list. Different values may share a hash, so a
// table probe still compares the keys with Equals. A change to how values compare must be matched
// here, or equal keys would be looked for in different slots.
uint64_t Mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// The seed is multiplied before the value is added, so the two arguments are not interchangeable
// and the order of a list's items enters its hash.
uint64_t Combine(uint64_t seed, uint64_t value) { return Mix(seed * 0x9E3779B97F4A7C15ull + value); }

// The classes of values that can be equal to one another.
enum KEY_CLASS : uint64_t { NOTHING, NUMBER, BOOLEAN, TEXT, LIST_ITEMS, FUNCTION_REF, PROCESS_REF, OBJECT_REF, NEVER_EQUAL };

uint64_t Address(const void* pointer) { return uint64_t(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

bool HashKey(const SCRIPT_VALUE& key, uint64_t& hash)
{
    switch (key.type) {
    case TYPE_NIL:
    case TYPE_NONE:
        hash = Mix(NOTHING);
        return true;
    // The float's bits are hashed: the integer 16777217 rounds to 16777216.0f, so it shares its
    // hash with 16777216.
    case TYPE_NUMERIC: {
        // An integer equals a float when its conversion to float does.
        float value = key.IsInteger() ? float(key.GetInteger()) : key.GetFloat();
        if (std::isnan(value))
            return false;
        if (value == 0.0f)
            value = 0.0f;  // -0.0 equals 0.0
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        hash = Combine(NUMBER, bits);
        return true;
    }
    case TYPE_BOOLEAN:
        hash = Combine(BOOLEAN, uint8_t(key.a));
        return true;
    case TYPE_STRING: {
        const STRING* text = key.GetString();
        uint64_t h = 0xCBF29CE484222325ull;
        // A null text skips the loop and hashes like an empty one.
        if (text)
            for (uint32_t i = 0; i < text->GetLength(); ++i)
                h = (h ^ text->GetUnits()[i]) * 0x100000001B3ull;
        hash = Combine(TEXT, h);
        return true;
    }
    case TYPE_LIST: {
        const LIST* list = key.GetList();
        uint64_t h = Combine(LIST_ITEMS, list ? list->Count() : 0);
        if (list)
            for (uint32_t i = 0; i < list->Count(); ++i) {
                uint64_t item;
                // One unhashable item, at whatever depth, makes the whole list unhashable, and the
                // caller's hash stays unwritten.
                if (!HashKey(list->At(i), item))
                    return false;
                h = Combine(h, item);
            }
        hash = h;
        return true;
    }
    case TYPE_FUNCTION:
        hash = Combine(FUNCTION_REF, Address(key.GetFunction()));
        return true;
    case TYPE_PROCESSID:
        hash = Combine(PROCESS_REF, Address(key.GetProcessID()));
        return true;
    case TYPE_OBJECT: {
        NATIVE_OBJECT* object = key.GetObject();
        const MEMORY_MANAGER* manager = GetMemoryManager();
        // An object in the arena may move and change its address, which would lose the key, so its
        // id is hashed instead.
        const bool moves = object && manager && manager->Holds(object);
        hash = Combine(OBJECT_REF, moves ? object->GetId() : Address(object));
        return true;
    }
    default:
        hash = Mix(NEVER_EQUAL);  // equal to nothing, not even itself
        return true;
    }
}

bool KeyRefersToProcess(const SCRIPT_VALUE& key, PROCESS_ID* process)
{
    switch (key.type) {
    case TYPE_PROCESSID:
        return key.GetProcessID() == process;
    case TYPE_FUNCTION: {
        const SCRIPT_VALUE_LINKS& links = SCRIPT_VALUE::Links();
        // Without a functionOwner link no function counts as belonging to a process.
        return process && key.GetFunction() && links.functionOwner &&
               links.functionOwner(key.GetFunction()) == process;
    }
    case TYPE_LIST:
        if (const LIST* list = key.GetList())
            for (uint32_t i = 0; i < list->Count(); ++i)
                if (KeyRefersToProcess(list->At(i), process))
                    return true;
        return false;
    default:
        return false;
    }
}
