// Inflates arbitrary bytes through qzcFileMem and a reading qzcFileZip, in
// reads of varying sizes and forward seeks, until the stream answers an
// error. Every input must end without a crash, a hang or a leak.
#include <cstdint>

#include "engine/foundation/file_mem.h"
#include "engine/foundation/file_zip.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/registry.h"
#include "tests/support/silent_log.h"

namespace {

// The largest read; the output of one input stays bounded by deflate's
// expansion limit anyway.
constexpr int32_t kMaxChunk = 70000;
uint8_t g_output[kMaxChunk];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qztPtr<qzcFileMem> in;
        in.New();
        in->Open(data, uint32_t(size));  // an empty input leaves it closed
        qztPtr<qzcFileZip> zip;
        zip.New();
        if (zip->Open(in.get(), qzOPEN_READ) != qzOK)
            __builtin_trap();
        static const int32_t kChunks[] = {1, 7, 4096, 3, kMaxChunk, 65536, 512};
        qzEcode result = qzOK;
        for (unsigned step = 0; result == qzOK; ++step) {
            const int32_t n = kChunks[step % (sizeof kChunks / sizeof kChunks[0])];
            const int32_t before = zip->GetPosition();
            if (step % 5 == 4)
                result = zip->Seek(n, qzSEEK_CUR);
            else
                result = zip->Read(g_output, n);
            if (result == qzOK && zip->GetPosition() != before + n)
                __builtin_trap();
            if (result != qzOK && result != qzFILE_ERROR && result != qzFAIL)
                __builtin_trap();
        }
        // A failed stream stays failed.
        if (zip->Read(g_output, 1) == qzOK)
            __builtin_trap();
    }
    // zlib's state lives in engine memory and goes with the stream.
    if (qzGetAllocatedMemoryBlock() != blocks)
        __builtin_trap();
    return 0;
}
