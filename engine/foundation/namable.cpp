// qzcNamable (namable.h). A loaded name gets one byte more than its chunk
// body, so it is always terminated; SetName copies before it frees, so an
// object may be given its own name.
#include "engine/foundation/namable.h"

#include <cstring>

#include "engine/foundation/log.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/storage.h"

QZ_DEFINE_CLASS(qzcNamable, Namable, 2, {0})

static constexpr uint32_t kNameChunk = qzFourCC("name");

qzcNamable::~qzcNamable() { qzFree(m_name); }

void qzcNamable::SetName(const char* name)
{
    char* copy = nullptr;
    if (name) {
        const size_t size = std::strlen(name) + 1;
        copy = static_cast<char*>(qzMalloc(size));
        if (copy)
            std::memcpy(copy, name, size);
    }
    qzFree(m_name);
    m_name = copy;
}

void qzcNamable::SaveChunk(qzcStorage* storage)
{
    if (m_name)
        storage->Write(m_name, uint32_t(std::strlen(m_name) + 1), kNameChunk);
    qzcReference::SaveChunk(storage);
}

qzEcode qzcNamable::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != kNameChunk)
        return qzcReference::LoadChunk(chunk, storage);
    // One byte more than the body: a name chunk that lost its terminating
    // zero still gives a terminated text.
    char* name = static_cast<char*>(qzMalloc(size_t(chunk.size) + 1));
    if (!name)
        return qzFAIL;
    const qzEcode result = storage->Read(name, chunk.size);
    if (result != qzOK) {
        qzFree(name);
        return result;
    }
    name[chunk.size] = 0;
    qzFree(m_name);
    m_name = name;
    return qzOK;
}

qzEcode qzcNamable::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    if (!source || !clonage)
        return qzcReference::CopyIt(source, clonage);
    if (const char* name = static_cast<qzcNamable*>(source)->GetName())
        SetName(name);
    return qzcReference::CopyIt(source, clonage);
}
