// Interrupts of the program by the system (SIGINT: Ctrl-C, `kill -INT`;
// SIGTERM): the first one is only recorded, for the script run loop and
// the main loop to act on between their steps; a second one ends the
// process at once.
//
// What always holds: the handlers touch nothing but an atomic word, and
// once an interrupt arrived InterruptArrived() stays true for the rest of
// the run; TakeInterrupt() answers true exactly once per run.
#pragma once

namespace platform {

// Installs the handlers of SIGINT and SIGTERM (replacing any earlier ones,
// such as the video library's, which would only queue a quit message that
// nobody reads while a script runs).
void InstallInterruptHandlers();

// Whether an interrupt arrived.
bool InterruptArrived();

// True the first time it is called after an interrupt arrived: the one
// caller that acts on it (stops the running script).
bool TakeInterrupt();

// The name of the first interrupt's signal ("SIGINT", "SIGTERM"), or ""
// when none arrived.
const char* InterruptName();

// The exit status of a process ended by a second interrupt.
constexpr int kSecondInterruptExitStatus = 130;

}  // namespace platform
