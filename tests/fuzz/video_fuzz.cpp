// Fuzz target: the Ogg Theora/Vorbis reader of video textures over a memory
// stream. Every input must open or fail and, when it opens, play to its end
// (within a bounded number of steps) without a crash, a hang, a read out of
// bounds or a leak of engine memory.
#include <cstdint>
#include <vector>

#include "engine/foundation/file_mem.h"
#include "engine/foundation/memory.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/registry.h"
#include "engine/scene/textures/texture_video.h"
#include "tests/support/silent_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qztPtr<qzcFileMem> file;
        file.New();
        if (file->Open(data, uint32_t(size)) != qzOK)
            return 0;
        qzcVideoCodec* codec = qzNewVideoCodecTheora(file);
        if (codec && codec->Open() == 0) {
            const int64_t width = codec->GetWidth(), height = codec->GetHeight();
            std::vector<int16_t> ring(1024 * 8);
            codec->ring = ring.data();
            codec->ringSize = 1024;
            codec->ringFree = 1024;
            codec->ringWrite = 0;
            std::vector<uint8_t> pixels(width * height <= (1 << 22) ? size_t(width * height * 4) : 0);
            codec->Update(0.0f, 1);
            for (int step = 0; step < 200 && !codec->end; ++step) {
                codec->ringFree = 1024;
                codec->ringWrite = 0;
                if (codec->Update(0.04f, 0) == 1 && !pixels.empty())
                    codec->WriteFrame(pixels.data(), int32_t(width * 4));
            }
        }
        if (codec)
            codec->Destroy();
    }
    if (qzGetAllocatedMemoryBlock() != blocks)
        __builtin_trap();
    return 0;
}
