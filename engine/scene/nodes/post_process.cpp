// qzcPostProcess: the abstract effect and its renderer data.
#include "engine/scene/nodes/post_process.h"

#include "engine/foundation/log.h"

// Forwards the renderer hooks to an optional twin; without one, opening succeeds and releasing
// does nothing.
QZ_DEFINE_CLASS(qzcPostProcess, PostProcess, 11, {0})

qzcPostProcess::~qzcPostProcess() { m_render = nullptr; }

qzEcode qzcPostProcess::InitGfxRT(uint32_t, void*)
{
    // The void pointer is made from a qzcPostProcess pointer, so the twin must cast it back to
    // exactly that type.
    return m_render ? m_render->InitGfx(static_cast<void*>(this)) : qzOK;
}

void qzcPostProcess::ReleaseGfxRT(uint32_t, void*)
{
    if (m_render)
        m_render->ReleaseGfx(static_cast<void*>(this));
}

void qzcPostProcess::Process() { qzLogError("qzcPostProcess::Process -> Access to abstract function\n"); }

void qzcPostProcess::Update() { qzLogError("qzcPostProcess::Update -> Access to abstract function\n"); }
