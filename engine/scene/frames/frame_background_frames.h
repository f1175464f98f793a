// qzcFrameBackgroundFrames: a background made of a stack of pictures (class
// 56), drawn in list order. The list is kept in order of decreasing depth
// (the z of each picture's min corner at the time it was added); pictures
// of equal depth keep their order of addition.
//
// What must always hold: the depth list has exactly one entry per picture,
// at the same index. A file whose depth chunk disagrees with its picture
// chunk gets the depths of the pictures' bounds instead.
#pragma once

#include "engine/foundation/ptr_array.h"
#include "engine/scene/frames/frame_picture.h"

class HALVEK_API qzcFrameBackgroundFrames : public qzcFramePicture {
    QZ_CLASS(qzcFrameBackgroundFrames)
public:
    ~qzcFrameBackgroundFrames() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    int32_t GetFrameCount() const { return m_pictures.size(); }
    // Null / 0 outside the list.
    qzcFramePicture* GetFrame(int32_t index) const;
    float GetZ(int32_t index) const;
    // The index the picture took; -1 for null or when the lists cannot grow.
    int32_t AddFrame(qzcFramePicture* picture);

    qzcFrameBackgroundFrames(const qzcFrameBackgroundFrames& other) = default;
    qzcFrameBackgroundFrames& operator=(const qzcFrameBackgroundFrames& other) = default;

protected:
    qzcFrameBackgroundFrames();

private:
    void DepthsFromBounds();

    qztPtrArray<qzcFramePicture> m_pictures;
    qztArray<float> m_depths;
};
