// EDITOR_LINK: construction (project path, log file, binding to the editor
// library), text output, stop requests, windows, pumping and source
// positions. Scripts and breakpoints are in editor_link_scripts.cpp, the
// user window in user_window.cpp.
#include "runtime/services/editor/editor_link.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/files.h"
#include "platform/keys.h"
#include "platform/library.h"
#include "platform/window.h"
#include "runtime/base/files/big_file.h"
#include "runtime/base/files/data_name.h"
#include "runtime/services/editor/dialogs.h"
#include "runtime/script/vm/process_id.h"

namespace {

// Read by any thread that writes to the log (the frame watchdog's among
// them); made and released by the main thread.
std::atomic<EDITOR_LINK*> g_link{nullptr};
// Links made in this process: the number of the next log file.
uint32_t g_linkCount = 0;
std::string g_libraryPath;  // empty: the library beside the program

void CopyText(char* target, size_t size, const char* text)
{
    std::strncpy(target, text ? text : "", size - 1);
    target[size - 1] = 0;
}

// The current directory as the system's 8-bit text: UTF-8 sequences of
// Latin-1 characters become their byte; a folder whose name needs more
// than that is named "." (the current directory still).
std::string CurrentDirectoryText()
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return ".";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer); *p; ++p) {
        if (*p < 0x80) {
            out += char(*p);
        } else if ((*p == 0xC2 || *p == 0xC3) && (p[1] & 0xC0) == 0x80) {
            out += char(((*p & 0x03) << 6) | (p[1] & 0x3F));
            ++p;
        } else {
            return ".";
        }
    }
    return out.size() <= EDITOR_LINK::kMaxPath ? out : std::string(".");
}

// The script system's source loader (saves that hold functions, processes
// and scripted objects load their scripts through it).
SCRIPT* LoadThroughLink(const STRING& name, PROCESS_ID* process)
{
    return EDITOR_LINK::Get()->LoadScriptSource(name, process);
}

} // namespace

EDITOR_LINK* EDITOR_LINK::Get()
{
    if (!g_link.load())
        new EDITOR_LINK();  // becomes g_link at once
    return g_link.load();
}

EDITOR_LINK* EDITOR_LINK::GetExisting() { return g_link.load(); }

void EDITOR_LINK::Release() { delete g_link.exchange(nullptr); }

void EDITOR_LINK::UseEditorLibraryAt(const char* systemPath) { g_libraryPath = systemPath ? systemPath : ""; }

EDITOR_LINK::EDITOR_LINK()
{
    // The link is the link from its first step on, so a notice shown while
    // it binds reaches its log file.
    g_link.store(this);
    CopyText(m_projectPath, sizeof m_projectPath, CurrentDirectoryText().c_str());
    OpenLog();
    SetScriptSourceLoader(LoadThroughLink);
    InstallScriptDialogs();
    BindEditor(g_libraryPath.empty() ? nullptr : g_libraryPath.c_str());
}

EDITOR_LINK::~EDITOR_LINK()
{
    if (m_editor) {
        m_editor->SetTools(nullptr);
        if (m_releaseCom)
            m_releaseCom();
        m_editor = nullptr;
    }
    if (m_library)
        platform::UnloadLibrary(m_library);
    if (m_printHook)
        BIG_FILE::SetPrintHook(nullptr);
    std::lock_guard<std::mutex> guard(m_logLock);
    if (m_log)
        std::fclose(m_log);
    m_log = nullptr;
}

void EDITOR_LINK::OpenLog()
{
    char name[32];
    m_logNumber = g_linkCount++;
    std::snprintf(name, sizeof name, "ZANT_%i.log", int(m_logNumber));
    m_log = platform::CreateFileNoFollow(name);
}

void EDITOR_LINK::BindEditor(const char* libraryPath)
{
    m_library = libraryPath ? platform::LoadLibraryAt(libraryPath) : platform::LoadLibrary(kEditorLibraryName);
    if (!m_library)
        return;
    auto getInterface =
        reinterpret_cast<GET_COM_INTERFACE_PROC>(platform::FindExport(m_library, kGetComInterfaceExport));
    auto releaseCom = reinterpret_cast<RELEASE_COM_PROC>(platform::FindExport(m_library, kReleaseComExport));
    if (!getInterface || !releaseCom) {
        // Not an editor library: as if there were none.
        platform::UnloadLibrary(m_library);
        m_library = nullptr;
        return;
    }
    EDITOR_I* editor = getInterface();
    if (!editor) {
        // Another instance of the program is attached to the editor.
        ShowProgramMessage("ZANT.EXE ALREADY LAUNCHED AND ATTACHED TO ZANT EDITOR", "ZANT.EXE ERROR");
        {
            std::lock_guard<std::mutex> guard(m_logLock);
            if (m_log)
                std::fflush(m_log);
        }
        std::exit(-1);
    }
    if (editor->GetVersion() != kEditorInterfaceVersion)
        return;  // dropped without giving it back; the library stays loaded
    m_editor = editor;
    m_releaseCom = releaseCom;
}

void EDITOR_LINK::WriteStandAlone(const char* text)
{
    std::lock_guard<std::mutex> guard(m_logLock);
    const size_t length = std::strlen(text);
    if (m_log && length) {
        std::fwrite(text, 1, length, m_log);
        std::fflush(m_log);
    }
    // The debugger output of the system: standard error.
    std::fputs(text, stderr);
}

void EDITOR_LINK::Print(const char* text)
{
    if (!text)
        return;
    if (IsAttached())
        m_editor->Print(text);
    else
        WriteStandAlone(text);
}

bool EDITOR_LINK::StandAloneEscape()
{
    if (!m_escStops.load())
        return false;
    platform::PumpEventsForKeys();
    return platform::AsyncKeyState(platform::kVkEscape) != 0;
}

bool EDITOR_LINK::IsStopRequested()
{
    if (IsAttached())
        return m_editor->IsStopRequested();
    return StandAloneEscape();
}

void* EDITOR_LINK::GetWindow()
{
    if (IsAttached())
        return m_editor->GetWindow();
    return m_userWindow;
}

const char* EDITOR_LINK::GetProjectPath()
{
    if (IsAttached()) {
        const char* path = m_editor->GetProjectPath();
        return path ? path : "";
    }
    return m_projectPath;
}

void EDITOR_LINK::SendResult(const char* text)
{
    if (IsAttached())
        m_editor->SendResult(text ? text : "");
}

void EDITOR_LINK::Pump()
{
    if (!IsAttached())
        return;
    PumpEditor(true);
}

void EDITOR_LINK::PumpEditor(bool newPosition)
{
    std::lock_guard<std::recursive_mutex> hold(m_pumpLock);
    m_editor->Pump();
    if (newPosition)
        m_positionShown.store(false);
}

void EDITOR_LINK::SetPrintHook(PRINT_HOOK hook)
{
    m_printHook = hook;
    BIG_FILE::SetPrintHook(hook);
}

bool EDITOR_LINK::SetScriptDirectory(const char* name)
{
    if (!name || !IsDataName(name)) {
        std::string message = "Script directory refused (outside the data folder) : ";
        message += name ? name : "";
        message += "\n";
        if (m_printHook)
            m_printHook(message.c_str());
        else
            Print(message.c_str());
        return false;
    }
    std::string folder = m_projectPath;
    folder += "/";
    folder += name;
    CopyText(m_scriptFolder, sizeof m_scriptFolder, folder.c_str());
    return true;
}

void EDITOR_LINK::ShowSourcePosition(const char* sourceName, uint32_t first, uint32_t last)
{
    // The first thread to claim the position between two pumps shows it.
    if (!IsAttached() || m_positionShown.exchange(true))
        return;
    m_editor->ShowSourcePosition(sourceName ? sourceName : "", first, last);
    if (m_pauseCallback)
        m_pauseCallback();
}
