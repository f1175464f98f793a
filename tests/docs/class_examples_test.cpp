// The examples of docs/examples.md, run as games run them. Each script block
// of the page ("```logo") is the script of one object of the class its
// section names, followed by the block of what the game prints
// ("```output"). The test writes one game folder: the sample's level,
// pictures and chime (its data tool), a skin and an animation (the
// characters' test files), a voice, a button picture, and the scripts the
// page shows as files of the game ("```logo <file>": the first script, the
// level and the character the examples make, the end). Then, for each
// example, it writes the script as "EXTDatasScript/Example.logo" with the
// scene's script that makes its object, and runs the real program zant on
// the folder, headless; the game ends itself 45 frames on (1.5 s of game
// time, at a constant frame time). What the log holds after the program's
// banner is compared with the output block, byte for byte. A failure names
// the line of the page where the example starts; an example in a section no
// object is known for fails.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Halvek.h"
#include "tests/docs/page_examples.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga_picture.h"

namespace {

const std::vector<std::string> kHeadlessRun = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// How each section's example is started: the scene's script that makes
// its object (the example itself is the scene's script when null).
struct EXAMPLE_HOST {
    const char* section;
    const char* sceneScript;
};
const char* const kLevelHost = "_CreateLevel \"Example.logo\"\n";
const char* const kCharacterHost = "_CreateLevel \"Courtyard.logo\"\n_CreatePlayer \"Hero\" \"Example.logo\" true\n";
const char* const kInterfaceHost = "_CreateInterface \"Example.logo\"\n";
const char* const kDialogueHost = "_CreateDialog \"Example.logo\"\n";
const EXAMPLE_HOST kExampleHosts[] = {
    {"Scene", nullptr},
    {"Level", kLevelHost},
    {"Character", kCharacterHost},
    {"Interface", kInterfaceHost},
    {"Panel", kInterfaceHost},
    {"Sound", kLevelHost},
    {"Physics object", kCharacterHost},
    {"Path finder", kLevelHost},
    {"Dialogue", kDialogueHost},
};

const EXAMPLE_HOST* HostOf(const std::string& section)
{
    for (const EXAMPLE_HOST& host : kExampleHosts)
        if (section == host.section)
            return &host;
    return nullptr;
}

// The printed text after the program's banner (four lines, the first and
// the last all stars); `found` false when the text does not open with it.
std::string AfterBanner(const std::string& printed, bool& found)
{
    size_t at = 0;
    for (int line = 0; line < 4; ++line) {
        const size_t end = printed.find('\n', at);
        if (end == std::string::npos || (printed.compare(at, 5, "*****") != 0 && (line == 0 || line == 3))) {
            found = false;
            return printed;
        }
        at = end + 1;
    }
    found = true;
    return printed.substr(at);
}

void SaveEngineFile(qzcScene* file, const std::string& path)
{
    qztPtr<qzcScene> held(file);
    ASSERT_EQ(qzSave(path.c_str(), file, 3), qzOK) << path;
}

class ClassExamplesTest : public CharacterTest {
protected:
    // The game folder every example shares.
    void WriteGameFolder()
    {
        const std::string tool = std::string(MAKE_COURTYARD_PATH) + " '" + game.path() + "'";
        ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
        for (const char* folder : {"EXTDatasScript", "EXTDataSkin", "EXTDataAnimation", "EXTDatasTexture"})
            std::filesystem::create_directories(game.File(folder));
        SaveEngineFile(NewNodeScene(kSkinNodes), game.File("EXTDataSkin/hero.qzs"));
        TEST_ANIMATION walk;
        walk.nodes = SkinNodeNames();
        walk.frames = 30.0f;
        SaveEngineFile(NewAnimation(walk), game.File("EXTDataAnimation/walk.qzs"));
        // A voice: two seconds of a 220 Hz tone.
        std::vector<int16_t> samples(22050 * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(8000.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * double(i) / 22050.0));
        WAV_SPEC voice;
        voice.rate = 22050;
        voice.data = Samples16(samples);
        game.Write("EXTDatasSounds/voice.wav", MakeWav(voice));
        game.Write("EXTDatasTexture/button.tga", TgaPicture(16, 16, 40, 160, 40, 255));
        // The scripts the page shows: the first script, those of the
        // level and the character the examples make, the end.
        std::string problem;
        const std::vector<PAGE_FILE> scripts = ReadPageFiles(ReadPageFile(EXAMPLES_PAGE), problem);
        ASSERT_EQ(problem, "");
        ASSERT_FALSE(scripts.empty()) << EXAMPLES_PAGE << " shows no file of its game";
        for (const PAGE_FILE& script : scripts)
            game.Write(script.path, script.text);
    }

    // What the game printed with the example as its object's script.
    std::string Play(const std::string& script, const EXAMPLE_HOST& host)
    {
        game.Write("EXTDatasScript/Scene.logo", host.sceneScript ? host.sceneScript : script);
        game.Write("EXTDatasScript/Example.logo", script);
        std::filesystem::remove(game.File("ZANT_0.log"));
        PROGRAM_RUNNER zant;
        const PROGRAM_RUN run = zant.Run(game.path(), kHeadlessRun, nullptr, 60);
        EXPECT_FALSE(run.timedOut);
        bool banner = false;
        const std::string printed = AfterBanner(PrintedText(ReadFile(game.File("ZANT_0.log"))), banner);
        EXPECT_TRUE(banner) << printed;
        return MaskPositions(printed);
    }

    TempDir game;
};

TEST(ClassExamples, TheBannerIsLeftOut)
{
    bool found = false;
    EXPECT_EQ(AfterBanner("*****\n** ZANT **\n** Version **\n*****\nhello\n", found), "hello\n");
    EXPECT_TRUE(found);
    AfterBanner("hello\n", found);
    EXPECT_FALSE(found);
}

TEST_F(ClassExamplesTest, EveryExamplePrintsWhatThePageSays)
{
    std::string problem;
    const std::vector<PAGE_EXAMPLE> examples = ReadExamples(ReadPageFile(EXAMPLES_PAGE), problem);
    ASSERT_EQ(problem, "");
    ASSERT_FALSE(examples.empty()) << EXAMPLES_PAGE << " has no examples";
    WriteGameFolder();
    ASSERT_FALSE(HasFatalFailure());
    for (const PAGE_EXAMPLE& example : examples) {
        SCOPED_TRACE("the example at line " + std::to_string(example.line) + " of docs/examples.md");
        const EXAMPLE_HOST* host = HostOf(example.section);
        if (!host) {
            ADD_FAILURE() << "no object runs the examples of the section \"" << example.section << "\"";
            continue;
        }
        EXPECT_EQ(Play(example.script, *host), example.output);
    }
}

} // namespace
