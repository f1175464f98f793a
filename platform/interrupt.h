// Interrupts of the program by the system (SIGINT: Ctrl-C, `kill -INT`;
// SIGTERM) or by the person at the window (its close request, Esc, seen
// while a script runs): the first one is only recorded, for the script run
// loop and the main loop to act on between their steps; a second signal
// ends the process at once. An interrupt is no script error: it closes a
// message box that is showing, and no box is drawn after it (the game is
// asked to end, and nothing may hold that end).
//
// What always holds: the handlers touch nothing but atomic words, and once
// an interrupt arrived InterruptArrived() stays true for the rest of the
// run; scripts must stop from its arrival until the program lets the end
// functions run (LetEndFunctionsRun).
#pragma once

#include <atomic>

namespace platform {

namespace interrupt_detail {
// 0: none; else the number of the first interrupt's signal, or an
// InterruptSource below 0.
extern std::atomic<int> g_signal;
// The end functions run: scripts run to their end again.
extern std::atomic<bool> g_ending;
}  // namespace interrupt_detail

// Installs the handlers of SIGINT and SIGTERM (replacing any earlier ones,
// such as the video library's, which would only queue a quit message that
// nobody reads while a script runs).
void InstallInterruptHandlers();

// Whether an interrupt arrived.
inline bool InterruptArrived() { return interrupt_detail::g_signal.load(std::memory_order_relaxed) != 0; }

// Records an interrupt that is no signal (kWindowClose, kEscape) unless
// one arrived already.
enum InterruptSource { kWindowClose = -1, kEscape = -2 };
void RequestInterrupt(InterruptSource source);

// Whether a running script must stop: an interrupt arrived and the end
// functions are not running yet. (In line, even in the script run loop,
// which asks after every native call.)
inline __attribute__((always_inline)) bool ScriptsMustStop()
{
    return InterruptArrived() && !interrupt_detail::g_ending.load(std::memory_order_relaxed);
}
// From now on scripts run to their end again (the program ends: its end
// functions run in full; a second signal still ends it at once).
void LetEndFunctionsRun();

// The name of the first interrupt ("SIGINT", "SIGTERM", "window close",
// "Esc"), or "" when none arrived.
const char* InterruptName();

// What a script runner calls between slices of a long run on the thread
// that owns the window: the program installs it to look for the window's
// close request and Esc (which then request an interrupt). Null: nothing.
using INTERRUPT_POLL = void (*)();
void SetInterruptPoll(INTERRUPT_POLL poll);
void PollInterrupt();

// The exit status of a process ended by a second interrupt.
constexpr int kSecondInterruptExitStatus = 130;

}  // namespace platform
