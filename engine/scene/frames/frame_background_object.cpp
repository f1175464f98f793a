// qzcFrameBackgroundObject: the object reference, its renderer data, chunk
// and copy.
#include "engine/scene/frames/frame_background_object.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/storage.h"

// Ties one object to a frame: the object is opened before the frame's twin, saved as a reference
// chunk and cloned when the frame is copied.
QZ_DEFINE_CLASS(qzcFrameBackgroundObject, FrameBackgroundObject, 70, {10})

namespace {
constexpr uint32_t kObjectChunk = qzFourCC("obj ");
}  // namespace

qzcFrameBackgroundObject::~qzcFrameBackgroundObject() { m_object = nullptr; }

// The caller's context is dropped, as the object gets itself as context. Without an object only
// the twin is opened.
qzEcode qzcFrameBackgroundObject::InitGfxRT(uint32_t flags, void*) { return OpenContent(m_object, flags); }

void qzcFrameBackgroundObject::SaveChunk(qzcStorage* storage)
{
    qzcFrame::SaveChunk(storage);
    // An empty frame writes no object chunk, so loading it leaves the reference null.
    if (m_object)
        storage->Write(m_object, kObjectChunk);
}

qzEcode qzcFrameBackgroundObject::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id == kObjectChunk)
        return qzLoadFrameRef(chunk, storage, m_object, qzCLASS_Object, "qzcFrameBackgroundObject::LoadChunk");
    return qzcFrame::LoadChunk(chunk, storage);
}

qzEcode qzcFrameBackgroundObject::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcFrame::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // Reached only after the base copy succeeded; a failure there leaves the object held before.
    m_object = static_cast<qzcObject*>(clonage->Clone(static_cast<qzcFrameBackgroundObject*>(source)->m_object));
    return qzOK;
}
