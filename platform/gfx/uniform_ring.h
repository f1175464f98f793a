// UniformRing: the storage of the device's uniform blocks. Every upload of a
// block is written into the next free range of one large buffer and that
// range is bound to the block's binding point; when the buffer is full,
// writing moves on to the next buffer of a small pool, whose draws the GPU
// has finished (a fence says so), and starts again at its beginning.
// Internal to platform/gfx.
//
// What always holds: a range is written once and never again before the
// fence placed after its draws has signalled, so draws already queued keep
// reading what they were given; every binding point written to is bound to
// a range of the current buffer holding its last contents (a buffer taken
// anew gets them all again); a draw costs no allocation, and a frame costs
// none once the pool has grown to what the frames in flight need (fresh
// storage per fill used to be freed and faulted back several times a
// frame).
#pragma once

#include <cstddef>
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

    // Bytes of one buffer; a frame of 20,000 draws writes about five times
    // this, so buffers change a few times a frame, never a draw.
    static constexpr GLsizeiptr kCapacity = 1 << 20;
    // Bytes of the buffer made at the start: the first frames write little
    // (the driver clears what it allocates, a cost at start-up for nothing),
    // and the buffers made when writing moves on have the full capacity. A
    // smaller buffer is made anew at full capacity when its turn comes again.
    static constexpr GLsizeiptr kFirstCapacity = 64 << 10;
    // The pool grows while every buffer is still read by queued draws, up
    // to this many; beyond, the oldest is waited for.
    static constexpr std::size_t kMaxBuffers = 16;

    static constexpr int kBindings = 8;

private:
    struct Storage {
        GLuint buffer = 0;
        GLsizeiptr capacity = 0;
        // Placed when writing moved on from the buffer; null while current
        // or once known to have signalled.
        GLsync fence = nullptr;
    };
    // Places data in the current buffer and binds it; false when it does
    // not fit before the end.
    bool Place(GLuint binding, GLsizeiptr size, const void* data);
    // Fences the current buffer and makes the next free one current.
    void MoveOn();
    static Storage NewStorage(GLsizeiptr capacity);
    // Whether the buffer's draws are done (waits for them when asked).
    static bool Finished(Storage& storage, bool wait);

    std::vector<Storage> m_pool;
    std::size_t m_current = 0;
    std::vector<unsigned char> m_last[kBindings];
    GLintptr m_head = 0;
    GLintptr m_alignment = 256;
};

}  // namespace gfx
