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
//
// A long sweep need not stall the output: the mixing thread says when it
// waits for the lock (MIXING_THREAD_LOCKED), and the collector, between two
// steps of its sweep, lets it mix its block while no object the mixer reads
// has moved yet. The sound side lists those objects (SetMixerReads): the
// effects in the channels' and the master bus's slots.
#pragma once

#include <vector>

#include "platform/lock.h"

class NATIVE_OBJECT;

platform::CriticalSection& GetMixerLock();

// Whether the mixing thread is waiting for the mixer lock.
bool MixerWaits();

// The objects the mixing thread reads while it mixes, added to `objects`;
// called with the mixer lock held.
using MIXER_READS = void (*)(std::vector<const NATIVE_OBJECT*>& objects);
void SetMixerReads(MIXER_READS list);
void ListMixerReads(std::vector<const NATIVE_OBJECT*>& objects);

// Holds the mixer lock for a scope.
class MIXER_LOCKED {
public:
    MIXER_LOCKED() { GetMixerLock().Enter(); }
    ~MIXER_LOCKED() { GetMixerLock().Leave(); }
    MIXER_LOCKED(const MIXER_LOCKED&) = delete;
    MIXER_LOCKED& operator=(const MIXER_LOCKED&) = delete;
};

// The mixing thread's hold of the mixer lock for one block: it says that it
// waits, so that a collector between steps lets it in.
class MIXING_THREAD_LOCKED {
public:
    MIXING_THREAD_LOCKED();
    ~MIXING_THREAD_LOCKED() { GetMixerLock().Leave(); }
    MIXING_THREAD_LOCKED(const MIXING_THREAD_LOCKED&) = delete;
    MIXING_THREAD_LOCKED& operator=(const MIXING_THREAD_LOCKED&) = delete;
};
