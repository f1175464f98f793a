// The renderer twin of a scene object: made in the object's creation step
// by the renderer singleton of that moment, for the object's own class.
//
// What must always hold: the twin points back at its owner by a plain
// pointer, never a counted one, so owner and twin form no cycle; the
// owner's counted pointer is the twin's only hold.
#pragma once

#include "engine/foundation/gfx.h"
#include "engine/foundation/reference.h"
#include "engine/foundation/renderable.h"

// A new twin (count 0) for the owner's class with its owner set; null
// without a renderer, or when the renderer makes none for that class.
inline qzcRenderable* qzMakeTwin(qzcReference* owner)
{
    qzcGfx* gfx = qzGetGfxHandle();
    qzcRenderable* twin = gfx ? gfx->Create(owner->Class()->id) : nullptr;
    if (twin)
        twin->SetOwner(owner);
    return twin;
}
