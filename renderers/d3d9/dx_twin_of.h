// How a renderer finds its own twin of an engine object: the object's
// twin when its class is that twin class or derives from it, else null
// (an object without a twin, or one of another renderer's).
#pragma once

#include "engine/Halvek.h"

template <class Twin, class Owner>
Twin* qzDxTwinOf(Owner* owner, uint32_t twinClassId)
{
    qzcRenderable* twin = owner ? owner->GetRender() : nullptr;
    return twin && qzIsKindOf(twin->Class(), twinClassId) ? static_cast<Twin*>(twin) : nullptr;
}
