// Runs the chunk-file reader over arbitrary bytes, plain and compressed.
// A graph that loads is saved again (plain and compressed) and reloaded,
// which must succeed.
#include <cstdint>
#include <string>

#include "engine/Halvek.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_node.h"

namespace {

void Cut(qzcReference* top)
{
    if (top && qzIsKindOf(top->Class(), TestNode::kId))
        static_cast<TestNode*>(top)->Cut();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    RegisterTestClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top)
        return 0;
    for (uint32_t flags : {0u, 2u}) {
        qzEcode result = qzFAIL;
        const std::string bytes = SaveToMemory(top, flags, &result);
        if (result != qzOK)
            __builtin_trap();
        qztPtr<qzcReference> again = LoadFromMemory(bytes.data(), bytes.size());
        if (!again)
            __builtin_trap();
        Cut(again);
    }
    Cut(top);
    return 0;
}
