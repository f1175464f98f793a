// What opening an OpenGL context does to the process beyond the context:
// the C heap keeps the driver's per-frame blocks instead of handing them
// back to the system after every batch.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/gfx/gl_context.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

// A block as large as a frame's command memory at thousands of draws, far
// above glibc's own starting thresholds (128 KB) and below the largest
// threshold glibc's own growth ever reaches (32 MB).
constexpr size_t kBlock = 24u << 20;

TEST(DriverMemoryTest, AFrameSizedBlockComesFromTheHeapAndStaysThereWhenFreed)
{
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps its own thresholds";
    std::unique_ptr<gfx::GLContext> context = gfx::GLContext::CreateHeadless();
    ASSERT_NE(context, nullptr) << "no EGL display gives an OpenGL 3.3 core context";

    const struct mallinfo2 before = mallinfo2();
    void* block = std::malloc(kBlock);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    const struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblkhd, before.hblkhd) << "the block was mapped on its own, outside the heap";
    std::free(block);
    const struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(after.arena, held.arena) << "the heap was trimmed when the block was freed";
    EXPECT_GE(after.fordblks, kBlock);
}

} // namespace
