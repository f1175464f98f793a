// docs/making-a-game.md shows pieces of the sample game cellar, and
// docs/level-tool.md the level tool samples/level_tool/make_lit_room.cpp
// and its game: every fenced block whose first line names a file of the
// repository ("~ samples/cellar/hero.logo ~" in a script, "// tools/..." in
// C++) holds the following lines exactly as they stand, one after the
// other, in that file, so that the pages never drift from the code the
// suite builds and plays.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct BLOCK {
    int line;          // where the block opens in the page
    std::string file;  // the file it names
    std::string body;  // its other lines, each ending in a line feed
};

std::vector<BLOCK> NamedBlocks(const std::string& page)
{
    const std::regex names(R"(^(?:~ (\S+) ~|// (\S+))$)");
    std::vector<BLOCK> blocks;
    std::istringstream lines(page);
    std::string line;
    int number = 0;
    bool inside = false, first = false;
    for (BLOCK block; std::getline(lines, line);) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (inside && !block.file.empty())
                blocks.push_back(block);
            inside = !inside;
            first = inside;
            block = BLOCK{number, "", ""};
            continue;
        }
        if (!inside)
            continue;
        std::smatch m;
        if (first && std::regex_match(line, m, names))
            block.file = m[1].matched ? m[1].str() : m[2].str();
        else if (!block.file.empty())
            block.body += line + "\n";
        first = false;
    }
    return blocks;
}

// The named blocks of the page (docs/...), each found in its file; answers
// how many there are.
size_t ExpectBlocksStandInTheirFiles(const std::string& pageName)
{
    const std::string page = ReadText(SOURCE_ROOT "/" + pageName);
    EXPECT_FALSE(page.empty()) << pageName;
    const std::vector<BLOCK> blocks = NamedBlocks(page);
    for (const BLOCK& block : blocks) {
        const std::string file = ReadText(SOURCE_ROOT "/" + block.file);
        EXPECT_FALSE(file.empty()) << pageName << ":" << block.line << " names " << block.file;
        EXPECT_NE(file.find(block.body), std::string::npos)
            << pageName << ":" << block.line << " shows lines " << block.file << " does not hold:\n"
            << block.body;
    }
    return blocks.size();
}

} // namespace

TEST(MakingAGameDocTest, EveryPieceOfTheSampleStandsInItsFileAsShown)
{
    EXPECT_GE(ExpectBlocksStandInTheirFiles("docs/making-a-game.md"), 10u);
}

TEST(MakingAGameDocTest, EveryPieceOfTheLevelToolStandsInItsFileAsShown)
{
    EXPECT_GE(ExpectBlocksStandInTheirFiles("docs/level-tool.md"), 10u);
}
