// The held memory of texts and lists and its limit.
#include "runtime/base/text/held_memory.h"

#include <atomic>

#include "platform/interrupt.h"

namespace held_memory {
namespace {

std::atomic<uint64_t> g_held{0};
std::atomic<uint64_t> g_limit{kDefaultLimit};

} // namespace

void SetLimit(uint64_t bytes) { g_limit.store(bytes); }

uint64_t GetLimit() { return g_limit.load(); }

uint64_t GetHeld() { return g_held.load(); }

void Take(uint64_t bytes)
{
    uint64_t held = g_held.load(std::memory_order_relaxed);
    // A failed exchange reloads held with the current total, so the next round checks the limit
    // again against what other threads have taken.
    do {
        const uint64_t limit = g_limit.load(std::memory_order_relaxed);
        // Testing bytes against the limit first keeps limit - bytes from wrapping. With a limit of
        // 100 and 70 held, 30 more fit and 31 are refused.
        if (bytes > limit || held > limit - bytes)
            throw FULL();
    } while (!g_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
}

void Give(uint64_t bytes) { g_held.fetch_sub(bytes, std::memory_order_relaxed); }

void StopIfInterrupted()
{
    if (platform::ScriptsMustStop())
        throw COPY_STOPPED();
}

std::string FullText()
{
    return "script memory full: texts and lists hold " + std::to_string(GetHeld()) + " of " +
           std::to_string(GetLimit()) + " bytes\n";
}

} // namespace held_memory
