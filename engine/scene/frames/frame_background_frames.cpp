// qzcFrameBackgroundFrames: the ordered picture stack, its renderer data
// and its chunks.
#include "engine/scene/frames/frame_background_frames.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/storage.h"

// Keeps a stack of pictures and their depths in two parallel lists, where entry i of one belongs
// to entry i of the other, so each change has to reach both. Adding a picture sorts it in by
// depth; loading keeps the file's order. The picture chunk first gives depths taken from the
// bounds, and a depth chunk of matching length then replaces them. Opening walks the pictures
// before the stack's own texture and twin.
QZ_DEFINE_CLASS(qzcFrameBackgroundFrames, FrameBackgroundFrames, 56, {27})

namespace {
constexpr uint32_t kPicturesChunk = qzFourCC("pict");
constexpr uint32_t kDepthsChunk = qzFourCC("z   ");
constexpr const char* kFrameBackgroundFramesWhere = "qzcFrameBackgroundFrames::LoadChunk";
}  // namespace

// Runs after the picture base's constructor, whose clip flag it lowers again.
qzcFrameBackgroundFrames::qzcFrameBackgroundFrames() { qzMakeBackground(this); }

qzcFrameBackgroundFrames::~qzcFrameBackgroundFrames()
{
    m_pictures.free();
    m_depths.free();
}

qzcFramePicture* qzcFrameBackgroundFrames::GetFrame(int32_t index) const
{
    return index >= 0 && index < m_pictures.size() ? m_pictures[index] : nullptr;
}

float qzcFrameBackgroundFrames::GetZ(int32_t index) const
{
    return index >= 0 && index < m_depths.size() ? m_depths[index] : 0.0f;
}

int32_t qzcFrameBackgroundFrames::AddFrame(qzcFramePicture* picture)
{
    if (!picture)
        return -1;
    const float depth = picture->GetBounds().z0;
    int32_t index = 0;
    // Steps past depths that are greater or equal, so a newcomer lands behind its equals: with
    // 0.9, 0.5, 0.2 in the list, a new 0.5 gets index 2.
    while (index < m_depths.size() && !(m_depths[index] < depth))
        ++index;
    // The depth goes in first because it can be taken out again by index if the picture cannot be
    // appended; either failure leaves the lists equally long.
    if (m_depths.insert(index, &depth, 1) < 0)
        return -1;
    // The pointer array has no insertion: append, then move into place.
    if (m_pictures.add(picture) < 0) {
        m_depths.removeAt(index);
        return -1;
    }
    qztPtrArray<qzcFramePicture> reordered;
    // The last entry is the picture just appended, so the loop covers the old ones only. With A,
    // B, C and index 1 the new list becomes A, new, B, C.
    for (int32_t i = 0; i < m_pictures.size() - 1; ++i) {
        if (i == index)
            reordered.add(picture);
        reordered.add(m_pictures[i]);
    }
    // An index equal to the old count is never met in the loop, so a picture that belongs at the
    // end is added here.
    if (index == m_pictures.size() - 1)
        reordered.add(picture);
    m_pictures = reordered;
    return index;
}

void qzcFrameBackgroundFrames::DepthsFromBounds()
{
    // Rebuilds the values only; the pictures are not sorted again.
    m_depths.clear();
    for (int32_t i = 0; i < m_pictures.size(); ++i)
        m_depths.add(m_pictures[i]->GetBounds().z0);
}

qzEcode qzcFrameBackgroundFrames::InitGfxRT(uint32_t flags, void* context)
{
    // A stack is itself a picture and can hold another stack, so the walk below may come back to
    // this one; it then stops here with 0.
    const Visit visit(this);
    if (!visit.Entered())
        return qzOK;
    for (int32_t i = 0; i < m_pictures.size(); ++i) {
        // The first picture that fails ends the walk, and neither the stack's texture nor its twin
        // is opened.
        const qzEcode result = m_pictures[i]->InitGfxRT(flags, GetTexture());
        if (result != qzOK)
            return result;
    }
    OpenTexture(flags);
    return InitTwin();
}

void qzcFrameBackgroundFrames::ReleaseGfxRT(uint32_t flags, void* context)
{
    if (qzcGfx* gfx = qzGetGfxHandle()) {
        for (int32_t i = 0; i < m_pictures.size(); ++i) {
            // Held here: the manager may hold the last other reference.
            const qztPtr<qzcBaseTexture> texture(m_pictures[i]->GetTexture());
            if (!texture)
                continue;
            gfx->RemoveTexture(texture);
            gfx->Close(texture, 1, nullptr);
        }
    }
    qzcFramePicture::ReleaseGfxRT(flags, context);
}

void qzcFrameBackgroundFrames::SaveChunk(qzcStorage* storage)
{
    qzcFramePicture::SaveChunk(storage);
    // Pictures go before depths because loading compares the depth count with the pictures already
    // held; a depth chunk met first would be measured against an empty list.
    m_pictures.save(storage, kPicturesChunk);
    m_depths.save(storage, kDepthsChunk);
}

qzEcode qzcFrameBackgroundFrames::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kPicturesChunk: {
        if (m_pictures.size())
            return qzRepeatedChunk(chunk, kFrameBackgroundFramesWhere);
        const qzEcode result = qzLoadKindList(storage, chunk.size, qzCLASS_FramePicture, kFrameBackgroundFramesWhere, m_pictures);
        // Done before the result is returned, so a list that loaded only in part still has one
        // depth per picture.
        if (m_depths.size() != m_pictures.size())
            DepthsFromBounds();
        return result;
    }
    case kDepthsChunk: {
        // Read into a local list, so a failed read or a wrong count leaves the depths in use
        // untouched. Three depths for two pictures, for instance, bring a warning and not a load
        // error.
        qztArray<float> depths;
        const qzEcode result = depths.load(storage, chunk.size);
        if (result != qzOK)
            return result;
        if (depths.size() != m_pictures.size()) {
            qzLogWarning("qzcFrameBackgroundFrames::LoadChunk -> %d depths for %d pictures\n", depths.size(),
                         m_pictures.size());
            return qzOK;
        }
        m_depths = depths;
        return qzOK;
    }
    default:
        return qzcFramePicture::LoadChunk(chunk, storage);
    }
}

qzEcode qzcFrameBackgroundFrames::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcFramePicture::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcFrameBackgroundFrames* from = static_cast<qzcFrameBackgroundFrames*>(source);
    // Assigned directly and not through the clonage, so the copy refers to the same pictures as
    // the source; both lists are taken together to keep their indexes matched.
    m_pictures = from->m_pictures;
    m_depths = from->m_depths;
    return qzOK;
}
