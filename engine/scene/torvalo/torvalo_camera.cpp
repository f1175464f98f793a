// qzcTorvaloCamera: the path sphere, its chunk and its copy.
#include "engine/scene/torvalo/torvalo_camera.h"

#include "engine/foundation/storage.h"

// Adds one persistent sphere to the ordinary camera, handling its own chunk and leaving the others
// to the base class.
QZ_DEFINE_CLASS(qzcTorvaloCamera, TorvaloCamera, 0x403, {9})

namespace {

constexpr uint32_t kPathChunk = qzFourCC("path");

} // namespace

void qzcTorvaloCamera::SaveChunk(qzcStorage* storage)
{
    qzcCamera::SaveChunk(storage);
    storage->Write(&m_path, sizeof(m_path), kPathChunk);
}

qzEcode qzcTorvaloCamera::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    // A file without this chunk leaves the sphere as it was, which for a new camera is centre (0,
    // 0, -10000) and radius 10000.
    if (chunk.id == kPathChunk)
        return storage->Read(&m_path, sizeof(m_path));
    return qzcCamera::LoadChunk(chunk, storage);
}

qzEcode qzcTorvaloCamera::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcCamera::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    m_path = static_cast<qzcTorvaloCamera*>(source)->m_path;
    return qzOK;
}
