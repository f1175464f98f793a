// CLASS_REGISTRATION: the process-wide registry from a class's registry name
// ("VECTOR", "HASHMAP::ENTRY" ...) to the functions that make an instance;
// saved object graphs are read back through it.
//
// What always holds: the registry is filled by StartScriptSystem in the
// order the classes are listed and emptied by StopScriptSystem; a name is
// found by exact comparison, the first registration winning.
#pragma once

class NATIVE_OBJECT;

struct CLASS_REGISTRATION {
    void (*construct)(void* memory);
    const char* name;
    NATIVE_OBJECT* (*create)();
};

void RegisterClass(const CLASS_REGISTRATION* registration);
const CLASS_REGISTRATION* FindClassRegistration(const char* name);
void FreeClassRegistry();
