// The loading of physics back ends by name (LoadPhysic, UnloadPhysic in
// physic.h) and the loader calls it makes, which tests may replace to see
// them.
//
// What always holds: the name "Zant" (exactly, case-sensitive) never
// reaches the loader; any other name is a library file name looked for in
// the program's and the engine's folders only (never the data root or the
// current folder); at most one back-end library is held at a time, from a
// LoadPhysic that found both entry points until UnloadPhysic of the world
// it gave (null when "GetPhysic" gave none); other worlds are deleted.
#pragma once

namespace platform {
struct Library;
}

struct PHYSIC_LIBRARY_LOADER {
    platform::Library* (*load)(const char* name);
    void* (*find)(platform::Library* library, const char* name);
    void (*unload)(platform::Library* library);
};

// Null puts back the platform's own loader.
void SetPhysicLibraryLoader(const PHYSIC_LIBRARY_LOADER* loader);
// Whether a back-end library is held.
bool IsPhysicLibraryLoaded();
