// The verifier accepts what the compiler writes: every script of the
// samples and every script the documentation shows (its examples and its
// game files), compiled by `_Compile` in a game run by the real program zant
// against each kind of scene script it compiles for, then attached in its
// compiled form to an object of that kind (a second `_Compile` from the
// compiled file, which reads, verifies and attaches it as a game does).
// No compiled form may be refused, and each script compiles for one kind at
// least.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/docs/page_examples.h"
#include "tests/runtime/game/program/program_runner.h"
#include "tests/support/temp_dir.h"

namespace {

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The kinds of scene script `_Compile` knows (the game engine's own main
// scripts are checked by the run of a compiled main, program_test.cpp).
const char* const kKinds[] = {"Game", "Level", "Object", "Interface", "Dialog", "Character", "Cinematic"};

// A script and whether it must compile for some kind (the documentation's
// examples include scripts that show a compile error).
struct CORPUS_SCRIPT {
    std::string text;
    bool compiles;
};

std::vector<CORPUS_SCRIPT> CorpusScripts()
{
    std::vector<CORPUS_SCRIPT> scripts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SAMPLES_FOLDER))
        if (entry.path().extension() == ".logo")
            scripts.push_back({ReadPageFile(entry.path().string()), true});
    for (const auto& entry : std::filesystem::directory_iterator(DOCS_FOLDER)) {
        if (entry.path().extension() != ".md")
            continue;
        const std::string page = ReadPageFile(entry.path().string());
        std::string problem;
        for (const PAGE_FILE& file : ReadPageFiles(page, problem))
            scripts.push_back({file.text, true});
        for (const PAGE_EXAMPLE& example : ReadExamples(page, problem))
            scripts.push_back({example.script, false});
    }
    return scripts;
}

// How many entries of the log refuse the file.
size_t Refusals(const std::vector<std::string>& log, const std::string& file)
{
    return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& entry) {
        return entry.rfind("Script file refused: ", 0) == 0 && entry.find("/" + file + ": ") != std::string::npos;
    }));
}

}  // namespace

TEST(CompiledCorpusRunTest, EveryScriptOfTheSamplesAndTheDocsCompilesToAProgramTheVerifierAccepts)
{
    const std::vector<CORPUS_SCRIPT> scripts = CorpusScripts();
    ASSERT_GE(scripts.size(), 20u);
    TempDir game;
    std::string list;
    for (size_t i = 0; i < scripts.size(); ++i) {
        game.Write("c" + std::to_string(i) + ".logo", scripts[i].text);
        list += " \"c" + std::to_string(i) + "\"";
    }
    std::string kinds;
    for (const char* kind : kKinds)
        kinds += std::string(" \"") + kind + "\"";
    game.Write("Main.logo", "_SetRenderer -1\n_SetRuntime true false 320 240\nset ticks 0\n"
                            "to watch [\n  set ticks ticks + 1\n  if ticks = 1 [ _CreateScene \"S\" \"s.logo\" ]\n]\n"
                            "_SetOnFrame @watch\n");
    // One script and kind a frame: a `_Compile` that fails (a script that
    // compiles for no interface) ends only that frame's run.
    const size_t kindCount = sizeof kKinds / sizeof kKinds[0];
    game.Write("s.logo", "set names [" + list + "]\nset kinds [" + kinds + "]\nset i 0\n" +
                             "to step [\n"
                             "  if i < " + std::to_string(scripts.size() * kindCount) + " [\n"
                             "    set n i / " + std::to_string(kindCount) + "\n"
                             "    set m i % " + std::to_string(kindCount) + "\n"
                             "    set i i + 1\n"
                             "    set name item n names\n"
                             "    set kind item m kinds\n"
                             "    set compiled tostring [name \"-\" kind \".bin\"]\n"
                             "    if _Compile kind tostring [name \".logo\"] compiled false [\n"
                             "      _Print tostring [\"compiled \" name]\n"
                             "      _Compile kind compiled \"again.bin\" false\n"
                             "    ]\n"
                             "  ] [ _Print \"corpus: done\" _Quit ]\n"
                             "]\n"
                             "_SetOnFrame @step\n");
    PROGRAM_RUNNER zant;
    const PROGRAM_RUN run = zant.Run(game.path(), kHeadless, nullptr, 600);
    const std::string raw = ReadFile(game.File("ZANT_0.log"));
    ASSERT_FALSE(run.timedOut) << raw.substr(raw.size() > 4000 ? raw.size() - 4000 : 0);
    const std::vector<std::string> log = LogEntries(raw);
    ASSERT_NE(std::find(log.begin(), log.end(), "corpus: done"), log.end()) << raw;
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string name = "c" + std::to_string(i);
        for (const char* kind : kKinds) {
            // An interface is attached to a playable scene's interface
            // first, then to a cinematic scene's: a program compiled for
            // the second does not fit the first one's tables.
            const std::string file = name + "-" + kind + ".bin";
            EXPECT_LE(Refusals(log, file), std::string(kind) == "Interface" ? 1u : 0u) << file << "\n" << raw;
        }
        if (scripts[i].compiles) {
            EXPECT_NE(std::find(log.begin(), log.end(), "compiled " + name), log.end())
                << name << " compiles for no kind:\n"
                << scripts[i].text;
        }
    }
}
