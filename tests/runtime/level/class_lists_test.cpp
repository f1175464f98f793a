// The developer tools serve every class of the scene kinds the program
// has: `_ListFunctionOf` writes the natives a playable scene ("Game"), a
// level, a sound effect object, an interface and a character register, and `_Compile`
// // writes a level's, an interface's or a character's script compiled against
// its natives; an unknown class makes nothing.
#include <fstream>
#include <string>

#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/level/level_fixture.h"

namespace {

class ClassListsTest : public LevelTest {
protected:
    bool Tool(NATIVE_FN native, std::initializer_list<const char*> texts, bool flag = false)
    {
        SCRIPT_VALUE arguments[4];
        size_t i = 0;
        for (const char* text : texts)
            SetText(arguments[i++], text);
        if (i < 4)
            arguments[i].SetBoolean(flag ? 1 : 0);
        return Call(native, arguments);
    }
};

TEST_F(ClassListsTest, TheNativeListsOfTheSceneKindsAreWritten)
{
    struct CASE {
        const char* className;
        const char* holds;     // a row of the object's own table, as listed
        const char* alsoHolds; // a row of a table it registers after
    };
    const CASE cases[] = {
        {"Game", "\x01Scene.", "\x01" "Reverb.Reverb."},
        {"Level", "_SetMesh\n \"STRING   ->  NONE\"\n\x01Level.Geometry.", "\x01" "SoundNativeObject."},
        {"SFX", "\x01Sfx.", nullptr},
        {"Dialog", "\x01" "Dialog.Sound.", "\x01" "VowelRecognizer.VowelRecognizer."},
        {"Interface", "\x01G_U_I.", "\x01Panel."},
        {"Object", "_LoadMeshSetRoot\n \"STRING STRING   ->  NONE\"\n\x01InteractiveObject.Geometry.", "\x01Scene."},
        {"Character", "_AddAnimationBlending\n \"NUMERIC NUMERIC BOOLEAN   ->  NONE\"\n\x01" "Character.Animation.",
         "\x01PhysicObject."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.className);
        ASSERT_TRUE(Tool(game_natives::ListFunctionOf, {c.className})) << RawOutput();
        const std::string list = Root().Read(c.className);
        EXPECT_NE(list.find(c.holds), std::string::npos) << list.substr(0, 400);
        if (c.alsoHolds) {
            EXPECT_NE(list.find(c.alsoHolds), std::string::npos);
        }
    }
    // The scene and level natives come after the engine's in a level's list.
    const std::string level = Root().Read("Level");
    EXPECT_LT(level.find("\x01GameEngine."), level.find("\x01Scene."));
    EXPECT_LT(level.find("\x01Scene."), level.find("\x01Level."));
    // An unknown class lists nothing and writes no file.
    const size_t before = Output().size();
    EXPECT_FALSE(Tool(game_natives::ListFunctionOf, {"Nothing"}));
    EXPECT_EQ(OutputSince(before), std::vector<std::string>{});
    EXPECT_FALSE(std::ifstream(Root().File("Nothing")).good());
    FlushDeletedObjects();
}

TEST_F(ClassListsTest, LevelAndInterfaceScriptsAreCompiledAgainstTheirNatives)
{
    struct CASE {
        const char* className;
        const char* source;  // calls a native only that class reaches
    };
    const CASE cases[] = {
        {"Level", "_Print _GetMeshName\n"},
        {"Interface", "_Print _GetPanelsCount\n"},
        {"Character", "_Print _GetPlayedAnimations\n"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.className);
        WriteScript("s.logo", c.source);
        ASSERT_TRUE(Tool(game_natives::Compile, {c.className, "s.logo", "s.bin"})) << RawOutput();
        EXPECT_TRUE(MainVMThread->result.GetBoolean());
        EXPECT_EQ(Root().Read("s.bin").substr(0, 4), "1VMV");
        FlushDeletedObjects();
    }
}

} // namespace
