// The log of the music natives in a game that the real program zant runs
// headless: `_PlaySound` of a file the sound side refuses (missing, a WAV
// of three channels) says what went
// wrong and never follows it with "Play music..." (nothing plays), each
// time it is called; a good file is loaded and played.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/game/program/program_runner.h"
#include "tests/runtime/sound/sound_test_support.h"
#include "tests/support/program_log.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The entries between the print "<name>" and the next print of the script
// (the scene prints the name of each sound before playing it).
std::vector<std::string> EntriesOf(const std::vector<std::string>& entries, const std::string& name,
                                   const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    bool inside = false;
    for (const std::string& entry : entries) {
        bool isName = false;
        for (const std::string& other : names)
            isName = isName || entry == "play " + other;
        if (isName) {
            if (inside)
                break;
            inside = entry == "play " + name;
            continue;
        }
        if (entry == "sounds done")
            break;
        if (inside)
            found.push_back(entry);
    }
    return found;
}

} // namespace

TEST(MusicLogRunTest, ARefusedSoundIsNeverSaidToBeLoadedOrPlayed)
{
    TempDir game;
    WAV_SPEC good;
    good.data = Samples16(Ramp(2205));
    WAV_SPEC three = good;
    three.channels = 3;
    game.Write("EXTDatasSounds/good.wav", MakeWav(good));
    game.Write("EXTDatasSounds/three.wav", MakeWav(three));
    // Each refused sound twice: the refusal of a buffer is said once, the
    // second call must not claim a play either.
    const std::vector<std::string> calls = {"missing.ogg", "three.wav", "missing.ogg", "three.wav", "good.wav"};
    std::string scene;
    for (size_t i = 0; i < calls.size(); ++i)
        scene += "_Print \"play " + std::to_string(i) + "\"\n_PlaySound \"" + calls[i] + "\" false " +
                 std::to_string(i) + "\n";
    scene += "_Print \"sounds done\"\n_Quit\n";
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\n_CreateScene \"S\" \"s.logo\"\n");
    game.Write("s.logo", scene);
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 120);
    const std::string log = ReadFile(game.File("ZANT_0.log"));
    ASSERT_FALSE(run.timedOut) << log;
    EXPECT_EQ(run.exitStatus, kNormalEndStatus) << run.standardError;
    const std::vector<std::string> entries = LogEntries(log);
    std::vector<std::string> names;
    for (size_t i = 0; i < calls.size(); ++i)
        names.push_back(std::to_string(i));
    const std::string folder = game.path() + "/EXTDatasSounds/";
    struct EXPECTED {
        std::vector<std::string> entries;
    } expected[] = {
        {{"Load music...", "Sound file refused: " + folder + "missing.ogg (the file is missing or cannot be read)",
          "Music not played: missing.ogg (the sound was refused)"}},
        {{"Load music...", "Sound file refused: " + folder + "three.wav (only 1 or 2 channels are played)",
          "Music not played: three.wav (the sound was refused)"}},
        {{"Load music...", "Sound file refused: " + folder + "missing.ogg (the file is missing or cannot be read)",
          "Music not played: missing.ogg (the sound was refused)"}},
        {{"Load music...", "Sound file refused: " + folder + "three.wav (only 1 or 2 channels are played)",
          "Music not played: three.wav (the sound was refused)"}},
        {{"Load music...", "Play music..."}},
    };
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(EntriesOf(entries, names[i], names), expected[i].entries) << calls[i] << "\n" << log;
}
