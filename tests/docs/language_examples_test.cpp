// The examples of docs/language.md, run as a game runs them. Each script
// block of the page ("```logo") is followed by the block of what it prints
// ("```output"); the script is the main script of a fresh game folder, run
// by the game engine, and what it wrote to the program's output is compared
// with the output block, byte for byte (only the two position numbers of a
// run-time error report are written "…" on the page). A failure names the
// line of the page where the example starts; a page without examples fails.
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "runtime/script/vm/vm.h"
#include "tests/runtime/game/engine/game_engine_fixture.h"

namespace {

struct PAGE_EXAMPLE {
    int line = 0;  // of the script block's opening fence, from 1
    std::string script;
    std::string output;
};

// The text of a fenced block that opens at lines[at] ("```kind"), the index
// of the line after its closing fence in next; false when it never closes.
bool ReadBlock(const std::vector<std::string>& lines, size_t at, std::string& text, size_t& next)
{
    text.clear();
    for (size_t i = at + 1; i < lines.size(); ++i) {
        if (lines[i] == "```") {
            next = i + 1;
            return true;
        }
        text += lines[i] + "\n";
    }
    return false;
}

// Every script block of the page with the output block after it (blank
// lines may stand between). A script block without its output block, or an
// output block without its script, is an error of the page.
std::vector<PAGE_EXAMPLE> ReadExamples(const std::string& page, std::string& problem)
{
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<PAGE_EXAMPLE> examples;
    size_t i = 0;
    while (i < lines.size()) {
        if (lines[i] == "```output") {
            problem = "an output block without its script at line " + std::to_string(i + 1);
            return {};
        }
        if (lines[i] != "```logo") {
            ++i;
            continue;
        }
        PAGE_EXAMPLE example;
        example.line = int(i) + 1;
        size_t next = 0;
        if (!ReadBlock(lines, i, example.script, next)) {
            problem = "the script block at line " + std::to_string(example.line) + " never closes";
            return {};
        }
        while (next < lines.size() && lines[next].empty())
            ++next;
        if (next >= lines.size() || lines[next] != "```output" || !ReadBlock(lines, next, example.output, i)) {
            problem = "the script block at line " + std::to_string(example.line) + " has no output block after it";
            return {};
        }
        examples.push_back(example);
    }
    return examples;
}

// Printed values are UTF-8; the compiler's messages are 8-bit (Latin-1)
// texts. The page is UTF-8: an entry that is not UTF-8 is read as Latin-1.
std::string AsUtf8(const std::string& entry)
{
    return platform::IsValidUtf8(entry) ? entry : platform::Latin1ToUtf8(entry.c_str());
}

// A run-time error report ends with the machine's stack depth and code
// position ("nSP = 3 nPC = 25"); the page writes both numbers as "…", as
// they follow from how the script was compiled, not from the language.
std::string MaskPositions(std::string text)
{
    for (const char* label : {"nSP = ", "nPC = "}) {
        size_t at = 0;
        while ((at = text.find(label, at)) != std::string::npos) {
            at += std::strlen(label);
            size_t end = at;
            if (end < text.size() && text[end] == '-')
                ++end;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            if (end > at)
                text.replace(at, end - at, "\xE2\x80\xA6");
        }
    }
    return text;
}

// What the program printed: the text of the framed entries, one after the
// other, each as it was written, in UTF-8.
std::string PrintedText(const std::string& raw)
{
    std::string text;
    size_t at = 0;
    while (at < raw.size()) {
        const size_t open = raw.find("DEBUG \\*", at);
        if (open == std::string::npos)
            break;
        const size_t start = open + 8;
        const size_t end = raw.find("*\\", start);
        text += AsUtf8(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? raw.size() : end + 2;
    }
    return text;
}

std::string ReadPage()
{
    std::ifstream file(LANGUAGE_PAGE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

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

TEST(LanguagePage, ReadsItsExamples)
{
    std::string problem;
    const std::vector<PAGE_EXAMPLE> examples =
        ReadExamples("text\n```logo\n_Print 1\n```\n\n```output\n1\n```\n```logo\n```\n```output\n```\n", problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(examples.size(), 2u);
    EXPECT_EQ(examples[0].line, 2);
    EXPECT_EQ(examples[0].script, "_Print 1\n");
    EXPECT_EQ(examples[0].output, "1\n");
    EXPECT_EQ(examples[1].line, 9);
    EXPECT_EQ(examples[1].script, "");
    EXPECT_EQ(examples[1].output, "");
    ReadExamples("```logo\n_Print 1\n```\nprose\n```output\n1\n```\n", problem);
    EXPECT_EQ(problem, "the script block at line 1 has no output block after it");
    ReadExamples("```output\n1\n```\n", problem);
    EXPECT_EQ(problem, "an output block without its script at line 1");
    ReadExamples("```logo\n_Print 1\n", problem);
    EXPECT_EQ(problem, "the script block at line 1 never closes");
}

TEST(LanguagePage, PrintedTextJoinsTheFramedEntries)
{
    EXPECT_EQ(PrintedText("banner\nDEBUG \\*1\n*\\DEBUGQZ \\*engine\n*\\DEBUG \\*two\nlines\n*\\"), "1\ntwo\nlines\n");
}

TEST(LanguagePage, CompilerMessagesAreReadAsLatin1)
{
    EXPECT_EQ(AsUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(AsUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(AsUtf8("plain"), "plain");
}

TEST(LanguagePage, RunErrorPositionsAreMasked)
{
    EXPECT_EQ(MaskPositions("Div nSP = 12 nPC = -3\nnSP = x"), "Div nSP = \xE2\x80\xA6 nPC = \xE2\x80\xA6\nnSP = x");
}

TEST_F(LanguagePageTest, EveryExamplePrintsWhatThePageSays)
{
    std::string problem;
    const std::vector<PAGE_EXAMPLE> examples = ReadExamples(ReadPage(), problem);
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
