// qzcTextureDynamic: Lock goes through the renderer twin.
#include "engine/scene/textures/texture_dynamic.h"

QZ_DEFINE_CLASS(qzcTextureDynamic, TextureDynamic, 85, {16})

qzsTextureDynamic* qzcTextureDynamic::Lock(qzsTextureDynamic* view)
{
    qzcRenderable* twin = GetRender();
    if (!twin || !view)
        return nullptr;
    return static_cast<qzsTextureDynamic*>(twin->Do(0, view));
}
