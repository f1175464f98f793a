// Start and stop of the script system, in one explicit order: nothing of it
// is built by static constructors.
//
// Start: the memory manager and its arena, the value services that STRING
// uses, the three global threads (MainVMThread, CallbackVMThread,
// SoundVMThread), then the class registrations. Stop: the same in reverse;
// the arena is destroyed with every object still in it.
#pragma once

#include <cstdint>

#include "runtime/script/arena.h"

// False when the system is already running.
bool StartScriptSystem(uint32_t arenaSize = MEMORY_MANAGER::kDefaultSize);
void StopScriptSystem();
bool IsScriptSystemRunning();
