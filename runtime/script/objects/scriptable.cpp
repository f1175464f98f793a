// SCRIPTABLE: construction and destruction, attaching a script, end, reset,
// deferred deletion, the collector roots and the registration of the
// natives a scripted object offers its script.
//
// What always holds: the "Scriptable" descriptor a registration makes is
// bound to this object and belongs to the program whose list receives it;
// when the object dies every such descriptor still alive forgets it, so a
// program that outlives its owner never reaches a deleted object. An object
// is in DeletionQueue at most once, and never after its destructor ran.
#include "runtime/script/objects/scriptable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/base/files/io_file.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/objects/scriptable_thread.h"
#include "runtime/script/program/script_class.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/script_thread.h"
#include "runtime/script/vm/vm_thread.h"
#include "platform/files.h"

namespace {

// A descriptor bound to one scripted object ("Scriptable", or a table of
// the object's own class), or to an arena object a game object holds. Every live one is listed, so that the object's
// destructor can unbind those of programs that outlive it (and a program
// that deletes one unlists it).
class SCRIPTABLE_DESCRIPTOR : public NATIVE_FUNCTION {
public:
    SCRIPTABLE_DESCRIPTOR(NATIVE_OBJECT* object, const NATIVE_FUNCTION_ARRAY* list, const NATIVE_ROW* rows,
                          const char* className, NATIVE_OBJECT* (*create)() = nullptr)
        : NATIVE_FUNCTION(rows, nullptr, className, create, 0), ownerList(list)
    {
        self = object;
        Live().push_back(this);
    }
    ~SCRIPTABLE_DESCRIPTOR() override
    {
        std::vector<SCRIPTABLE_DESCRIPTOR*>& live = Live();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    // The list the registration put it in: the program that owns it.
    const NATIVE_FUNCTION_ARRAY* const ownerList;

    static std::vector<SCRIPTABLE_DESCRIPTOR*>& Live()
    {
        static std::vector<SCRIPTABLE_DESCRIPTOR*> live;
        return live;
    }
};

std::vector<SCRIPTABLE*> g_deletionQueue;

// The handle runs a new program: the one it ran before (values anywhere
// may still name its functions) stays with the handle, never deleted early.
void RetireOldProgram(PROCESS_ID* process, SCRIPT* old, SCRIPT* current, SCRIPTABLE* object)
{
    if (!old || old == current)
        return;
    if (old->owner == object)
        old->owner = nullptr;
    process->RetireProgram(old);
}
bool g_flushing = false;

} // namespace

std::vector<SCRIPTABLE*>& DeletionQueue() { return g_deletionQueue; }

bool IsScriptableDescriptor(const NATIVE_FUNCTION* descriptor)
{
    const std::vector<SCRIPTABLE_DESCRIPTOR*>& live = SCRIPTABLE_DESCRIPTOR::Live();
    return descriptor && std::find(live.begin(), live.end(), descriptor) != live.end();
}

void AddBoundDescriptor(NATIVE_OBJECT* object, NATIVE_FUNCTION_ARRAY& natives, const NATIVE_ROW* table,
                        const char* className)
{
    SCRIPT_LOCKED locked;  // the new descriptor becomes a root
    natives.push_back(new SCRIPTABLE_DESCRIPTOR(object, &natives, table, className));
}

NATIVE_FUNCTION* AddOwnedDescriptor(NATIVE_OBJECT* object, NATIVE_FUNCTION_ARRAY& natives, const NATIVE_ROW* table,
                                    const char* className, NATIVE_OBJECT* (*create)())
{
    SCRIPT_LOCKED locked;  // the new descriptor becomes a root
    auto* descriptor = new SCRIPTABLE_DESCRIPTOR(object, &natives, table, className, create);
    natives.push_back(descriptor);
    return descriptor;
}

void ReleaseScriptableDescriptorsOf(const NATIVE_FUNCTION_ARRAY& natives)
{
    SCRIPT_LOCKED locked;
    std::vector<SCRIPTABLE_DESCRIPTOR*> owned;
    for (SCRIPTABLE_DESCRIPTOR* descriptor : SCRIPTABLE_DESCRIPTOR::Live())
        if (descriptor->ownerList == &natives)
            owned.push_back(descriptor);
    for (SCRIPTABLE_DESCRIPTOR* descriptor : owned)
        delete descriptor;  // unlists itself
}

void ReleaseScriptableDescriptors()
{
    SCRIPT_LOCKED locked;
    while (!SCRIPTABLE_DESCRIPTOR::Live().empty())
        delete SCRIPTABLE_DESCRIPTOR::Live().back();  // unlists itself
}

SCRIPTABLE::SCRIPTABLE() = default;

SCRIPTABLE::~SCRIPTABLE()
{
    Reset();
    SCRIPT_LOCKED locked;
    for (SCRIPTABLE_DESCRIPTOR* descriptor : SCRIPTABLE_DESCRIPTOR::Live())
        if (descriptor->self == this)
            descriptor->self = nullptr;
    // An object deleted while queued must not be deleted again by the flush.
    g_deletionQueue.erase(std::remove(g_deletionQueue.begin(), g_deletionQueue.end(), this), g_deletionQueue.end());
    for (SCRIPT_TIMER* timer : m_timers)
        delete timer;
    m_timers.clear();
    m_onFrameEntries.clear();
    m_onFrameFunctions.Clear();
    m_onFrameParameters.Clear();
    m_nextFunctions.Clear();
    m_onEnd.Clear();
    m_onFrame.Clear();
}

// Only a handle still in the process list is read: one deleted under the
// object (the stop of the script system) is never touched.
SCRIPT* SCRIPTABLE::GetScript() const { return m_process ? ListedProcessProgram(m_process) : nullptr; }

void SCRIPTABLE::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    SCRIPT_LOCKED locked;  // the new descriptor becomes a root
    natives.push_back(new SCRIPTABLE_DESCRIPTOR(this, &natives, ScriptableNatives, "Scriptable"));
    natives.push_back(&VectorDescriptor());
    natives.push_back(&HashMapDescriptor());
    natives.push_back(&HashMapEntryDescriptor());
    natives.push_back(&ScriptableObjectDescriptor());
    natives.push_back(&EventDescriptor());
    natives.push_back(&ScriptableThreadDescriptor());
}

void SCRIPTABLE::ReleaseFrameValues()
{
    SCRIPT_LOCKED locked;
    m_onEnd.Clear();
    m_onFrame.Clear();
}

SCRIPT* SCRIPTABLE::AttachScript()
{
    ReleaseFrameValues();
    SCRIPT* const old = IsListedProcess(m_process) ? m_process->program : nullptr;
    SCRIPT* script = LoadScript(m_name);
    if (!script || !RegisterNativesOf(script, old))
        return nullptr;
    SCRIPT_LOCKED locked;
    // A restarted object keeps its handle, which now runs the new program.
    if (script->process == m_process)
        RetireOldProgram(m_process, old, script, this);
    if (!script->process)
        script->process = NewProcessID(script);
    script->owner = this;
    m_process = script->process;
    m_scriptName.Assign(m_name);
    return script;
}

SCRIPT* SCRIPTABLE::LoadScriptFile(const char* path, SCRIPT::PRINT_CALLBACK print)
{
    ReleaseFrameValues();
    if (!path)
        return nullptr;
    std::vector<uint8_t> bytes;
    {
        IO_FILE file(path, false);
        if (!file.IsOpen())
            return nullptr;
        bytes.resize(size_t(file.GetSize()) + 1, 0);
        if (!ReadExactly(file, bytes.data(), file.GetSize()))
            return nullptr;
    }
    if (!IsListedProcess(m_process))
        m_process = nullptr;  // a handle deleted under the object is forgotten
    SCRIPT* const old = m_process ? m_process->program : nullptr;
    // The program keeps the bytes it needs; the closing 0 ends a source text.
    std::string error;
    SCRIPT* script = CreateScriptFromData(bytes.data(), uint32_t(bytes.size() - 1), m_process, &error);
    if (!script) {
        if (!error.empty() && print)
            print(("Script file refused: " + platform::FullPath(path) + ": " + error + "\n").c_str());
        return nullptr;
    }
    script->printCallback = print;
    script->SetSourcePath(path);
    if (!RegisterNativesOf(script, old))
        return nullptr;
    SCRIPT_LOCKED locked;
    if (m_process) {
        RetireOldProgram(m_process, old, script, this);
        m_process->program = script;
        script->process = m_process;
    } else if (!script->process) {
        script->process = NewProcessID(script);
    }
    const std::string full = path;
    const size_t slash = full.find_last_of("/\\");
    script->SetSourceFolder(slash == std::string::npos ? "" : full.substr(0, slash).c_str());
    script->owner = this;
    m_process = script->process;
    return script;
}

bool SCRIPTABLE::RegisterNativesOf(SCRIPT* script, SCRIPT* old)
{
    SCRIPT_LOCKED locked;
    RegisterNatives(script->natives);
    std::string error;
    if (script->VerifyCalls(error))
        return true;
    std::string file = script->sourcePath[0] ? platform::FullPath(script->sourcePath) : std::string();
    if (file.empty()) {
        std::vector<char> name(m_name.GetLength() + 1);
        m_name.ToAnsi(name.data(), uint32_t(name.size()));
        file = name.data();
    }
    script->Print(("Script file refused: " + file + ": " + error + "\n").c_str());
    // The handle made for the program deletes it; the object's own handle
    // goes back to the program it ran.
    if (script->process && script->process != m_process && script->process->program == script) {
        delete script->process;
        return false;
    }
    if (script->process && script->process == m_process)
        m_process->program = old;
    script->process = nullptr;
    delete script;
    return false;
}

SCRIPT* SCRIPTABLE::Restart(const STRING& name)
{
    Reset();
    m_name.Assign(name);
    return AttachScript();
}

void SCRIPTABLE::Print(const char* text)
{
    if (SCRIPT* script = GetScript())
        script->Print(text);
}

void SCRIPTABLE::End()
{
    if (m_ended)
        return;
    m_ended = 1;
    SCRIPT* script = GetScript();
    if (m_onEnd.type != TYPE_FUNCTION || !script || !MainVMThread)
        return;
    CallScriptFunction(m_onEnd, nullptr, nullptr);
}

void SCRIPTABLE::RemoveAllOnFrameFunctions()
{
    SCRIPT_LOCKED locked;
    m_onFrameFunctions.Clear();
    m_onFrameParameters.Clear();
    m_onFrameEntries.clear();
}

void SCRIPTABLE::Reset()
{
    End();
    {
        SCRIPT_LOCKED locked;
        if (SCRIPT* script = GetScript())
            if (script->owner == this)
                script->owner = nullptr;
    }
    // A plug-in's release runs library code: never under the script lock.
    ReleasePlugins(m_plugins);
    SCRIPT_LOCKED locked;
    m_nextOnFrameId = 0;
    RemoveAllOnFrameFunctions();
    m_onEnd.Clear();
    m_onFrame.Clear();
    m_plugins.clear();
    m_inInitialisation = 1;
    m_ended = 0;
}

void SCRIPTABLE::DeleteLater()
{
    End();
    if (GetScript()) {
        m_process->flags |= PROCESS_ID::kEnded;
        if (MEMORY_MANAGER* manager = GetMemoryManager())
            manager->DropProcess(m_process);
    }
    SCRIPT_LOCKED locked;
    if (std::find(g_deletionQueue.begin(), g_deletionQueue.end(), this) == g_deletionQueue.end())
        g_deletionQueue.push_back(this);
}

void FlushDeletedObjects()
{
    if (g_flushing)
        return;
    g_flushing = true;
    while (!g_deletionQueue.empty()) {
        SCRIPTABLE* object = g_deletionQueue.front();
        g_deletionQueue.erase(g_deletionQueue.begin());
        delete object;
    }
    // A script thread stopped by its process's end may still be inside the
    // program that deleting the handle destroys.
    WaitForStoppedScriptThreads();
    DeleteEndedProcesses();
    g_flushing = false;
}

void SCRIPTABLE::MarkRoots()
{
    if (m_inRootWalk)
        return;
    m_inRootWalk = 1;
    OnChange().Mark();
    m_onEnd.Mark();
    m_onFrame.Mark();
    m_onFrameFunctions.Mark();
    m_nextFunctions.Mark();
    m_onFrameParameters.Mark();
    for (SCRIPT_TIMER* timer : m_timers) {
        timer->function.Mark();
        timer->parameter.Mark();
    }
    m_inRootWalk = 0;
}

void SCRIPTABLE::RelocateRoots(const RELOCATION_TABLE& table)
{
    // Reached once per collection, as a root: the object is not in the
    // arena, so the collector's walk over arena objects never meets it.
    if (m_inRootWalk)
        return;
    m_inRootWalk = 1;
    OnChange().Relocate(table);
    m_onEnd.Relocate(table);
    m_onFrame.Relocate(table);
    m_onFrameFunctions.Relocate(table);
    m_nextFunctions.Relocate(table);
    m_onFrameParameters.Relocate(table);
    for (SCRIPT_TIMER* timer : m_timers) {
        timer->function.Relocate(table);
        timer->parameter.Relocate(table);
    }
    m_inRootWalk = 0;
}

void SCRIPTABLE::DropProcessRefs(PROCESS_ID* process)
{
    if (m_inRootWalk)
        return;
    m_inRootWalk = 1;
    OnChange().DropProcess(process);
    m_onEnd.DropProcess(process);
    m_onFrame.DropProcess(process);
    m_onFrameFunctions.DropProcess(process);
    m_nextFunctions.DropProcess(process);
    m_onFrameParameters.DropProcess(process);
    for (SCRIPT_TIMER* timer : m_timers) {
        timer->function.DropProcess(process);
        timer->parameter.DropProcess(process);
    }
    m_inRootWalk = 0;
}

SCRIPT_TIMER* SCRIPTABLE::GetTimer(int32_t id)
{
    if (id < 0 || size_t(id) >= m_timers.size())
        return nullptr;
    return m_timers[size_t(id)];
}

uint32_t SCRIPTABLE::AddOnFrameFunction(const SCRIPT_VALUE& function)
{
    SCRIPT_LOCKED locked;
    const uint32_t id = m_nextOnFrameId++;
    m_onFrameFunctions.AddLast(function);
    m_onFrameParameters.AddSlot();
    ON_FRAME_ENTRY entry;
    entry.id = id;
    m_onFrameEntries.push_back(entry);
    return id;
}

void SCRIPTABLE::RemoveOnFrameAt(uint32_t index)
{
    SCRIPT_LOCKED locked;
    if (index >= m_onFrameEntries.size())
        return;
    m_onFrameFunctions.RemoveAt(index);
    m_onFrameParameters.RemoveAt(index);
    m_onFrameEntries.erase(m_onFrameEntries.begin() + index);
}

void SCRIPTABLE::RemoveOrFlagOnFrameAt(uint32_t index)
{
    if (GetScheduleMode() == 0) {
        RemoveOnFrameAt(index);
        return;
    }
    SCRIPT_LOCKED locked;
    if (index < m_onFrameEntries.size())
        m_onFrameEntries[index].flags |= ON_FRAME_ENTRY::kPaused | ON_FRAME_ENTRY::kRemovalPending;
}
