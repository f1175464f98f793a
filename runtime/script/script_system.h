// Start and stop of the script system, in one explicit order: nothing of it
// is built by static constructors.
//
// Start: the memory manager and its arena with MainVMThread, the class
// registrations and their descriptors, the event system, CallbackVMThread
// and SoundVMThread, the value services that STRING uses. Stop: queued
// deletions first, then every script thread is stopped and joined, then the
// event system, the process list, the registrations, the global threads
// and the arena, which is destroyed with every object still in it.
//
// The script system's folders, one per layer, each named in the first line
// of its main header:
//   front/    the language front end: lexer, LOGO, compiler, direct interpreter
//   program/  programs and their stored form, functions, instruction set,
//             script classes, plug-ins
//   vm/       the virtual machine: run loop, VM and script threads, process
//             handles, profiler, the script and mixer locks
//   memory/   the collected arena and its collector
//   values/   script values, lists, vectors, dictionaries, text formatting
//   objects/  the object base, native rows, class registry, scripted objects,
//             events
//   natives/  the core natives of every scripted object and their services
//   saves/    the saved-data file form and object-graph saves
#pragma once

#include <cstdint>

#include "runtime/script/memory/arena.h"

// False when the system is already running.
bool StartScriptSystem(uint32_t arenaSize = MEMORY_MANAGER::kDefaultSize);
void StopScriptSystem();
bool IsScriptSystemRunning();
