// CLASS_REGISTRATION: the process-wide registry from a class's registry name
// ("VECTOR", "HASHMAP::ENTRY" ...) to the functions that make an instance;
// saved object graphs are read back through it.
//
// What always holds: the registry is filled at the script system's start
// with the 44 classes of the system in their fixed order and emptied at its
// stop (runtime/game/engine/script_system.h); a name is found by exact comparison, the
// first registration winning. A record without a create function stands
// for a class that is never made by name: looking it up succeeds, making
// one does not.
#pragma once

#include <cstddef>
#include <new>

class NATIVE_OBJECT;

struct CLASS_REGISTRATION {
    void (*construct)(void* memory);
    const char* name;
    NATIVE_OBJECT* (*create)();
};

// The construct function of a class made by its default constructor in the
// memory given (nothing for null).
template <class T>
void ConstructInPlace(void* memory)
{
    if (memory)
        new (memory) T();
}

void RegisterClass(const CLASS_REGISTRATION* registration);
const CLASS_REGISTRATION* FindClassRegistration(const char* name);
// The records in registration order; null past the end.
size_t GetClassRegistrationCount();
const CLASS_REGISTRATION* GetClassRegistrationAt(size_t index);
void FreeClassRegistry();

