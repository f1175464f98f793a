// The game engine's test fixture.
#include "tests/runtime/game/engine/game_engine_fixture.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/engine_input.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/program/program.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/platform/working_folder.h"
#include "tests/support/manual_timer.h"
#include "tests/support/program_log.h"
#include "tests/support/test_renderer.h"

// Builds the surroundings of an engine test, takes them down again, and gives tests the means to
// load scripts, step frames, press keys, call natives and read the log. SetUp puts video, the
// script system, the clock and the test renderer in place before it gets the engine. RunMain then
// loads a script into that engine, Pass advances it by one tick, and the output functions read
// back what was logged. TearDown releases the engine while the script system is still running.
void SetText(SCRIPT_VALUE& value, const char* utf8)
{
    // A used value gives up what it held before it takes the new text.
    value.Clear();
    const STRING text(utf8);
    value.SetStringCopy(&text);
}

void GameEngineTest::SetUp()
{
    // The temporary root becomes the current folder first, because main scripts are written there
    // and loaded by bare file name.
    m_folder = std::make_unique<WorkingFolder>(m_root.path());
    // Headless, whatever display the machine has.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::StartVideo());
    // Events left in the queue by an earlier test would otherwise reach this one.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int key = 1; key < 256; ++key)
        platform::AsyncKeyState(key);  // no latch left from another test
    ResetDeveloperState();
    ASSERT_TRUE(StartScriptSystem(ArenaSize()));
    SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
    SCRIPT::SetWhatOnError(2);
    SetScriptHeadlessAnswer(SCRIPT_BOX_CANCEL_TRY_AGAIN_CONTINUE, SCRIPT_BOX_CANCEL);
    SetScheduleMode(1);
    manual_clock::Install();
    // A look at the clock moves it by a whole frame, so the frame cap ends without real waiting.
    manual_clock::SetStep(GAME_ENGINE::kFrameLength);
    test_renderer::Install();
    // The counter is static and would carry over from the test before.
    TEST_SCENE::destroyed = 0;
    BeforeEngine();
    m_engine = GetGameEngine();
    m_logNumber = EDITOR_LINK::Get()->GetLogNumber();
    m_engine->Reset();
}

void GameEngineTest::TearDown()
{
    ReleaseGameEngine();
    // Objects let go by the engine are deleted while the script system still exists.
    FlushDeletedObjects();
    // Scripts hold plain pointers to these descriptors, so they are freed only after the engine is
    // released.
    m_testDescriptors.clear();
    qzReleaseRenderer();
    SCRIPT_VALUE::SetLinks(nullptr);
    StopScriptSystem();
    // As at the program's exit: the devices after the arena.
    ReleaseInputDevices();
    qzReleaseSDK();
    test_renderer::Uninstall();
    manual_clock::Uninstall();
    SetScheduleMode(1);
    ResetDeveloperState();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // The folder goes last, so the releases above still run inside the temporary root.
    m_folder.reset();
}

void GameEngineTest::WriteScript(const std::string& name, const std::string& text) const
{
    // A test may write several scripts, so the folder is made only once.
    if (!std::filesystem::exists(m_root.File("EXTDatasScript")))
        std::filesystem::create_directory(m_root.File("EXTDatasScript"));
    m_root.Write("EXTDatasScript/" + name, text);
}

bool GameEngineTest::RunMain(const std::string& source, const char* fileName)
{
    return RunMainWith(source, nullptr, fileName);
}

bool GameEngineTest::RunMainWith(const std::string& source, const NATIVE_ROW* testNatives, const char* fileName)
{
    WriteFile(fileName, source);
    SCRIPT* script = m_engine->LoadMainScript(fileName);
    if (!script)
        return false;
    if (testNatives) {
        auto descriptor = std::make_unique<NATIVE_FUNCTION>(testNatives, nullptr, "Test", nullptr, 0);
        descriptor->self = m_engine;
        // The script gets a plain pointer while m_testDescriptors keeps ownership; moving the
        // unique_ptr does not change the address. The table is added before Run, so top-level code
        // can already call these natives.
        script->natives.push_back(descriptor.get());
        m_testDescriptors.push_back(std::move(descriptor));
    }
    return script->Run(MainVMThread);
}

bool GameEngineTest::StartRenderer()
{
    m_engine->rendererKind = -1;
    qzsGfxInfo info;
    return m_engine->StartRenderer(info);
}

bool GameEngineTest::Pass()
{
    // The answer is kept until the deletions queued by the tick are done.
    const bool same = m_engine->Tick();
    FlushDeletedObjects();
    return same;
}

void GameEngineTest::Passes(int count)
{
    for (int i = 0; i < count; ++i)
        Pass();
}

std::string GameEngineTest::LogName() const { return "ZANT_" + std::to_string(m_logNumber) + ".log"; }

std::string GameEngineTest::RawOutput() const { return m_root.Read(LogName()); }

std::vector<std::string> GameEngineTest::Output() const { return LogEntries(RawOutput()); }

std::vector<std::string> GameEngineTest::OutputAfter(const std::string& marker) const
{
    std::vector<std::string> all = Output();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == marker)
            return std::vector<std::string>(all.begin() + long(i) + 1, all.end());
    // A missing marker gives the same empty list as a marker with nothing after it.
    return {};
}

void GameEngineTest::PressKey(int scancode, bool down) const
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_Scancode(scancode);
    // SDL copies the event into its queue, so the local one may go out of scope.
    SDL_PushEvent(&event);
}

bool GameEngineTest::Call(NATIVE_FN native, SCRIPT_VALUE* arguments)
{
    // Unset values are passed when a test gives no arguments, so the native still receives an
    // array of four.
    SCRIPT_VALUE none[4];
    VM_THREAD* thread = MainVMThread;
    m_engine->BeginNativeCall();
    // Clearing first keeps the result of an earlier call from being taken for this one's.
    thread->result.Clear();
    const bool answer = native(arguments ? arguments : none, thread, m_engine);
    m_engine->EndNativeCall();
    return answer;
}
