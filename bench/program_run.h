// The program's start as far as the engine's benchmarks need it, in a
// folder of its own (the program's log file goes there): offscreen video
// (or the driver the run names),
// quiet logs, the script system, the manual clock and the in-process test
// renderer; the game engine, reset. Its end releases them in reverse order
// and removes the folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/script/program/program.h"
#include "runtime/game/engine/script_system.h"
#include "tests/support/manual_timer.h"
#include "tests/support/test_renderer.h"

class PROGRAM_RUN {
public:
    PROGRAM_RUN()
    {
        char folder[] = "/tmp/zant-bench-XXXXXX";
        m_folder = mkdtemp(folder) ? folder : "";
        m_previous = std::filesystem::current_path();
        if (!m_folder.empty())
            std::filesystem::current_path(m_folder);
        // Offscreen unless the run names a driver (x11 under Xvfb measures
        // what the program's own window costs).
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        platform::StartVideo();
        SetDebugPrintSwitch(false);
        SetQZLogSwitch(false);
        StartScriptSystem();
        SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
        manual_clock::Install();
        test_renderer::Install();
        engine = GetGameEngine();
        engine->Reset();
    }
    ~PROGRAM_RUN()
    {
        ReleaseGameEngine();
        FlushDeletedObjects();
        qzReleaseRenderer();
        SCRIPT_VALUE::SetLinks(nullptr);
        StopScriptSystem();
        qzReleaseSDK();
        test_renderer::Uninstall();
        manual_clock::Uninstall();
        ResetDeveloperState();
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    // A game without a window: errors of scripts never stop them, the
    // in-process renderer runs without rendering, and the scripts folder
    // exists; answers its path with a final slash.
    std::string StartHeadless()
    {
        SCRIPT::SetWhatOnError(2);
        engine->rendererKind = -1;
        qzsGfxInfo info;
        engine->StartRenderer(info);
        engine->renderOn = 0;
        const std::string scripts = std::string(GetDataRoot()) + "/EXTDatasScript/";
        std::filesystem::create_directories(scripts);
        return scripts;
    }
    // Writes the text as the file (binary, as it is).
    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    PROGRAM_RUN(const PROGRAM_RUN&) = delete;
    PROGRAM_RUN& operator=(const PROGRAM_RUN&) = delete;

    GAME_ENGINE* engine = nullptr;

private:
    std::string m_folder;
    std::filesystem::path m_previous;
};
