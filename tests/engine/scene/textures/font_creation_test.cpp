// Font creation: names and the texture manager, the glyph table, and the
// atlas checked pixel by pixel against FreeType's own drawing of each glyph
// from the face fontconfig's command-line tool picks for the family.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/Halvek.h"
#include "platform/glyphs.h"
#include "tests/engine/scene/bitmaps/bitmap_fixtures.h"
#include "tests/engine/scene/scene_fixtures.h"

namespace {

// Checks font creation end to end: the name a font gets, its place in the renderer's texture
// manager, its glyph records and the pixels of its atlas. The fixture holds a renderer object,
// because creation looks fonts up and registers them there and fails without one. The atlas test
// turns a glyph's texture coordinates back into a pixel rectangle, reads the alpha inside it and
// compares that with an oracle which opens the same font file through FreeType directly. The
// remaining tests cover repeated requests, the extra glyph for unknown codes, blank glyphs,
// refused parameters and failures that must leave no texture registered.
class FontGfx : public qzcGfx {
    QZ_CLASS(FontGfx)
public:
    static constexpr uint32_t kId = 0xFF000901u;

protected:
    FontGfx() = default;
};

// The id repeats kId, which SetUp hands to qzCreate; the two have to stay equal, or the class is
// registered under one id and asked for under another.
QZ_DEFINE_CLASS(FontGfx, FontGfx, 0xFF000901u, {19})

// FreeType's drawing of one character of the face at the em size, as
// coverage around the pen origin (x right, y down from the baseline).
struct OracleGlyph {
    // A glyph that fails to load keeps these zeros and an empty coverage, and At then answers 0
    // for any position.
    int advance = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
    // Moves pen-relative coordinates into the bitmap and answers 0 outside it, so callers may
    // probe the empty border around a glyph. With left 1, top -12 and width 10, At(1, -12) reads
    // coverage[0], while At(0, -12) gives x = -1 and answers 0.
    int At(int x, int y) const
    {
        x -= left;
        y -= top;
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : coverage[size_t(y * width + x)];
    }
};

class FreeTypeOracle {
public:
    FreeTypeOracle(const std::string& file, int size)
    {
        // The chain stops at the first failure: a face is asked for only with an open library, a
        // size only with an open face. Width 0 tells FreeType to use the height for both
        // directions.
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, file.c_str(), 0, &face) == 0 &&
             FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) == 0;
    }
    ~FreeTypeOracle()
    {
        // The face belongs to the library, so it is closed first; FT_Done_FreeType destroys the
        // faces still open, and closing one after that would touch freed memory.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    OracleGlyph Glyph(uint32_t code)
    {
        OracleGlyph g;
        // Default hinting and normal rendering give one byte of coverage per pixel. The atlas is
        // compared with these bytes for equality, so other load flags here could shift edges and
        // fail the comparison.
        if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0)
            return g;
        const FT_GlyphSlot slot = face->glyph;
        // The advance is in 1/64 pixel and is rounded to the nearest whole one: 10.5 pixels are
        // 672, and (672 + 32) >> 6 = 11.
        g.advance = int((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        // FreeType counts bitmap_top upward from the baseline, while y runs down here: a glyph
        // reaching 12 pixels up gets top -12.
        g.top = -slot->bitmap_top;
        g.width = int(slot->bitmap.width);
        g.height = int(slot->bitmap.rows);
        // Rows lie pitch bytes apart, which may be more than the width. Copying pixel by pixel
        // drops the padding, as At expects rows packed at y * width + x.
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
        return g;
    }
    bool ok = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

struct Rect {
    int x, y, w, h;
};

// The atlas rectangle of a glyph record, from its texture coordinates.
Rect AtlasRect(const qzcTextureFont::qzslCharacter& g, int width, int height)
{
    // The coordinates start half a pixel before the first pixel, hence the + 0.5 for the corner;
    // the size is a difference, where the half cancels out. At width 256, umin 9.5/256 and umax
    // 21.5/256 give x = 10 and w = 12. Rounding absorbs the float error.
    return {int(std::lround(g.umin * width + 0.5f)), int(std::lround(g.vmin * height + 0.5f)),
            int(std::lround((g.umax - g.umin) * width)), int(std::lround((g.vmax - g.vmin) * height))};
}

// Expects four bytes per pixel with alpha last, which is how A8R8G8B8 lies in little-endian
// memory. At width 64, pixel (2, 1) is byte (64 + 2) * 4 + 3 = 267.
uint8_t AlphaAt(qzcBitmap* atlas, int x, int y) { return atlas->GetBits(0)[(y * atlas->GetWidth() + x) * 4 + 3]; }

}  // namespace

// Keeps one counted reference in gfx from SetUp to TearDown. A test that gives the renderer up has
// to put another one back, since TearDown releases through the pointer.
class FontCreationTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_EQ(qzRegisterUserClass(FontGfx::StaticClass()), qzOK);
        gfx = static_cast<FontGfx*>(qzCreate(FontGfx::kId));
        ASSERT_NE(gfx, nullptr);
        gfx->AddRef();
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the object goes while its class is still registered, and the
        // base fixture comes down last.
        gfx->Release();
        // The class record of qzcGfx outlasts the test, so its override link is reset by hand to
        // keep this renderer class from carrying over into the next test.
        qzcGfx::StaticClass()->overrideLink = nullptr;
        qzUnregisterUserClass(FontGfx::StaticClass());
        SceneTest::TearDown();
    }
    FontGfx* gfx = nullptr;
};

TEST_F(FontCreationTest, ArialResolvesToAMetricCompatibleFace)
{
    platform::GlyphFace* face = platform::OpenGlyphFace({"Arial", 16, 400, false, false, false});
    ASSERT_NE(face, nullptr);
    // Searches the path for the face's file name instead of comparing it whole, as the directory
    // depends on how the machine installs its fonts.
    EXPECT_NE(std::string(platform::GlyphFaceFile(face)).find("LiberationSans-Regular"), std::string::npos)
        << platform::GlyphFaceFile(face);
    platform::CloseGlyphFace(face);
    // Weight 700 and the first style flag are the only changes, and they alone must move the
    // answer from the regular file to the bold italic one.
    face = platform::OpenGlyphFace({"Arial", 16, 700, true, false, false});
    ASSERT_NE(face, nullptr);
    EXPECT_NE(std::string(platform::GlyphFaceFile(face)).find("LiberationSans-BoldItalic"), std::string::npos)
        << platform::GlyphFaceFile(face);
    platform::CloseGlyphFace(face);
}

// The expected name is face, size, "w" and weight, then a letter for each style set, in the order
// i, u, s: all three at weight 400 give Arial16w400ius. The 16 is the parameter block's default
// size.
TEST_F(FontCreationTest, NameCarriesTheParametersAndASecondRequestGetsTheFirstFont)
{
    const struct {
        int weight, italic, underline, strike;
        const char* name;
    } cases[] = {
        {400, 1, 0, 0, "Arial16w400i"},
        {700, 0, 0, 0, "Arial16w700"},
        {400, 1, 1, 1, "Arial16w400ius"},
        {400, 0, 1, 0, "Arial16w400u"},
    };
    // The cases share one renderer, so their names must differ: a repeated name would find the
    // earlier case's font and log the warning that the first request must not cause.
    for (const auto& c : cases) {
        qzsCreateFontParam param;
        param.faceName = "Arial";
        param.weight = c.weight;
        param.italic = c.italic;
        param.underline = c.underline;
        param.strikeOut = c.strike;
        param.characters.clear();
        param.characters.add(uint16_t('A'));
        log.Clear();
        qzcTextureFont* font = qzCreateFont(param, 0);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), c.name);
        EXPECT_EQ(gfx->FindTexture(c.name), font);
        ASSERT_NE(font->GetBitmap(), nullptr);
        EXPECT_STREQ(font->GetBitmap()->GetName(), c.name);
        EXPECT_FALSE(log.Has(LogLine::Warning, WarningLine("qzCreateFont -> font already in gfx\n")));
        // The same pointer is expected, not an equal font: the repeated request answers the
        // registered object and reports that with a warning.
        EXPECT_EQ(qzCreateFont(param, 0), font);
        EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzCreateFont -> font already in gfx\n")));
    }
}

TEST_F(FontCreationTest, DefaultRequestMakesTheWholeTableAndTheStandIn)
{
    qzsCreateFontParam param;
    param.faceName = "Arial";
    ASSERT_EQ(param.characters.size(), 256);
    qzcTextureFont* font = qzCreateFont(param, 1);
    ASSERT_NE(font, nullptr);
    // One record more than the 256 characters: the last, at index 256, serves the codes outside
    // the set.
    ASSERT_EQ(font->GetCharacterCount(), 257);
    ASSERT_EQ(font->GetCharset().size(), 256);
    const auto& extra = font->GetCharacter(256);
    EXPECT_EQ(extra.advance, 8);
    // A box from -1 to 0 both ways is one pixel, matching the 1 x 1 atlas rectangle below. Its
    // alpha is 0, so the glyph moves the pen by its advance and draws nothing.
    EXPECT_EQ(extra.left, -1.0f);
    EXPECT_EQ(extra.top, -1.0f);
    EXPECT_EQ(extra.right, 0.0f);
    EXPECT_EQ(extra.bottom, 0.0f);
    qzcBitmap* atlas = static_cast<qzcBitmap*>(font->GetBitmap());
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetFormat(), qzFMT_A8R8G8B8);
    EXPECT_EQ(atlas->GetMipmapCount(), 1);
    const int w = atlas->GetWidth(), h = atlas->GetHeight();
    // A power of two has a single bit set, so this product is 0: 256 & 255 = 0, whereas 192 & 191
    // = 128.
    EXPECT_EQ(w & (w - 1), 0);
    EXPECT_EQ(h & (h - 1), 0);
    EXPECT_TRUE(log.Has(LogLine::Print, "qzCreateFont -> bitmap " + std::to_string(w) + "x" + std::to_string(h) + "\n"));
    const Rect r = AtlasRect(extra, w, h);
    EXPECT_EQ(r.w, 1);
    EXPECT_EQ(r.h, 1);
    EXPECT_EQ(AlphaAt(atlas, r.x, r.y), 0);
    EXPECT_EQ(font->GetCharacterIndex(0x263A), 256);
    // Drawn from the cell's top, "A" sits ascent lower than from the
    // baseline; from the cell's bottom, descent higher. Liberation Sans has
    // Windows ascent 1854 and descent 434 of 2048 units: 14 and 3 pixels at
    // 16, so the cell is 17 high.
    EXPECT_EQ(font->GetAlignTop(), 14.0f);
    EXPECT_EQ(font->GetAlignBottom(), -3.0f);
    // The middle of the two alignments: (14 + -3) / 2 = 5.5.
    EXPECT_EQ(font->GetAlignCenter(), 5.5f);
    EXPECT_EQ(font->GetHeight(), 17.0f);
}

// margin is the number of empty pixels wanted around a glyph; share goes to qzCreateFont as its
// second argument and decides whether glyphs that look the same use one rectangle.
struct AtlasCase {
    int size, margin, share;
};

// Printed into the test name, which then stays the same from build to build.
void PrintTo(const AtlasCase& c, std::ostream* os)
{
    *os << "size" << c.size << "_margin" << c.margin << (c.share ? "_shared" : "");
}

class FontAtlasTest : public FontCreationTest, public ::testing::WithParamInterface<AtlasCase> {};

// Every glyph's rectangle lies inside the atlas, overlaps no other, holds
// exactly FreeType's drawing of the glyph (plus the margin, empty) and
// nothing of it lies outside; advances are FreeType's.
TEST_P(FontAtlasTest, EveryGlyphHoldsExactlyItsPixels)
{
    const AtlasCase c = GetParam();
    // Asks fontconfig itself for the file, so the oracle follows the machine's choice for Arial
    // instead of a path written into the test.
    const std::string file = RunCommand("fc-match -f '%{file}' Arial");
    FreeTypeOracle oracle(file, c.size);
    ASSERT_TRUE(oracle.ok) << file;

    qzsCreateFontParam param;
    param.faceName = "Arial";
    param.size = c.size;
    param.margin = c.margin;
    param.characters.clear();
    // Stopping at 1 keeps the unsigned counter from wrapping below 0. These 126 codes and 0xE9
    // make the 127 expected in the set.
    for (uint16_t code = 126; code >= 1; --code)  // unsorted on purpose; 1..31 have no glyph
        param.characters.add(code);
    param.characters.add(0xE9);
    qzcTextureFont* font = qzCreateFont(param, c.share);
    ASSERT_NE(font, nullptr);
    qzcBitmap* atlas = static_cast<qzcBitmap*>(font->GetBitmap());
    const int w = atlas->GetWidth(), h = atlas->GetHeight();
    const qztArray<uint16_t> set = font->GetCharset();
    ASSERT_EQ(set.size(), 127);
    // The set must come back strictly rising although it was added falling; entry i of the set
    // then belongs to glyph record i, which the loop below relies on.
    for (int32_t i = 1; i < set.size(); ++i)
        ASSERT_LT(set[i - 1], set[i]);

    // For each atlas pixel the index of the glyph that claimed it, or -1. A second claim is an
    // overlap, and the pixels still at -1 after the loop must be empty.
    std::vector<int> owner(size_t(w * h), -1);
    std::vector<Rect> rects;
    for (int32_t i = 0; i < set.size(); ++i) {
        const auto& g = font->GetCharacter(i);
        const OracleGlyph expected = oracle.Glyph(set[i]);
        EXPECT_EQ(g.advance, expected.advance) << set[i];
        const Rect r = AtlasRect(g, w, h);
        // These bounds stop the test at once, because the rectangle indexes the atlas and owner
        // below.
        ASSERT_GE(r.x, 0);
        ASSERT_GE(r.y, 0);
        ASSERT_LE(r.x + r.w, w);
        ASSERT_LE(r.y + r.h, h);
        EXPECT_EQ(float(r.w), g.right - g.left) << set[i];
        EXPECT_EQ(float(r.h), g.bottom - g.top) << set[i];
        // A corner seen before means a shared picture: its pixels are still compared with the
        // oracle, but not claimed again, which would look like an overlap.
        bool seen = false;
        for (const Rect& other : rects)
            seen |= other.x == r.x && other.y == r.y;
        rects.push_back(r);
        // Pixels of the rectangle against the oracle, pen-relative.
        long inside = 0, total = 0;
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                // The record's box starts one before the first pixel each way, hence the + 1: a
                // blank glyph with left and top -1 has its pixel at (0, 0).
                const int want = expected.At(int(g.left) + 1 + x, int(g.top) + 1 + y);
                // Sums the oracle's coverage seen through the box. If it falls short of the whole
                // drawing's total, the box cuts ink off.
                inside += want;
                ASSERT_EQ(AlphaAt(atlas, r.x + x, r.y + y), want) << "code " << set[i] << " at " << x << "," << y;
                if (!seen) {
                    int& o = owner[size_t((r.y + y) * w + r.x + x)];
                    ASSERT_EQ(o, -1) << "code " << set[i] << " overlaps glyph " << o;
                    o = i;
                }
            }
        for (uint8_t v : expected.coverage)
            total += v;
        EXPECT_EQ(inside, total) << "code " << set[i] << " has pixels outside its box";
        if (total) {
            // The box is the coverage's bounds grown by margin + 1: its first
            // and last rows and columns past the margin hold coverage.
            const int m = c.margin + 1;
            // Sums of alpha along the first row and column past the border; one lit pixel is
            // enough. With margin 0 the border is a single pixel, so row 1 and column 1 are read.
            long firstRow = 0, firstCol = 0;
            for (int x = m; x < r.w - m; ++x)
                firstRow += AlphaAt(atlas, r.x + x, r.y + m);
            for (int y = m; y < r.h - m; ++y)
                firstCol += AlphaAt(atlas, r.x + m, r.y + y);
            EXPECT_GT(firstRow, 0) << set[i];
            EXPECT_GT(firstCol, 0) << set[i];
        }
    }
    // Nothing outside the rectangles.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (owner[size_t(y * w + x)] < 0) {
                ASSERT_EQ(AlphaAt(atlas, x, y), 0) << x << "," << y;
            }

    // Codes 1 .. 31 draw the same missing-glyph box: shared with share on,
    // each its own rectangle with share off.
    const Rect one = AtlasRect(font->GetCharacter(font->GetCharacterIndex(1)), w, h);
    const Rect two = AtlasRect(font->GetCharacter(font->GetCharacterIndex(2)), w, h);
    // Comparing corners is enough, as rectangles with different corners were shown above not to
    // overlap.
    if (c.share)
        EXPECT_TRUE(one.x == two.x && one.y == two.y);
    else
        EXPECT_FALSE(one.x == two.x && one.y == two.y);
}

// The first two cases differ in share alone, and the second is the one that reaches the branch for
// unshared glyphs.
INSTANTIATE_TEST_SUITE_P(Sizes, FontAtlasTest,
                         ::testing::Values(AtlasCase{16, 0, 1}, AtlasCase{16, 0, 0}, AtlasCase{11, 2, 1},
                                           AtlasCase{40, 1, 1}));

TEST_F(FontCreationTest, ASpaceIsOnePixelAtThePenWithoutMargin)
{
    qzsCreateFontParam param;
    param.faceName = "Arial";
    // An inked glyph would get a border of 3 + 1 pixels on each side; the blank one must ignore
    // the margin and keep its single pixel.
    param.margin = 3;
    param.characters.clear();
    param.characters.add(uint16_t(' '));
    qzcTextureFont* font = qzCreateFont(param, 1);
    ASSERT_NE(font, nullptr);
    const auto& g = font->GetCharacter(0);
    EXPECT_EQ(g.left, -1.0f);
    EXPECT_EQ(g.top, -1.0f);
    EXPECT_EQ(g.right, 0.0f);
    EXPECT_EQ(g.bottom, 0.0f);
    FreeTypeOracle oracle(RunCommand("fc-match -f '%{file}' Arial"), 16);
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(g.advance, oracle.Glyph(' ').advance);
    // Equality alone would also hold if both sides were 0, which is what the oracle answers for a
    // glyph it cannot load.
    EXPECT_GT(g.advance, 0);
}

TEST_F(FontCreationTest, BadRequestsAnswerNullAndLeaveNothingRegistered)
{
    const struct {
        const char* face;
        int size, margin;
        std::string line;
    } cases[] = {
        {nullptr, 16, 0, "qzCreateFont -> font name is NULL\n"},
        {"Arial", 0, 0, "qzCreateFont -> size 0 out of range\n"},
        {"Arial", 5000, 0, "qzCreateFont -> size 5000 out of range\n"},
        {"Arial", 16, -2, "qzCreateFont -> margin -2 out of range\n"},
        {"Arial", 16, 100000, "qzCreateFont -> margin 100000 out of range\n"},
    };
    for (const auto& c : cases) {
        qzsCreateFontParam param;
        param.faceName = c.face;
        param.size = c.size;
        param.margin = c.margin;
        // Cleared for each case, so the expected error must come from this request.
        log.Clear();
        EXPECT_EQ(qzCreateFont(param, 0), nullptr);
        EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine(c.line))) << c.line;
    }
    // The answer is 0 if the refused requests put no texture into the manager.
    EXPECT_EQ(gfx->PurgeTextureManager(), 0);
}

TEST_F(FontCreationTest, ANameHeldByAnotherKindOfTextureGetsNoFont)
{
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    // This is the name a default Arial request builds. Creation finds it taken by a texture that
    // is no qzcTextureFont and must refuse, since its caller would use the answer as a font.
    render->SetName("Arial16w400");
    gfx->AddTexture(render);
    qzsCreateFontParam param;
    param.faceName = "Arial";
    EXPECT_EQ(qzCreateFont(param, 0), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzCreateFont -> \"Arial16w400\" is no font\n")));
}

TEST_F(FontCreationTest, WithoutARendererNoFontIsMade)
{
    gfx->Release();
    gfx = nullptr;
    qzsCreateFontParam param;
    param.faceName = "Arial";
    EXPECT_EQ(qzCreateFont(param, 0), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzCreateFont -> no renderer\n")));
    // TearDown calls Release through gfx, so a renderer has to be back in place before the test
    // ends.
    gfx = static_cast<FontGfx*>(qzCreate(FontGfx::kId));
    gfx->AddRef();
}

// A machine without fonts: the face cannot be opened, and the texture that
// was registered for the request is taken back, so a second request fails
// the same way instead of answering a blank font.
TEST_F(FontCreationTest, AFailedCreationLeavesNoBlankFontBehind)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const std::string config = std::string(::testing::TempDir()) + "zant-no-fonts.conf";
    if (FILE* f = std::fopen(config.c_str(), "w")) {
        // A well-formed configuration that lists no font directory, so fontconfig starts normally
        // and finds no face.
        std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", f);
        std::fclose(f);
    }
    // Runs in a child process, because the changed environment and the configuration fontconfig
    // loads from it must not reach other tests. The variables are set before the child's font
    // requests, and its exit code is 0 only if both requests fail, the name is gone and the error
    // was logged twice.
    EXPECT_EXIT(
        {
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            setenv("FONTCONFIG_PATH", ::testing::TempDir().c_str(), 1);
            qzsCreateFontParam param;
            param.faceName = "Arial";
            const bool first = qzCreateFont(param, 0) == nullptr;
            const bool gone = gfx->FindTexture("Arial16w400") == nullptr;
            const bool second = qzCreateFont(param, 0) == nullptr;
            const bool logged = log.Count(LogLine::Error, ErrorLine("qzCreateFont -> CreateFont\n")) == 2;
            std::exit(first && gone && second && logged ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
