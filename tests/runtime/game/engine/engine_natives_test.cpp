// The time, editor, settings and sound natives: the script's frame-time
// function, the blocking wait (on the manual clock) and its end on a stop
// request, commands to the editor and the wait for its answer, the script
// folder with its refused names, ESC stopping, the error mode, the settings
// dictionary, the scene format and the sound rows of a silent program.
#include <SDL.h>

#include <chrono>
#include <string>

#include "runtime/services/editor/editor_link.h"
#include "runtime/game/editor/tools.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/engine_natives_fixture.h"
#include "tests/support/manual_timer.h"

using Trace = std::vector<std::string>;

// The tests call engine natives by name through CallRow, or from script text through RunMain, and
// then look at what changed: the engine's fields, the editor link, the script result, the clock or
// the text output. Tests that depend on a frame start the renderer first and then step with Pass.
// Where a wait must be judged while the manual clock stands still or plays no part, the real
// steady clock measures it instead.
class EngineControlNativesTest : public EngineNativesTest {
protected:
    // Runs one collection with the manager's stress mode on, so that a reference the engine did
    // not hold or keep current shows up in the checks that follow. Stress is switched off again so
    // the rest of the test collects as usual.
    void CollectMovingEverything()
    {
        MEMORY_MANAGER* manager = GetMemoryManager();
        manager->SetStress(true);
        {
            // The collection runs under the script lock, which the inner block gives back before
            // stress is switched off.
            SCRIPT_LOCKED locked;
            manager->Collect();
        }
        manager->SetStress(false);
    }
};

TEST_F(EngineControlNativesTest, ATimeFunctionGivesTheFrameTimeUntilItIsTakenAway)
{
    ASSERT_TRUE(RunMain("to t [ return 0.25 ]\n_SetTimeFunction @t\n_Print \"main done\"\n")) << RawOutput();
    ASSERT_TRUE(StartRenderer());
    CollectMovingEverything();  // the function stays held through the engine
    Pass();
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.25f);
    ASSERT_TRUE(CallRow("_NoTimeFunction"));
    Pass();
    // Without the function the frame time is computed again, about 0.0333 at ratio 1. That is far
    // enough from 0.25 that a function still in use would be noticed.
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 1.0f / 30.0f);
    // The engine also lets go of the function value; it does not merely stop calling it.
    EXPECT_EQ(Engine().timeFunction.value.type, TYPE_NONE);
}

TEST_F(EngineControlNativesTest, WaitLetsTheFrameTimerRunOnBySoManySeconds)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    const double step = GAME_ENGINE::kFrameLength;
    struct CASE {
        float seconds;
        double atLeast, below;
    };
    // The clock moves a whole step at a look, so a wait may overshoot its target, and two steps
    // are allowed for that. With a step of 1/30 s, a wait of 0.5 must take between 0.5 and about
    // 0.567 s. A negative time is held to the same bounds as zero.
    for (const CASE& c : {CASE{0.5f, 0.5, 0.5 + 2 * step}, CASE{0.0f, 0.0, 2 * step}, CASE{-3.0f, 0.0, 2 * step},
                          CASE{0.1f, 0.1, 0.1 + 2 * step}}) {
        SCOPED_TRACE(c.seconds);
        const double before = manual_clock::Now();
        ASSERT_TRUE(CallRow("_Wait", {&Float(c.seconds)}));
        const double waited = manual_clock::Now() - before;
        // The small tolerance absorbs rounding from adding up many steps.
        EXPECT_GE(waited + 1e-6, c.atLeast);
        EXPECT_LE(waited, c.below + 1e-6);
    }
}

TEST_F(EngineControlNativesTest, AStopRequestEndsAWaitAndThenTheGame)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(StartRenderer());
    manual_clock::SetStep(0.0);  // the clock stands still: the wait would never end
    PressKey(SDL_SCANCODE_ESCAPE, true);
    // Real time is measured here, since the manual clock no longer moves.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(CallRow("_Wait", {&Number(1000)}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The wait only notes the request; the quit itself is left to the next pass.
    EXPECT_EQ(Engine().stopPending, 1);
    // The key goes up before the pass, so the quit comes from the noted request and not from a key
    // still held.
    PressKey(SDL_SCANCODE_ESCAPE, false);
    // The clock has to move again first: under constant time the frame cap waits for 1/30 s to
    // pass, which it never would at step 0.
    manual_clock::SetStep(GAME_ENGINE::kFrameLength);
    Pass();
    EXPECT_TRUE(Engine().IsQuitRequested());
}

TEST_F(EngineControlNativesTest, EditorCommandsGoToTheOutputAndClearTheLastAnswer)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    TOOLS tools;
    // Running text through the tools leaves its value as the editor's answer, which gives the
    // command something to clear.
    tools.RunScriptText("7");
    ASSERT_TRUE(IsEditorAnswered());
    ASSERT_TRUE(CallRow("_SendEditorCommand", {&Text("open level1")}));
    EXPECT_FALSE(IsEditorAnswered());
    EXPECT_EQ(GetEditorResult().type, TYPE_NONE);
    const std::string output = RawOutput();
    // The command is written with one trailing space: "open level1" has 11 characters, so the last
    // 12 are compared.
    EXPECT_EQ(output.substr(output.size() - 12), "open level1 ");
    // In run-time mode there is no editor to talk to.
    EDITOR_LINK::Get()->SetRuntime(true);
    tools.RunScriptText("7");
    ASSERT_TRUE(CallRow("_SendEditorCommand", {&Text("save")}));
    // The command now writes nothing and leaves the answer standing, unlike the first call.
    EXPECT_EQ(RawOutput(), output);
    EXPECT_TRUE(IsEditorAnswered());
    EDITOR_LINK::Get()->SetRuntime(false);
}

TEST_F(EngineControlNativesTest, WaitEditorResultAnswersACopyOfTheEditorsValue)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    // No answer: 0 answers at once, n waits n steps; both give no value.
    ASSERT_TRUE(CallRow("_WaitEditorResult", {&Number(0)}));
    EXPECT_EQ(Result().type, TYPE_NONE);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(CallRow("_WaitEditorResult", {&Number(20)}));
    // Timed on the real clock: 20 steps must last at least 20 ms, so a step is no shorter than 1
    // ms on average.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(Result().type, TYPE_NONE);
    // An answer ends the wait at once.
    TOOLS tools;
    tools.RunScriptText("[1 2 3]");
    const auto answered = std::chrono::steady_clock::now();
    // The count may be a float. At 1 ms or more a step, 100000 steps would last at least 100 s, so
    // returning within 5 s shows that the answer cut the wait short.
    ASSERT_TRUE(CallRow("_WaitEditorResult", {&Float(100000.9f)}));
    EXPECT_LT(std::chrono::steady_clock::now() - answered, std::chrono::seconds(5));
    ASSERT_EQ(Result().type, TYPE_LIST);
    ASSERT_EQ(Result().GetList()->Count(), 3u);
    EXPECT_EQ(Result().GetList()->GetIntegerAt(2), 3);
    EXPECT_NE(Result().GetList(), GetEditorResult().GetList());  // a copy
    // Shortening the script's list to two items must leave the editor's at three.
    Result().GetList()->RemoveLast();
    EXPECT_EQ(GetEditorResult().GetList()->Count(), 3u);
}

TEST_F(EngineControlNativesTest, TheScriptFolderIsANameInsideTheProjectThatFitsItsField)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    EDITOR_LINK* link = EDITOR_LINK::Get();
    const std::string project = link->GetProjectPath();
    ASSERT_TRUE(CallRow("_SetScriptDirectory", {&Text("levels")}));
    EXPECT_EQ(std::string(link->GetScriptDirectory()), project + "/levels");
    // The longest name that fits, and one more character.
    const std::string fits(EDITOR_LINK::kMaxPath - project.size() - 1, 'a');
    ASSERT_TRUE(CallRow("_SetScriptDirectory", {&Text(fits.c_str())}));
    EXPECT_EQ(std::string(link->GetScriptDirectory()), project + "/" + fits);
    struct CASE {
        std::string name;
        std::string why;
    };
    const CASE refused[] = {
        {fits + "b", "longer than " + std::to_string(fits.size()) + " characters"},
        {"../elsewhere", "outside the data folder"},
        {"/etc", "outside the data folder"},
        {"caf\xC4\x80", "not an 8-bit name"},
    };
    for (const CASE& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CallRow("_SetScriptDirectory", {&Text(c.name.c_str())}));
        // A refusal keeps the folder set before it, so all the cases compare with the longest
        // accepted name.
        EXPECT_EQ(std::string(link->GetScriptDirectory()), project + "/" + fits);
        // Searching backwards from position 0 matches only at the start, so this checks the
        // beginning of the last entry and leaves the text after it open.
        EXPECT_EQ(Output().back().rfind("_SetScriptDirectory : name refused (" + c.why + ") : ", 0), 0u)
            << Output().back();
    }
}

TEST_F(EngineControlNativesTest, NoKeyQuitLetsTheGameRunThroughEscape)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(StartRenderer());
    ASSERT_TRUE(CallRow("_NoKeyQuit"));
    EXPECT_FALSE(EDITOR_LINK::Get()->GetEscStops());
    // The key stays down over both frames, so neither the press nor the holding of it may end the
    // game.
    PressKey(SDL_SCANCODE_ESCAPE, true);
    Passes(2);
    EXPECT_FALSE(Engine().IsQuitRequested());
    PressKey(SDL_SCANCODE_ESCAPE, false);
}

TEST_F(EngineControlNativesTest, TheErrorModeTakesZeroOneOrTwo)
{
    struct CASE {
        SCRIPT_VALUE* value;
        bool accepted;
        int32_t mode;
    };
    // The order matters: a refused value must leave the mode set by the last accepted one.
    // Fractions are cut off before the range check, so 1.9 gives 1 and 2.5 gives 2, while 3 after
    // the 1.9 is refused and the mode stays 1.
    const CASE cases[] = {
        {&Number(0), true, 0}, {&Number(1), true, 1}, {&Number(2), true, 2}, {&Float(1.9f), true, 1},
        {&Number(3), false, 1}, {&Number(-1), false, 1}, {&Float(2.5f), true, 2}, {&Number(1000), false, 2},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(CallRow("_SetWhatOnError", {c.value}), c.accepted) << c.value->AsFloat();
        EXPECT_EQ(SCRIPT::GetWhatOnError(), c.mode) << c.value->AsFloat();
    }
    // The mode belongs to the SCRIPT class and not to one engine, so the test ends on the value
    // that SetUp gives it.
    SCRIPT::SetWhatOnError(2);
}

TEST_F(EngineControlNativesTest, TheSettingsDictionaryIsTheEnginesAndOnlyADictionaryReplacesIt)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    ASSERT_TRUE(CallRow("_GetSettingsDictionnary"));
    ASSERT_EQ(Result().type, TYPE_OBJECT);
    // The same pointer is expected: the script gets the engine's own dictionary, not a copy.
    EXPECT_EQ(Result().GetObject(), Engine().settings);
    EXPECT_EQ(Result().GetObject()->GetClassRegistration(), &HashMapRegistration);
    SCRIPT_VALUE& replacement = Dictionary();
    // The id is noted because a collection may move the object, after which its old address no
    // longer identifies it.
    const uint64_t id = replacement.GetObject()->GetId();
    ASSERT_TRUE(CallRow("_SetSettingsDictionnary", {&replacement}));
    EXPECT_EQ(Engine().settings, replacement.GetObject());
    {
        SCRIPT_LOCKED locked;
        replacement.Clear();  // the engine alone holds it now
    }
    CollectMovingEverything();
    ASSERT_NE(Engine().settings, nullptr);
    EXPECT_EQ(Engine().settings->GetId(), id);
    // The manager's lookup and the engine's pointer must agree, which shows that the engine's
    // reference is still current after the collection.
    EXPECT_EQ(GetMemoryManager()->FindObject(id), Engine().settings);
    // An object of a script class is no dictionary; a new one is.
    EXPECT_FALSE(RunMain("class Box set x 1 end\n_SetSettingsDictionnary new Box\n"));
    // The failed script leaves the earlier dictionary in place.
    EXPECT_EQ(Engine().settings->GetId(), id);
    EXPECT_TRUE(RunMain("_SetSettingsDictionnary new Dictionnary\n"));
    EXPECT_NE(Engine().settings->GetId(), id);
}

TEST_F(EngineControlNativesTest, TheSceneFormatIsKeptForNewScenes)
{
    ASSERT_TRUE(CallRow("_SetSceneFormat", {&Text("Torvalo")}));
    EXPECT_TRUE(Engine().sceneFormat.EqualsText("Torvalo"));
    // An empty text is accepted too and replaces the earlier name.
    ASSERT_TRUE(CallRow("_SetSceneFormat", {&Text("")}));
    EXPECT_EQ(Engine().sceneFormat.GetLength(), 0u);
}

TEST_F(EngineControlNativesTest, SoundRowsOfASilentProgram)
{
    ASSERT_TRUE(RunMain("to f [ ]\n"));
    // Music of a file that is not there: loaded without a buffer, played
    // on no channel, the refusal said once in the log, and no play claimed.
    EXPECT_TRUE(CallRow("_PlaySound", {&Text("theme.ogg"), &Boolean(true), &Number(1)}));
    const Trace after = OutputAfter("Load music...");
    // Exactly two entries may follow the marker, so an extra line claiming a play would fail here.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].rfind("Sound file refused: ", 0), 0u) << after[0];
    // The script gives only the file name; the sound folder is put in front of it.
    EXPECT_NE(after[0].find("EXTDatasSounds/theme.ogg (the file is missing or cannot be read)"), std::string::npos) << after[0];
    EXPECT_EQ(after[1], "Music not played: theme.ogg (the sound was refused)");
    // Stopping and pausing every channel of a program without sound output
    // succeed and change nothing.
    const std::string before = Fingerprint();
    EXPECT_TRUE(CallRow("_StopAllSounds"));
    EXPECT_TRUE(CallRow("_SetSoundPausedAll", {&Boolean(true)}));
    EXPECT_TRUE(CallRow("_SetSoundPausedAll", {&Boolean(false)}));
    EXPECT_EQ(Fingerprint(), before);
    // The rows above must not raise this flag; only the last call does.
    EXPECT_FALSE(IsNoSoundRequested());
    EXPECT_TRUE(CallRow("_NoSound"));
    EXPECT_TRUE(IsNoSoundRequested());
}
