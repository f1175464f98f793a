// Fuzz target: the bitmap readers through the dispatch by extension. The
// first byte picks the extension, the rest is an encoded image held in the
// pixel array and decoded by the first access. Every input must end without
// a crash, a hang, a read out of bounds or a leak of engine memory, and a
// bitmap that loads must hold every byte its size claims.
#include <cstdint>

#include "engine/foundation/memory.h"
#include "engine/foundation/ptr.h"
#include "engine/foundation/registry.h"
#include "engine/scene/bitmaps/bitmap.h"
#include "tests/support/silent_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"f.tga", "f.bmp", "f.png", "f.jpg", "f.jpeg", "f.dds"};
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        qztPtr<qzcBitmap> bitmap;
        bitmap.New();
        bitmap->SetName(kNames[data[0] % 6]);
        bitmap->SetBits(data + 1, int32_t(size - 1));
        bitmap->SetFlags(qzBITMAP_ENCODED);
        const int32_t total = bitmap->Check();
        if (uint8_t* bits = bitmap->GetBits(0)) {
            if (bitmap->GetSize() != total)
                __builtin_trap();
            volatile uint8_t sum = 0;
            for (int32_t i = 0; i < total; ++i)
                sum = uint8_t(sum + bits[i]);
            // Keep the pixel operations to images that run fast (a TGA
            // without pixel data is a green image of up to one pixel per
            // byte of the file).
            if (total <= (4 << 20)) {
                bitmap->GenerateMipmap(2);
                bitmap->Transform(qzBITMAP_ROTATE_CW);
            }
        } else if (total != 0 || !(bitmap->GetFlags() & qzBITMAP_LOAD_FAILED)) {
            __builtin_trap();
        }
    }
    if (qzGetAllocatedMemoryBlock() != blocks)
        __builtin_trap();
    return 0;
}
