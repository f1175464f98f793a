// A small editor link library for the tests: it answers the two exports of
// the editor link ("GetComInterface", "ReleaseCom") with an editor
// interface that captures the program's text output, serves script texts
// by name, offers a render window, raises stop requests (and counts how
// often the program asks for one), records source
// positions and results, and keeps the service object it is given.
//
// Tests in the program's own process drive it through the TestEditor_*
// functions; a separate program (the real zant) reads its settings from the
// file "editor.cfg" of its current folder when it binds, one setting a
// line ("version N", "refuse", "stop_after_pumps N", "script NAME FILE",
// "close_after_pumps N", "run_text_after_pumps N TEXT"), and writes its
// output to "editor_output.txt" there.
//
// What always holds: the interface is one static object; every operation
// takes the editor's lock, which a waiting script thread and the main
// thread may both reach through the pump.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/services/editor/editor_interface.h"

#define TEST_EDITOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using PUMP_HOOK = void (*)(int pumpCount, void* user);

class TEST_EDITOR final : public EDITOR_I {
public:
    const char* GetProjectPath() override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return projectPath.c_str();
    }
    void Pump() override
    {
        PUMP_HOOK hook = nullptr;
        void* user = nullptr;
        int count = 0;
        {
            std::lock_guard<std::recursive_mutex> hold(lock);
            count = ++pumps;
            hook = pumpHook;
            user = pumpUser;
            if (stopAfterPumps > 0 && pumps >= stopAfterPumps)
                stopRequested = true;
            if (closeAfterPumps > 0 && pumps == closeAfterPumps && window) {
                SDL_Event event{};
                event.type = SDL_WINDOWEVENT;
                event.window.event = SDL_WINDOWEVENT_CLOSE;
                event.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window));
                SDL_PushEvent(&event);
            }
        }
        if (runTextAfterPumps > 0 && count == runTextAfterPumps && tools)
            tools->RunScriptText(runText.c_str());
        if (hook)
            hook(count, user);
    }
    void Print(const char* text) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        output += text;
        if (!outputFile.empty()) {
            std::ofstream out(outputFile, std::ios::app | std::ios::binary);
            out << text;
        }
    }
    const char* GetScriptText(const char* scriptName) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        asked.push_back(scriptName);
        auto found = scripts.find(scriptName);
        if (found == scripts.end())
            return nullptr;
        char* copy = new char[found->second.size() + 1];
        std::memcpy(copy, found->second.c_str(), found->second.size() + 1);
        ++textsOut;
        return copy;
    }
    void* GetWindow() override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        return window;
    }
    void Unused6() override {}
    void ReleaseScriptText(const char* text) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        --textsOut;
        delete[] text;
    }
    void Unused8() override {}
    bool IsStopRequested() override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        ++stopAsks;
        return stopRequested;
    }
    int32_t GetVersion() override { return version; }
    void SetTools(TOOLS_I* given) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        tools = given;
        ++setToolsCalls;
    }
    void SendResult(const char* text) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        results.push_back(text);
    }
    void ShowSourcePosition(const char* sourceName, uint32_t first, uint32_t last) override
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        positions.push_back(std::string(sourceName) + ":" + std::to_string(first) + "-" + std::to_string(last));
    }

    std::recursive_mutex lock;
    std::string projectPath;
    std::string output;
    std::string outputFile;
    std::map<std::string, std::string> scripts;
    std::vector<std::string> asked;
    std::vector<std::string> results;
    std::vector<std::string> positions;
    void* window = nullptr;
    TOOLS_I* tools = nullptr;
    int32_t version = kEditorInterfaceVersion;
    bool refuse = false;
    bool stopRequested = false;
    int pumps = 0;
    int stopAsks = 0;
    int stopAfterPumps = 0;
    int closeAfterPumps = 0;
    int runTextAfterPumps = 0;
    std::string runText;
    int releases = 0;
    int setToolsCalls = 0;
    int textsOut = 0;
    PUMP_HOOK pumpHook = nullptr;
    void* pumpUser = nullptr;
};

TEST_EDITOR g_editor;

// The settings file of a separate program's run.
void ReadSettings()
{
    std::ifstream in("editor.cfg");
    if (!in)
        return;
    g_editor.outputFile = "editor_output.txt";
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "version") {
            words >> g_editor.version;
        } else if (key == "refuse") {
            g_editor.refuse = true;
        } else if (key == "stop_after_pumps") {
            words >> g_editor.stopAfterPumps;
        } else if (key == "close_after_pumps") {
            words >> g_editor.closeAfterPumps;
        } else if (key == "run_text_after_pumps") {
            words >> g_editor.runTextAfterPumps;
            std::getline(words, g_editor.runText);
        } else if (key == "script") {
            std::string name, file;
            words >> name >> file;
            std::ifstream script(file, std::ios::binary);
            std::stringstream text;
            text << script.rdbuf();
            g_editor.scripts[name] = text.str();
        }
    }
    if (g_editor.projectPath.empty()) {
        char folder[4096];
        if (getcwd(folder, sizeof folder))
            g_editor.projectPath = folder;
    }
}

} // namespace

TEST_EDITOR_EXPORT EDITOR_I* GetComInterface()
{
    ReadSettings();
    return g_editor.refuse ? nullptr : &g_editor;
}

TEST_EDITOR_EXPORT void ReleaseCom() { ++g_editor.releases; }

// ---- control of the editor by tests in the same process

TEST_EDITOR_EXPORT void TestEditor_Reset()
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    g_editor.projectPath.clear();
    g_editor.output.clear();
    g_editor.outputFile.clear();
    g_editor.scripts.clear();
    g_editor.asked.clear();
    g_editor.results.clear();
    g_editor.positions.clear();
    g_editor.window = nullptr;
    g_editor.tools = nullptr;
    g_editor.version = kEditorInterfaceVersion;
    g_editor.refuse = false;
    g_editor.stopRequested = false;
    g_editor.pumps = 0;
    g_editor.stopAsks = 0;
    g_editor.stopAfterPumps = 0;
    g_editor.closeAfterPumps = 0;
    g_editor.runTextAfterPumps = 0;
    g_editor.releases = 0;
    g_editor.setToolsCalls = 0;
    g_editor.textsOut = 0;
    g_editor.pumpHook = nullptr;
    g_editor.pumpUser = nullptr;
}

TEST_EDITOR_EXPORT void TestEditor_SetVersion(int32_t version) { g_editor.version = version; }
TEST_EDITOR_EXPORT void TestEditor_SetRefuse(bool refuse) { g_editor.refuse = refuse; }

TEST_EDITOR_EXPORT void TestEditor_SetProjectPath(const char* path)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    g_editor.projectPath = path;
}

TEST_EDITOR_EXPORT void TestEditor_SetScript(const char* name, const char* text)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    g_editor.scripts[name] = text;
}

TEST_EDITOR_EXPORT void TestEditor_SetWindow(void* window)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    g_editor.window = window;
}

TEST_EDITOR_EXPORT void TestEditor_RequestStop(bool stop)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    g_editor.stopRequested = stop;
}

TEST_EDITOR_EXPORT void TestEditor_OnPump(PUMP_HOOK hook, void* user)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    g_editor.pumpHook = hook;
    g_editor.pumpUser = user;
}

// Copies into the caller's buffer (the text may grow meanwhile); answers
// the full length.
TEST_EDITOR_EXPORT size_t TestEditor_Output(char* buffer, size_t size)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    if (buffer && size) {
        const size_t n = std::min(size - 1, g_editor.output.size());
        std::memcpy(buffer, g_editor.output.data(), n);
        buffer[n] = 0;
    }
    return g_editor.output.size();
}

TEST_EDITOR_EXPORT void TestEditor_ClearOutput()
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    g_editor.output.clear();
}

TEST_EDITOR_EXPORT TOOLS_I* TestEditor_Tools()
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    return g_editor.tools;
}

TEST_EDITOR_EXPORT int TestEditor_Count(const char* what)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    const std::string key = what;
    if (key == "releases")
        return g_editor.releases;
    if (key == "pumps")
        return g_editor.pumps;
    if (key == "stop_asks")
        return g_editor.stopAsks;
    if (key == "set_tools")
        return g_editor.setToolsCalls;
    if (key == "texts_out")
        return g_editor.textsOut;
    if (key == "positions")
        return int(g_editor.positions.size());
    if (key == "results")
        return int(g_editor.results.size());
    if (key == "asked")
        return int(g_editor.asked.size());
    return -1;
}

// The index-th recorded item of a list ("positions", "results", "asked"),
// copied into the buffer; empty past the end.
TEST_EDITOR_EXPORT void TestEditor_Item(const char* what, int index, char* buffer, size_t size)
{
    std::lock_guard<std::recursive_mutex> hold(g_editor.lock);
    const std::string key = what;
    const std::vector<std::string>* list = key == "positions" ? &g_editor.positions
                                           : key == "results" ? &g_editor.results
                                                              : &g_editor.asked;
    const std::string item = index >= 0 && size_t(index) < list->size() ? (*list)[size_t(index)] : std::string();
    std::snprintf(buffer, size, "%s", item.c_str());
}
