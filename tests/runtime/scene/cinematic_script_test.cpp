// Cinematic scenes made and driven by scripts: `_CreateSceneCinematic` from
// the game's script (a missing script leaves the active scene and lists
// nothing, an existing name answers that scene's process), a cinematic's
// script reaching its own table, the game engine's and its sound holder's,
// the file played on by the game engine's frames, interfaces made by the
// cinematic living through collections; `_Compile` and `_ListFunctionOf`
// of "Cinematic", and an interface script that calls a cinematic's natives
// compiled on a cinematic scene's interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/gui/gui.h"
#include "runtime/script/memory/arena.h"
#include "runtime/sound/script/sound_native_object.h"
#include "runtime/script/vm/script_lock.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/cinematic_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class CinematicScriptTest : public CinematicTest {
protected:
    // `_Compile` of the script for the class into the output (not
    // stripped).
    bool Compile(const char* className, const char* script, const char* output)
    {
        SCENE_ARGS args;
        args.Text(0, className).Text(1, script).Text(2, output).Boolean(3, false);
        return Call(game_natives::Compile, args.values);
    }
    std::string ActiveName()
    {
        ABSTRACT_SCENE* active = Engine().GetActiveScene();
        return active ? active->GetName().ToUtf8().get() : "<none>";
    }
    static void Collect()
    {
        if (MEMORY_MANAGER* manager = GetMemoryManager()) {
            SCRIPT_LOCKED locked;
            manager->Collect();
        }
    }
};

} // namespace

TEST_F(CinematicScriptTest, ScriptsMakeCinematicScenesByNameAndScript)
{
    ASSERT_TRUE(StartRenderer());
    CINEMATIC_FILE file(0.0f, 100.0f, 30.0f);
    file.Add(qzCLASS_Camera, "cam");
    ASSERT_TRUE(file.Save("film.qz"));
    WriteScript("menu.logo", "_Print \"menu top\"\n");
    WriteScript("film.logo",
                "_SetCinematic \"film.qz\"\n"
                "_PlayCinematic false\n"
                "_Print [\"fps \" _GetCinematicFps \" count \" _GetCinematicFrameCount]\n"
                "_Print [\"sounds \" _GetSoundsInMixGroup \"Sfx\"]\n"
                "_Print [\"game \" _GetGame]\n");
    ASSERT_TRUE(RunMain("_CreateScene \"Menu\" \"menu.logo\"\n"
                        "set c _CreateSceneCinematic \"Film\" \"film.logo\"\n"
                        "_Print [\"made \" c]\n"))
        << RawOutput();
    ABSTRACT_SCENE* film = Engine().FindScene(STRING("Film"));
    ASSERT_NE(film, nullptr);
    EXPECT_STREQ(film->GetClassName(), "SceneCinematic");
    EXPECT_FALSE(film->IsPlayable());
    const Lines out = OutputAfter("menu top");
    auto printed = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) != out.end(); };
    EXPECT_TRUE(printed("fps 30.000000 count 100.000000")) << RawOutput();
    EXPECT_TRUE(printed("sounds "));
    // The active scene is the first one made.
    EXPECT_EQ(ActiveName(), "Menu");

    // A missing script lists nothing and leaves the active scene.
    const size_t scenes = Engine().scenes.size();
    SCRIPT_VALUE arguments[2];
    SetText(arguments[0], "Other");
    SetText(arguments[1], "missing.logo");
    EXPECT_FALSE(Call(game_natives::CreateSceneCinematic, arguments));
    EXPECT_EQ(Output().back(), "Script doesn't exist");
    EXPECT_EQ(Engine().scenes.size(), scenes);
    EXPECT_EQ(ActiveName(), "Menu");
    // An existing name answers that scene, whatever the script.
    arguments[0].Clear();
    SetText(arguments[0], "Film");
    ASSERT_TRUE(Call(game_natives::CreateSceneCinematic, arguments));
    EXPECT_EQ(MainVMThread->result.GetProcessID(), film->GetProcess());
    EXPECT_EQ(Engine().scenes.size(), scenes);
    for (SCRIPT_VALUE& value : arguments)
        value.Clear();

    // Made active, the cinematic plays on with the engine's frames.
    SetText(arguments[0], "Film");
    ASSERT_TRUE(Call(game_natives::SetActiveScene, arguments));
    arguments[0].Clear();
    Pass();
    EXPECT_EQ(ActiveName(), "Film");
    auto* cinematic = static_cast<SCENE_CINEMATIC*>(film);
    const float before = cinematic->GetClock()->GetCurrentFrame();
    Passes(4);
    EXPECT_NEAR(cinematic->GetClock()->GetCurrentFrame(), before + 4.0f, 1e-3f);
}

TEST_F(CinematicScriptTest, TheSoundHolderAndInterfacesOfACinematicLiveThroughCollections)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    ASSERT_TRUE(StartRenderer());
    WriteScript("menu.logo",
                "_CreatePanel\n_SetPosition 0.1 0.1 0\n_SetSize 0.3 0.3\n"
                "to g [ _Print [\"panels \" _GetPanelsCount] ]\n_SetOnFrame @g\n");
    WriteScript("film.logo",
                "set menu _CreateInterface \"menu.logo\"\n"
                "to f [ _Print [\"sounds \" _GetSoundsInMixGroup \"Sfx\"] ]\n"
                "_SetOnFrame @f\n");
    SCENE_CINEMATIC* film = MakeCinematic("Film", "film.logo");
    ASSERT_NE(film, nullptr) << RawOutput();
    ASSERT_EQ(film->interfaces.size(), 1u);
    auto* menu = dynamic_cast<G_U_I*>(film->interfaces[0]);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->owner, film);
    for (int i = 0; i < 3; ++i) {
        Collect();
        Pass();
    }
    // The last frame's lines: the cinematic's, then its interface's.
    Lines out = Output();
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const std::string& line) { return line.rfind("render", 0) == 0; }),
              out.end());
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "sounds ");
    EXPECT_EQ(out.back(), "panels 1");
    EXPECT_EQ(film->GetSounds()->GetCount(), 0u);
    // The table's interface rows reach the cinematic's interfaces.
    SCENE_ARGS args;
    args.Process(0, menu->GetProcess()).Number(1, 3.0f);
    ASSERT_TRUE(Row(film, "_SetInterfaceZ", args));
    EXPECT_FLOAT_EQ(menu->z, 3000.0f);
    ASSERT_TRUE(Row(film, "_SetInterfaceAlpha", args.Number(1, 0.5f)));
    EXPECT_FLOAT_EQ(menu->alpha, 0.5f);
}

TEST_F(CinematicScriptTest, CinematicScriptsAreListedAndCompiledAgainstTheirNatives)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    SCENE_ARGS listed;
    listed.Text(0, "Cinematic");
    ASSERT_TRUE(Call(game_natives::ListFunctionOf, listed.values)) << RawOutput();
    const std::string list = Root().Read("Cinematic");
    EXPECT_NE(list.find("_SetCinematic\n \"STRING   ->  NONE\"\n\x01SceneCinematic.Cinematic. Set a file to use"),
              std::string::npos)
        << list.substr(0, 400);
    EXPECT_NE(list.find("\x01SoundNativeObject."), std::string::npos);
    EXPECT_LT(list.find("\x01GameEngine."), list.find("\x01SceneCinematic."));

    WriteScript("c.logo", "_Print _GetCinematicFrameCount\n");
    ASSERT_TRUE(Compile("Cinematic", "c.logo", "c.bin")) << RawOutput();
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    EXPECT_EQ(Root().Read("c.bin").substr(0, 4), "1VMV");

    // An interface script that calls a cinematic's natives is compiled on
    // an interface of a cinematic scene.
    WriteScript("i.logo", "_Print _GetCinematicFps\n_Print _GetPanelsCount\n");
    const auto missingScriptLines = [&] {
        const std::vector<std::string> lines = Output();
        return std::count(lines.begin(), lines.end(), std::string("Script doesn't exist"));
    };
    const long missingBefore = missingScriptLines();
    ASSERT_TRUE(Compile("Interface", "i.logo", "i.bin")) << RawOutput();
    EXPECT_TRUE(MainVMThread->result.GetBoolean());
    EXPECT_EQ(Root().Read("i.bin").substr(0, 4), "1VMV");
    // The first try failing is no missing script: nothing said.
    EXPECT_EQ(missingScriptLines(), missingBefore);
    // A missing interface script is said to be missing once, though both
    // kinds of interface try it.
    EXPECT_FALSE(Compile("Interface", "none.logo", "none.bin"));
    EXPECT_EQ(missingScriptLines(), missingBefore + 1) << RawOutput();
    FlushDeletedObjects();
}
