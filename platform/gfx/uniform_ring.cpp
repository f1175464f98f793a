// The device's uniform storage (see uniform_ring.h).
#include "platform/gfx/uniform_ring.h"

#include <cstring>

#include "platform/gfx/conventions.h"

namespace gfx {

static_assert(UniformRing::kBindings >= conventions::kBlockCount, "a binding point for every block");

void UniformRing::Create()
{
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    m_alignment = alignment > 0 ? alignment : 256;
    glGenBuffers(1, &m_buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, m_buffer);
    glBufferData(GL_UNIFORM_BUFFER, kCapacity, nullptr, GL_STREAM_DRAW);
    m_head = 0;
}

void UniformRing::Destroy()
{
    glDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
    m_head = 0;
    for (std::vector<unsigned char>& last : m_last)
        last.clear();
}

bool UniformRing::Place(GLuint binding, GLsizeiptr size, const void* data)
{
    const GLintptr offset = (m_head + m_alignment - 1) / m_alignment * m_alignment;
    if (offset + size > kCapacity)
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
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, m_buffer, offset, size);
    return true;
}

void UniformRing::Write(GLuint binding, GLsizeiptr size, const void* data)
{
    std::vector<unsigned char>& last = m_last[binding];
    last.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    glBindBuffer(GL_UNIFORM_BUFFER, m_buffer);
    if (Place(binding, size, data))
        return;
    // Fresh storage: the old one stays with the draws that read it. The
    // binding points name the buffer, not its storage, so every block bound
    // so far is written again into the new one.
    glBufferData(GL_UNIFORM_BUFFER, kCapacity, nullptr, GL_STREAM_DRAW);
    m_head = 0;
    for (GLuint other = 0; other < GLuint(kBindings); ++other)
        if (!m_last[other].empty())
            Place(other, GLsizeiptr(m_last[other].size()), m_last[other].data());
}

}  // namespace gfx
