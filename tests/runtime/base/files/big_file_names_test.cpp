// Archive member names: the lookup normalisation pass, the stored form and
// the byte-wise order of the member table.
#include "runtime/base/files/big_file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Lookup(std::string path)
{
    path.resize(NormaliseMemberPath(&path[0], path.size()));
    return path;
}

TEST(BigFileNames, LookupPassNormalisesSeparatorsAndDots)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/A/B", "/A/B"},
        {"\\A\\B", "/A/B"},
        {"/A//B", "/A/B"},
        {"/A///B", "/A//B"},               // a removal does not look back again
        {"/A/./B", "/A/B"},
        {"/A/.\\B", "/A/\\B"},           // the "\" moved to i is not converted
        {"/A/B/../C", "/A/C"},
        {"/A/B/C/../../D", "/A/B/./D"},    // only the first ".." climbs
        {"/A/B\\..\\C", "/A/C"},
        {"/..", "/.."},                    // ".." needs two characters before it
        {"X/../Y", "X/Y"},                 // nothing to climb to: the component stays
        {"/A/B/..", "/A/"},
        {"", ""},
        {".", "."},
        {"./", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lookup(c.in), c.out) << c.in;
}

TEST(BigFileNames, StoredNamesAreUpperCaseWithSingleSlashes)
{
    EXPECT_EQ(NormaliseStoredName("/EXTDataSkin/hero.skn"), "/EXTDATASKIN/HERO.SKN");
    EXPECT_EQ(NormaliseStoredName("\\a\\\\b"), "/A/B");
    EXPECT_EQ(NormaliseStoredName("//a"), "/A");
    EXPECT_EQ(NormaliseStoredName("/a/./b"), "/A/./B");  // dots are the caller's
    EXPECT_EQ(NormaliseStoredName("/caf\xE9"), "/CAF\xE9");  // only ASCII changes case
}

TEST(BigFileNames, OrderIsByteWiseUnsigned)
{
    EXPECT_LT(BigFileCompareNames("/A", "/B"), 0);
    EXPECT_GT(BigFileCompareNames("/B", "/A"), 0);
    EXPECT_EQ(BigFileCompareNames("/A", "/A"), 0);
    EXPECT_LT(BigFileCompareNames("/A", "/AB"), 0);
    EXPECT_LT(BigFileCompareNames("/Z", "/\xE9"), 0);  // 0xE9 sorts above ASCII
    EXPECT_LT(BigFileCompareNames("/A/B", "/A_B"), 0);
}

} // namespace
