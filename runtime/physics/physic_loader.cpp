// LoadPhysic and UnloadPhysic: the world of a physics back end by name.
// "Zant" is the built-in world (PHYSIC_ZANT), which loads no library. Any
// other name is a back-end library exporting "GetPhysic" (no arguments,
// the world) and "ReleasePhysic" (the world); the world it gives is handed
// the three services. Every failure is a null world without a message.
#include "runtime/physics/physic_loader.h"

#include <cstring>
#include <new>

#include "platform/library.h"
#include "runtime/services/nodes/debug_draw.h"
#include "runtime/physics/debug_draw_shapes.h"
#include "runtime/services/nodes/geometry_helpers.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/physics/physic_zone.h"

namespace {

using GET_PHYSIC = PHYSIC* (*)();
using RELEASE_PHYSIC = void (*)(PHYSIC*);

const PHYSIC_LIBRARY_LOADER kPlatformLoader = {
    [](const char* name) { return platform::LoadLibrary(name); },
    [](platform::Library* library, const char* name) { return platform::FindExport(library, name); },
    [](platform::Library* library) { platform::UnloadLibrary(library); },
};

const PHYSIC_LIBRARY_LOADER* g_loader = &kPlatformLoader;

// The one back-end library of the process.
struct BACK_END {
    platform::Library* library = nullptr;
    RELEASE_PHYSIC release = nullptr;
    // The world its "GetPhysic" gave (null for none): only that world goes
    // back through "ReleasePhysic".
    PHYSIC* world = nullptr;
};
BACK_END g_backEnd;

// The services in the forms a world is handed.
void DrawLines(const qzsPoint3f* points, uint32_t lineCount, const float color[4])
{
    DebugDrawLines(points, int32_t(lineCount), qzsColor32(color[0], color[1], color[2], color[3]));
}

void DrawBox(const AABB& box) { DebugDrawBox(box); }

bool ListToPoint(const SCRIPT_VALUE& value, float out[3], uint32_t firstIndex)
{
    return ListToPoint3(value, out, int32_t(firstIndex));
}

} // namespace

void SetPhysicLibraryLoader(const PHYSIC_LIBRARY_LOADER* loader) { g_loader = loader ? loader : &kPlatformLoader; }

bool IsPhysicLibraryLoaded() { return g_backEnd.library != nullptr; }

PHYSIC* LoadPhysic(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "Zant") == 0)
        return new (std::nothrow) PHYSIC_ZANT();
    // One library back end at a time: a second is refused rather than the
    // first one's module forgotten under its world.
    if (g_backEnd.library)
        return nullptr;
    platform::Library* library = g_loader->load(name);
    if (!library)
        return nullptr;
    const auto get = reinterpret_cast<GET_PHYSIC>(g_loader->find(library, "GetPhysic"));
    const auto release = get ? reinterpret_cast<RELEASE_PHYSIC>(g_loader->find(library, "ReleasePhysic")) : nullptr;
    if (!get || !release) {
        g_loader->unload(library);
        return nullptr;
    }
    g_backEnd.library = library;
    g_backEnd.release = release;
    PHYSIC* world = get();
    g_backEnd.world = world;
    if (!world)
        return nullptr;  // the library stays until UnloadPhysic
    world->SetCallbacks(DrawLines, DrawBox, ListToPoint);
    return world;
}

void UnloadPhysic(PHYSIC* world)
{
    // A built-in world is deleted even while a library is held: the library
    // releases only its own world.
    if (!g_backEnd.library || world != g_backEnd.world) {
        delete world;
        return;
    }
    g_backEnd.release(world);
    g_loader->unload(g_backEnd.library);
    g_backEnd = BACK_END();
}

void ForgetZones(PHYSIC* world, const std::vector<PHYSIC_ZONE*>& zones)
{
    for (PHYSIC_ZONE* zone : zones)
        zone->ForgetWorld(world);
}
