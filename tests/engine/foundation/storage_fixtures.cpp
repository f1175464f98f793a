#include "tests/engine/foundation/storage_fixtures.h"

#include <gtest/gtest.h>

#include "engine/foundation/file_mem.h"
#include "engine/foundation/registry.h"

Bytes& Bytes::u32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char(v >> (8 * i) & 0xFF));
    return *this;
}

Bytes& Bytes::tag(const char (&code)[5])
{
    s.append(code, 4);
    return *this;
}

Bytes& Bytes::raw(const std::string& bytes)
{
    s += bytes;
    return *this;
}

std::string SaveToBytes(qzcReference* top, uint32_t flags)
{
    qzEcode result = qzFAIL;
    std::string bytes = SaveToMemory(top, flags, &result);
    EXPECT_EQ(result, qzOK);
    return bytes;
}

qztPtr<qzcReference> LoadFromBytes(const std::string& bytes) { return LoadFromMemory(bytes.data(), bytes.size()); }
