// The harness the scene-file fuzzers share. Each including program is one
// translation unit: this header defines its LLVMFuzzerInitialize, which
// starts the engine once with a silent log and registers only the memory
// output of the test classes, so the fuzzed files reach the engine's own
// classes and nothing else. Saving a graph that loaded, and loading again
// what was saved, must succeed: a failure of either is a finding and traps.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Halvek.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_node.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    qzRegisterUserClass(MemoryOut::StaticClass());
    return 0;
}

// The bytes of the graph saved with those flags.
inline std::string SaveOrTrap(qzcReference* top, uint32_t flags)
{
    qzEcode result = qzFAIL;
    std::string bytes = SaveToMemory(top, flags, &result);
    if (result != qzOK)
        __builtin_trap();
    return bytes;
}

// The graph loaded from bytes that were saved.
inline qztPtr<qzcReference> ReloadOrTrap(const std::string& bytes)
{
    qztPtr<qzcReference> again = LoadFromMemory(bytes.data(), bytes.size());
    if (!again)
        __builtin_trap();
    return again;
}
