// MIXER_LOCK: the lock of SoundVMThread, the script thread the sound mixer
// runs effect objects on, apart from the script lock.
//
// The mixing thread holds it while it mixes a block; effect settings are
// changed and read under it; the collector takes it after the script lock,
// once it has marked the live objects (marking does not stall the output),
// so no effect moves or dies while the mixer runs one. A native takes it
// only around effect settings, never across a load, a wait or a script
// call: a long native holds the script lock, not this one, and the output
// never misses a block for it.
//
// Lock order: the script lock, then the mixer lock, then the channel lock;
// nobody waits for the script lock while holding the mixer lock.
#pragma once

#include "platform/lock.h"

platform::CriticalSection& GetMixerLock();

// Holds the mixer lock for a scope.
class MIXER_LOCKED {
public:
    MIXER_LOCKED() { GetMixerLock().Enter(); }
    ~MIXER_LOCKED() { GetMixerLock().Leave(); }
    MIXER_LOCKED(const MIXER_LOCKED&) = delete;
    MIXER_LOCKED& operator=(const MIXER_LOCKED&) = delete;
};
