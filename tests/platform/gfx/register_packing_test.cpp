// Packed vertex float registers: the ranges a constant table packs into,
// the rewrite of a source's register reads, and the mark in the encoded
// function that asks for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/register_packing.h"
#include "platform/gfx/shader.h"

namespace {

using gfx::RegisterPacking;
using gfx::RegisterSet;
using gfx::ShaderConstant;

// FromTable takes the table's float entries in any order and gives ranges sorted by first
// register, merged where they touch or overlap. A range's element is the sum of the counts before
// it: c0-c7 fill elements 0 to 7, so c165-c205 start at element 8 and the total is 8 + 41 = 49.
TEST(RegisterPacking, TheTablesFloatRangesAreMergedAndLaidEndToEnd)
{
    struct Case {
        const char* what;
        std::vector<ShaderConstant> table;
        std::vector<RegisterPacking::Range> ranges;  // first, count, element
        int elements;
    };
    // The 256 passed below is the size of the register file. In the case past its end, 250 + 10 is
    // cut to 6 registers and c256 is dropped. The entry at 0xFFFFFFFF with count 2 would wrap to 1
    // if its end were added up in 32 bits, and so pass for a low range; it must be left out.
    const Case cases[] = {
        {"the lit vertex stage: c0-c3, c4, c5-c7 touch; c165-c204 and c205 touch",
         {{"gViewProj", RegisterSet::Float, 0, 4},
          {"gWorld", RegisterSet::Float, 5, 3},
          {"gLightData", RegisterSet::Float, 165, 40},
          {"gDirLightCount", RegisterSet::Int, 0, 1},
          {"gEyePos", RegisterSet::Float, 4, 1},
          {"gAmbient", RegisterSet::Float, 205, 1}},
         {{0, 8, 0}, {165, 41, 8}},
         49},
        {"overlapping ranges, one inside another, given out of order",
         {{"b", RegisterSet::Float, 205, 4}, {"a", RegisterSet::Float, 205, 1}, {"c", RegisterSet::Float, 10, 2},
          {"d", RegisterSet::Float, 11, 1}},
         {{10, 2, 0}, {205, 4, 2}},
         6},
        {"apart by one register: not merged",
         {{"a", RegisterSet::Float, 3, 2}, {"b", RegisterSet::Float, 6, 1}},
         {{3, 2, 0}, {6, 1, 2}},
         3},
        {"past the file: cut at its end or left out",
         {{"a", RegisterSet::Float, 250, 10}, {"b", RegisterSet::Float, 256, 1}, {"c", RegisterSet::Float, 0xFFFFFFFFu, 2}},
         {{250, 6, 0}},
         6},
        {"no float registers: none, whatever else the table names",
         {{"i", RegisterSet::Int, 2, 1}, {"b", RegisterSet::Bool, 5, 1}, {"s", RegisterSet::Sampler, 0, 1},
          {"empty", RegisterSet::Float, 7, 0}},
         {},
         0},
    };
    for (const Case& c : cases) {
        const RegisterPacking packing = RegisterPacking::FromTable(c.table, 256);
        // Stops the test on a different size, because the loop below indexes both lists by the
        // expected one.
        ASSERT_EQ(packing.ranges.size(), c.ranges.size()) << c.what;
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(packing.ranges[i].first, c.ranges[i].first) << c.what << ", range " << i;
            EXPECT_EQ(packing.ranges[i].count, c.ranges[i].count) << c.what << ", range " << i;
            EXPECT_EQ(packing.ranges[i].element, c.ranges[i].element) << c.what << ", range " << i;
        }
        EXPECT_EQ(packing.elements, c.elements) << c.what;
    }
}

// Each index expression of a vc read is wrapped in zant_vcAt, which leaves the rest of the text as
// it was, line breaks included.
TEST(RegisterPacking, EveryRegisterReadIsMappedAndNothingElse)
{
    struct Case {
        const char* text;
        const char* packed;
    };
    // Brackets have to be matched by depth: in vc[vi[0].x + int(vc[a[1]].w)] the outer index ends
    // at the last bracket, the inner vc read is wrapped as well, and vi and a are left alone. The
    // name must stand by itself, so avc, vc2 and the member s.vc do not count. An open bracket
    // inside a comment must not swallow the code after it, and a read that is never closed stays
    // unchanged.
    const Case cases[] = {
        {"vc[0]", "vc[zant_vcAt(0)]"},
        {"dot(q, vc[r]), dot(q, vc[r + 1]), dot(q, vc[r + 2]);",
         "dot(q, vc[zant_vcAt(r)]), dot(q, vc[zant_vcAt(r + 1)]), dot(q, vc[zant_vcAt(r + 2)]);"},
        {"vc[r + 4].rgb * vc[r + 4].w", "vc[zant_vcAt(r + 4)].rgb * vc[zant_vcAt(r + 4)].w"},
        {"vc[vi[0].x + int(vc[a[1]].w)]", "vc[zant_vcAt(vi[0].x + int(vc[zant_vcAt(a[1])].w))]"},
        {"avc[1] + vcx[2] + _vc[3] + vc2[4] + VC[5] + s.vc[6] + pc[7]",
         "avc[1] + vcx[2] + _vc[3] + vc2[4] + VC[5] + s.vc[6] + pc[7]"},
        {"vc [3]", "vc [zant_vcAt(3)]"},
        {"mat4(vc[0],vc[1],\n     vc[2], vc[3])", "mat4(vc[zant_vcAt(0)],vc[zant_vcAt(1)],\n     vc[zant_vcAt(2)], vc[zant_vcAt(3)])"},
        {"vc[1 +\n  2]", "vc[zant_vcAt(1 +\n  2)]"},
        {"// vc[1\nx = vc[2]; /* vc[3 */ y = vc[4];", "// vc[1\nx = vc[zant_vcAt(2)]; /* vc[3 */ y = vc[zant_vcAt(4)];"},
        {"vc[1", "vc[1"},
        {"int vc = 0; vc.length(); vc", "int vc = 0; vc.length(); vc"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfx::PackRegisterReads(c.text), c.packed) << c.text;
}

TEST(RegisterPacking, TheMarkTravelsInTheEncodedFunctionAndIsReadAsAbsentWithout)
{
    gfx::ShaderSource source;
    source.version = 0xFFFE0200u;
    source.entry = "VS";
    source.text = "void VS() { o_POSITION = vc[4]; }\n";
    source.constants = {{"gPosition", RegisterSet::Float, 4, 1}};
    for (const bool marked : {true, false}) {
        source.readsTableFloatsOnly = marked;
        const std::vector<DWORD> function = gfx::EncodeShaderFunction(source);
        // Read into a source that held the other answer.
        gfx::ShaderSource read;
        // A decoder that only set the flag on finding the mark would pass the first round, but
        // leave the old true standing in the second.
        read.readsTableFloatsOnly = !marked;
        UINT tokens = 0;
        ASSERT_TRUE(gfx::DecodeShaderFunction(function.data(), &read, &tokens));
        // The count covers the whole function, end token included.
        EXPECT_EQ(tokens, function.size());
        EXPECT_EQ(read.readsTableFloatsOnly, marked);
        EXPECT_EQ(read.entry, source.entry);
        EXPECT_EQ(read.text, source.text);
        ASSERT_EQ(read.constants.size(), 1u);
        EXPECT_EQ(read.constants[0].registerIndex, 4u);
    }
    // The mark is a comment block of its own ("ZPAK", no payload) before
    // the end token: a reader that knows no such block skips it.
    source.readsTableFloatsOnly = true;
    const std::vector<DWORD> marked = gfx::EncodeShaderFunction(source);
    source.readsTableFloatsOnly = false;
    const std::vector<DWORD> plain = gfx::EncodeShaderFunction(source);
    // The mark adds two tokens, a comment header and its tag. Counted from the back, the end token
    // is last, the tag second to last and the header third to last.
    ASSERT_EQ(marked.size(), plain.size() + 2);
    // In a Direct3D 9 comment token the low word 0xFFFE is the opcode and the high word is the
    // number of DWORDs that follow. Here that is 1, the tag alone.
    EXPECT_EQ(marked[marked.size() - 3], 0x0001FFFEu);
    EXPECT_EQ(marked[marked.size() - 2], DWORD('Z' | 'P' << 8 | 'A' << 16 | 'K' << 24));
    // With n tokens in the plain function, the marked one has n + 2, and dropping its last three
    // leaves the n - 1 tokens that come before the plain end token. The mark therefore changes
    // nothing ahead of itself.
    EXPECT_EQ(std::vector<DWORD>(marked.begin(), marked.end() - 3), std::vector<DWORD>(plain.begin(), plain.end() - 1));
}

} // namespace
