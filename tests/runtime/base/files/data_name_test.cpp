// Names read from outside data: relative names inside the data folder pass;
// parent steps, absolute paths, drive prefixes, NUL and other control
// characters, and units the 8-bit form cannot hold are refused, in each of
// the three forms of the check.
#include <string>

#include <gtest/gtest.h>

#include "runtime/base/files/data_name.h"
#include "runtime/base/text/string16.h"

namespace {

struct NAME_CASE {
    std::u16string name;
    bool accepted;
};

const NAME_CASE kCases[] = {
    {u"Main", true},
    {u"Main.logo", true},
    {u"Levels/Level1", true},
    {u"Levels\\Level1.logo", true},
    {u"..Hidden", true},
    {u"a..b", true},
    {u"./Main", true},
    {u"Levels/./Main", true},
    {u"Caf\u00e9", true},
    {u"", false},
    {u"..", false},
    {u"../Main", false},
    {u"..\\Main", false},
    {u"Levels/../Main", false},
    {u"Levels\\..\\..\\Main", false},
    {u"Levels/..", false},
    {u"/etc/passwd", false},
    {u"\\Main", false},
    {u"\\\\server\\share", false},
    {u"C:Main", false},
    {u"C:\\Main", false},
    {u"c:/Main", false},
    {u"Main:stream", false},
    {std::u16string(u"Ma\0in", 5), false},
    {u".\u0100./Main", false},
    {u"line\nend.tga", false},
    {u"tab\tbed.tga", false},
    {u"bell\u0007.tga", false},
    {u"Main\u001f", false},
    {u"del\u007f", false},
    {u"\u00a0space", true},
};

TEST(DataNameTest, Units)
{
    for (const NAME_CASE& c : kCases)
        EXPECT_EQ(IsDataName(c.name.data(), uint32_t(c.name.size())), c.accepted)
            << std::string(c.name.begin(), c.name.end());
}

TEST(DataNameTest, String)
{
    for (const NAME_CASE& c : kCases) {
        STRING text;
        text.AppendUnits(c.name.data(), uint32_t(c.name.size()));
        EXPECT_EQ(IsDataName(text), c.accepted) << std::string(c.name.begin(), c.name.end());
    }
}

// 8-bit text ends at its NUL, and bytes above 127 are units below 256.
TEST(DataNameTest, EightBitText)
{
    for (const NAME_CASE& c : kCases) {
        bool fits = true;
        std::string bytes;
        for (char16_t unit : c.name) {
            fits = fits && unit != 0 && unit < 256;
            bytes.push_back(char(unit));
        }
        if (fits) {
            EXPECT_EQ(IsDataName(bytes.c_str()), c.accepted) << bytes;
        }
    }
    EXPECT_FALSE(IsDataName(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(IsDataName("Caf\xe9"));
}

}  // namespace
