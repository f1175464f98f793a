// Texture kinds: sizes and formats, the font's glyph lookup and table,
// chunks and loading, copies, renderer twins and the animated texture's swap
// for managed equals.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Halvek.h"
#include "tests/engine/scene/scene_fixtures.h"

namespace {

using Glyph = qzcTextureFont::qzslCharacter;

// Tests the texture classes without a graphics device: what size they report, how a font finds its
// glyphs, which chunks they save, what a copy shares with its source and how they work with
// renderer-side twins. Small helpers build glyphs, character sets and bitmaps with known contents
// and list the chunk ids of a saved record. The plain fixture has no renderer, so its textures
// have no twin; a second fixture adds a renderer and makes new renderables come out as a recording
// twin class. That class counts opens and releases in static members, so tests reset them before
// the call they measure. Reference counts are checked along the way to show who holds what.
Glyph MakeGlyph(float base, int32_t advance)
{
    return {base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, advance};
}

// Compares bytes, which works because a record is eight floats and a 32-bit advance, 36 bytes with
// no padding between them. It is stricter than ==: 0.0 and -0.0 count as different.
bool SameGlyph(const Glyph& a, const Glyph& b) { return std::memcmp(&a, &b, sizeof(Glyph)) == 0; }

// Keeps the order given and sorts nothing, so callers list their codes in rising order.
qztArray<uint16_t> Charset(std::initializer_list<uint16_t> codes)
{
    qztArray<uint16_t> set;
    for (uint16_t code : codes)
        set.add(code);
    return set;
}

// The answer is held by nobody yet: the caller puts it into a qztPtr or passes it to a setter that
// takes a reference.
qzcBitmap* MakeBitmap(const char* name, int32_t width, int32_t height, _qzBitmapFormat format)
{
    qzcBitmap* bitmap = New<qzcBitmap>();
    bitmap->SetName(name);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    bitmap->SetFormat(format);
    // The byte count follows from the format's pixel size, so format must be one GetPixelSize
    // knows: at 4 bytes a pixel, 8 x 8 makes 256 bytes. Size and format are set before SetBits,
    // which receives just a pointer and a length.
    std::vector<uint8_t> pixels(size_t(float(width * height) * qzcBaseBitmap::GetPixelSize(format)), 0x5A);
    bitmap->SetBits(pixels.data(), int32_t(pixels.size()));
    return bitmap;
}

// The chunk ids, in order, of the first record of that class in a chunk
// file: header "-QZ-", version, count, count x {class id, index}, then one
// "QZTG" record per object in table order.
std::vector<std::string> ChunkIds(const std::string& bytes, uint32_t classId)
{
    // Copies the four bytes out, since offsets in the string need not be aligned for a direct
    // 32-bit read.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    std::vector<std::string> ids;
    const uint32_t count = u32(8);
    // The header takes 12 bytes and each table entry 8, so with two objects the first record
    // starts at 12 + 16 = 28.
    size_t at = 12 + size_t(count) * 8;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(bytes.substr(at, 4), "QZTG");
        // The size counts the record's body without its own 8 bytes of tag and size.
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // A record does not name its class; the table entry with the same number does, so table
        // and records are walked in step.
        if (u32(12 + size_t(i) * 8) == classId) {
            // A chunk is an id, a length and that many bytes: one holding a 4-byte value moves c
            // on by 8 + 4 = 12.
            for (size_t c = body; c < body + size; c += 8 + u32(c + 4))
                ids.push_back(bytes.substr(c, 4));
            return ids;
        }
        at = body + size;
    }
    // Marks the test as failed and still answers an empty list, so the caller's comparison can go
    // on without a record.
    ADD_FAILURE() << "no record of class " << classId;
    return ids;
}

}  // namespace

class TextureTest : public SceneTest {};

// ------------------------------------------------------------ sizes

TEST_F(TextureTest, EveryKindAnswersItsSizeAndFormatForAnyLevel)
{
    qztPtr<qzcBitmap> bitmap(MakeBitmap("pic", 64, 32, 20));
    qztPtr<qzcTexture> texture(New<qzcTexture>());
    texture->SetBitmap(bitmap);
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    font->SetBitmap(bitmap);
    qztPtr<qzcTextureBackground> background(New<qzcTextureBackground>());
    background->SetBitmap(bitmap);
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    qztPtr<qzcTextureDynamic> dynamic(New<qzcTextureDynamic>());
    qztPtr<qzcTextureAnimated> animated(New<qzcTextureAnimated>());
    qztPtr<qzcTexture> bare(New<qzcTexture>());
    qztPtr<qzcTextureRender> resized(New<qzcTextureRender>());
    resized->SetWidth(128);
    resized->SetHeight(256);
    resized->SetFormat(22);
    qztPtr<qzcTextureDynamic> sized(New<qzcTextureDynamic>());
    sized->SetWidth(300);
    sized->SetHeight(200);
    sized->SetFormat(23);

    // The first three answer from their bitmap, render and dynamic textures from their own fields.
    // Where there is nothing to ask, the answer is 0 x 0 with format -1.
    struct Case {
        const char* what;
        qzcBaseTexture* texture;
        int32_t width, height;
        _qzBitmapFormat format;
    } cases[] = {
        {"bitmap texture", texture.get(), 64, 32, 20},
        {"font", font.get(), 64, 32, 20},
        {"background", background.get(), 64, 32, 20},
        {"new render target", render.get(), 512, 512, 21},
        {"new dynamic", dynamic.get(), 0, 0, -1},
        {"animated", animated.get(), 0, 0, -1},
        {"bitmap texture without bitmap", bare.get(), 0, 0, -1},
        {"render target set", resized.get(), 128, 256, 22},
        {"dynamic set", sized.get(), 300, 200, 23},
    };
    // Levels 1 and 7 must answer the same as level 0: the size is not halved from level to level.
    for (const Case& c : cases)
        for (int32_t level : {0, 1, 7}) {
            EXPECT_EQ(c.texture->GetWidth(level), c.width) << c.what;
            EXPECT_EQ(c.texture->GetHeight(level), c.height) << c.what;
            EXPECT_EQ(c.texture->GetFormat(level), c.format) << c.what;
        }
    EXPECT_EQ(dynamic->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetSourceBitmap(), bitmap.get());
    EXPECT_EQ(render->GetSourceBitmap(), nullptr);
}

TEST_F(TextureTest, ClassRecordsHaveTheirIdsNamesAndParents)
{
    // These ids are written into scene files to say which class to create, so a changed number
    // would break files already saved.
    struct Case {
        qzsClassInfo* record;
        uint32_t id;
        const char* name;
        uint32_t parent;
    } cases[] = {
        {qzcBaseTexture::StaticClass(), 16, "BaseTexture", 2},
        {qzcTexture::StaticClass(), 18, "Texture", 16},
        {qzcTextureFont::StaticClass(), 35, "TextureFont", 18},
        {qzcTextureBackground::StaticClass(), 54, "TextureBackground", 18},
        {qzcTextureRender::StaticClass(), 46, "TextureRender", 16},
        {qzcTextureAnimated::StaticClass(), 68, "TextureAnimated", 16},
        {qzcTextureDynamic::StaticClass(), 85, "TextureDynamic", 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.record->id, c.id);
        EXPECT_STREQ(c.record->name, c.name);
        // Stops on a wrong count, because parents[0] is read next.
        ASSERT_EQ(c.record->parentCount, 1) << c.name;
        EXPECT_EQ(c.record->parents[0].id, c.parent) << c.name;
    }
    // The ids of the table above without 16, the common base. The created object must report the
    // very class asked for, not a parent of it.
    for (uint32_t id : {18u, 35u, 46u, 54u, 68u, 85u}) {
        qztPtr<qzcReference> made(qzCreate(id));
        ASSERT_NE(made.get(), nullptr) << id;
        EXPECT_EQ(made->Class()->id, id);
    }
}

// ------------------------------------------------------------ font table

TEST_F(TextureTest, CharacterIndexFindsCodesAndSendsOthersToTheLastGlyph)
{
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    // Four codes and, below, four glyphs with no extra one: the last glyph serves both its own
    // code and the unknown ones.
    font->SetCharset(Charset({32, 65, 66, 67}));
    for (int32_t i = 0; i < 4; ++i)
        font->SetCharacter(i, MakeGlyph(float(i), i));
    // The misses lie below the set (0), in its gap (33) and above it (68, 0xFFFF). They land on
    // index 3, which is also the true answer for 67.
    const struct {
        uint16_t code;
        int32_t index;
    } cases[] = {{32, 0}, {65, 1}, {66, 2}, {67, 3}, {68, 3}, {33, 3}, {0, 3}, {0xFFFF, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(font->GetCharacterIndex(c.code), c.index) << c.code;
}

TEST_F(TextureTest, CharacterIndexAgreesWithASortedSearchOverRandomSets)
{
    // A fixed seed, so a failure comes back with the same sets and probes.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint16_t> codes;
        const int n = 1 + int(random() % 300);
        // Draws until there are n different codes; a repeated one would make the expected index
        // ambiguous.
        while (int(codes.size()) < n) {
            const uint16_t code = uint16_t(random());
            if (std::find(codes.begin(), codes.end(), code) == codes.end())
                codes.push_back(code);
        }
        std::sort(codes.begin(), codes.end());
        qztArray<uint16_t> set;
        for (uint16_t code : codes)
            set.add(code);
        qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
        font->SetCharset(set);
        font->SetCharacter(n, MakeGlyph(0, 0));  // n + 1 glyphs: the last stands in
        // Random steps of 1 to 97 cross the whole 16-bit range. The probe is 32 bits wide, so it
        // can pass 0xFFFF and end the loop instead of wrapping.
        for (uint32_t probe = 0; probe < 0x10000; probe += 1 + random() % 97) {
            const auto at = std::lower_bound(codes.begin(), codes.end(), uint16_t(probe));
            // lower_bound finds the first code not below the probe; just an exact match gives its
            // position, and a gap or the end gives n, the extra glyph.
            const int32_t expected = at != codes.end() && *at == probe ? int32_t(at - codes.begin()) : n;
            ASSERT_EQ(font->GetCharacterIndex(uint16_t(probe)), expected) << probe;
        }
        // The random probes may step over codes of the set, so each of them is also asked for
        // directly.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(font->GetCharacterIndex(codes[size_t(i)]), i);
    }
}

TEST_F(TextureTest, CharacterIndexOfAnEmptySetIsTheLastGlyph)
{
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    // The answer is the glyph count minus one, which is -1 for an empty table; a caller must check
    // it before using it as an index.
    EXPECT_EQ(font->GetCharacterIndex(65), -1);
    // Setting index 1 makes two records although there is no character set, so the last index
    // becomes 1.
    font->SetCharacter(1, MakeGlyph(1, 1));
    EXPECT_EQ(font->GetCharacterIndex(65), 1);
}

TEST_F(TextureTest, SetCharacterBeyondTheTableGrowsIt)
{
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    font->SetCharacter(0, MakeGlyph(10, 1));
    font->SetCharacter(1, MakeGlyph(20, 2));
    const Glyph r = MakeGlyph(30, 3);
    // Index 5 on a table of two makes it six long, and the two older records must come through the
    // growth unchanged.
    EXPECT_TRUE(font->SetCharacter(5, r));
    ASSERT_EQ(font->GetCharacterCount(), 6);
    EXPECT_TRUE(SameGlyph(font->GetCharacter(5), r));
    EXPECT_TRUE(SameGlyph(font->GetCharacter(0), MakeGlyph(10, 1)));
    EXPECT_TRUE(SameGlyph(font->GetCharacter(1), MakeGlyph(20, 2)));
    // A negative index is refused and leaves the table as it was.
    EXPECT_FALSE(font->SetCharacter(-1, r));
    EXPECT_EQ(font->GetCharacterCount(), 6);
}

TEST_F(TextureTest, CharsetIsCopiedInAndOut)
{
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    qztArray<uint16_t> set = Charset({1, 2, 3});
    font->SetCharset(set);
    // Changes the caller's array after the call: the font must still hold 1 in that place.
    set[0] = 9;
    qztArray<uint16_t> out = font->GetCharset();
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0], 1);
    // Changes the array that was handed out: a fresh GetCharset must still show 2.
    out[1] = 9;
    EXPECT_EQ(font->GetCharset()[1], 2);
}

// ------------------------------------------------------------ chunks

TEST_F(TextureTest, FontWithoutGlyphsWritesNoGlyphChunks)
{
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    font->SetName("Face16w400");
    qztPtr<qzcBitmap> atlas(MakeBitmap("Face16w400", 8, 8, 21));
    font->SetBitmap(atlas);
    // The height and the three alignments are written though nobody set them, while the empty
    // glyph table and character set leave no chunk.
    EXPECT_EQ(ChunkIds(SaveToBytes(font), 35),
              (std::vector<std::string>{"name", "bmap", "hght", "top ", "btom", "cter"}));
}

TEST_F(TextureTest, KindsWriteTheirChunksInOrder)
{
    qztPtr<qzcBitmap> bitmap(MakeBitmap("pic", 4, 4, 21));
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    font->SetName("F");
    font->SetCharset(Charset({65}));
    // Setting index 1 gives two glyphs for the single code, the extra one included, which is the
    // least a font needs to load with its table.
    font->SetCharacter(1, MakeGlyph(1, 1));
    qztPtr<qzcTextureBackground> background(New<qzcTextureBackground>());
    background->SetName("B");
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    render->SetName("R");
    qztPtr<qzcTextureAnimated> animated(New<qzcTextureAnimated>());
    animated->SetName("A");
    qztPtr<qzcTextureDynamic> dynamic(New<qzcTextureDynamic>());
    dynamic->SetName("D");
    qztPtr<qzcTexture> plain(New<qzcTexture>());
    plain->SetName("T");
    plain->SetBitmap(bitmap);

    using Ids = std::vector<std::string>;
    // A reference to nothing leaves no chunk.
    EXPECT_EQ(ChunkIds(SaveToBytes(font), 35), (Ids{"name", "hght", "top ", "btom", "cter", "clst", "cset"}));
    EXPECT_EQ(ChunkIds(SaveToBytes(background), 54), (Ids{"name"}));
    // A render target writes format and size even when untouched, whereas the dynamic texture
    // below leaves its size and format out of the file.
    EXPECT_EQ(ChunkIds(SaveToBytes(render), 46), (Ids{"name", "fmt ", "widt", "heig"}));
    EXPECT_EQ(ChunkIds(SaveToBytes(animated), 68), (Ids{"name"}));
    EXPECT_EQ(ChunkIds(SaveToBytes(dynamic), 85), (Ids{"name"}));
    EXPECT_EQ(ChunkIds(SaveToBytes(plain), 18), (Ids{"name", "bmap"}));
    // The same objects are saved again with their references set, which shows where bmap, zbuf and
    // cloc take their place among the other chunks.
    font->SetBitmap(bitmap);
    background->SetBitmap(bitmap);
    background->SetZBuffer(bitmap);
    qztPtr<qzcClock> clock(New<qzcClock>());
    animated->SetClock(clock);
    EXPECT_EQ(ChunkIds(SaveToBytes(font), 35), (Ids{"name", "bmap", "hght", "top ", "btom", "cter", "clst", "cset"}));
    EXPECT_EQ(ChunkIds(SaveToBytes(background), 54), (Ids{"name", "bmap", "zbuf"}));
    EXPECT_EQ(ChunkIds(SaveToBytes(animated), 68), (Ids{"name", "cloc"}));

    // Files that wrote -1 for a missing reference read as before.
    SceneFileBuilder file;
    const int32_t top = file.AddTop(54);
    // -1 is the index that names no object, so both pointers must come out null.
    file.Chunk(top, "bmap", SceneFileBuilder::Refs({-1})).Chunk(top, "zbuf", SceneFileBuilder::Refs({-1}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<qzcTextureBackground*>(loaded.get())->GetBitmap(), nullptr);
    EXPECT_EQ(static_cast<qzcTextureBackground*>(loaded.get())->GetZBuffer(), nullptr);
}

TEST_F(TextureTest, FontSurvivesSaveAndLoad)
{
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    font->SetName("Face12w700");
    qztPtr<qzcBitmap> atlas(MakeBitmap("Face12w700", 8, 8, 21));
    font->SetBitmap(atlas);
    font->SetHeight(14.0f);
    font->SetAlignTop(-9.0f);
    font->SetAlignBottom(3.0f);
    font->SetAlignCenter(-3.0f);
    // Two codes and three glyphs: after loading, 65 must find its own record 1, and the unknown 66
    // the extra record 2.
    font->SetCharset(Charset({32, 65}));
    for (int32_t i = 0; i < 3; ++i)
        font->SetCharacter(i, MakeGlyph(float(10 * i), 5 + i));

    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(font));
    ASSERT_NE(loaded.get(), nullptr);
    // Confirms the class before the unchecked cast on the next line.
    ASSERT_EQ(loaded->Class()->id, 35u);
    qzcTextureFont* back = static_cast<qzcTextureFont*>(loaded.get());
    EXPECT_STREQ(back->GetName(), "Face12w700");
    EXPECT_EQ(back->GetHeight(), 14.0f);
    EXPECT_EQ(back->GetAlignTop(), -9.0f);
    EXPECT_EQ(back->GetAlignBottom(), 3.0f);
    EXPECT_EQ(back->GetAlignCenter(), -3.0f);
    ASSERT_EQ(back->GetCharacterCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SameGlyph(back->GetCharacter(i), MakeGlyph(float(10 * i), 5 + i)));
    EXPECT_EQ(back->GetCharacterIndex(65), 1);
    EXPECT_EQ(back->GetCharacterIndex(66), 2);
    ASSERT_NE(back->GetBitmap(), nullptr);
    EXPECT_STREQ(back->GetBitmap()->GetName(), "Face12w700");
    EXPECT_EQ(back->GetWidth(0), 8);
}

// A glyph table shorter than the character set plus its stand-in would let
// lookups run past the records: such a font loads without glyphs.
TEST_F(TextureTest, FontWhoseGlyphsDoNotCoverItsCharsetLoadsEmpty)
{
    // A set of n codes needs at least n + 1 glyphs: 2 glyphs for 2 codes are refused, 3 are kept,
    // and so are 5, a surplus.
    struct Case {
        int glyphs;
        int codes;
        bool kept;
    } cases[] = {{2, 2, false}, {1, 3, false}, {0, 2, false}, {3, 2, true}, {5, 2, true}};
    for (const Case& c : cases) {
        SceneFileBuilder file;
        // The sole object of the file, so it becomes the top record without AddTop; no chunk
        // refers to it.
        const int32_t font = file.Add(35);
        std::string records, codes;
        // A record is nine 32-bit words: eight coordinates, left 0 here, then the advance.
        for (int i = 0; i < c.glyphs; ++i)
            for (int w = 0; w < 9; ++w)
                records += SceneFileBuilder::U32(w == 8 ? uint32_t(i) : 0u);
        // Codes are 16 bits wide with the low byte first, so 65 becomes the bytes 65, 0. The brace
        // list keeps the zero byte, which a C string would end at.
        for (int i = 0; i < c.codes; ++i)
            codes += std::string{char(65 + i), 0};
        // With no glyphs the chunk is left out altogether, so the check has to work for a file
        // that carries a character set and nothing else.
        if (c.glyphs)
            file.Chunk(font, "clst", records);
        file.Chunk(font, "cset", codes);
        log.Clear();
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr);
        qzcTextureFont* back = static_cast<qzcTextureFont*>(loaded.get());
        if (c.kept) {
            EXPECT_EQ(back->GetCharacterCount(), c.glyphs);
            EXPECT_EQ(back->GetCharset().size(), c.codes);
            EXPECT_EQ(back->GetCharacterIndex(65), 0);
            // 90 is not among the two codes, so it gets the last glyph: index 4 of five.
            EXPECT_EQ(back->GetCharacterIndex(90), c.glyphs - 1);
        } else {
            // Both tables are dropped together. A character set kept alone would still send a
            // lookup to an index that has no record.
            EXPECT_EQ(back->GetCharacterCount(), 0) << c.glyphs << " " << c.codes;
            EXPECT_EQ(back->GetCharset().size(), 0);
            EXPECT_EQ(back->GetCharacterIndex(65), -1);
            EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcTextureFont::LoadChunk -> " + std::to_string(c.glyphs) +
                                                          " glyphs for " + std::to_string(c.codes) +
                                                          " characters\n")));
        }
    }
}

TEST_F(TextureTest, RenderTargetAndBackgroundSurviveSaveAndLoad)
{
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    render->SetName("target");
    render->SetWidth(320);
    render->SetHeight(240);
    render->SetFormat(22);
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(render));
    ASSERT_NE(loaded.get(), nullptr);
    qzcTextureRender* back = static_cast<qzcTextureRender*>(loaded.get());
    EXPECT_EQ(back->GetWidth(0), 320);
    EXPECT_EQ(back->GetHeight(0), 240);
    EXPECT_EQ(back->GetFormat(0), 22);

    qztPtr<qzcTextureBackground> background(New<qzcTextureBackground>());
    background->SetName("bg");
    // No local pointer is kept to either bitmap, so the background is what keeps them alive.
    background->SetBitmap(MakeBitmap("colour", 16, 8, 21));
    background->SetZBuffer(MakeBitmap("depth", 16, 8, 20));
    // Assigning to loaded lets go of the first object, so back must not be used from here on.
    loaded = LoadFromBytes(SaveToBytes(background));
    ASSERT_NE(loaded.get(), nullptr);
    qzcTextureBackground* bg = static_cast<qzcTextureBackground*>(loaded.get());
    ASSERT_NE(bg->GetBitmap(), nullptr);
    ASSERT_NE(bg->GetZBuffer(), nullptr);
    EXPECT_STREQ(bg->GetBitmap()->GetName(), "colour");
    EXPECT_STREQ(bg->GetZBuffer()->GetName(), "depth");
    EXPECT_EQ(bg->GetWidth(0), 16);
}

TEST_F(TextureTest, AnimatedTextureSurvivesSaveAndLoadAndDropsItselfFromItsList)
{
    qztPtr<qzcTextureAnimated> animated(New<qzcTextureAnimated>());
    animated->SetName("anim");
    for (const char* name : {"f0", "f1"}) {
        qzcTexture* frame = New<qzcTexture>();
        frame->SetName(name);
        animated->AddTexture(frame);
    }
    animated->SetClock(New<qzcClock>());
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(animated));
    ASSERT_NE(loaded.get(), nullptr);
    qzcTextureAnimated* back = static_cast<qzcTextureAnimated*>(loaded.get());
    ASSERT_EQ(back->GetTextureCount(), 2);
    EXPECT_STREQ(back->GetTexture(1)->GetName(), "f1");
    EXPECT_NE(back->GetClock(), nullptr);
    // An index past the end or below 0 answers null instead of reading outside the list.
    EXPECT_EQ(back->GetTexture(2), nullptr);
    EXPECT_EQ(back->GetTexture(-1), nullptr);

    // A file whose animated texture lists itself and a clock that is no clock.
    SceneFileBuilder file;
    // The frame gets index 1 and the top index 0, so the list below reads 1, 0, -1 in the file.
    const int32_t frame = file.Add(18);
    const int32_t self = file.AddTop(68);
    file.Chunk(self, "ltex", SceneFileBuilder::Refs({frame, self, -1}));
    // Points the clock at the plain texture; the loader has to check the class, since storing it
    // would make later clock calls run on a texture.
    file.Chunk(self, "cloc", SceneFileBuilder::Refs({frame}));
    log.Clear();
    loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    back = static_cast<qzcTextureAnimated*>(loaded.get());
    // The frame alone stays. An entry for the texture itself would be a reference it holds on its
    // own object, which would keep its count from reaching 0, and -1 names nothing.
    EXPECT_EQ(back->GetTextureCount(), 1);
    EXPECT_EQ(back->GetTexture(0)->Class()->id, 18u);
    EXPECT_EQ(back->GetClock(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcTextureAnimated::LoadChunk -> the texture lists itself\n")));
}

TEST_F(TextureTest, SetTextureReplacesOnlyExistingElements)
{
    qztPtr<qzcTextureAnimated> animated(New<qzcTextureAnimated>());
    qztPtr<qzcTexture> a(New<qzcTexture>()), b(New<qzcTexture>());
    animated->AddTexture(a);
    // Element 0 exists, so b takes its place and the reference to a is dropped. Element 1 lies
    // past the end, and the next call must neither append nor keep a reference.
    animated->SetTexture(0, b);
    animated->SetTexture(1, a);
    ASSERT_EQ(animated->GetTextureCount(), 1);
    EXPECT_EQ(animated->GetTexture(0), b.get());
    // One for the test's own pointer; b has a second one from the list.
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(b->GetCount(), 2);
}

// ------------------------------------------------------------ copies

TEST_F(TextureTest, CopiesCloneBitmapsAndCopyTheirFields)
{
    qztPtr<qzcTextureFont> font(New<qzcTextureFont>());
    font->SetName("Face");
    font->SetBitmap(MakeBitmap("atlas", 32, 16, 21));
    font->SetHeight(11.0f);
    font->SetAlignTop(-8.0f);
    font->SetAlignBottom(2.0f);
    font->SetAlignCenter(-3.0f);
    font->SetCharset(Charset({65, 66}));
    for (int32_t i = 0; i < 3; ++i)
        font->SetCharacter(i, MakeGlyph(float(i), i));
    qztPtr<qzcReference> copied(font->Copy());
    ASSERT_NE(copied.get(), nullptr);
    qzcTextureFont* copy = static_cast<qzcTextureFont*>(copied.get());
    EXPECT_STREQ(copy->GetName(), "Face");
    ASSERT_NE(copy->GetBitmap(), nullptr);
    // Another pointer with the same name: the bitmap is cloned, so the two fonts do not write into
    // one atlas.
    EXPECT_NE(copy->GetBitmap(), font->GetBitmap());
    EXPECT_STREQ(copy->GetBitmap()->GetName(), "atlas");
    EXPECT_EQ(copy->GetWidth(0), 32);
    EXPECT_EQ(copy->GetHeight(0), 16);
    // Without a level this is the font's own height, 11; with one, as above, it is the bitmap's,
    // 16.
    EXPECT_EQ(copy->GetHeight(), 11.0f);
    EXPECT_EQ(copy->GetAlignTop(), -8.0f);
    EXPECT_EQ(copy->GetAlignBottom(), 2.0f);
    EXPECT_EQ(copy->GetAlignCenter(), -3.0f);
    ASSERT_EQ(copy->GetCharacterCount(), 3);
    EXPECT_TRUE(SameGlyph(copy->GetCharacter(2), MakeGlyph(2, 2)));
    EXPECT_EQ(copy->GetCharacterIndex(66), 1);

    qztPtr<qzcTextureBackground> background(New<qzcTextureBackground>());
    background->SetBitmap(MakeBitmap("colour", 4, 4, 21));
    background->SetZBuffer(MakeBitmap("depth", 4, 4, 20));
    // The assignment lets go of the copied font, so copy is no longer valid after it.
    copied = background->Copy();
    qzcTextureBackground* bg = static_cast<qzcTextureBackground*>(copied.get());
    ASSERT_NE(bg->GetZBuffer(), nullptr);
    EXPECT_NE(bg->GetZBuffer(), background->GetZBuffer());
    EXPECT_STREQ(bg->GetZBuffer()->GetName(), "depth");

    qztPtr<qzcTextureAnimated> animated(New<qzcTextureAnimated>());
    qztPtr<qzcTexture> frame(New<qzcTexture>());
    frame->SetName("f");
    animated->AddTexture(frame);
    // Lists one frame twice, to check that copying makes one clone for it and enters that clone in
    // both places.
    animated->AddTexture(frame);
    animated->SetClock(New<qzcClock>());
    copied = animated->Copy();
    qzcTextureAnimated* anim = static_cast<qzcTextureAnimated*>(copied.get());
    ASSERT_EQ(anim->GetTextureCount(), 2);
    EXPECT_NE(anim->GetTexture(0), frame.get());
    EXPECT_EQ(anim->GetTexture(0), anim->GetTexture(1));  // shared once in the copy too
    EXPECT_STREQ(anim->GetTexture(0)->GetName(), "f");
    EXPECT_NE(anim->GetClock(), nullptr);
    EXPECT_NE(anim->GetClock(), animated->GetClock());
}

// Gives Init an address to compare with; the test that uses it does not run it.
void FillNothing(qzcTextureDynamic*) {}

TEST_F(TextureTest, CopyOfADynamicTextureHasTheNameOnly)
{
    qztPtr<qzcTextureDynamic> dynamic(New<qzcTextureDynamic>());
    dynamic->SetName("live");
    dynamic->SetWidth(64);
    dynamic->SetHeight(32);
    dynamic->SetFormat(22);
    dynamic->SetMipmapCount(3);
    int user = 0;
    dynamic->Init(&FillNothing, &user);
    EXPECT_EQ(dynamic->GetCallback(), &FillNothing);
    EXPECT_EQ(dynamic->GetUserData(), &user);
    qztPtr<qzcReference> copied(dynamic->Copy());
    qzcTextureDynamic* copy = static_cast<qzcTextureDynamic*>(copied.get());
    EXPECT_STREQ(copy->GetName(), "live");
    // The copy looks like a freshly made dynamic texture: 0 x 0, format -1, one level and no
    // callback. Whoever wants to use it has to set these and call Init.
    EXPECT_EQ(copy->GetWidth(0), 0);
    EXPECT_EQ(copy->GetHeight(0), 0);
    EXPECT_EQ(copy->GetFormat(0), -1);
    EXPECT_EQ(copy->GetMipmapCount(), 1);
    EXPECT_EQ(copy->GetCallback(), nullptr);
    EXPECT_EQ(copy->GetUserData(), nullptr);
    qzsTextureDynamic view{};
    EXPECT_EQ(copy->Lock(&view), nullptr);  // no renderer, no twin
}

// ------------------------------------------------------------ renderer twins

namespace {

// A texture twin that records what the renderer asks of it; Do(0, view)
// answers the view while its texture's callback runs, as a device twin does.
class TextureTwin : public qzcRenderable {
    QZ_CLASS(TextureTwin)
public:
    static constexpr uint32_t kId = 0xFF000801u;
    // Static, so they count across the twins of different textures; lastOwner is the texture most
    // recently opened or released.
    static int inits, releases;
    static void* lastOwner;
    int32_t picture = 0;  // stands for the rendered pixels a copy carries
    // True just while Frame runs the callback; Do answers null at other times.
    bool filling = false;

    qzEcode InitGfx(void* owner) override
    {
        ++inits;
        lastOwner = owner;
        return qzOK;
    }
    void ReleaseGfx(void* owner) override
    {
        ++releases;
        lastOwner = owner;
    }
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override
    {
        // The cast needs a source of this same class, which holds while the fixture makes
        // renderables come out as TextureTwin.
        picture = static_cast<TextureTwin*>(source)->picture;
        return qzcRenderable::CopyIt(source, clonage);
    }
    void* Do(int32_t command, ...) override
    {
        va_list args;
        va_start(args, command);
        // Read before the command is looked at, so a caller has to pass a view pointer after the
        // command, whatever the command is.
        qzsTextureDynamic* view = va_arg(args, qzsTextureDynamic*);
        va_end(args);
        if (command != 0 || !filling)
            return nullptr;
        // Leaves a mark in the caller's view; the lock test looks for 16 to see that the request
        // reached this twin.
        view->pitch = 16;
        return view;
    }
    // What a device twin does once per frame.
    void Frame()
    {
        // Frame may be called just on the twin of a dynamic texture, because the owner is cast
        // without a check.
        qzcTextureDynamic* texture = static_cast<qzcTextureDynamic*>(GetOwner());
        // Raised before the callback and lowered after it, since the callback's Lock comes back to
        // Do on this same twin.
        filling = true;
        if (texture->GetCallback())
            texture->GetCallback()(texture);
        filling = false;
    }

protected:
    TextureTwin() = default;
};

int TextureTwin::inits, TextureTwin::releases;
void* TextureTwin::lastOwner;

// The id has to match kId, which the tests compare with the class of the twin they get.
QZ_DEFINE_CLASS(TextureTwin, TextureTwin, 0xFF000801u, {1})

class TextureGfx : public qzcGfx {
    QZ_CLASS(TextureGfx)
public:
    static constexpr uint32_t kId = 0xFF000802u;

protected:
    TextureGfx() = default;
};

QZ_DEFINE_CLASS(TextureGfx, TextureGfx, 0xFF000802u, {19})

}  // namespace

// Adds a renderer and the recording twin to the texture fixture. The order in SetUp matters:
// classes are registered before they are linked or created, and the counters are cleared before a
// test makes its textures.
class TextureGfxTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        ASSERT_EQ(qzRegisterUserClass(TextureTwin::StaticClass()), qzOK);
        ASSERT_EQ(qzRegisterUserClass(TextureGfx::StaticClass()), qzOK);
        // From here on a request for a qzcRenderable yields a TextureTwin, so textures made by the
        // tests carry one.
        qzcRenderable::StaticClass()->overrideLink = TextureTwin::StaticClass();
        TextureTwin::inits = TextureTwin::releases = 0;
        TextureTwin::lastOwner = nullptr;
        gfx = static_cast<TextureGfx*>(qzCreate(TextureGfx::kId));
        ASSERT_NE(gfx, nullptr);
        gfx->AddRef();
    }
    void TearDown() override
    {
        // The renderer goes first, while its class is still registered.
        gfx->Release();
        // The links live in class records that outlast the test, so they are cleared before the
        // classes they point to are unregistered.
        qzcRenderable::StaticClass()->overrideLink = nullptr;
        qzcGfx::StaticClass()->overrideLink = nullptr;
        qzUnregisterUserClass(TextureGfx::StaticClass());
        qzUnregisterUserClass(TextureTwin::StaticClass());
        TextureTest::TearDown();
    }
    TextureGfx* gfx = nullptr;
};

TEST_F(TextureGfxTest, EveryKindTakesATwinThatOpensAndClosesWithIt)
{
    for (uint32_t id : {18u, 35u, 46u, 54u, 68u, 85u}) {
        qztPtr<qzcReference> made(qzCreate(id));
        qzcBaseTexture* texture = static_cast<qzcBaseTexture*>(made.get());
        ASSERT_NE(texture->GetRender(), nullptr) << id;
        EXPECT_EQ(texture->GetRender()->Class()->id, TextureTwin::kId);
        // The twin reports back the texture it was made for, which Frame and the owner checks
        // below depend on.
        EXPECT_EQ(texture->GetRender()->GetOwner(), static_cast<void*>(texture));
        // Reset for each kind, so that a count of 1 belongs to this texture's twin alone.
        TextureTwin::inits = TextureTwin::releases = 0;
        EXPECT_EQ(texture->InitGfx(0, nullptr), qzOK);
        EXPECT_EQ(TextureTwin::inits, 1) << id;
        EXPECT_EQ(TextureTwin::lastOwner, static_cast<void*>(texture));
        texture->ReleaseGfx(0, nullptr);
        EXPECT_EQ(TextureTwin::releases, 1) << id;
    }
}

TEST_F(TextureGfxTest, AnimatedTextureTakesTheManagedEqualsOfItsTextures)
{
    qztPtr<qzcTexture> managedA(New<qzcTexture>()), managedB(New<qzcTexture>());
    managedA->SetName("wall");
    managedB->SetName("floor");
    // The name is still free, so the manager takes the texture and answers that same pointer.
    ASSERT_EQ(gfx->AddTexture(managedA), managedA.get());
    ASSERT_EQ(gfx->AddTexture(managedB), managedB.get());

    qztPtr<qzcTextureAnimated> animated(New<qzcTextureAnimated>());
    qztPtr<qzcTexture> ownA(New<qzcTexture>()), ownB(New<qzcTexture>()), fresh(New<qzcTexture>());
    ownA->SetName("wall");
    ownB->SetName("floor");
    fresh->SetName("sky");
    animated->AddTexture(ownA);
    animated->AddTexture(ownB);
    animated->AddTexture(fresh);
    TextureTwin::inits = 0;
    // Opening runs each listed texture past the manager by name: "wall" and "floor" are known, so
    // the managed ones replace the test's own, while "sky" is new and gets added.
    EXPECT_EQ(animated->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(animated->GetTexture(0), managedA.get());
    EXPECT_EQ(animated->GetTexture(1), managedB.get());
    EXPECT_EQ(animated->GetTexture(2), fresh.get());
    EXPECT_EQ(gfx->FindTexture("sky"), fresh.get());  // joined the manager
    EXPECT_EQ(ownA->GetCount(), 1);                   // only the test holds it now
    EXPECT_EQ(TextureTwin::inits, 4);                 // three listed, then its own
}

TEST_F(TextureGfxTest, AnimatedTexturesListingEachOtherOpenOnce)
{
    qztPtr<qzcTextureAnimated> a(New<qzcTextureAnimated>()), b(New<qzcTextureAnimated>());
    a->SetName("a");
    b->SetName("b");
    a->SetTexture(0, b);  // out of range: nothing
    EXPECT_EQ(a->GetTextureCount(), 0);
    qztPtr<qzcTexture> frame(New<qzcTexture>());
    frame->SetName("frame");
    // SetTexture replaces existing elements and appends none, so each list first needs one. The
    // frame just holds the place and is gone from both lists before they are opened.
    a->AddTexture(frame);
    b->AddTexture(frame);
    a->SetTexture(0, b);
    b->SetTexture(0, a);
    TextureTwin::inits = 0;
    // Opening a opens b, which lists a again. The second visit to a must stop there, or the calls
    // would go round without end; that leaves one open for each of the two.
    EXPECT_EQ(a->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(TextureTwin::inits, 2);
    b->SetTexture(0, nullptr);  // break the cycle so both are freed
}

TEST_F(TextureGfxTest, CopyOfARenderTargetCarriesItsTwinsPicture)
{
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    render->SetName("mirror");
    render->SetWidth(256);
    // Stands for pixels drawn on the device. The number lives in the twin, not in the texture, so
    // it can reach the copy just through the twin's CopyIt.
    static_cast<TextureTwin*>(render->GetRender())->picture = 42;
    qztPtr<qzcReference> copied(render->Copy());
    qzcTextureRender* copy = static_cast<qzcTextureRender*>(copied.get());
    EXPECT_STREQ(copy->GetName(), "mirror");
    EXPECT_EQ(copy->GetWidth(0), 256);
    ASSERT_NE(copy->GetRender(), nullptr);
    EXPECT_NE(copy->GetRender(), render->GetRender());
    EXPECT_EQ(static_cast<TextureTwin*>(copy->GetRender())->picture, 42);
    // The new twin must name the copy as its owner; left at the source, its calls would go to the
    // wrong texture and to a freed one once the source is gone.
    EXPECT_EQ(copy->GetRender()->GetOwner(), static_cast<void*>(copy));
    EXPECT_EQ(copy->GetRender()->GetCount(), 1);
}

namespace {
// Carries the answer of Lock out of the callback, which has no result of its own to give back to
// the test.
qzsTextureDynamic* lockedView;
void FillOnce(qzcTextureDynamic* texture)
{
    // Static, because the test reads the view through lockedView after the callback has returned.
    // It is cleared on the next line, so a pitch of 16 must come from the Lock that follows.
    static qzsTextureDynamic view;
    view = {};
    lockedView = texture->Lock(&view);
}
}  // namespace

TEST_F(TextureGfxTest, DynamicTextureLocksOnlyWhileItsCallbackRuns)
{
    qztPtr<qzcTextureDynamic> dynamic(New<qzcTextureDynamic>());
    dynamic->Init(&FillOnce, nullptr);
    qzsTextureDynamic view{};
    // The callback is installed but not running, so filling is false, the twin's Do answers null
    // and Lock passes that on.
    EXPECT_EQ(dynamic->Lock(&view), nullptr);
    lockedView = nullptr;
    // Frame raises filling and calls FillOnce, whose Lock reaches Do and comes back with the view,
    // pitch 16.
    static_cast<TextureTwin*>(dynamic->GetRender())->Frame();
    ASSERT_NE(lockedView, nullptr);
    EXPECT_EQ(lockedView->pitch, 16);
}

TEST_F(TextureGfxTest, TexturesOfOneNameAreSharedThroughTheManager)
{
    qztPtr<qzcBitmap> bitmap(MakeBitmap("pic", 8, 8, 21));
    qztPtr<qzcTexture> first(New<qzcTexture>()), second(New<qzcTexture>());
    first->SetName("pic");
    first->SetBitmap(bitmap);
    second->SetName("pic");
    second->SetBitmap(bitmap);
    EXPECT_EQ(gfx->AddTexture(first), first.get());
    log.Clear();
    // The name is taken, so the manager answers the texture it already has and second stays
    // outside. Callers have to go on with the answer, not with what they passed in.
    EXPECT_EQ(gfx->AddTexture(second), first.get());
    EXPECT_TRUE(log.lines.empty());  // same class, same bitmap: nothing to report
    // Under the same name but with another bitmap, the registered texture still wins; the
    // difference leads to a warning, not to a replacement.
    second->SetBitmap(MakeBitmap("other", 8, 8, 21));
    EXPECT_EQ(gfx->AddTexture(second), first.get());
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcGfx::AddTexture -> different bitmaps for \"pic\"\n")));
}

// ------------------------------------------------------------ render bitmaps

TEST_F(TextureTest, CopyTextureRenderToTextureRefusesWrongKindsAndNulls)
{
    qztPtr<qzcTexture> plain(New<qzcTexture>()), target(New<qzcTexture>());
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    qztPtr<qzcBitmap> bitmap(MakeBitmap("keep", 4, 4, 21));
    target->SetBitmap(bitmap);
    // A plain texture posing as a render target.
    EXPECT_EQ(qzCopyTextureRenderToTexture(reinterpret_cast<qzcTextureRender*>(plain.get()), target), qzFAIL);
    // Passes the render target where a plain texture is wanted; the static type is right, so the
    // refusal has to come from the object's class record.
    EXPECT_EQ(qzCopyTextureRenderToTexture(render, reinterpret_cast<qzcTexture*>(render.get())), qzFAIL);
    EXPECT_EQ(qzCopyTextureRenderToTexture(nullptr, target), qzFAIL);
    EXPECT_EQ(qzCopyTextureRenderToTexture(render, nullptr), qzFAIL);
    // A refusal changes nothing: the target keeps its bitmap, and the count of 1 is the test's own
    // pointer.
    EXPECT_EQ(target->GetBitmap(), bitmap.get());
    EXPECT_EQ(render->GetCount(), 1);
}

TEST_F(TextureTest, RenderBitmapSnapshotsTheTargetAndLivesWithTheTexture)
{
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    render->SetWidth(320);
    render->SetHeight(200);
    render->SetFormat(22);
    // Held by a raw pointer and one manual reference, so that the Release near the end can destroy
    // the texture in the middle of the test.
    qzcTexture* target = New<qzcTexture>();
    target->AddRef();
    ASSERT_EQ(qzCopyTextureRenderToTexture(render, target), qzOK);
    ASSERT_NE(target->GetBitmap(), nullptr);
    ASSERT_EQ(target->GetBitmap()->Class()->id, 39u);
    qzcBitmapRender* bitmap = static_cast<qzcBitmapRender*>(target->GetBitmap());
    // The texture is the bitmap's one holder, which is why releasing the texture below also frees
    // the bitmap.
    EXPECT_EQ(bitmap->GetCount(), 1);
    EXPECT_EQ(bitmap->GetTexture(), render.get());
    EXPECT_EQ(target->GetWidth(0), 320);
    EXPECT_EQ(target->GetHeight(0), 200);
    EXPECT_EQ(target->GetFormat(0), 22);
    // The test's pointer and the new bitmap's reference to its source.
    EXPECT_EQ(render->GetCount(), 2);
    render->SetWidth(64);  // a snapshot: later changes do not follow
    EXPECT_EQ(target->GetWidth(0), 320);
    // Detaching gives the reference back, yet the width stays at 320, since the size was stored in
    // the bitmap when it was made.
    bitmap->SetTexture(nullptr);
    EXPECT_EQ(render->GetCount(), 1);
    EXPECT_EQ(bitmap->GetWidth(), 320);
    bitmap->SetTexture(render);
    EXPECT_EQ(render->GetCount(), 2);
    target->Release();  // frees the texture, then the bitmap, then its reference
    EXPECT_EQ(render->GetCount(), 1);
}

TEST_F(TextureTest, RenderBitmapStoresAndCopiesNoTexture)
{
    qztPtr<qzcTextureRender> render(New<qzcTextureRender>());
    render->SetWidth(128);
    render->SetHeight(64);
    qztPtr<qzcBitmapRender> bitmap(New<qzcBitmapRender>());
    bitmap->SetName("view");
    // Takes over the target's size along with the reference: the bitmap's width and height are not
    // set here, yet the copy below reports 128 x 64.
    bitmap->SetTexture(render);
    // None of the six chunks refers to the render target, so the loaded bitmap has no texture.
    EXPECT_EQ(ChunkIds(SaveToBytes(bitmap), 39), (std::vector<std::string>{"name", "flag", "wdth", "hgth", "fmt ", "mipc"}));
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(bitmap));
    ASSERT_NE(loaded.get(), nullptr);
    ASSERT_EQ(loaded->Class()->id, 39u);
    EXPECT_EQ(static_cast<qzcBitmapRender*>(loaded.get())->GetTexture(), nullptr);
    qztPtr<qzcReference> copied(bitmap->Copy());
    ASSERT_NE(copied.get(), nullptr);
    qzcBitmapRender* copy = static_cast<qzcBitmapRender*>(copied.get());
    EXPECT_EQ(copy->GetTexture(), nullptr);
    EXPECT_EQ(copy->GetWidth(), 128);
    EXPECT_EQ(copy->GetHeight(), 64);
    // The test's pointer and the original bitmap; neither the loaded nor the copied one took a
    // reference to the target.
    EXPECT_EQ(render->GetCount(), 2);
}
