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
    qztPtr<MemoryOut> out;
    out.New();
    qztPtr<qzcStorage> storage;
    storage.New();
    EXPECT_EQ(storage->Save(out, top, flags), qzOK);
    return out->bytes;
}

qztPtr<qzcReference> LoadFromBytes(const std::string& bytes)
{
    qztPtr<qzcFileMem> in;
    in.New();
    if (in->Open(bytes.data(), uint32_t(bytes.size())) != qzOK)
        return {};
    qztPtr<qzcStorage> storage;
    storage.New();
    qztPtr<qzcReference> top = storage->Load(in);
    return top;
}
