// qzcTorvaloCamera: the camera of Torvalo scenes; beside the camera fields
// it carries a sphere, the path of the game's world.
#pragma once

#include "engine/scene/nodes/camera.h"

class HALVEK_API qzcTorvaloCamera : public qzcCamera {
    QZ_CLASS(qzcTorvaloCamera)
public:
    ~qzcTorvaloCamera() override = default;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    const qzsPoint3f& GetCenter() const { return m_path.center; }
    void SetCenter(const qzsPoint3f& center) { m_path.center = center; }
    float GetRadius() const { return m_path.radius; }
    void SetRadius(float radius) { m_path.radius = radius; }
    const qzsSphere& GetPath() const { return m_path; }
    void SetPath(const qzsSphere& path) { m_path = path; }

protected:
    qzcTorvaloCamera() = default;

private:
    qzsSphere m_path{qzsPoint3f(0.0f, 0.0f, -10000.0f), 10000.0f};
};
