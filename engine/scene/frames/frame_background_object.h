// qzcFrameBackgroundObject: a drawable object drawn behind a scene (class
// 70). The frame holds the object counted; a copy of the frame clones it.
#pragma once

#include "engine/scene/frames/frame.h"
#include "engine/scene/nodes/object.h"

class HALVEK_API qzcFrameBackgroundObject : public qzcFrame {
    QZ_CLASS(qzcFrameBackgroundObject)
public:
    ~qzcFrameBackgroundObject() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;

    qzcObject* GetObject() const { return m_object; }
    void SetObject(qzcObject* object) { m_object = object; }

    qzcFrameBackgroundObject(const qzcFrameBackgroundObject& other) = default;
    qzcFrameBackgroundObject& operator=(const qzcFrameBackgroundObject& other) = default;

protected:
    qzcFrameBackgroundObject() = default;

private:
    qztPtr<qzcObject> m_object;
};
