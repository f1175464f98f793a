// The object background frames' hand-over (see dx_frame_object.h).
#include "renderers/d3d9/dx_frame_object.h"

#include <cmath>
#include <utility>

void qzDxSynchronizeFrameObject(const qzcFrameBackgroundObject* frame)
{
    qzcObject* object = frame ? frame->GetObject() : nullptr;
    if (!object)
        return;
    const qztPtrArray<qzcMaterial>& materials = std::as_const(*object).GetMaterials();
    for (int32_t i = 0; i < materials.size(); ++i)
        if (qzcMaterial* material = materials[i])
            material->Synchronize();
    // The twins copy the object here, in the hand-over; the drawing thread
    // only places the twin around the camera.
    object->qzcBaseNode::Synchronize();
}

void qzcDxFrameBackgroundObject::Synchronize(void* owner)
{
    qzcDxFrame::Synchronize(owner);
    qzDxSynchronizeFrameObject(static_cast<const qzcFrameBackgroundObject*>(owner));
}

float qzcDxFrameBackgroundObject::ScaleFor(float farClip) { return farClip / std::sqrt(3.0f); }
