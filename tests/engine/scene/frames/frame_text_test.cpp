// Text frames: items and their slots, glyph indices, change bits, and the
// measurements against FreeType's own advances for Liberation Sans (the
// font texture is made by font creation from that face); chunks, damaged
// chunks, copies and renderer data.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/Halvek.h"
#include "tests/engine/scene/frames/frame_fixtures.h"

namespace {

using B = SceneFileBuilder;

constexpr int kSize = 16;
constexpr uint16_t kFirst = 32, kLast = 126;    // the font's characters
constexpr int32_t kStandIn = kLast - kFirst + 1;  // the last glyph
constexpr int kStandInAdvance = kSize / 2;

// Asks fontconfig for the path of the face. If the command cannot be run the result is empty,
// FreeType then fails to open it and Advances reports that through ok. When the font is not
// installed fc-match answers with the nearest other one, so SetUp checks the file name as well.
std::string FaceFile()
{
    std::string out;
    if (FILE* pipe = popen("fc-match -f '%{file}' 'Liberation Sans'", "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// FreeType's whole-pixel pen step of every character of the font at the
// em size; characters the font lacks step by the stand-in's half em.
class Advances {
public:
    Advances()
    {
        // Both handles start as null so that the clean-up below can tell what was opened,
        // whichever step of the chain failed. The face is closed before the library it came from.
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        file = FaceFile();
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, file.c_str(), 0, &face) == 0 &&
             FT_Set_Pixel_Sizes(face, 0, kSize) == 0;
        for (uint32_t c = kFirst; ok && c <= kLast; ++c) {
            ok = FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0;
            // FreeType gives the advance in 64ths of a pixel. Adding 32 before the shift rounds to
            // the nearest pixel: 570, about 8.9 pixels, becomes 602 >> 6 = 9.
            advance[c - kFirst] = int((face->glyph->advance.x + 32) >> 6);
        }
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    int Of(char16_t c) const { return c >= kFirst && c <= kLast ? advance[c - kFirst] : kStandInAdvance; }
    // The pen position after the first n characters at scale 1. n must not be larger than the
    // text, as the index is not checked.
    long Sum(const std::u16string& text, size_t n) const
    {
        long sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += Of(text[i]);
        return sum;
    }

    bool ok = false;
    std::string file;
    int advance[kLast - kFirst + 1] = {};
};

// Built on the first call and kept, so the font is looked up and measured once and not for each
// test.
const Advances& Oracle()
{
    static const Advances advances;
    return advances;
}

// Copies the UTF-16 units one by one without interpreting them, so values such as 0xFFFF reach the
// frame unchanged.
qztArray<uint16_t> Units(const std::u16string& text)
{
    qztArray<uint16_t> out;
    for (char16_t c : text)
        out.add(uint16_t(c));
    return out;
}

// Repeats the pattern until there is enough and then cuts to exactly n characters, so a test can
// compare counts with n. The mixed letters keep the advances uneven.
std::u16string LongText(size_t n)
{
    const std::u16string pattern = u"Sphinx of black quartz, judge my vow. ";
    std::u16string out;
    while (out.size() < n)
        out += pattern;
    out.resize(n);
    return out;
}

// The drawn count is tested along x alone, so the y range is fixed and just has to exist.
qzsAABB XRange(float minX, float maxX)
{
    return qzsAABB(qzsPoint3f(minX, 0.25f, 0.0f), qzsPoint3f(maxX, 0.5f, 0.0f));
}

}  // namespace

class FrameTextTest : public FrameGfxTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because creating the font and the frame needs what it sets
        // up.
        FrameGfxTest::SetUp();
        ASSERT_TRUE(Oracle().ok) << Oracle().file;
        // The expected widths are worth something only if they come from the same face as the font
        // texture, so a substitute chosen by fontconfig must stop the test here.
        ASSERT_NE(Oracle().file.find("LiberationSans-Regular"), std::string::npos) << Oracle().file;
        qzsCreateFontParam param;
        param.faceName = "Liberation Sans";
        param.size = kSize;
        param.characters.clear();
        // The characters are given from last to first, yet the tests expect glyph 0 for the space.
        // Glyphs must therefore be numbered by character code and not by the order of the request.
        // The unsigned counter ends properly because kFirst is above zero.
        for (uint16_t c = kLast; c >= kFirst; --c)
            param.characters.add(c);
        font = qzCreateFont(param, 1);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(font->GetCharacterCount(), kStandIn + 1);
        frame = New<qzcFrameText>();
        frame->SetTexture(font);
        camera = New<qzcCamera>();
    }
    void TearDown() override
    {
        // Both references are let go before the base class takes its own state down, so no object
        // held here outlives that.
        frame = nullptr;
        camera = nullptr;
        FrameGfxTest::TearDown();
    }
    // The closing 0 asks for characters to be turned into glyph indices; tests that pass glyph
    // indices directly call AddText themselves with 1. The result is the item's index, or -1 for
    // an empty text.
    int32_t Add(const std::u16string& text, float scale = 1.0f, float x = 0.0f)
    {
        return frame->AddText(Units(text), qzsPoint2f(x, 0.5f), scale, qzsColor8(255, 255, 255), 0);
    }

    qzcTextureFont* font = nullptr;
    qztPtr<qzcFrameText> frame;
    qztPtr<qzcCamera> camera;
};

// ------------------------------------------------------------ items

TEST_F(FrameTextTest, ItemsTakeFreeSlotsFirstAndEmptyTextsAreRefused)
{
    EXPECT_EQ(Add(u"one"), 0);
    EXPECT_EQ(Add(u"two"), 1);
    EXPECT_EQ(Add(u"three"), 2);
    // Removing an item frees its slot without moving the others, so the indices that callers hold
    // stay valid: item 2 is still item 2, and the next text goes into slot 1.
    frame->RemoveText(1);
    EXPECT_EQ(frame->GetTextInfo(1)->flags, uint32_t(qzTEXT_FREE));
    EXPECT_EQ(frame->GetTextString(1)->size(), 0);
    EXPECT_EQ(frame->IsVisible(1), 0);
    EXPECT_EQ(Add(u"four"), 1);
    EXPECT_EQ(frame->GetTextCount(), 3);
    EXPECT_EQ(Add(u""), -1);
    EXPECT_EQ(frame->GetTextCount(), 3);
    // Visible, with string, position, scale and colour marked changed.
    EXPECT_EQ(frame->GetTextInfo(1)->flags, 0x3Du);
    // With no free slot left a new one is added at the end. It is visible but has no change bits,
    // since nothing has been set on it yet.
    EXPECT_EQ(frame->NewText(), 3);
    EXPECT_EQ(frame->GetTextInfo(3)->flags, uint32_t(qzTEXT_VISIBLE));
    // Unlike RemoveText, this drops the slots themselves: the count returns to 0 and index 0 reads
    // as null instead of as a free item.
    frame->RemoveAllText();
    EXPECT_EQ(frame->GetTextCount(), 0);
    EXPECT_EQ(frame->GetTextInfo(0), nullptr);
}

TEST_F(FrameTextTest, CharactersBecomeGlyphIndicesAndMissingOnesTheStandIn)
{
    const int32_t i = Add(u"Az~ \u00E9\n");
    const qztArray<uint16_t>& glyphs = *frame->GetTextString(i);
    // Each code minus 32: "A" is 33, "z" is 90, "~" is 94 and the space is 0. The accented letter
    // and the newline are not in the font and both become 95.
    const uint16_t expected[] = {'A' - kFirst, 'z' - kFirst, '~' - kFirst, 0, kStandIn, kStandIn};
    ASSERT_EQ(glyphs.size(), 6);
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(glyphs[n], expected[n]) << n;
    const int32_t raw = frame->AddText(Units(u"Az\u00E9"), qzsPoint2f(0.0f, 0.0f), 1.0f, qzsColor8(0, 0, 0), 1);
    EXPECT_EQ((*frame->GetTextString(raw))[2], 0xE9);
}

TEST_F(FrameTextTest, SettersRaiseTheirChangeBits)
{
    const int32_t i = Add(u"bits");
    // The pointer is taken once for the whole table, which works because no row adds or removes an
    // item.
    qzsFrameText* item = frame->GetTextInfo(i);
    const struct {
        const char* what;
        std::function<void()> change;
        uint32_t flags;  // from flags 1
    } cases[] = {
        {"SetTextString", [&] { frame->SetTextString(i, Units(u"x"), 0); }, 0x5},
        {"SetTextPosition", [&] { frame->SetTextPosition(i, qzsPoint2f(0.5f, 0.5f)); }, 0x9},
        {"SetTextScale", [&] { frame->SetTextScale(i, 2.0f); }, 0x11},
        {"SetTextColor", [&] { frame->SetTextColor(i, qzsColor8(1, 2, 3)); }, 0x21},
        {"ShowText off", [&] { frame->ShowText(i, 0); }, 0x0},
        {"ShowText on", [&] { frame->ShowText(i, 1); }, 0x1},
    };
    for (const auto& c : cases) {
        item->flags = qzTEXT_VISIBLE;  // as the twin leaves it after a rebuild
        c.change();
        EXPECT_EQ(item->flags, c.flags) << c.what;
    }
    EXPECT_EQ(frame->GetTextScale(i), 2.0f);
    EXPECT_EQ(frame->GetTextPosition(i).x, 0.5f);
    EXPECT_EQ(frame->GetTextColor(i).b, 3);
    // Indices outside the list change nothing and read as nothing.
    frame->SetTextScale(7, 3.0f);
    frame->SetTextString(-1, Units(u"x"), 0);
    frame->RemoveText(9);
    EXPECT_EQ(frame->GetTextScale(7), 0.0f);
    EXPECT_EQ(frame->GetTextString(7), nullptr);
    EXPECT_EQ(frame->GetTextCount(), 1);
}

// ------------------------------------------------------------ measurement

TEST_F(FrameTextTest, WidthsAndOffsetsAreScaledSumsOfTheFontsAdvances)
{
    const struct {
        std::u16string text;
        float scale;
    } cases[] = {
        {u"Hello, World", 1.0f},
        {u"Wavy lines: ~~~", 1.5f},
        {u"caf\u00E9\nna\u00EFve \u263A", 2.0f},  // missing characters and a newline: the stand-in
        {u" ", 1.0f},
        {LongText(20000), 0.5f},
    };
    gfx->SetDisplay(qzsRect(0.0f, 0.0f, 1024.0f, 768.0f));
    // The view covers half of the 1024-pixel display, so a width in the view is the pixel width
    // divided by 512: 128 pixels would read as 0.25.
    camera->SetViewport(qzsRect(0.5f, 0.0f, 1.0f, 0.5f));  // 512 pixels wide
    for (const auto& c : cases) {
        const int32_t i = Add(c.text, c.scale);
        ASSERT_GE(i, 0);
        const long sum = Oracle().Sum(c.text, c.text.size());
        const float width = float(double(c.scale) * double(sum));  // exact: halves of whole pixels
        EXPECT_EQ(frame->GetTextWidth(i), width) << i;
        EXPECT_EQ(frame->GetTextWidthInView(i, camera), width / 512.0f) << i;
        EXPECT_EQ(frame->GetCharPosition(i, 0), 0.0f);
        // Position n is where character n starts, so n equal to the length is allowed and gives
        // the full width. One further is out of range and reads as 0.
        EXPECT_EQ(frame->GetCharPosition(i, int32_t(c.text.size())), width);
        EXPECT_EQ(frame->GetCharPosition(i, int32_t(c.text.size()) + 1), 0.0f);
        // Sum starts again from the first character for each n, so checking the 20000-character
        // text in full would cost time that grows with the square of its length. The first 63
        // positions are enough, and the last one is checked above.
        for (size_t n = 1; n < c.text.size() && n < 64; ++n)
            EXPECT_EQ(frame->GetCharPosition(i, int32_t(n)), float(double(c.scale) * Oracle().Sum(c.text, n)))
                << i << " at " << n;
    }
    // "Hello, World" by hand from the oracle's table, at scale 1.
    long hello = 0;
    // Reads the table directly, without Of or Sum, so that a mistake in those helpers cannot hide
    // by being on both sides of the comparison.
    for (char16_t ch : std::u16string(u"Hello, World"))
        hello += Oracle().advance[ch - kFirst];
    EXPECT_EQ(frame->GetTextWidth(0), float(hello));
    // A removed item measures nothing.
    frame->RemoveText(0);
    EXPECT_EQ(frame->GetTextWidth(0), 0.0f);
    EXPECT_EQ(frame->GetCharPosition(0, 0), 0.0f);
    EXPECT_EQ(frame->GetDrawnCharCount(0, camera), 0);
}

// The drawn count, walked by the rules with the oracle's advances. Every
// value is a sum of halves of whole pixels on a 1024-pixel display, so the
// expected positions are exact and ties at the edges are real ties.
struct DrawnCase {
    const char* what;
    std::u16string text;
    float scale;
    // A fraction of the frame's own width, from 0 at its left edge to 1 at its right, while minX
    // and maxX are fractions of the camera's viewport.
    float x;             // item position
    uint32_t align;      // frame bits 0x6
    float minX, maxX;    // frame x range
    qzsRect viewport;    // camera viewport
};

int32_t ExpectedDrawn(const DrawnCase& c)
{
    const double x0 = 1024.0 * c.viewport.x0, x1 = 1024.0 * c.viewport.x1;
    const double w = x1 - x0;
    // Turns the position into pixels. With the whole view, a frame from 0.25 to 0.5 and x at 0.5,
    // this is 1024 x (0.25 + 0.25 x 0.5) = 384.
    double x = x0 + w * (c.minX + (c.maxX - c.minX) * c.x);
    const double width = c.scale * double(Oracle().Sum(c.text, c.text.size()));
    // The position is the anchor and the pen starts to its left: by the full width when aligned
    // right, by half of it when centred. 0x4 and 0x6 both mean centred, so the second branch takes
    // any other value than 0.
    if (c.align == 0x2)
        x -= width;
    else if (c.align)
        x -= width / 2;
    const double left = x0 + w * c.minX, right = x0 + w * c.maxX;
    int32_t drawn = 0;
    for (char16_t ch : c.text) {
        const double step = Oracle().Of(ch) * double(c.scale);
        // Counts a character only when it lies inside the frame as a whole: it may start on the
        // left edge and end on the right edge, but not cross either. The pen moves on past
        // characters that are not drawn, since later ones may still be inside.
        drawn += x >= left && x < right && x + step > left && x + step <= right;
        x += step;
    }
    return drawn;
}

TEST_F(FrameTextTest, DrawnCountsCountTheCharactersInsideTheFrame)
{
    gfx->SetDisplay(qzsRect(0.0f, 0.0f, 1024.0f, 768.0f));
    const std::u16string fox = u"The quick brown fox jumps over the lazy dog";
    const qzsRect whole(0.0f, 0.0f, 1.0f, 1.0f);
    // The checks after the loop refer to some rows by index, so a new row belongs at the end. In
    // the "camera viewport" row the view is 512 pixels wide from pixel 512, which puts the frame
    // between pixels 640 and 896.
    const DrawnCase cases[] = {
        {"left, runs past the right edge", fox, 1.0f, 0.0f, 0x0, 0.25f, 0.5f, whole},
        {"left, from the middle", fox, 1.0f, 0.5f, 0x0, 0.25f, 0.5f, whole},
        {"right, ends at the right edge", fox, 1.0f, 1.0f, 0x2, 0.25f, 0.5f, whole},
        {"right, starts past the left edge", fox, 1.0f, 0.25f, 0x2, 0.25f, 0.5f, whole},
        {"centre", fox, 1.0f, 0.5f, 0x4, 0.25f, 0.5f, whole},
        {"both bits centre", fox, 1.0f, 0.5f, 0x6, 0.25f, 0.5f, whole},
        {"scaled", fox, 1.5f, 0.0f, 0x0, 0.125f, 0.5f, whole},
        {"camera viewport", fox, 1.0f, 0.0f, 0x0, 0.25f, 0.75f, qzsRect(0.5f, 0.0f, 1.0f, 0.5f)},
        {"fits", u"dog", 1.0f, 0.0f, 0x0, 0.25f, 0.5f, whole},
        {"missing characters", u"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", 2.0f, 0.0f, 0x0, 0.0f, 0.0625f, whole},
        {"very long", LongText(5000), 1.0f, 0.0f, 0x0, 0.0f, 1.0f, whole},
        {"outside on the left", fox, 1.0f, 0.0f, 0x2, 0.25f, 0.5f, whole},
    };
    frame->SetFlags(frame->GetFlags().word() | qzFRAME_CLIP);
    for (const DrawnCase& c : cases) {
        // Swaps the alignment bits alone and keeps the clip bit set above, without which each
        // count would simply be the text's length.
        frame->SetFlags((frame->GetFlags().word() & ~qzFRAME_ALIGN_X) | c.align);
        frame->SetBounds(XRange(c.minX, c.maxX));
        camera->SetViewport(c.viewport);
        frame->RemoveAllText();
        const int32_t i = Add(c.text, c.scale, c.x);
        EXPECT_EQ(frame->GetDrawnCharCount(i, camera), ExpectedDrawn(c)) << c.what;
    }
    // The cases clip what they should: the fox runs past the quarter-view
    // frame, the long text past the whole view, and right-aligned at the
    // frame's left edge nothing is inside.
    EXPECT_LT(ExpectedDrawn(cases[0]), int32_t(fox.size()));
    EXPECT_GT(ExpectedDrawn(cases[0]), 0);
    EXPECT_EQ(ExpectedDrawn(cases[8]), 3);
    EXPECT_EQ(ExpectedDrawn(cases[9]), 4);  // stand-ins of 2 x 8 pixels in a 64-pixel frame
    EXPECT_LT(ExpectedDrawn(cases[10]), 5000);
    EXPECT_EQ(ExpectedDrawn(cases[11]), 0);
}

// A character that ends exactly at the right edge is drawn, the next one is
// not; one that starts exactly at the left edge is drawn.
TEST_F(FrameTextTest, TheFramesEdgesAreExact)
{
    gfx->SetDisplay(qzsRect(0.0f, 0.0f, 1024.0f, 768.0f));
    frame->SetFlags(frame->GetFlags().word() | qzFRAME_CLIP);
    const std::u16string text = u"Edges";
    for (size_t k = 1; k < text.size(); ++k) {
        const long fits = Oracle().Sum(text, k);  // the first k characters end here
        frame->RemoveAllText();
        const int32_t i = Add(text);
        // The frame starts at pixel 256 and ends where the first k characters end. Were they 20
        // pixels wide, the right edge would be (256 + 20) / 1024. Dividing by a power of two is
        // exact, so the edge and the character's end are truly equal.
        frame->SetBounds(XRange(0.25f, float((256.0 + fits) / 1024.0)));
        EXPECT_EQ(frame->GetDrawnCharCount(i, camera), int32_t(k)) << k;
        // Right-aligned to a frame that starts where character k starts:
        // the characters before it are outside, the rest inside.
        frame->AlignRight();
        const long total = Oracle().Sum(text, text.size());
        // Aligned right, the text ends at pixel 512 and character k starts total - fits pixels
        // before that, which is where the frame's left edge is put. The k characters in front of
        // it fall outside.
        frame->SetBounds(XRange(float((512.0 - (total - fits)) / 1024.0), 0.5f));
        frame->SetTextPosition(i, qzsPoint2f(1.0f, 0.5f));
        EXPECT_EQ(frame->GetDrawnCharCount(i, camera), int32_t(text.size() - k)) << k;
        // Back to left alignment, because the next round's first half counts from the frame's left
        // edge.
        frame->AlignLeft();
    }
}

TEST_F(FrameTextTest, WithoutTheClipBitEveryCharacterCounts)
{
    EXPECT_FALSE(frame->GetFlags().isEnable(qzFRAME_CLIP));
    // A narrow frame with a long, large text that starts at its right edge: with clipping nothing
    // of it would fit, so a count of 300 shows that the bounds are not looked at.
    frame->SetBounds(XRange(0.9f, 0.95f));
    const int32_t i = Add(LongText(300), 4.0f, 1.0f);
    EXPECT_EQ(frame->GetDrawnCharCount(i, camera), 300);
    // The camera is needed only for clipping, so without the clip bit a null one must not matter.
    EXPECT_EQ(frame->GetDrawnCharCount(i, nullptr), 300);
    frame->SetFlags(frame->GetFlags().word() | qzFRAME_CLIP);
    EXPECT_EQ(frame->GetDrawnCharCount(i, nullptr), 0);  // no camera, no view to clip to
}

// ------------------------------------------------------------ chunks

TEST_F(FrameTextTest, AFrameWithARemovedItemRoundTripsWithItsItemsIntact)
{
    frame->SetName("status");
    Add(u"first", 1.0f, 0.125f);
    Add(u"second", 2.0f, 0.25f);
    Add(u"third \u00E9", 0.5f, 0.5f);
    // The middle item is freed so that the saved list has a gap. Closing it while saving would
    // move the third item from index 2 to 1 and break the indices that callers hold.
    frame->RemoveText(1);
    const std::string first = SaveToBytes(frame);
    qztPtr<qzcReference> loaded = LoadFromBytes(first);
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(SaveToBytes(loaded), first);
    const qzcFrameText* copy = static_cast<const qzcFrameText*>(loaded.get());
    ASSERT_EQ(copy->GetTextCount(), 3);
    EXPECT_EQ(copy->GetTextInfo(1)->flags, uint32_t(qzTEXT_FREE));
    EXPECT_EQ(copy->GetTextString(1)->size(), 0);
    ASSERT_EQ(copy->GetTextString(2)->size(), 7);
    EXPECT_EQ((*copy->GetTextString(2))[6], kStandIn);
    EXPECT_EQ(copy->GetTextPosition(2).x, 0.5f);
    EXPECT_EQ(copy->GetTextScale(2), 0.5f);
    ASSERT_NE(copy->GetTexture(), nullptr);
    EXPECT_STREQ(copy->GetTexture()->GetName(), "Liberation Sans16w400");
    // Equal widths show that the loaded font brought its advances along, not just its name.
    EXPECT_EQ(copy->GetTextWidth(2), frame->GetTextWidth(2));
}

namespace {
// One item as stored: the number of units, the units with the low byte first, then position,
// scale, colour and flags at four bytes each. An item of n units takes 4 + 2n + 20 bytes, which
// the damaged bodies below rely on.
std::string Item(std::initializer_list<uint16_t> chars, float x, float y, float scale, uint32_t color, uint32_t flags)
{
    std::string s = B::U32(uint32_t(chars.size()));
    for (uint16_t c : chars)
        s += std::string(1, char(c & 0xFF)) + char(c >> 8);
    return s + B::F32(x) + B::F32(y) + B::F32(scale) + B::U32(color) + B::U32(flags);
}

// The frame's own chunks, needed ahead of the item chunk for the file to match what the saver
// writes. The flags 0x21 are this kind's default; the 24 and 12 zero bytes stand for the six
// floats of the bounds and the three of the rotation.
std::string FrameChunks(B& file, int32_t object)
{
    file.Chunk(object, "flag", B::U32(0x21))
        .Chunk(object, "bnds", std::string(24, '\0'))
        .Chunk(object, "colr", B::F32(1) + B::F32(1) + B::F32(1) + B::F32(1))
        .Chunk(object, "rota", std::string(12, '\0'));
    return {};
}
}  // namespace

TEST_F(FrameTextTest, TheItemChunkIsReadFieldByField)
{
    B file;
    const int32_t object = file.Add(36);
    FrameChunks(file, object);
    // The colour 0x80FF4020 has a different value in each byte, so a swap would be seen: alpha
    // 0x80 on top, then red 0xFF, green 0x40 and blue 0x20. The second item is a free slot, with
    // no units and flags 2, and must be kept as one.
    file.Chunk(object, "text",
               B::U32(2) + Item({5, 7, 0x1234}, 0.25f, 0.75f, 2.0f, 0x80FF4020, 0x1D) + Item({}, 0, 0, 0, 0, 2));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    const qzcFrameText* text = static_cast<const qzcFrameText*>(loaded.get());
    ASSERT_EQ(text->GetTextCount(), 2);
    const qzsFrameText* item = text->GetTextInfo(0);
    ASSERT_EQ(item->string.size(), 3);
    EXPECT_EQ(item->string[2], 0x1234);
    EXPECT_EQ(item->position.y, 0.75f);
    EXPECT_EQ(item->scale, 2.0f);
    EXPECT_EQ(item->color.a, 0x80);
    EXPECT_EQ(item->color.r, 0xFF);
    EXPECT_EQ(item->color.b, 0x20);
    EXPECT_EQ(item->flags, 0x1Du);
    EXPECT_EQ(text->GetTextInfo(1)->flags, 2u);
    EXPECT_EQ(SaveToBytes(loaded), file.Bytes());
    // No font: nothing to measure with, and a glyph index far past any
    // table is harmless.
    EXPECT_EQ(text->GetTextWidth(0), 0.0f);
}

TEST_F(FrameTextTest, AGlyphIndexPastTheFontsTableMeasuresAsTheStandIn)
{
    // Set raw, the units are glyph indices: 0xFFFF and 0x200 lie past the
    // table, and glyph 65 is the glyph of code 65 + 32, "a".
    const int32_t i = frame->AddText(Units(u"\uFFFF\u0200A"), qzsPoint2f(0.0f, 0.0f), 1.0f, qzsColor8(0, 0, 0), 1);
    EXPECT_EQ(frame->GetTextWidth(i), float(2 * kStandInAdvance + Oracle().Of(u'a')));
}

TEST_F(FrameTextTest, DamagedItemChunksAreRefusedWithAWarning)
{
    // Sizes decide these cases. Three units need 6 + 20 bytes and the fourth body has two fewer; a
    // one-unit item takes 26 bytes and the fifth keeps 22. The huge count and length must be
    // checked against the bytes left before memory is taken, and doubling 0x7FFFFFFF to get bytes
    // does not fit a signed 32-bit number.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"no items", B::U32(0)},
        {"more items than bytes", B::U32(0xFFFFFFFF) + Item({1}, 0, 0, 1, 0, 1)},
        {"a length past the chunk", B::U32(1) + B::U32(0x7FFFFFFF) + std::string(20, '\0')},
        {"a length one unit too long", B::U32(1) + B::U32(3) + std::string(6 + 20 - 2, '\0')},
        {"an item cut short", B::U32(1) + Item({1}, 0, 0, 1, 0, 1).substr(0, 22)},
        {"a second item cut short", B::U32(2) + Item({1, 2, 3, 4, 5}, 0, 0, 1, 0, 1) + B::U32(0) + std::string(18, '\0')},
    };
    for (const auto& c : cases) {
        B file;
        const int32_t object = file.Add(36);
        FrameChunks(file, object);
        file.Chunk(object, "text", c.body);
        log.Clear();
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr) << c.what;
        // The frame itself loads, but with no items at all, even where the first item was
        // complete: a damaged list is dropped as a whole and not kept in part.
        EXPECT_EQ(static_cast<qzcFrameText*>(loaded.get())->GetTextCount(), 0) << c.what;
        EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcFrameText::LoadChunk -> error in chunk \"text\"\n")))
            << c.what;
    }
}

// ------------------------------------------------------------ copies

TEST_F(FrameTextTest, CopiesHoldItemsOfTheirOwnAndDrawWithTheSameFont)
{
    Add(u"copy me", 1.5f, 0.25f);
    Add(u"gone");
    frame->RemoveText(1);
    qztPtr<qzcReference> copied(frame->Copy());
    qzcFrameText* copy = static_cast<qzcFrameText*>(copied.get());
    ASSERT_EQ(copy->GetTextCount(), 2);
    EXPECT_EQ(copy->GetTexture(), font);
    EXPECT_EQ(copy->GetTextWidth(0), frame->GetTextWidth(0));
    EXPECT_EQ(copy->GetTextInfo(1)->flags, uint32_t(qzTEXT_FREE));
    // The change to the copy must not reach the original, whose string keeps the seven units of
    // "copy me".
    copy->SetTextString(0, Units(u"x"), 0);
    EXPECT_EQ(frame->GetTextString(0)->size(), 7);

    qztPtr<qzcFrameText> member(new qzcFrameText(*frame));
    // Different storage and not just equal contents: sharing the buffer would let one frame's
    // edits show up in the other.
    EXPECT_NE(member->GetTextString(0)->data(), frame->GetTextString(0)->data());
    EXPECT_EQ(member->GetTextString(0)->size(), 7);
    EXPECT_EQ(member->GetRender(), nullptr);  // a twin draws one frame
}

// ------------------------------------------------------------ renderer

TEST_F(FrameTextTest, OpeningTakesTheManagedFontAndRefusesOtherTextures)
{
    // A font of the same name as the managed one: opening swaps it.
    qztPtr<qzcTextureFont> twin = New<qzcTextureFont>();
    twin->SetName(font->GetName());
    frame->SetTexture(twin);
    EXPECT_EQ(frame->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(frame->GetTexture(), font);

    qztPtr<qzcTexture> picture = New<qzcTexture>();
    picture->SetName("not a font");
    frame->SetTexture(picture);
    log.Clear();
    EXPECT_EQ(frame->InitGfx(0, nullptr), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcFrameText::InitGfxRT -> not a qzClassTextureFont\n")));

    // No texture is not an error: the frame opens, while a texture that is not a font is refused.
    frame->SetTexture(nullptr);
    EXPECT_EQ(frame->InitGfx(0, nullptr), qzOK);
}

TEST_F(FrameTextTest, WithoutAFontCharactersAreKeptAsGiven)
{
    qztPtr<qzcFrameText> bare = New<qzcFrameText>();
    log.Clear();
    const int32_t i = bare->AddText(Units(u"Az"), qzsPoint2f(0.0f, 0.0f), 1.0f, qzsColor8(0, 0, 0), 0);
    // The unit stays the code 65 and is not turned into glyph 33, as there is no table to convert
    // it with. The item is still added, and it measures 0 because no advances are known.
    EXPECT_EQ((*bare->GetTextString(i))[0], 'A');
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcFrameText::SetTextString -> no font, characters kept\n")));
    EXPECT_EQ(bare->GetTextWidth(i), 0.0f);
}
