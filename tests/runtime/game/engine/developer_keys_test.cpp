// The developer keys through synthetic key events (the real key state):
// F1 slower by 0.1 down to 0.1 (acting on release), F2 normal speed, F3
// pause and, while paused, one frame per press, F4 faster without bound,
// F7 a profile dump file per press, F8 a save of the active scene per
// press however long held (schedule mode 1 only), F11 the debug key; and the saves a
// script posts, written at the end of the frame under a temporary name.
#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/objects/event.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"
#include "tests/support/test_renderer.h"

namespace {

constexpr int kF1 = SDL_SCANCODE_F1, kF2 = SDL_SCANCODE_F2, kF3 = SDL_SCANCODE_F3, kF4 = SDL_SCANCODE_F4;

// Expected scales follow the keys' arithmetic in float, step by step.
float Repeat(float scale, float delta, int times, float floor)
{
    for (int i = 0; i < times; ++i) {
        scale += delta;
        if (scale < floor)
            scale = floor;
    }
    return scale;
}

} // namespace

class DeveloperKeysTest : public GameEngineTest {
protected:
    void Tap(int scancode)
    {
        PressKey(scancode, true);
        PressKey(scancode, false);
    }
    // Taps the key and lets the frame's key reading see it.
    float TapAndRead(int scancode)
    {
        Tap(scancode);
        return ReadTimeScaleKeys();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Root().File(name)); }
};

TEST_F(DeveloperKeysTest, SlowerNormalAndFasterKeysSetTheTimeScale)
{
    struct CASE {
        int key;
        int times;
        float expected;
    };
    const CASE cases[] = {
        {kF1, 4, Repeat(1.0f, -0.1f, 4, 0.1f)},   // 0.6
        {kF2, 1, 1.0f},
        {kF1, 12, 0.1f},                           // stops at 0.1
        {kF2, 1, 1.0f},
        {kF4, 15, Repeat(1.0f, 0.1f, 15, 0.0f)},  // 2.5, no upper bound
        {kF2, 1, 1.0f},
    };
    for (const CASE& c : cases) {
        float scale = 0.0f;
        for (int i = 0; i < c.times; ++i)
            scale = TapAndRead(c.key);
        EXPECT_FLOAT_EQ(scale, c.expected) << "key " << c.key << " x" << c.times;
        EXPECT_FLOAT_EQ(GetDebugTimeScale(), c.expected);
    }
}

TEST_F(DeveloperKeysTest, PauseThenOneFramePerPressThenResume)
{
    EXPECT_FLOAT_EQ(TapAndRead(kF3), 0.0f);  // paused
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);
    EXPECT_FLOAT_EQ(TapAndRead(kF3), 1.0f);  // one frame at normal speed
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);
    EXPECT_FLOAT_EQ(TapAndRead(kF3), 1.0f);
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);
    EXPECT_FLOAT_EQ(TapAndRead(kF1), 0.1f);  // F1 while paused resumes slowly
    EXPECT_FLOAT_EQ(TapAndRead(kF3), 0.0f);
    EXPECT_FLOAT_EQ(TapAndRead(kF2), 1.0f);  // F2 resumes at normal speed
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 1.0f);
}

TEST_F(DeveloperKeysTest, AHeldPauseKeyStepsOnlyOnceUntilReleased)
{
    EXPECT_FLOAT_EQ(TapAndRead(kF3), 0.0f);
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);  // the pausing press is over
    PressKey(kF3, true);
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 1.0f);
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);  // still held: no second step
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);
    PressKey(kF3, false);
    EXPECT_FLOAT_EQ(ReadTimeScaleKeys(), 0.0f);
    EXPECT_FLOAT_EQ(TapAndRead(kF3), 1.0f);
}

TEST_F(DeveloperKeysTest, WithTheSwitchOffTheKeysDoNothing)
{
    SCRIPT_VALUE arguments[4];
    arguments[0].SetBoolean(0);
    ASSERT_TRUE(Call(game_natives::ZANTDebug, arguments));
    EXPECT_FLOAT_EQ(TapAndRead(kF1), 1.0f);
    EXPECT_FLOAT_EQ(TapAndRead(kF3), 1.0f);
    EXPECT_FLOAT_EQ(TapAndRead(kF4), 1.0f);
    PressKey(SDL_SCANCODE_F11, true);
    EXPECT_FALSE(IsDebugKeyDown());
    ASSERT_TRUE(Call(game_natives::IsZANTDebug));
    EXPECT_EQ(MainVMThread->result.type, TYPE_BOOLEAN);
    EXPECT_EQ(MainVMThread->result.GetBoolean(), 0);
    arguments[0].SetBoolean(1);
    ASSERT_TRUE(Call(game_natives::ZANTDebug, arguments));
    EXPECT_TRUE(IsDebugKeyDown());
    PressKey(SDL_SCANCODE_F11, false);
    EXPECT_FALSE(IsDebugKeyDown());
}

TEST_F(DeveloperKeysTest, FramesRunAtTheScaleAndPausedFramesStandStill)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    Tap(kF4);
    Pass();
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), Repeat(1.0f, 0.1f, 1, 0.0f) / 30.0f);
    Tap(kF3);
    Pass();
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.0f);
    Pass();  // the pausing press is over
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.0f);
    Tap(kF3);
    Pass();
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 1.0f / 30.0f);
    Pass();
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.0f);
}

TEST_F(DeveloperKeysTest, F8SavesTheActiveSceneOncePerPress)
{
    WriteScript("scene.logo", "_Print \"scene\"\n");
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    Tap(SDL_SCANCODE_F8);
    Pass();
    EXPECT_FALSE(Exists("Save0.sav"));  // no active scene
    TEST_SCENE* scene = TEST_SCENE::Create(Engine(), "S", "scene.logo");
    ASSERT_NE(scene, nullptr);
    Engine().activeScene = scene;
    SetScheduleMode(0);
    Tap(SDL_SCANCODE_F8);
    Pass();
    EXPECT_FALSE(Exists("Save0.sav"));  // schedule mode 0
    SetScheduleMode(1);
    Pass();
    EXPECT_FALSE(Exists("Save0.sav"));  // the earlier presses were dropped
    // Held for three frames: one save.
    PressKey(SDL_SCANCODE_F8, true);
    Passes(3);
    PressKey(SDL_SCANCODE_F8, false);
    Pass();
    EXPECT_TRUE(Exists("Save0.sav"));
    EXPECT_FALSE(Exists("Save1.sav"));
    Tap(SDL_SCANCODE_F8);
    Pass();
    EXPECT_TRUE(Exists("Save1.sav"));
    EXPECT_FALSE(Exists("Save2.sav"));
    // A process value: its type code, then the per-save header ('MMAL' read
    // as a little-endian word, so its bytes are the characters reversed).
    const std::string bytes = Root().Read("Save0.sav");
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(bytes[0], char(TYPE_PROCESSID));
    EXPECT_EQ(bytes.substr(1, 4), "LAMM");
}

TEST_F(DeveloperKeysTest, F7DumpsEveryScriptedObjectsProfile)
{
    WriteScript("scene.logo", "to f [ ]\n_SetOnFrame @f\n");
    ASSERT_TRUE(RunMain("to g [ ]\n_SetOnFrame @g\n"));
    ASSERT_TRUE(StartRenderer());
    test_renderer::SetResourceStatistics(7, 4096, 512);
    TEST_SCENE* scene = TEST_SCENE::Create(Engine(), "S", "scene.logo");
    Engine().activeScene = scene;
    Passes(2);
    Tap(SDL_SCANCODE_F7);
    Pass();
    ASSERT_TRUE(Exists("profile0.txt"));
    EXPECT_FALSE(Exists("profile1.txt"));
    const std::string text = Root().Read("profile0.txt");
    EXPECT_NE(text.find(std::string("Render : \r\n")), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("qz render stats :\r\n\trenderTime : ")), std::string::npos);
    EXPECT_NE(text.find(std::string("\ttextureCount : 7\r\n")), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\ttextureSize : 4096\r\n")), std::string::npos);
    EXPECT_NE(text.find(std::string("\tgeomSize : 512\r\n")), std::string::npos);
    // The scene's report: its name (written with its 0 byte), its number.
    EXPECT_NE(text.find(std::string("S\0 - ", 5)), std::string::npos) << text;
    // The dump cleared the render counter; this frame's render counted once.
    EXPECT_EQ(Engine().renderProfiler.calls, 1u);
    // Held for three frames: one more dump.
    PressKey(SDL_SCANCODE_F7, true);
    Passes(3);
    PressKey(SDL_SCANCODE_F7, false);
    Pass();
    EXPECT_TRUE(Exists("profile1.txt"));
    EXPECT_FALSE(Exists("profile2.txt"));
}

TEST_F(DeveloperKeysTest, AProfileDumpThatCannotBeWrittenSaysSo)
{
    // A folder stands where the dump would go.
    std::filesystem::create_directory(Root().File("profile0.txt"));
    ASSERT_TRUE(RunMain("to g [ ]\n_SetOnFrame @g\n_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    Passes(2);
    Tap(SDL_SCANCODE_F7);
    Pass();
    EXPECT_EQ(OutputAfter("main done"),
              std::vector<std::string>{"Profile dump failed, file not written : profile0.txt"});
    EXPECT_TRUE(std::filesystem::is_directory(Root().File("profile0.txt")));
    // The counters were not cleared by a dump that went nowhere.
    EXPECT_GT(Engine().renderProfiler.calls, 1u);
}

TEST_F(DeveloperKeysTest, APostedSaveIsWrittenAtTheEndOfTheFrame)
{
    ASSERT_TRUE(RunMain("to save [ _PostSaveData \"slot.sav\" [1 \"two\" 3] ]\n_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    FUNCTION* save = Engine().GetScript()->FindFunction("save");
    ASSERT_NE(save, nullptr);
    Engine().m_onFrame.SetFunction(nullptr, save);
    Pass();
    ASSERT_TRUE(Exists("slot.sav"));
    EXPECT_EQ(Engine().saveFileName.GetLength(), 0u);
    EXPECT_EQ(Engine().saveData.type, TYPE_NONE);
    IO_FILE file(Root().File("slot.sav").c_str(), false);
    FIRST_REFERENCE_DATA loaded;
    ASSERT_TRUE(loaded.value.Load(file, MainVMThread));
    ASSERT_EQ(loaded.value.type, TYPE_LIST);
    std::unique_ptr<STRING> printed(loaded.value.ToString());
    EXPECT_STREQ(printed->ToUtf8().get(), "1two3");
    EXPECT_TRUE(LoadEventObjects(file, MainVMThread));
}

TEST_F(DeveloperKeysTest, ASaveThatCannotBeWrittenSaysSoAndKeepsThePreviousOne)
{
    // A folder stands where the file would go: the new file cannot take
    // its place, and the folder and what it holds are left alone.
    std::filesystem::create_directory(Root().File("slot.sav"));
    WriteFile("slot.sav/old.txt", "old");
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    SCRIPT_VALUE arguments[4];
    SetText(arguments[0], "slot.sav");
    arguments[1].SetInteger(5);
    ASSERT_TRUE(Call(game_natives::PostSaveData, arguments));
    Pass();
    // The system's reason: a file cannot be renamed over a folder.
    EXPECT_EQ(OutputAfter("main done"),
              std::vector<std::string>{"Save failed, previous file kept : slot.sav (" + std::string(std::strerror(EISDIR)) + ")"});
    EXPECT_EQ(Root().Read("slot.sav/old.txt"), "old");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Root().path()))
        entries += entry.path().filename().string().find("slot.sav") != std::string::npos;
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

TEST_F(DeveloperKeysTest, PostedSaveNamesStayInTheDataRoot)
{
    struct CASE {
        const char* name;
        bool accepted;
    };
    const CASE cases[] = {{"slot.sav", true}, {"saves/slot.sav", true}, {"../slot.sav", false},
                          {"/tmp/slot.sav", false}, {"a\\..\\..\\b.sav", false}};
    for (const CASE& c : cases) {
        SCRIPT_VALUE arguments[4];
        SetText(arguments[0], c.name);
        arguments[1].SetInteger(1);
        EXPECT_EQ(Call(game_natives::PostSaveData, arguments), c.accepted) << c.name;
    }
    SCRIPT_VALUE wrong[4];
    wrong[0].SetInteger(3);
    EXPECT_FALSE(Call(game_natives::PostSaveData, wrong));
}

// A posted save's name holds at most 259 characters: one of 259 is
// written whole, one of 260 is refused at once with a line saying why,
// never written to a name cut short.
TEST_F(DeveloperKeysTest, PostedSaveNamesLongerThan259CharactersAreRefused)
{
    // Folders of at most 255 characters a name, as file systems allow.
    const std::string folders = std::string(120, 'a') + "/" + std::string(120, 'b') + "/";
    std::filesystem::create_directories(Root().File(folders));
    const std::string longest = folders + std::string(259 - folders.size() - 4, 'c') + ".sav";
    const std::string tooLong = folders + std::string(260 - folders.size() - 4, 'c') + ".sav";
    ASSERT_EQ(longest.size(), 259u);
    ASSERT_EQ(tooLong.size(), 260u);
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    SCRIPT_VALUE arguments[4];
    SetText(arguments[0], tooLong.c_str());
    arguments[1].SetInteger(5);
    EXPECT_FALSE(Call(game_natives::PostSaveData, arguments));
    Pass();
    EXPECT_EQ(OutputAfter("main done"),
              std::vector<std::string>{"Save refused (a name longer than 259 characters) : " + tooLong});
    EXPECT_FALSE(Exists(tooLong.substr(0, 259)));
    SetText(arguments[0], longest.c_str());
    EXPECT_TRUE(Call(game_natives::PostSaveData, arguments));
    Pass();
    EXPECT_TRUE(Exists(longest));
}

TEST_F(DeveloperKeysTest, TheProfilerFileAndTheNativeList)
{
    ASSERT_TRUE(Call(game_natives::GetProfilerResult));
    EXPECT_EQ(Root().Read("PROFILER.txt"), std::string(1, '\0'));
    EXPECT_NE(RawOutput().find("PROFILER "), std::string::npos);

    SCRIPT_VALUE arguments[4];
    SetText(arguments[0], "GameEngine");
    ASSERT_TRUE(Call(game_natives::ListFunctionOf, arguments));
    const std::string list = Root().Read("GameEngine");
    const std::string row = std::string("_SetCursor\n \"BOOLEAN NUMERIC NUMERIC NUMERIC   ->  NONE\"\n") + '\x01' +
                            "GameEngine.Cursor. DEPRECIATE" + '\x01' + "\n\n";
    EXPECT_NE(list.find(row), std::string::npos) << list.substr(0, 400);
    // The scripted object's own table comes first.
    EXPECT_LT(list.find("Scriptable."), list.find("GameEngine."));
    EXPECT_NE(RawOutput().find("NATIVE_FUNCTIONS GameEngine "), std::string::npos);
    SetText(arguments[0], "Nothing");
    EXPECT_FALSE(Call(game_natives::ListFunctionOf, arguments));
}
