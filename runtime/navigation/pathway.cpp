// The pathway's construction and destruction, its class record and
// descriptor (an empty "Pathway" table: scripts reach a pathway only
// through the level), the lock, and the progress display that the editing
// tools share (see pathway.h).
#include "runtime/navigation/pathway.h"

#include <new>

#include "runtime/services/nodes/debug_draw.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/class_registration.h"

namespace {

const NATIVE_ROW PathwayNatives[] = {NATIVE_ROW_END};

NATIVE_FUNCTION* g_pathwayDescriptor = nullptr;

void ConstructPathway(void* memory)
{
    if (memory)
        new (memory) PATHWAY();
}

} // namespace

CLASS_REGISTRATION PathwayRegistration = {ConstructPathway, "PATHWAY", PATHWAY::Create};

NATIVE_FUNCTION& PathwayDescriptor()
{
    // Built on first use, and built again if asked for after a release. RegisterNatives hands out
    // this object's address, so the release must wait until no table still uses it.
    if (!g_pathwayDescriptor)
        g_pathwayDescriptor = new NATIVE_FUNCTION(PathwayNatives, nullptr, PATHWAY::kClassName, PATHWAY::Create, 0);
    return *g_pathwayDescriptor;
}

void ReleasePathwayDescriptor()
{
    delete g_pathwayDescriptor;
    g_pathwayDescriptor = nullptr;
}

PATHWAY::PATHWAY(const qzsPoint3f& at, const qzsPoint3f& downVector, float spacing, float sphereRadius)
    : down(downVector), origin(at), step(spacing), radius(sphereRadius)
{
    // The axes derive from `down`, so this runs once the initialisers have set it.
    BuildAxes();
}

PATHWAY::PATHWAY() { BuildAxes(); }

PATHWAY::~PATHWAY()
{
    Clear();
}

// The last parameter is ignored. The lock object lives until the return, so the allocation and the
// constructor both run under it.
PATHWAY* PATHWAY::Create(const qzsPoint3f& at, const qzsPoint3f& downVector, float spacing, float sphereRadius,
                         float)
{
    SCRIPT_LOCKED locked;
    return NewInArenaHeld<PATHWAY>(at, downVector, spacing, sphereRadius);
}

NATIVE_OBJECT* PATHWAY::Create() { return NewInArena<PATHWAY>(); }

void PATHWAY::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives) { natives.push_back(&PathwayDescriptor()); }
CLASS_REGISTRATION* PATHWAY::GetClassRegistration() const { return &PathwayRegistration; }

void PATHWAY::BuildAxes()
{
    // Zeroed first, so the axes hold defined values before BuildBasis gets them.
    for (qzsPoint3f& axis : axes)
        axis = qzsPoint3f(0.0f, 0.0f, 0.0f);
    BuildBasis(down, axes[0], axes[1], axes[2]);
}

void PATHWAY::Clear()
{
    waypoints.free();  // each waypoint's link lists with it
    edges.free();
    edgesClean = 0;
    Unlock();
}

void PATHWAY::Unlock()
{
    // Clear calls this whether or not a table exists, so the pointer may be null here. Resetting
    // it keeps a second call, such as the destructor's after a Clear, from freeing the same block
    // twice.
    qzFree(table);
    table = nullptr;
}

// True means refused, with the message already printed: the caller must stop without changing
// anything.
bool PATHWAY::RefuseWhileLocked() const
{
    if (!IsLocked())
        return false;
    DebugPrint(kLockedMessage);
    return true;
}

void PathwayDrawLeg(const qzsPoint3f& a, const qzsPoint3f& b)
{
    const qzsPoint3f segment[2] = {a, b};
    DebugDrawLines(segment, 1, qzsColor32(1.0f, 0.0f, 0.0f, 1.0f));
}

void PathwayDrawCross(const qzsPoint3f& at, float size) { DebugDrawCross(at, size); }

void PathwayShowProgress()
{
    if (GAME_SERVICES* engine = GetGameServices())
        engine->RenderActiveScene();
}

// Asking does not restart the interval, only Show does; until then the answer stays true while the
// engine renders its active scene.
bool PATHWAY_PROGRESS::Due()
{
    if (std::chrono::steady_clock::now() - m_last < kInterval)
        return false;
    const GAME_SERVICES* engine = GetGameServices();
    return engine && engine->RendersActiveScene();
}

void PATHWAY_PROGRESS::Show()
{
    PathwayShowProgress();
    // Stamped after the drawing, so a slow frame does not use up the interval and a full one
    // passes before the next.
    m_last = std::chrono::steady_clock::now();
}
