// qzcDxResource: the base of renderer twins that own device resources. A
// twin whose resources live in the default pool joins the device object's
// resource list; around every device reset the device asks each listed
// twin to release (ReleaseResource) and then re-make (InitResource) them.
//
// What always holds: a twin is on the list at most once, and never after
// its destruction (the destructor takes it off while a device object
// exists); a listed twin knows its place in the list. The list is touched
// on the engine thread only (inside the hand-over or the device check).
#pragma once

#include "engine/Halvek.h"

class qzcDxResource : public qzcRenderable {
    QZ_CLASS(qzcDxResource)
public:
    ~qzcDxResource() override;

    // Joins the device's resource list; 0.
    qzEcode InitGfx(void* owner) override;
    // Leaves it.
    void ReleaseGfx(void* owner) override;

    // Re-make the default-pool resources after a reset: 0, or the failure.
    virtual qzEcode InitResource();
    // Release them before a reset.
    virtual void ReleaseResource();

protected:
    qzcDxResource() = default;

private:
    friend class qzcDxGfx;
    // The twin's place in the device object's list, -1 while off it.
    int32_t m_resourceSlot = -1;
};
