// Start and stop of the script system with every class of the program, in
// one explicit order: nothing of it is built by static constructors.
//
// Start: the memory manager and its arena with MainVMThread, the class
// registrations and their descriptors, the event system, CallbackVMThread
// and SoundVMThread, the value services that STRING uses, the counting of
// the renderer's hand-over waits as drawing waits (DRAWING_WAIT). Stop:
// queued deletions first, then every script thread is stopped and joined,
// then the event system, the process list, the registrations, the global
// threads and the arena, which is destroyed with every object still in it,
// and last the counting of hand-over waits.
//
#pragma once

#include <cstdint>

#include "runtime/script/memory/arena.h"

// False when the system is already running.
bool StartScriptSystem(uint32_t arenaSize = MEMORY_MANAGER::kDefaultSize);
void StopScriptSystem();
bool IsScriptSystemRunning();

// Start-up: the registrations of every class of the system in their fixed
// order, each followed by the native-class descriptor of its class where
// the class has one. Shut-down: the descriptors, then the registry.
void RegisterScriptClasses();
void ReleaseScriptClasses();
