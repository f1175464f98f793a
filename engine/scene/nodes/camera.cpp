// qzcCamera, qzcCameraOrtho: projection fields, screen viewport, frustum by
// class, chunks.
#include "engine/scene/nodes/camera.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/storage.h"
#include "engine/scene/base/chunk_ids.h"

// Keeps a camera's projection values and carries them through storage and cloning, and answers
// which display rectangle it draws into and which volume it sees. Both camera classes use the same
// fields and chunk methods, so an orthographic width is stored in the field-of-view chunk. Loading
// takes one chunk per call and hands ids it does not know to the base node.
QZ_DEFINE_CLASS(qzcCamera, Camera, 9, {6})
QZ_DEFINE_CLASS(qzcCameraOrtho, CameraOrtho, 67, {9})

namespace {

constexpr uint32_t kFovChunk = qzFourCC("fov ");
constexpr uint32_t kAspectChunk = qzFourCC("rtio");
constexpr uint32_t kFarChunk = qzFourCC("cfar");
constexpr uint32_t kViewportChunk = qzFourCC("vipo");

} // namespace

// Fractions of the display: by default the camera covers all of it.
qzcCamera::qzcCamera() : m_viewport(0.0f, 0.0f, 1.0f, 1.0f) {}

qzcCamera::~qzcCamera() { m_target = nullptr; }

void qzcCamera::_private_create_() { CreateRender(); }

qzsRect qzcCamera::GetScreenViewport() const
{
    const qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx)
        return qzsRect(0.0f, 0.0f, 0.0f, 0.0f);
    const qzsRect& d = gfx->GetDisplayViewport();
    const float w = d.x1 - d.x0;
    const float h = d.y1 - d.y0;
    // The display's own origin is added, so a display rectangle that does not start at 0 works
    // too. On a display of 0,0 to 800,600, the viewport 0.5,0 to 1,1 gives 400,0 to 800,600.
    return qzsRect(d.x0 + m_viewport.x0 * w, d.y0 + m_viewport.y0 * h, d.x0 + m_viewport.x1 * w,
                   d.y0 + m_viewport.y1 * h);
}

bool qzcCamera::FillFrustum(qzsFrustum& frustum)
{
    // The ids are compared for equality because an orthographic camera is also a qzcCamera: a test
    // by kind would take the perspective branch for it.
    const uint32_t id = Class()->id;
    if (id == qzcCamera::StaticClass()->id)
        frustum.create(GetFov(), GetAspectRatio(), GetClipNear(), GetClipFar(), GetObjectTM());
    else if (id == qzcCameraOrtho::StaticClass()->id)
        frustum.createOrtho(GetFov(), GetAspectRatio(), GetClipNear(), GetClipFar(), GetObjectTM());
    else
        return false;
    return true;
}

void qzcCamera::SaveChunk(qzcStorage* storage)
{
    qzcNode::SaveChunk(storage);
    storage->Write(&m_fov, sizeof(m_fov), kFovChunk);
    storage->Write(&m_aspect, sizeof(m_aspect), kAspectChunk);
    storage->Write(&m_near, sizeof(m_near), kNearChunk);
    storage->Write(&m_far, sizeof(m_far), kFarChunk);
    storage->Write(&m_viewport, sizeof(m_viewport), kViewportChunk);
    // Without a target no chunk is written, and a freshly created camera that loads such data
    // keeps its null target.
    if (m_target)
        storage->Write(m_target, kTargetChunk);
}

qzEcode qzcCamera::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    switch (chunk.id) {
    case kFovChunk:
        return storage->Read(&m_fov, sizeof(m_fov));
    case kAspectChunk:
        return storage->Read(&m_aspect, sizeof(m_aspect));
    case kNearChunk:
        return storage->Read(&m_near, sizeof(m_near));
    case kFarChunk:
        return storage->Read(&m_far, sizeof(m_far));
    case kViewportChunk:
        return storage->Read(&m_viewport, sizeof(m_viewport));
    case kTargetChunk:
        // A second target chunk is refused instead of replacing the first.
        if (m_target)
            return qzRepeatedChunk(chunk, "qzcCamera::LoadChunk");
        m_target = static_cast<qzcBaseTexture*>(qzLoadKindRef(storage, qzCLASS_TextureRender, "qzcCamera::LoadChunk"));
        // The outcome comes from the storage, not from the pointer: a null target without a
        // storage failure still counts as loaded.
        return storage->Failed() ? qzFILE_ERROR : qzOK;
    default:
        return qzcNode::LoadChunk(chunk, storage);
    }
}

qzEcode qzcCamera::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcNode::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcCamera* from = static_cast<qzcCamera*>(source);
    m_fov = from->m_fov;
    m_aspect = from->m_aspect;
    m_near = from->m_near;
    m_far = from->m_far;
    m_viewport = from->m_viewport;
    // The target goes through the clonage instead of being assigned directly, so the clonage
    // decides which texture the copy refers to.
    m_target = static_cast<qzcBaseTexture*>(clonage->Instance(from->m_target));
    return qzOK;
}
