// qzcReference (reference.h) and the root class record, written out by hand
// since the class macros name a parent. A member-wise copy never takes the
// source's count or callback; Release closes the renderer twin before the
// object leaves engine memory.
#include "engine/foundation/reference.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/storage.h"

static qzsParentInfo* const qzParents_Reference = nullptr;
HALVEK_API qzsClassInfo qzClassRecord_Reference = {0, 0, qzParents_Reference, "Reference",
                                                   &qzcReference::_private_new_, nullptr};

qzsClassInfo* qzcReference::StaticClass() { return &qzClassRecord_Reference; }
qzsClassInfo* qzcReference::Class() const { return &qzClassRecord_Reference; }
qzcReference* qzcReference::_private_new_() { return new qzcReference(); }

void* qzcReference::operator new(size_t size) noexcept { return qzMalloc(size); }
void qzcReference::operator delete(void* block) noexcept { qzFree(block); }

// Member-wise copies start with their own count and no callback.
qzcReference::qzcReference(const qzcReference&) {}
qzcReference& qzcReference::operator=(const qzcReference&) { return *this; }

qzEcode qzUnknownChunk(const qzsChunk& chunk)
{
    const char id[5] = {char(chunk.id & 0xFF), char(chunk.id >> 8 & 0xFF), char(chunk.id >> 16 & 0xFF),
                        char(chunk.id >> 24 & 0xFF), 0};
    qzLogWarning("qzcReference::LoadChunk -> chunk \"%4s\" not found\n", id);
    return qzFAIL;
}

qzEcode qzcReference::LoadChunk(const qzsChunk& chunk, qzcStorage*) { return qzUnknownChunk(chunk); }
void qzcReference::SaveChunk(qzcStorage*) {}
void qzcReference::EndianIt() {}

qzEcode qzcReference::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    if (source && clonage)
        return qzOK;
    qzLogError("qzcReference::CopyIt -> invalid parameters\n");
    return qzFAIL;
}

void qzcReference::_private_create_() {}

void qzcReference::AddRef()
{
    ++m_count;
    if (m_callback)
        m_callback(m_callbackUser, this, +1);
}

void qzcReference::Release()
{
    if (m_callback)
        m_callback(m_callbackUser, this, -1);
    if (--m_count < 1) {
        if (qzcGfx* gfx = qzGetGfxHandle())
            gfx->Close(this, 0, nullptr);
        delete this;
    }
}

void qzcReference::Disown()
{
    if (m_callback)
        m_callback(m_callbackUser, this, -1);
    if (m_count > 0)
        --m_count;
}

qzEcode qzcReference::InitGfxRT(uint32_t, void*) { return qzOK; }
void qzcReference::ReleaseGfxRT(uint32_t, void*) {}

void qzcReference::SetCallback(Callback callback, void* user)
{
    m_callback = callback;
    m_callbackUser = user;
}

qzcReference* qzcReference::Copy()
{
    qzGfxHandOver handOver;
    qztPtr<qzcClonage> clonage;
    if (!clonage.New())
        return nullptr;
    return clonage->Clone(this);
}

qzEcode qzcReference::InitGfx(uint32_t flags, void* context)
{
    qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->Open(this, flags, context) : qzNO_RENDERER;
}

void qzcReference::ReleaseGfx(uint32_t flags, void* context)
{
    if (qzcGfx* gfx = qzGetGfxHandle())
        gfx->Close(this, flags, context);
}
