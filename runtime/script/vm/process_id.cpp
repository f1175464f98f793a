// PROCESS_ID: numbering, the process list, the owner queries and the
// release of ended handles.
//
// What always holds: a handle is in the list at most once; deleting a
// handle takes it out of the list first, so the list never holds a deleted
// handle; the program a handle deletes no longer points back at it.
#include "runtime/script/vm/process_id.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "runtime/base/text/string16.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"

namespace {

std::vector<PROCESS_ID*> g_processes;
// The same handles, for the checks every frame makes of every object's
// process (a walk of the list there would grow with the square of the
// objects).
std::unordered_set<const PROCESS_ID*> g_listed;
// The same handles by the number they were given, for FindProcess (a
// save's load looks one up per reference it reads). An entry is trusted
// only while its handle is listed and still bears that number; a number
// changed since (the game engine's own gains bit 31) is found by the walk
// of the list.
std::unordered_map<uint32_t, PROCESS_ID*> g_numbered;
uint32_t g_nextNumber = 0;

}  // namespace

PROCESS_ID::PROCESS_ID(SCRIPT* script) : program(script)
{
    SCRIPT_LOCKED locked;
    number = g_nextNumber++;
}

PROCESS_ID::~PROCESS_ID()
{
    SCRIPT_LOCKED locked;
    if (g_listed.erase(this)) {
        const auto numbered = g_numbered.find(number);
        if (numbered != g_numbered.end() && numbered->second == this)
            g_numbered.erase(numbered);
        auto found = std::find(g_processes.begin(), g_processes.end(), this);
        if (found != g_processes.end())
            g_processes.erase(found);
    }
    SCRIPT* owned = program;
    program = nullptr;
    if (owned && owned->process == this)
        owned->process = nullptr;
    delete owned;
    std::vector<SCRIPT*> retired;
    retired.swap(m_retired);
    for (SCRIPT* old : retired) {
        if (old->process == this)
            old->process = nullptr;
        delete old;
    }
}

void PROCESS_ID::RetireProgram(SCRIPT* old)
{
    SCRIPT_LOCKED locked;
    if (old && old != program && std::find(m_retired.begin(), m_retired.end(), old) == m_retired.end())
        m_retired.push_back(old);
}

NATIVE_OBJECT* PROCESS_ID::GetOwner() const { return program ? program->owner : nullptr; }

const STRING& PROCESS_ID::GetName() const
{
    static const STRING empty;
    if (HasEnded())
        return empty;
    SCRIPTABLE* owner = ScriptableOwner(GetOwner());
    return owner ? owner->GetName() : empty;
}

const char* PROCESS_ID::GetClassName() const
{
    NATIVE_OBJECT* owner = GetOwner();
    if (HasEnded() || !owner)
        return "UNKNOWN";
    return owner->GetClassName();
}

void PROCESS_ID::DetachOwner()
{
    if (program)
        program->owner = nullptr;
}

SCRIPTABLE* ScriptableOwner(NATIVE_OBJECT* object)
{
    return object && object->IsScripted() ? dynamic_cast<SCRIPTABLE*>(object) : nullptr;
}

PROCESS_ID* NewProcessID(SCRIPT* program)
{
    SCRIPT_LOCKED locked;
    auto* process = new PROCESS_ID(program);
    g_processes.push_back(process);
    g_listed.insert(process);
    g_numbered[process->number] = process;
    if (program)
        program->process = process;
    return process;
}

const std::vector<PROCESS_ID*>& ProcessList() { return g_processes; }

PROCESS_ID* FindProcess(uint32_t number)
{
    SCRIPT_LOCKED locked;
    const auto numbered = g_numbered.find(number);
    if (numbered != g_numbered.end() && g_listed.count(numbered->second) && numbered->second->number == number)
        return numbered->second;
    for (PROCESS_ID* process : g_processes)
        if (process->number == number)
            return process;
    return nullptr;
}

bool IsListedProcess(const PROCESS_ID* process)
{
    if (!process)
        return false;
    SCRIPT_LOCKED locked;
    return g_listed.count(process) != 0;
}

SCRIPT* ListedProcessProgram(PROCESS_ID* process) { return IsListedProcess(process) ? process->program : nullptr; }

uint32_t GetProcessNumber(PROCESS_ID* process) { return IsListedProcess(process) ? process->number : 0xFFFFFFFFu; }

uint32_t GetNextProcessNumber()
{
    SCRIPT_LOCKED locked;
    return g_nextNumber;
}

void DeleteEndedProcesses()
{
    SCRIPT_LOCKED locked;
    // Deleting a program may end further handles; they are taken on the
    // next pass rather than while this one walks the list.
    std::vector<PROCESS_ID*> ended;
    for (PROCESS_ID* process : g_processes)
        if (process->HasEnded())
            ended.push_back(process);
    for (PROCESS_ID* process : ended)
        delete process;  // leaves the list itself
}

void ReleaseProcessList()
{
    SCRIPT_LOCKED locked;
    while (!g_processes.empty()) {
        PROCESS_ID* last = g_processes.back();
        delete last;  // leaves the list itself
    }
    ClearRemapTables();
}
