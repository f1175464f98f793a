// The device's uniform storage (see uniform_ring.h).
#include "platform/gfx/uniform_ring.h"

#include <cstddef>
#include <cstring>

#include "platform/gfx/conventions.h"

namespace gfx {

static_assert(UniformRing::kBindings >= conventions::kBlockCount, "a binding point for every block");

UniformRing::Storage UniformRing::NewStorage(GLsizeiptr capacity)
{
    Storage storage;
    glGenBuffers(1, &storage.buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, storage.buffer);
    glBufferData(GL_UNIFORM_BUFFER, capacity, nullptr, GL_STREAM_DRAW);
    storage.capacity = capacity;
    return storage;
}

void UniformRing::Create()
{
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    m_alignment = alignment > 0 ? alignment : 256;
    m_pool.assign(1, NewStorage(kFirstCapacity));
    m_current = 0;
    m_head = 0;
}

void UniformRing::Destroy()
{
    for (Storage& storage : m_pool) {
        if (storage.fence)
            glDeleteSync(storage.fence);
        glDeleteBuffers(1, &storage.buffer);
    }
    m_pool.clear();
    m_current = 0;
    m_head = 0;
    for (std::vector<unsigned char>& last : m_last)
        last.clear();
}

bool UniformRing::Finished(Storage& storage, bool wait)
{
    if (!storage.fence)
        return true;
    const GLenum state = wait ? glClientWaitSync(storage.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(10) * 1000000000u)
                              : glClientWaitSync(storage.fence, 0, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
        return false;
    glDeleteSync(storage.fence);
    storage.fence = nullptr;
    return true;
}

void UniformRing::MoveOn()
{
    m_pool[m_current].fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const size_t next = (m_current + 1) % m_pool.size();
    if (Finished(m_pool[next], false)) {
        m_current = next;
    } else if (m_pool.size() < kMaxBuffers) {
        // Every other buffer is still read: one more joins the pool, in
        // the cycle just after the current one.
        m_pool.insert(m_pool.begin() + std::ptrdiff_t(m_current + 1), NewStorage(kCapacity));
        ++m_current;
    } else {
        Finished(m_pool[next], true);
        m_current = next;
    }
    // The start's small buffer, its draws done, gives way to a full one.
    Storage& current = m_pool[m_current];
    if (current.capacity < kCapacity) {
        glDeleteBuffers(1, &current.buffer);
        current = NewStorage(kCapacity);
    }
    m_head = 0;
}

bool UniformRing::Place(GLuint binding, GLsizeiptr size, const void* data)
{
    const GLintptr offset = (m_head + m_alignment - 1) / m_alignment * m_alignment;
    if (offset + size > m_pool[m_current].capacity)
        return false;
    void* range = glMapBufferRange(GL_UNIFORM_BUFFER, offset, size,
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (range) {
        std::memcpy(range, data, size_t(size));
        glUnmapBuffer(GL_UNIFORM_BUFFER);
    } else {
        glBufferSubData(GL_UNIFORM_BUFFER, offset, size, data);
    }
    m_head = offset + size;
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, m_pool[m_current].buffer, offset, size);
    return true;
}

void UniformRing::Write(GLuint binding, GLsizeiptr size, const void* data)
{
    if (m_pool.empty())
        return;
    std::vector<unsigned char>& last = m_last[binding];
    last.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    glBindBuffer(GL_UNIFORM_BUFFER, m_pool[m_current].buffer);
    if (Place(binding, size, data))
        return;
    // The binding points name the old buffer: every block bound so far is
    // written again into the new one.
    MoveOn();
    glBindBuffer(GL_UNIFORM_BUFFER, m_pool[m_current].buffer);
    for (GLuint other = 0; other < GLuint(kBindings); ++other)
        if (!m_last[other].empty())
            Place(other, GLsizeiptr(m_last[other].size()), m_last[other].data());
}

}  // namespace gfx
