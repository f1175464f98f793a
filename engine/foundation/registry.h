// The class registry and engine start.
//
// qzInitSDK creates three class libraries (0 core, 1 platform, 2 renderer,
// the last filled by the renderer plug-in) and registers the core and
// platform records, parents first, so every parent id resolves to a record
// already in the class list. A record's index in its library equals its id's
// index; ids are never reused, since chunk files store them. The registry has
// no lock: registration and creation run on the thread that runs the engine.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/class_info.h"
#include "engine/foundation/log.h"

struct qzsCore {
    qztArray<qzsClassInfo*> classes;             // every engine and renderer record
    qztArray<qztArray<qzsClassInfo*>> libraries;  // 0 core, 1 platform, 2 renderer
    qztArray<qzsClassInfo*> userClasses;         // registered by the host
    qzcWin32Log* log = nullptr;
    ~qzsCore();  // frees what the lists still hold when the library unloads
};

// Class id layout.
constexpr uint32_t qzLIBRARY_CORE = 0;
constexpr uint32_t qzLIBRARY_PLATFORM = 1;
constexpr uint32_t qzLIBRARY_RENDERER = 2;
constexpr uint32_t qzLIBRARY_USER = 0xFF;
constexpr int32_t qzCORE_CLASS_COUNT = 102;       // ids 0-101
constexpr uint32_t qzTORVALO_FIRST_ID = 0x400;    // ids 0x400-0x406 sit at 102-108
constexpr int32_t qzTORVALO_CLASS_COUNT = 7;

HALVEK_API qzsCore& qzGetCore();

HALVEK_API qzEcode qzInitSDK(qzcLog* log);
HALVEK_API qzEcode qzInitWin32SDK();
HALVEK_API void qzReleaseSDK();

HALVEK_API void qzBuildDependency(qzsClassInfo* record);
// The record an id names (library entry or user list), before override
// links; null when the registry has none.
HALVEK_API qzsClassInfo* qzFindClass(uint32_t id);
// The last record of the override chain that starts at the record.
HALVEK_API qzsClassInfo* qzFinalClass(qzsClassInfo* record);
// Builds the most derived class for the id and runs its creation step; the
// count is 0. Null for unknown ids and abstract classes.
HALVEK_API qzcReference* qzCreate(uint32_t id);
// The same, from a record (override links followed).
HALVEK_API qzcReference* qzCreateFrom(qzsClassInfo* record);

HALVEK_API qzEcode qzRegisterUserClass(qzsClassInfo* record);
HALVEK_API void qzUnregisterUserClass(qzsClassInfo* record);
