// The examples of docs/language.md, run as a game runs them. Each script
// block of the page ("```logo") is followed by the block of what it prints
// ("```output"); the script is the main script of a fresh game folder, run
// by the game engine, and what it wrote to the program's output is compared
// with the output block, byte for byte (only the two position numbers of a
// run-time error report are written "…" on the page). A failure names the
// line of the page where the example starts; a page without examples fails.
#include <string>
#include <vector>

#include "runtime/script/vm/vm.h"
#include "tests/docs/page_examples.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

namespace {

class LanguagePageTest : public GameEngineTest {
protected:
    // What the script printed when run as a game's main script.
    std::string Run(const std::string& script)
    {
        // A game starts with the generator of random at its first seed; the
        // examples share this thread, so each starts it again.
        VM::randomSeed = 1;
        const size_t before = RawOutput().size();
        RunMain(script);
        return MaskPositions(PrintedText(RawOutput().substr(before)));
    }
};

TEST_F(LanguagePageTest, EveryExamplePrintsWhatThePageSays)
{
    std::string problem;
    const std::vector<PAGE_EXAMPLE> examples = ReadExamples(ReadPageFile(LANGUAGE_PAGE), problem);
    ASSERT_EQ(problem, "");
    ASSERT_FALSE(examples.empty()) << LANGUAGE_PAGE << " has no examples";
    for (const PAGE_EXAMPLE& example : examples) {
        // Each example in a game of its own: no global or class of another.
        TearDown();
        SetUp();
        EXPECT_EQ(Run(example.script), example.output)
            << "the example at line " << example.line << " of docs/language.md";
    }
}

} // namespace
