// A physics back-end library for the loader tests, built three ways:
// complete, without "ReleasePhysic" (PHYSIC_NO_RELEASE) and with a
// "GetPhysic" that answers null (PHYSIC_NULL_WORLD). Its counters are
// exported for the test to read.
#include "runtime/physics/physic.h"

extern "C" {
// C linkage keeps these names unmangled, so a lookup by plain symbol name finds them. Nothing here
// resets the counters, so they keep growing while the library stays loaded.
__attribute__((visibility("default"))) int g_made = 0;
__attribute__((visibility("default"))) int g_released = 0;
__attribute__((visibility("default"))) int g_callbacks = 0;
}

namespace {

// Inert world: queries answer false and leave their output parameters unwritten, so a caller's own
// starting values survive. The type is local to this source, so callers reach it only through the
// PHYSIC pointer from GetPhysic.
class TEST_WORLD : public PHYSIC {
public:
    void RemoveZone(PHYSIC_ZONE*) override {}
    void RemoveTerrain(TERRAIN*) override {}
    void RemoveObject(PHYSIC_OBJECT*) override {}
    // Tells the test which world it holds.
    float GetStaticTop() override { return 4321.0f; }
    float GetStaticTopMin() override { return 0.0f; }
    PHYSIC_OBJECT* CreateObject() override { return nullptr; }
    void DestroyObject(PHYSIC_OBJECT*) override {}
    void AddZone(PHYSIC_ZONE*) override {}
    void AddTerrain(TERRAIN*) override {}
    void AddObject(PHYSIC_OBJECT*) override {}
    void SetStaticMesh(qzcBaseMesh*, const qzsMatrix3x4*, bool) override {}
    void AddStaticMesh(qzcBaseMesh*, const qzsMatrix3x4*, bool) override {}
    bool QuerySphere(const float[4], const qzsPoint3f*, LIST*) override { return false; }
    bool SweepSphere(const float[4], const qzsPoint3f*, float*, bool) override { return false; }
    void Step(float) override {}
    bool GetGroundHeight(PHYSIC_OBJECT*, const float*, float*) override { return false; }
    bool RayCast(const qzsPoint3f*, const qzsPoint3f*, PHYSIC_HIT*, uint32_t) override { return false; }
    bool IsInsideStatic(const qzsPoint3f&) override { return false; }
    void Refresh() override {}
    void Reserved(void*) override {}
    void AdvanceBodies(float) override {}
    void SetCallbacks(PHYSIC_DRAW_LINES lines, PHYSIC_DRAW_BOX box, PHYSIC_LIST_TO_POINT listToPoint) override
    {
        // Counts a call only when all three pointers are set; two callbacks and a null leave
        // g_callbacks as it was.
        if (lines && box && listToPoint)
            ++g_callbacks;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) PHYSIC* GetPhysic()
{
    // Counted before the variants part, so one call in the null-world build still gives g_made 1.
    ++g_made;
#ifdef PHYSIC_NULL_WORLD
    return nullptr;
#else
    return new TEST_WORLD();
#endif
}

#ifndef PHYSIC_NO_RELEASE
extern "C" __attribute__((visibility("default"))) void ReleasePhysic(PHYSIC* world)
{
    // A null world is counted too, and the delete below then does nothing.
    ++g_released;
    delete world;
}
#endif
