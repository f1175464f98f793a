// The editor link through the test editor library: bound, refused (another
// instance), of a wrong version, absent; text output, the project folder,
// windows, results, source positions, stop requests, script sources by
// name, and scripts held at breakpoints, stepped and released, on the main
// thread and on script threads.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "runtime/services/editor/editor_link.h"
#include "runtime/game/editor/tools.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/script_thread.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/services/editor/editor_fixture.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives the real editor link against the test editor library and checks both ends: what the link
// reports, and what the editor recorded through its counts, items and output. Fixture tests find
// the link already made by the engine's start; the plain TEST cases choose a library, get the link
// and release it themselves. A script stopped at a breakpoint holds up the code that started it,
// so the breakpoint tests act from a callback the editor runs at each pump. Such callbacks are
// plain functions, with their state passed as a pointer.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

class AttachedTest : public EditorTest {};

TEST_F(AttachedTest, OutputTheProjectAndTheServiceObjectGoThroughTheEditor)
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    ASSERT_TRUE(link->IsAttached());
    // The banner's title line starts with a star of its own, which follows the star of the opening
    // mark; hence two in a row.
    EXPECT_TRUE(Contains(editor.Output(), "DEBUG \\**                       ZANT"));  // the banner
    EXPECT_EQ(RawOutput(), "");  // the log file stays empty
    EXPECT_STREQ(GetDataRoot(), Root().path().c_str());
    EXPECT_EQ(editor.Count("set_tools"), 1);
    EXPECT_EQ(editor.Tools(), GetTools());
    link->SendResult("picked 1 2 3");
    EXPECT_EQ(editor.Item("results", 0), "picked 1 2 3");
    void* window = platform::CreateWindow("editor view", 64, 64, false, false);
    editor.SetWindow(window);
    EXPECT_EQ(link->GetWindow(), window);
    // The editor forgets the window before it is destroyed, so the link cannot hand out a dead
    // one.
    editor.SetWindow(nullptr);
    platform::DestroyWindow(window);
}

TEST_F(AttachedTest, RuntimeModeActsAsIfNoEditorWereThere)
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    // The editor library stays bound while run-time mode is on; the link just stops using it. That
    // is why switching the mode off is enough for pumps to reach the editor again.
    link->SetRuntime(true);
    EXPECT_FALSE(link->IsAttached());
    DebugPrint("to the log");
    EXPECT_TRUE(Contains(RawOutput(), "DEBUG \\*to the log*\\"));
    EXPECT_FALSE(Contains(editor.Output(), "to the log"));
    const int pumps = editor.Count("pumps");
    link->Pump();
    EXPECT_EQ(editor.Count("pumps"), pumps);
    link->SetRuntime(false);
    link->Pump();
    EXPECT_EQ(editor.Count("pumps"), pumps + 1);
}

TEST_F(AttachedTest, OnlyOneSourcePositionBetweenTwoPumpsAndItPausesTheGame)
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    link->ShowSourcePosition("a.logo", 1, 5);
    // This second position is dropped, not kept for later: after the pump it has to be sent again
    // to be counted.
    link->ShowSourcePosition("a.logo", 7, 9);
    EXPECT_EQ(editor.Count("positions"), 1);
    EXPECT_EQ(editor.Item("positions", 0), "a.logo:1-5");
    EXPECT_EQ(Engine().simulateOn, 0);  // the pause callback
    link->Pump();
    link->ShowSourcePosition("a.logo", 7, 9);
    EXPECT_EQ(editor.Count("positions"), 2);
}

// Script threads stopped at breakpoints show their positions while the
// main thread pumps: of threads racing for the position between two pumps,
// exactly one shows it.
TEST_F(AttachedTest, OfThreadsRacingForThePositionExactlyOneShowsIt)
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        // A pump allows one new position, so each round starts with exactly one to win.
        link->Pump();
        const int before = editor.Count("positions");
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&ready, link, t] {
                ready.fetch_add(1);
                // Every thread spins until all six have arrived, so that their calls overlap.
                // Without this the first could finish before the last was created, and the race
                // would hardly be tested.
                while (ready.load() < kThreads) {
                }
                link->ShowSourcePosition("a.logo", uint32_t(t), uint32_t(t + 1));
            });
        // All threads are joined before the count is read, so no late call can slip past the check
        // or into the next round.
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(editor.Count("positions"), before + 1) << "round " << round;
    }
}

TEST_F(AttachedTest, AStopRequestEndsTheGame)
{
    ASSERT_TRUE(RunMain("to bye [ _Print \"bye\" ]\n_SetOnEnd @bye\n"));
    // One tick without a request shows that the quit below comes from the editor and not from the
    // script.
    Pass();
    EXPECT_FALSE(Engine().IsQuitRequested());
    editor.RequestStop(true);
    Pass();
    EXPECT_TRUE(Engine().IsQuitRequested());
    EXPECT_TRUE(Contains(editor.Output(), "DEBUG \\*bye\n*\\"));
}

TEST_F(AttachedTest, ALongLoadAsksForAStopByTimeNotByRecord)
{
    // An uncompressed scene of many thousand records: asking the editor (or
    // the key state) costs more than a record, so a load asks at its first
    // report and then at most every twentieth of a second, which still
    // answers within a tenth.
    constexpr int kNodes = 20000;
    const std::string path = Root().File("long.qz");
    {
        // The block ends the scene's life before the file is loaded, so the load is measured with
        // just its own nodes.
        qztPtr<qzcScene> scene(static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)));
        for (int i = 0; i < kNodes; ++i) {
            auto* node = static_cast<qzcNode*>(qzCreate(qzCLASS_Node));
            node->SetName(("node" + std::to_string(i)).c_str());
            node->Link(scene);
        }
        ASSERT_EQ(qzSave(path.c_str(), scene, 0), qzOK);
    }
    const int asksBefore = editor.Count("stop_asks");
    const auto start = std::chrono::steady_clock::now();
    qzcReference* top = Engine().LoadEngineFile(path.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int asks = editor.Count("stop_asks") - asksBefore;
    ASSERT_NE(top, nullptr);
    // Holds the scene while its children are counted; Release gives it up again.
    top->AddRef();
    EXPECT_EQ(static_cast<qzcScene*>(top)->GetChildCount(), kNodes);
    top->Release();
    EXPECT_GE(asks, 1);
    // One ask for the first report, one for each twentieth of a second, and one to spare for
    // rounding: a load of 0.12 s may ask 2 + 2 = 4 times. Asking per record would come to
    // thousands.
    EXPECT_LE(asks, 2 + int(seconds / 0.05)) << "a load of " << seconds << " s";
    // Asked for, a stop still ends the next load at its first look.
    editor.RequestStop(true);
    EXPECT_EQ(Engine().LoadEngineFile(path.c_str()), nullptr);
}

TEST_F(AttachedTest, ScriptsComeFromTheEditorElseFromTheDataFolder)
{
    editor.SetScript("hero", "_Print \"hero from the editor\"\n");
    WriteScript("villain", "_Print \"villain from the file\"\n");
    ASSERT_NE(TEST_SCENE::Create(Engine(), "hero", "hero"), nullptr);
    // Counted after the first scene, so that just the pumps made for the second are compared.
    const int pumps = editor.Count("pumps");
    ASSERT_NE(TEST_SCENE::Create(Engine(), "villain", "villain"), nullptr);
    // The editor was asked twice for the unknown name, with a pump between.
    EXPECT_EQ(editor.Count("pumps"), pumps + 1);
    EXPECT_EQ(editor.Count("texts_out"), 0);  // every text given back
    EXPECT_TRUE(Contains(editor.Output(), "hero from the editor"));
    EXPECT_TRUE(Contains(editor.Output(), "villain from the file"));
    // A name known neither to the editor nor to the data folder makes no scene.
    EXPECT_EQ(TEST_SCENE::Create(Engine(), "nobody", "nobody"), nullptr);
}

TEST_F(AttachedTest, TheEditorsWindowChangingMakesTheTickAskForARebuild)
{
    void* first = platform::CreateWindow("first", 64, 64, false, false);
    void* second = platform::CreateWindow("second", 64, 64, false, false);
    ASSERT_TRUE(RunMain(""));
    Engine().rendererKind = -1;
    EXPECT_TRUE(Pass());  // no window yet: nothing changes
    editor.SetWindow(first);
    EXPECT_TRUE(Pass());  // the renderer starts on it
    EXPECT_EQ(Engine().renderWindow, first);
    editor.SetWindow(second);
    // The renderer is already running on the first window, so a different one cannot simply be
    // taken over: the tick returns false to ask for the rebuild.
    EXPECT_FALSE(Pass());
    EDITOR_LINK::Get()->SetRuntime(true);
    EXPECT_TRUE(Pass());  // run-time mode ignores the editor's window
    editor.SetWindow(nullptr);
    // The renderer still draws into the first window, so it is released before the windows are
    // destroyed.
    qzReleaseRenderer();
    platform::DestroyWindow(first);
    platform::DestroyWindow(second);
}

class BreakpointTest : public EditorTest {
protected:
    // One command is used up at each pump that finds a script stopped. The list must end with one
    // that lets the script run to its end, because once it is used up nothing would release a
    // further stop.
    struct STEPS {
        std::vector<std::string> commands;  // "continue" releases
        size_t next = 0;
        std::vector<uint32_t> pcs;
        bool sawWait = false;
    };
    static void Drive(int, void* user)
    {
        auto* steps = static_cast<STEPS*>(user);
        // Asks for the link that exists, so that a pump cannot create one.
        EDITOR_LINK* link = EDITOR_LINK::GetExisting();
        if (!link || !link->IsWaiting() || steps->next >= steps->commands.size())
            return;
        steps->sawWait = true;
        // Recorded before the command is given, so each entry tells where the thread stood when
        // that command reached it.
        steps->pcs.push_back(link->GetBreakpointThread()->pc);
        const std::string& command = steps->commands[steps->next++];
        if (command == "continue")
            GetTools()->Continue();
        else
            GetTools()->DebugStep(command.c_str());
    }
};

TEST_F(BreakpointTest, AStoppedScriptIsSteppedAndReleasedByTheEditor)
{
    WriteScript("stepped",
                "set a 1\n"
                "to inner [ set a a + 10 ]\n"
                "to work [ breakpoint\n set a a + 1\n inner\n set a a + 100\n _Print [\"a \" a] ]\n"
                "work\n");
    // The script's sum shows that no statement was lost or run twice while stepping: 1 + 1 = 2,
    // inner makes it 12, and adding 100 gives 112.
    STEPS steps;
    steps.commands = {"step", "Over", "continue"};
    editor.OnPump(Drive, &steps);
    editor.ClearOutput();
    // Create does not return until the script has been released and has finished, so all commands
    // are given inside this call.
    ASSERT_NE(TEST_SCENE::Create(Engine(), "S", "stepped"), nullptr);
    // The callback holds a pointer to a local of this test, so it is taken away before that local
    // goes out of scope.
    editor.OnPump(nullptr, nullptr);
    EXPECT_TRUE(steps.sawWait);
    EXPECT_EQ(steps.next, 3u);
    // Each step moved the stopped thread on.
    ASSERT_EQ(steps.pcs.size(), 3u);
    EXPECT_LT(steps.pcs[0], steps.pcs[1]);
    const std::string output = editor.Output();
    EXPECT_TRUE(Contains(output, "GLOBALS ")) << output;
    EXPECT_TRUE(Contains(output, "CALLSTACK \\*")) << output;
    EXPECT_TRUE(Contains(output, "Begin trace")) << output;
    EXPECT_TRUE(Contains(output, "a 112")) << output;  // the function ran to its end
    EXPECT_FALSE(EDITOR_LINK::Get()->IsWaiting());
}

TEST_F(BreakpointTest, StepOutAndNoStoppedScriptDoNothingHarmful)
{
    GetTools()->DebugStep("over");  // nothing stopped: nothing happens
    GetTools()->Continue();
    WriteScript("out", "to work [ breakpoint\n _Print \"rest\" ]\nwork\n_Print \"top\"\n");
    STEPS steps;
    // After stepping out of work the script still has its last line to run, so both texts must
    // appear.
    steps.commands = {"out", "continue"};
    editor.OnPump(Drive, &steps);
    editor.ClearOutput();
    ASSERT_NE(TEST_SCENE::Create(Engine(), "S", "out"), nullptr);
    editor.OnPump(nullptr, nullptr);
    EXPECT_TRUE(Contains(editor.Output(), "rest"));
    EXPECT_TRUE(Contains(editor.Output(), "top"));
}

TEST_F(BreakpointTest, AStopRequestEndsTheWait)
{
    WriteScript("stopped", "breakpoint\n_Print \"after\"\n");
    editor.OnPump([](int pumps, void* self) {
        // Pump number 0 passes without a request, so the script is seen waiting before the stop
        // arrives.
        if (pumps > 0)
            static_cast<TEST_EDITOR_CONTROLS*>(self)->RequestStop(true);
    }, &editor);
    ASSERT_NE(TEST_SCENE::Create(Engine(), "S", "stopped"), nullptr);
    editor.OnPump(nullptr, nullptr);
    EXPECT_FALSE(EDITOR_LINK::Get()->IsWaiting());
    // The stop request ends the wait, not the script: the statement after the breakpoint still
    // runs.
    EXPECT_TRUE(Contains(editor.Output(), "after"));
}

namespace {

// Ticks frames until both texts are in the editor's output or 20 s pass.
template <typename PASS>
void PassUntilPrinted(TEST_EDITOR_CONTROLS& editor, PASS pass, const char* first, const char* second)
{
    // The time limit turns a thread that never gets released into a failed check in the caller
    // instead of a test that hangs. Nothing is returned, so callers must look at the output
    // themselves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           !(Contains(editor.Output(), first) && Contains(editor.Output(), second))) {
        pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

TEST_F(BreakpointTest, ScriptThreadsOfTwoProgramsWaitInTurnWhileTheMainThreadGoesOn)
{
    WriteScript("threads1",
                "to work [ breakpoint _Print \"released 1\" ]\n"
                "set t new Thread\nt._SetFunction @work\nt._Start\n");
    WriteScript("threads2",
                "to work [ breakpoint _Print \"released 2\" ]\n"
                "set t new Thread\nt._SetFunction @work\nt._Start\n");
    ASSERT_TRUE(RunMain(""));
    ASSERT_NE(TEST_SCENE::Create(Engine(), "S1", "threads1"), nullptr);
    ASSERT_NE(TEST_SCENE::Create(Engine(), "S2", "threads2"), nullptr);
    std::atomic<int> released{0};
    editor.OnPump([](int, void* count) {
        EDITOR_LINK* link = EDITOR_LINK::GetExisting();
        if (link && link->IsWaiting()) {
            GetTools()->Continue();
            ++*static_cast<std::atomic<int>*>(count);
        }
    }, &released);
    // The main thread keeps making frames (and pumping) meanwhile.
    PassUntilPrinted(editor, [this] { Pass(); }, "released 1", "released 2");
    editor.OnPump(nullptr, nullptr);
    EXPECT_TRUE(Contains(editor.Output(), "released 1")) << editor.Output();
    EXPECT_TRUE(Contains(editor.Output(), "released 2")) << editor.Output();
    // At least, not exactly: the callback counts each pump that finds the link waiting, and one
    // stop may be seen by more than one pump before its thread has moved on.
    EXPECT_GE(released.load(), 2);  // each program's thread stopped once
}

TEST_F(BreakpointTest, AThreadOfAProgramStoppedAtABreakpointPassesItsOwnBreakpoints)
{
    // Breakpoints of one program do not nest: while one of its threads is
    // stopped, another thread running the same code goes past them.
    WriteScript("threads",
                "to work1 [ breakpoint _Print \"released 1\" ]\n"
                "to work2 [ breakpoint _Print \"released 2\" ]\n"
                "set t1 new Thread\nt1._SetFunction @work1\n"
                "set t2 new Thread\nt2._SetFunction @work2\n"
                "t1._Start\nt2._Start\n");
    ASSERT_TRUE(RunMain(""));
    ASSERT_NE(TEST_SCENE::Create(Engine(), "S", "threads"), nullptr);
    // The stopped thread is held until the other one has printed, which it
    // can only do by going past its breakpoint: were it to wait in turn,
    // neither text would ever come.
    editor.OnPump([](int, void* self) {
        EDITOR_LINK* link = EDITOR_LINK::GetExisting();
        if (!link || !link->IsWaiting())
            return;
        const std::string output = static_cast<TEST_EDITOR_CONTROLS*>(self)->Output();
        // Either thread may reach its breakpoint first, so either text may be the one that shows
        // the other got past.
        if (Contains(output, "released 1") || Contains(output, "released 2"))
            GetTools()->Continue();
    }, &editor);
    PassUntilPrinted(editor, [this] { Pass(); }, "released 1", "released 2");
    editor.OnPump(nullptr, nullptr);
    EXPECT_TRUE(Contains(editor.Output(), "released 1")) << editor.Output();
    EXPECT_TRUE(Contains(editor.Output(), "released 2")) << editor.Output();
}

// The version is set from ConfigureEditor because the link checks it when it is made, inside the
// fixture's SetUp.
class WrongVersionTest : public EditorTest {
    void ConfigureEditor() override { editor.SetVersion(3); }
};

TEST_F(WrongVersionTest, AnOlderEditorLeavesTheProgramStandAlone)
{
    EDITOR_LINK* link = EDITOR_LINK::Get();
    EXPECT_FALSE(link->IsAttached());
    // Loaded but not attached is a state of its own: the library was found, but nothing is sent to
    // it or taken from it.
    EXPECT_TRUE(link->IsLibraryLoaded());
    EXPECT_TRUE(Contains(RawOutput(), "ZANT"));  // the banner went to the log file
    EXPECT_EQ(editor.Count("set_tools"), 0);
    EDITOR_LINK::Release();
    EXPECT_EQ(editor.Count("releases"), 0);  // never given back
}

TEST(AbsentEditorTest, WithoutTheLibraryTheProgramRunsStandAlone)
{
    TempDir root;
    // Declared after root and so destroyed before it, while the folder still exists.
    WorkingFolder folder(root.path());
    EDITOR_LINK::UseEditorLibraryAt((root.path() + "/libNoEditor.so").c_str());
    EDITOR_LINK* link = EDITOR_LINK::Get();
    EXPECT_FALSE(link->IsAttached());
    EXPECT_FALSE(link->IsLibraryLoaded());
    EXPECT_EQ(std::string(link->GetProjectPath()), std::filesystem::current_path().string());
    link->Print("stand-alone line\n");
    // Read before Release, as the number belongs to the link; the file is read after Release, when
    // the link is done with it.
    const uint32_t number = link->GetLogNumber();
    EDITOR_LINK::Release();
    EDITOR_LINK::UseEditorLibraryAt(nullptr);
    EXPECT_EQ(root.Read("ZANT_" + std::to_string(number) + ".log"), "stand-alone line\n");
}

TEST(RefusedEditorTest, ASecondInstanceIsToldAndEnds)
{
    TempDir root;
    // The block runs in a child process, since making the link ends the process. Its settings,
    // environment and working folder vanish with the child and need no undoing here, while files
    // it wrote remain on disk. The text is matched as a pattern against the child's error output.
    EXPECT_EXIT(
        {
            WorkingFolder folder(root.path());
            TEST_EDITOR_CONTROLS editor;
            if (editor.Load(TEST_EDITOR_PATH)) {
                editor.Reset();
                editor.SetRefuse(true);
            }
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            platform::StartVideo();
            EDITOR_LINK::UseEditorLibraryAt(TEST_EDITOR_PATH);
            EDITOR_LINK::Get();
        },
        ::testing::ExitedWithCode(255), "ZANT.EXE ERROR : ZANT.EXE ALREADY LAUNCHED AND ATTACHED TO ZANT EDITOR");
    // The notice is in the log file too.
    std::string log;
    // The child chose the log's number and this process cannot know it, so files are found by
    // their prefix and joined. The exact comparison after the loop also shows that nothing but the
    // notice was logged.
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
        if (entry.path().filename().string().rfind("ZANT_", 0) == 0)
            log += root.Read(entry.path().filename().string());
    EXPECT_EQ(log, "ZANT.EXE ERROR : ZANT.EXE ALREADY LAUNCHED AND ATTACHED TO ZANT EDITOR\n");
}

TEST(LogFileTest, ALinkAtTheLogsPlaceIsReplacedNotFollowed)
{
    TempDir root;
    WorkingFolder folder(root.path());
    root.Write("elsewhere.txt", "keep me");
    EDITOR_LINK::UseEditorLibraryAt((root.path() + "/libNoEditor.so").c_str());
    // The next link's log file name, known from a first link.
    EDITOR_LINK* first = EDITOR_LINK::Get();
    const uint32_t next = first->GetLogNumber() + 1;
    EDITOR_LINK::Release();
    const std::string name = "ZANT_" + std::to_string(next) + ".log";
    // Log numbers rise by one from link to link, so the symbolic link can be laid at the next
    // log's name before that log is opened.
    std::filesystem::create_symlink(root.File("elsewhere.txt"), root.File(name));
    EDITOR_LINK* link = EDITOR_LINK::Get();
    // If the number had been guessed wrongly, the symbolic link would not be in the way and the
    // checks below would prove nothing; hence an ASSERT.
    ASSERT_EQ(link->GetLogNumber(), next);
    link->Print("own line");
    EDITOR_LINK::Release();
    EDITOR_LINK::UseEditorLibraryAt(nullptr);
    EXPECT_EQ(root.Read("elsewhere.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(root.File(name)));
    EXPECT_EQ(root.Read(name), "own line");
}

class ScriptReportTest : public EditorTest {
protected:
    void TearDown() override
    {
        // The setting belongs to SCRIPT as a whole and outlasts the test that changed it, so it is
        // set again for whatever runs next, even when the test failed halfway.
        SCRIPT::SetWhatOnError(2);
        EditorTest::TearDown();
    }
};

TEST_F(ScriptReportTest, ACompileErrorNamesItsOwner)
{
    WriteScript("broken", "to f [ ( ]\n");
    editor.ClearOutput();
    EXPECT_EQ(TEST_SCENE::Create(Engine(), "S", "broken"), nullptr);
    const std::vector<std::string> entries = LogEntries(editor.Output());
    const auto error = std::find(entries.begin(), entries.end(), "\n\n\nerreur au parsing");
    ASSERT_NE(error, entries.end()) << editor.Output();
    // The error must not be the last entry, since the next line reads the one after it.
    ASSERT_LT(error + 1, entries.end());
    EXPECT_EQ(*(error + 1), "broken");  // the scene, named after its script
}

TEST_F(ScriptReportTest, ARunErrorShowsTheSourceOfTheFailingStatement)
{
    const std::string text = "set a 1\nto fail [ set a 2\n _StartTimer \"x\"\n set a 3 ]\nfail\n";
    WriteScript("failing", text);
    SCRIPT::SetWhatOnError(1);  // dump without asking
    EDITOR_LINK::Get()->Pump();  // a position may be shown from here on
    TEST_SCENE::Create(Engine(), "S", "failing");
    ASSERT_GE(editor.Count("positions"), 1) << editor.Output();
    const std::string position = editor.Item("positions", 0);
    const std::string path = Root().File("EXTDatasScript/failing");
    // The position has the form path:first-last. The prefix is checked first because the numbers
    // are read from just after the colon.
    ASSERT_EQ(position.rfind(path + ":", 0), 0u) << position;
    uint32_t first = 0, last = 0;
    ASSERT_EQ(std::sscanf(position.c_str() + path.size() + 1, "%u-%u", &first, &last), 2) << position;
    ASSERT_LE(first, last);
    ASSERT_LE(last, text.size());
    // The two numbers are character offsets into the script's text. Here the first must be 27: 8
    // characters for the first line, 18 for the second, and one blank. The end may lie anywhere up
    // to the end of the text.
    EXPECT_EQ(text.substr(first, last - first).rfind("_StartTimer \"x\"", 0), 0u) << text.substr(first, last - first);
    EXPECT_NE(editor.Output().find("STACK \\*"), std::string::npos);  // and the state after it
}
