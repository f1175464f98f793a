// PROCESS_ID: the handle of one running script program, which PROCESSID
// values, function owners, events, timers and game objects keep; and the
// saving of object graphs, where objects and processes are written in full
// once per save and as short references afterwards, then remapped to the
// new ids and numbers when read back.
//
// What always holds: numbers come from one process-wide counter and are
// never reused while the program runs; every live handle is in the process
// list from NewProcessID until the deferred deletion of its owner removes
// it (or the script system stops); a handle that leaves the list is
// deleted, and deleting a handle deletes its program and the programs it
// ran before (retired); the remap tables hold
// the mappings of one save at a time (each header read empties its table).
// The list and the tables are touched with the script lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IO;
class SCRIPT;
class STRING;
class NATIVE_OBJECT;
class VM_THREAD;
class FIRST_REFERENCE_LIST;
class SCRIPTABLE;

class PROCESS_ID {
public:
    static constexpr uint32_t kAlive = 1u << 0;
    static constexpr uint32_t kEnded = 1u << 1;
    static constexpr uint32_t kLoaded = 1u << 3;

    // Takes the next number; NewProcessID also lists the handle.
    explicit PROCESS_ID(SCRIPT* script);
    // Deletes the program, and every program it retired, and leaves the
    // process list.
    virtual ~PROCESS_ID();
    PROCESS_ID(const PROCESS_ID&) = delete;
    PROCESS_ID& operator=(const PROCESS_ID&) = delete;

    // The owner object's name while the handle has not ended and its
    // program has an owner; otherwise a shared empty text (not to delete).
    const STRING& GetName() const;
    // The owner's class name under the same conditions, else "UNKNOWN".
    const char* GetClassName() const;
    // The program forgets its owner object.
    void DetachOwner();
    // The owner object of the program (null without program or owner).
    NATIVE_OBJECT* GetOwner() const;
    bool HasEnded() const { return (flags & kEnded) != 0; }
    // Keeps a program the handle ran before its current one: values may
    // still name its functions (they are dropped with the handle), and a
    // script that restarted its own object is still running in it.
    void RetireProgram(SCRIPT* old);

    SCRIPT* program = nullptr;
    uint32_t number = 0;
    uint32_t flags = kAlive;

private:
    std::vector<SCRIPT*> m_retired;
};

// A new alive handle with the next number, appended to the process list;
// a given program is bound to it (its process becomes the handle).
PROCESS_ID* NewProcessID(SCRIPT* program);
// Every live handle, in creation order.
const std::vector<PROCESS_ID*>& ProcessList();
// The handle of that number in the process list, or null.
PROCESS_ID* FindProcess(uint32_t number);
// Whether the pointer is a handle of the process list (values may hold
// pointers that are not, e.g. of a process already gone).
bool IsListedProcess(const PROCESS_ID* process);
// The program of a listed handle, else null.
SCRIPT* ListedProcessProgram(PROCESS_ID* process);
// The number of a process (0xFFFFFFFF for a null or unlisted one).
uint32_t GetProcessNumber(PROCESS_ID* process);
// The number the next handle gets.
uint32_t GetNextProcessNumber();
// The scripted game object an owner object is, or null (instances of
// script classes are scripted too, but are never the owner of a program).
SCRIPTABLE* ScriptableOwner(NATIVE_OBJECT* object);

// Deletes every handle whose ended flag is set (and so its program) and
// takes it out of the list; the deferred deletion of scripted objects
// calls it once their owners are gone.
void DeleteEndedProcesses();
// Deletes every remaining handle and empties the remap tables: the stop
// of the script system.
void ReleaseProcessList();

// The program that holds the script of that name, made for the handle
// (CreateScriptFromData with it); null when there is no such script. The
// editor link installs the real one; the name has been checked to be a
// relative name inside the data folder.
using SCRIPT_SOURCE_LOADER = SCRIPT* (*)(const STRING& name, PROCESS_ID* process);
void SetScriptSourceLoader(SCRIPT_SOURCE_LOADER loader);

// While a process's owner is read from a save, the process whose owner or
// globals hold the reference being read (a scene whose global holds one
// of its sound effects), or null when it is read alone.
PROCESS_ID* EnclosingLoadedProcess();

// While on (a save file being written): a process whose owner's script
// uses another object's tables (SCRIPTABLE::TablesOwner, a member's scene)
// is refused, with the reason noted, unless that object's process is in
// the save before it: a load could not compile the script without them.
void SetWritingSaveFile(bool on);

// Object and process references in a save stream. `saved` is the list of
// what this save has written in full (empty at the start of a save: the
// first reference writes the header); the thread is the one the load runs
// for (objects made while loading are its roots while they are read).
bool SaveObject(NATIVE_OBJECT* object, IO* io, FIRST_REFERENCE_LIST* saved);
NATIVE_OBJECT* LoadObject(IO* io, VM_THREAD* thread);
bool SaveProcessID(PROCESS_ID* process, IO* io, FIRST_REFERENCE_LIST* saved);
PROCESS_ID* LoadProcessID(IO* io, VM_THREAD* thread);

// The remap tables of the save being read (for tests and diagnostics).
size_t GetObjectRemapCount();
size_t GetProcessRemapCount();
// Empties both remap tables.
void ClearRemapTables();
