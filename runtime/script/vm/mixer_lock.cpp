// The mixer lock (see mixer_lock.h).
#include "runtime/script/vm/mixer_lock.h"

#include <atomic>

namespace {

// Keeps one process-wide lock, a flag raised while the mixing thread blocks on it, and the
// callback that lists the mixer's objects.
std::atomic<bool> g_mixerWaits{false};
std::atomic<MIXER_READS> g_mixerReads{nullptr};

} // namespace

platform::CriticalSection& GetMixerLock()
{
    static platform::CriticalSection lock;
    return lock;
}

bool MixerWaits() { return g_mixerWaits.load(std::memory_order_relaxed); }

void SetMixerReads(MIXER_READS list) { g_mixerReads.store(list); }

void ListMixerReads(std::vector<const NATIVE_OBJECT*>& objects)
{
    if (MIXER_READS list = g_mixerReads.load())
        list(objects);
}

MIXING_THREAD_LOCKED::MIXING_THREAD_LOCKED()
{
    if (GetMixerLock().TryEnter())
        return;
    // Raised only once TryEnter has failed, and lowered with the lock already held. Relaxed order
    // suffices for a hint that guards no data.
    g_mixerWaits.store(true, std::memory_order_relaxed);
    GetMixerLock().Enter();
    g_mixerWaits.store(false, std::memory_order_relaxed);
}
