// EDITOR_LINK: script sources by name (the editor's texts in edit mode,
// else the files of the data root) and the breakpoint wait.
//
// What always holds: a script name from outside (a script, a save) becomes
// a path only when it names something inside the data root; the breakpoint
// wait holds no script lock while it waits, and one waiting thread at a time
// holds the breakpoint slot.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "runtime/base/files/data_name.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/base/files/io_file.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The report of a stopped or failed script: its globals, the thread's
// stacked values and its call stack.
std::string StateReport(SCRIPT* script, VM_THREAD* thread)
{
    SCRIPT_LOCKED locked;
    STRING report;
    if (script)
        script->DumpGlobals(report);
    if (thread) {
        thread->DumpStack(report);
        thread->DumpCallStack(report);
    }
    return std::string(report.ToUtf8().get());
}

// The name as the system's 8-bit text (units above 255 dropped).
std::string AnsiName(const STRING& name)
{
    std::vector<char> buffer(name.GetLength() + 1);
    name.ToAnsi(buffer.data(), uint32_t(buffer.size()));
    return std::string(buffer.data());
}

// The part of a dot-form name that stands for a path under the project
// folder: ".\Folder\Name" and "./Folder/Name" name "Folder/Name".
std::string RelativePartOfDotName(const std::string& name)
{
    std::string rest = name.substr(1);
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
        rest = rest.substr(1);
    return rest;
}

} // namespace

SCRIPT* EDITOR_LINK::MakeScript(const char* bytes, uint32_t length, PROCESS_ID* process, const char* path,
                                bool fromFile)
{
    std::string error;
    SCRIPT* script = CreateScriptFromData(reinterpret_cast<const uint8_t*>(bytes), length, process, &error);
    PRINT_HOOK hook = m_printHook;
    if (!script) {
        // A compiled program refused as it is read: the caller's own
        // message ("Script doesn't exist") names no file.
        if (!error.empty() && hook) {
            const std::string file = fromFile ? platform::FullPath(path) : std::string("(from the editor)");
            hook(("Script file refused: " + file + ": " + error + "\n").c_str());
        }
        return nullptr;
    }
    if (hook)
        script->printCallback = [hook](const char* text) { hook(text); };
    script->showSourceCallback = [](const char* sourceName, uint32_t first, uint32_t last) {
        if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
            link->ShowSourcePosition(sourceName, first, last);
    };
    script->stateDumpCallback = [](SCRIPT* program, VM_THREAD* thread) {
        if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
            link->Print(StateReport(program, thread).c_str());
    };
    if (fromFile) {
        const std::string full = path;
        const size_t slash = full.find_last_of('/');
        script->SetSourceFolder(slash == std::string::npos ? "" : full.substr(0, slash).c_str());
        script->SetSourcePath(path);
        script->breakpointCallback = [](SCRIPT* program, VM_THREAD* thread) {
            if (EDITOR_LINK* link = EDITOR_LINK::GetExisting())
                link->WaitOnBreakpoint(program, thread);
        };
    }
    return script;
}

bool EDITOR_LINK::AcceptScriptName(const std::string& relative, const std::string& name) const
{
    std::string why;
    if (!IsDataName(relative.c_str()))
        why = "outside the data folder";
    else if (name.size() > kMaxPath)
        why = "longer than " + std::to_string(kMaxPath) + " characters";
    else
        return true;
    const std::string message = "Script name refused (" + why + ") : " + name + "\n";
    if (m_printHook)
        m_printHook(message.c_str());
    return false;
}

SCRIPT* EDITOR_LINK::LoadScriptSource(const STRING& name, PROCESS_ID* process)
{
    const std::string ansi = AnsiName(name);
    std::string path;
    if (!m_runtime.load()) {
        if (IsAttached()) {
            const std::string asked = ansi.substr(0, 255);
            const char* text = m_editor->GetScriptText(asked.c_str());
            if (!text) {
                platform::Sleep(kPollMilliseconds);
                PumpEditor(false);
                text = m_editor->GetScriptText(asked.c_str());
            }
            if (text) {
                SCRIPT* script = MakeScript(text, uint32_t(std::strlen(text)), process, nullptr, false);
                m_editor->ReleaseScriptText(text);
                return script;
            }
        }
        // The dot form is a dot and a separator: "../x" or ".x" is not one,
        // and the project folder's name never runs on into a sibling's.
        const bool dotForm = ansi.size() > 1 && ansi[0] == '.' && (ansi[1] == '/' || ansi[1] == '\\');
        if (!AcceptScriptName(dotForm ? RelativePartOfDotName(ansi) : ansi, ansi))
            return nullptr;
        path = GetProjectPath();
        path += dotForm ? ansi.substr(1) : "/EXTDatasScript/" + ansi;
    } else {
        if (!AcceptScriptName(ansi, ansi))
            return nullptr;
        // Without a script folder set, the data folder holds the scripts:
        // never the root of the file system.
        path = m_scriptFolder[0] ? m_scriptFolder : GetProjectPath();
        path += "/" + ansi;
    }
    IO_FILE file(path.c_str(), false);
    const uint32_t size = file.IsOpen() ? file.GetSize() : 0;
    std::vector<char> block(size_t(size) + 1, 0);
    if (!file.IsOpen() || !ReadExactly(file, block.data(), size)) {
        // The caller's own message ("Script doesn't exist") names no file.
        const std::string message =
            std::string("Script file ") + (file.IsOpen() ? "unreadable" : "missing") + ": " +
            platform::FullPath(path.c_str()) + "\n";
        if (m_printHook)
            m_printHook(message.c_str());
        return nullptr;
    }
    return MakeScript(block.data(), size, process, path.c_str(), true);
}

void EDITOR_LINK::WaitOnBreakpoint(SCRIPT* script, VM_THREAD* thread)
{
    // Every other script thread and the main thread go on meanwhile.
    SCRIPT_UNLOCKED unlocked;
    auto stopWanted = [this] {
        if (IsAttached())
            return m_editor->IsStopRequested();
        return StandAloneEscape();
    };
    // One stopped script at a time: a second one waits for the slot, looking
    // for a stop request at the same period.
    std::unique_lock<std::mutex> slot(m_breakpointSlot, std::defer_lock);
    while (!slot.try_lock()) {
        if (stopWanted())
            return;
        platform::Sleep(kPollMilliseconds);
    }
    SCRIPT* const savedScript = m_breakpointScript;
    VM_THREAD* const savedThread = m_breakpointThread;
    const bool savedWaiting = m_waiting.load();
    m_breakpointScript = script;
    m_breakpointThread = thread;
    m_waiting.store(true);

    const std::string report = StateReport(script, thread);
    if (IsAttached())
        m_editor->Print(report.c_str());
    else
        WriteStandAlone(report.c_str());

    while (m_waiting.load()) {
        if (stopWanted())
            break;
        if (IsAttached())
            PumpEditor(true);
        if (!m_waiting.load())
            break;
        platform::Sleep(kPollMilliseconds);
    }
    m_waiting.store(savedWaiting);
    m_breakpointScript = savedScript;
    m_breakpointThread = savedThread;
}
