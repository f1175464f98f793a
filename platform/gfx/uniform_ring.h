// UniformRing: the storage of the device's uniform blocks. Every upload of a
// block is written into the next free range of one large buffer and that
// range is bound to the block's binding point; when the buffer is full it is
// given fresh storage once and writing starts again at its beginning.
// Internal to platform/gfx.
//
// What always holds: a range is written once and never again before the
// buffer's storage is replaced, so draws already queued keep reading what
// they were given without the driver waiting for them or copying; every
// binding point written to is bound to a range of the current storage
// holding its last contents (fresh storage gets them all again); a draw
// costs no allocation (a block per draw used to get storage of its own, and
// the allocator's trimming after every frame cost more than the draws).
#pragma once

#include <vector>

#include "platform/gfx/gl_api.h"

namespace gfx {

class UniformRing {
public:
    // Needs the device's context current.
    void Create();
    void Destroy();
    // Copies size bytes into a fresh range and binds it to binding.
    void Write(GLuint binding, GLsizeiptr size, const void* data);

    // Bytes of one storage; a frame of 20,000 draws writes about five times
    // this, so the storage is replaced a few times a frame, never a draw.
    static constexpr GLsizeiptr kCapacity = 1 << 20;

    static constexpr int kBindings = 8;

private:
    // Places data in the current storage and binds it; false when it does
    // not fit before the end.
    bool Place(GLuint binding, GLsizeiptr size, const void* data);

    GLuint m_buffer = 0;
    std::vector<unsigned char> m_last[kBindings];
    GLintptr m_head = 0;
    GLintptr m_alignment = 256;
};

}  // namespace gfx
