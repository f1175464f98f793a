// Helpers for chunk-file tests: a little-endian byte builder for hand-made
// files, and saving and loading through memory.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/ptr.h"
#include "tests/support/test_node.h"

struct Bytes {
    std::string s;
    Bytes& u32(uint32_t v);
    Bytes& tag(const char (&code)[5]);
    Bytes& raw(const std::string& bytes);
    Bytes& s32(int32_t v) { return u32(uint32_t(v)); }
};

// Saves the graph into memory with the given flags; the file bytes.
std::string SaveToBytes(qzcReference* top, uint32_t flags);
// Loads a chunk file from bytes; the top object held by the returned pointer.
qztPtr<qzcReference> LoadFromBytes(const std::string& bytes);
