// SCRIPT_LOCK: the one lock of the script system.
//
// Script threads share globals, the collected arena and every VM_THREAD, so
// a single recursive lock guards them all: a run loop holds it for each
// instruction (natives included); fills, effect processing, allocation and
// the collector take it. A native that waits (a sleep, a wait for another
// thread, an editor wait) lets go of it for the wait with SCRIPT_UNLOCKED,
// which releases every level the thread holds and takes them back after.
// Because there is only one lock, no order between locks can deadlock.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/lock.h"

class SCRIPT_LOCK {
public:
    // Taken again by its owner (every allocation and container operation
    // inside an instruction does), the lock only counts the level: that
    // much is in line.
    static void Enter()
    {
        if (s_owner) {
            ++s_depth;
            return;
        }
        EnterSection();
    }
    static void Leave()
    {
        if (--s_depth != 0)
            return;
        LeaveSection();
    }
    // Whether the calling thread owns the lock: each thread only ever
    // needs to know whether the owner is itself, which its own flag says
    // without asking the system for the thread's identity.
    static bool IsHeldByCaller() { return s_owner; }
    // Enters when the lock is free or already the caller's; false, nothing
    // entered, when another thread holds it.
    static bool TryEnter();
    // Enters for an engine fill on the drawing thread: waits while another
    // thread holds the lock, but gives up (false, nothing entered) while
    // the holder waits for the drawing thread (DRAWING_WAIT), which would
    // otherwise wait for ever on the fill.
    static bool EnterForFill();
    // Releases every level the calling thread holds; answers how many.
    static uint32_t LeaveAll();
    static void EnterAgain(uint32_t depth);

private:
    static void EnterSection();
    static void LeaveSection();
    static __thread bool s_owner;
    static uint32_t s_depth;  // only the owner reads or writes it
};

// Holds the script lock for a scope.
class SCRIPT_LOCKED {
public:
    SCRIPT_LOCKED() { SCRIPT_LOCK::Enter(); }
    ~SCRIPT_LOCKED() { SCRIPT_LOCK::Leave(); }
    SCRIPT_LOCKED(const SCRIPT_LOCKED&) = delete;
    SCRIPT_LOCKED& operator=(const SCRIPT_LOCKED&) = delete;
};

// Said for a scope by a thread that may hold the script lock while it waits
// for the drawing thread (handing a frame over to the renderer): fills on
// the drawing thread then give up their frame instead of waiting for the
// lock. Counts only when the caller holds the lock.
//
// Every wait of the renderer's hand-over says it through the engine's
// block hooks once CountHandOverWaits(true) has set them (the script
// system's start does): a native or engine path that makes, changes or
// releases renderer data, hands a frame over or takes a picture waits for
// the frame being drawn, and does so holding the script lock. The lock is
// kept for the wait rather than let go: a native's objects may not move
// and no other script may run inside it; the frame's fills keep their last
// answer instead (their geometry is one frame old).
class DRAWING_WAIT {
public:
    DRAWING_WAIT();
    ~DRAWING_WAIT();
    DRAWING_WAIT(const DRAWING_WAIT&) = delete;
    DRAWING_WAIT& operator=(const DRAWING_WAIT&) = delete;

    // Sets (true) or clears the engine's block hooks.
    static void CountHandOverWaits(bool on);

private:
    bool m_counted;
};

// Lets go of the script lock for a scope (around a wait).
class SCRIPT_UNLOCKED {
public:
    SCRIPT_UNLOCKED() : m_depth(SCRIPT_LOCK::LeaveAll()) {}
    ~SCRIPT_UNLOCKED() { SCRIPT_LOCK::EnterAgain(m_depth); }
    SCRIPT_UNLOCKED(const SCRIPT_UNLOCKED&) = delete;
    SCRIPT_UNLOCKED& operator=(const SCRIPT_UNLOCKED&) = delete;

private:
    uint32_t m_depth;
};
