// The page reader the documentation's example tests share: blocks paired
// into examples with their line and section, the errors of a page, the
// printed text read back from the program's framed output.
#include <gtest/gtest.h>

#include "tests/docs/page_examples.h"

// Feeds small pages and raw output, written as string literals, to the page reader and checks the
// exact results. Each page is short enough to count its lines by hand, which is how the expected
// line numbers and messages are found. One problem string serves a whole test: it has to be empty
// after a good page, and each bad page then overwrites it.
TEST(PageExamples, ReadsItsExamples)
{
    std::string problem;
    const std::vector<PAGE_EXAMPLE> examples =
        ReadExamples("text\n```logo\n_Print 1\n```\n\n```output\n1\n```\n## A part\n```logo\n```\n```output\n```\n",
                     problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(examples.size(), 2u);
    EXPECT_EQ(examples[0].line, 2);
    EXPECT_EQ(examples[0].section, "");
    EXPECT_EQ(examples[0].script, "_Print 1\n");
    EXPECT_EQ(examples[0].output, "1\n");
    EXPECT_EQ(examples[1].line, 10);
    EXPECT_EQ(examples[1].section, "A part");
    EXPECT_EQ(examples[1].script, "");
    EXPECT_EQ(examples[1].output, "");
    // Prose between the blocks breaks the pair, while the blank line in the page above did not.
    ReadExamples("```logo\n_Print 1\n```\nprose\n```output\n1\n```\n", problem);
    EXPECT_EQ(problem, "the script block at line 1 has no output block after it");
    ReadExamples("```output\n1\n```\n", problem);
    EXPECT_EQ(problem, "an output block without its script at line 1");
    ReadExamples("```logo\n_Print 1\n", problem);
    EXPECT_EQ(problem, "the script block at line 1 never closes");
}

TEST(PageExamples, ReadsTheFilesOfItsGame)
{
    std::string problem;
    // The plain script block and its output in the middle must be skipped without an error, since
    // only a fence with a path opens a file.
    const std::vector<PAGE_FILE> files =
        ReadPageFiles("```logo Main.logo\n_Print 1\n```\n```logo\n_Print 2\n```\n```output\n2\n```\n"
                      "```logo EXTDatasScript/A.logo\n```\n",
                      problem);
    ASSERT_EQ(problem, "");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].line, 1);
    EXPECT_EQ(files[0].path, "Main.logo");
    EXPECT_EQ(files[0].text, "_Print 1\n");
    EXPECT_EQ(files[1].path, "EXTDatasScript/A.logo");
    EXPECT_EQ(files[1].text, "");
    // A file block is no example.
    EXPECT_EQ(ReadExamples("```logo Main.logo\n_Print 1\n```\n", problem).size(), 0u);
    EXPECT_EQ(problem, "");
    ReadPageFiles("```logo Main.logo\n_Print 1\n", problem);
    EXPECT_EQ(problem, "the file block at line 1 never closes");
}

TEST(PageExamples, PrintedTextJoinsTheFramedEntries)
{
    // The engine's frame and the banner are dropped, and an entry may span several lines.
    EXPECT_EQ(PrintedText("banner\nDEBUG \\*1\n*\\DEBUGQZ \\*engine\n*\\DEBUG \\*two\nlines\n*\\"), "1\ntwo\nlines\n");
}

TEST(PageExamples, CompilerMessagesAreReadAsLatin1)
{
    // A lone E9 byte is no complete UTF-8 sequence, so it is converted; the second text is valid
    // already and must not be encoded twice.
    EXPECT_EQ(AsUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(AsUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(AsUtf8("plain"), "plain");
}

TEST(PageExamples, RunErrorPositionsAreMasked)
{
    // The minus sign goes with its number, and the last label stays because no digit follows it.
    EXPECT_EQ(MaskPositions("Div nSP = 12 nPC = -3\nnSP = x"), "Div nSP = \xE2\x80\xA6 nPC = \xE2\x80\xA6\nnSP = x");
}
