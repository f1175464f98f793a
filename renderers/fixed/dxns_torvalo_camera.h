// qzcDxnsTorvaloCamera: the fixed-function twin of a Torvalo camera. It is
// a camera twin that also keeps the planet sphere of the camera (the
// sphere the flat tile world is bent onto) and moves the camera itself onto
// that curved world: its position becomes the curved point of its flat
// position, its axes stay as they are.
//
// What always holds: Synchronize runs on the engine thread in the
// hand-over; the drawing thread reads the sphere and the copies.
#pragma once

#include "renderers/fixed/dxns_camera.h"

class qzcDxnsTorvaloCamera : public qzcDxnsCamera {
    QZ_CLASS(qzcDxnsTorvaloCamera)
public:
    void Synchronize(void* owner) override;
    const qzsSphere& GetPlanet() const { return m_planet; }

protected:
    qzcDxnsTorvaloCamera() = default;

    qzsSphere m_planet{};
};

// The twin of a camera when it is a Torvalo camera twin, else null.
qzcDxnsTorvaloCamera* qzDxnsTorvaloCameraOf(qzcCamera* camera);
