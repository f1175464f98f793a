// Engine memory: one accounted allocator for the engine, the objects it
// creates and the arrays that the program and the renderer plug-ins grow for
// it, so blocks cross library borders freely.
//
// Every block carries a 16-byte header {requested size, guard 0x12345678,
// padding} in front of the caller's bytes, which keeps blocks 16-byte aligned.
// The live block and byte counters count requested sizes, header excluded.
#pragma once

#include "engine/foundation/types.h"

constexpr uint32_t qzMEMORY_GUARD = 0x12345678u;
constexpr size_t qzMEMORY_HEADER = 16;
// Larger requests are refused (null): sizes are stored in 32 bits.
constexpr size_t qzMEMORY_MAX_BLOCK = 0xFFFFFFFFu - qzMEMORY_HEADER;

// Null when the heap refuses or n is larger than qzMEMORY_MAX_BLOCK.
HALVEK_API void* qzMalloc(size_t n);
// Null p behaves as qzMalloc. Null answer: the old block is untouched.
HALVEK_API void* qzRealloc(void* p, size_t n);
HALVEK_API void qzFree(void* p);

HALVEK_API uint32_t qzGetAllocatedMemorySize();
HALVEK_API uint32_t qzGetAllocatedMemoryBlock();
