// qzCreateFont (see font_creation.h). The glyphs come from the platform's
// glyph drawer; everything else, boxes, sharing, the atlas size rule, the
// binary-tree packer and the glyph records, is worked out here.
//
// The scratch surface holds coverage bytes; a glyph's work pixels are the
// words a white-on-black drawing has (0x00RRGGBB with R = G = B = coverage),
// and the atlas alpha is their red byte.
#include "engine/scene/textures/font_creation.h"

#include "engine/scene/bitmaps/atlas_packer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/gfx.h"
#include "engine/foundation/log.h"
#include "engine/scene/bitmaps/bitmap.h"
#include "platform/glyphs.h"

namespace {

constexpr int32_t kSurface = 256;  // the scratch surface is kSurface x kSurface
constexpr int32_t kPen = 128;      // pen origin and baseline on it
constexpr int32_t kMaxAtlas = 1 << 15;

struct CharBitmap {
    int32_t uses;    // index of the glyph whose pixels it uses
    int32_t width;
    int32_t height;
    int32_t pixels;  // first word in the pixel pool
    int32_t x, y;    // place in the atlas
};

struct Box {
    int32_t x0, y0, x1, y1;  // inclusive
};

// Whether a row of the scratch surface holds no coverage, read a word at a
// time.
bool FontRowIsEmpty(const uint8_t* row)
{
    uint64_t any = 0;
    for (int32_t x = 0; x < kSurface; x += 8) {
        uint64_t word;
        std::memcpy(&word, row + x, sizeof word);
        any |= word;
    }
    return any == 0;
}

// The smallest box of non-zero pixels; an empty surface gives the pen point.
Box CoverageBox(const uint8_t* surface, int32_t grow)
{
    Box box{kSurface, kSurface, 0, 0};
    for (int32_t y = 0; y < kSurface; ++y) {
        const uint8_t* row = surface + y * kSurface;
        if (FontRowIsEmpty(row))
            continue;
        int32_t first = 0, last = kSurface - 1;
        while (!row[first])
            ++first;
        while (!row[last])
            --last;
        if (first < box.x0) box.x0 = first;
        if (y < box.y0) box.y0 = y;
        if (last > box.x1) box.x1 = last;
        box.y1 = y;
    }
    if (box.x1 < box.x0)
        return {kPen, kPen, kPen, kPen};
    return {box.x0 - grow, box.y0 - grow, box.x1 + grow, box.y1 + grow};
}

// Clears the rows of the surface a glyph's box (grown or not) covers: all
// its coverage lies there.
void ClearGlyphRows(uint8_t* surface, const Box& box)
{
    const int32_t y0 = box.y0 < 0 ? 0 : box.y0;
    const int32_t y1 = box.y1 >= kSurface ? kSurface - 1 : box.y1;
    if (y0 <= y1)
        std::memset(surface + y0 * kSurface, 0, size_t(y1 - y0 + 1) * kSurface);
}

int32_t AtlasSide(int64_t area)
{
    if (area <= 1)
        return 1;
    int exponent = 0;
    std::frexp(std::sqrt(double(area)), &exponent);
    return int32_t(1) << (exponent - 1);
}

int32_t TopOfA(platform::GlyphFace* face, platform::GlyphAlign align, uint8_t* surface)
{
    std::memset(surface, 0, size_t(kSurface) * kSurface);
    platform::DrawGlyph(face, U'A', kPen, kPen, align, surface, kSurface, kSurface, kSurface);
    return CoverageBox(surface, 0).y0;
}

// The work of one font once its texture is registered; false on failure
// (logged).
bool BuildFont(qzcTextureFont* font, const qzsCreateFontParam& param, int32_t share)
{
    const platform::GlyphFaceRequest request{param.faceName, param.size, param.weight, param.italic != 0,
                                             param.underline != 0, param.strikeOut != 0};
    platform::GlyphFace* face = platform::OpenGlyphFace(request);
    if (!face) {
        qzLogError("qzCreateFont -> CreateFont\n");
        return false;
    }
    uint8_t* surface = static_cast<uint8_t*>(qzMalloc(size_t(kSurface) * kSurface));
    if (!surface) {
        qzLogError("qzCreateFont -> CreateDIBSection\n");
        platform::CloseGlyphFace(face);
        return false;
    }

    qztArray<uint16_t> charset(param.characters);
    charset.sort([](const void* a, const void* b) {
        return int(*static_cast<const uint16_t*>(a)) - int(*static_cast<const uint16_t*>(b));
    });
    font->SetCharset(charset);
    const int32_t n = charset.size();
    const int32_t grow = param.margin + 1;
    std::memset(surface, 0, size_t(kSurface) * kSurface);

    qztArray<CharBitmap> work;
    qztArray<qzcTextureFont::qzslCharacter> glyphs;
    qztArray<uint32_t> pool;
    bool ok = work.prepareCount(n + 1) >= 0 && glyphs.prepareCount(n + 1) >= 0;
    int64_t area = 0;
    float height = 0.0f;
    for (int32_t i = 0; ok && i < n; ++i) {
        const uint16_t code = charset[i];
        int advance = 0, cellHeight = 0;
        platform::GlyphExtent(face, code, &advance, &cellHeight);
        platform::DrawGlyph(face, code, kPen, kPen, platform::GLYPH_BASELINE, surface, kSurface, kSurface, kSurface);
        if (float(cellHeight) > height)
            height = float(cellHeight);
        const Box box = CoverageBox(surface, grow);
        qzcTextureFont::qzslCharacter& glyph = glyphs[i];
        glyph = {};
        glyph.advance = advance;
        glyph.left = float(box.x0 - kPen);
        glyph.top = float(box.y0 - kPen);
        glyph.right = float(box.x1 - kPen + 1);
        glyph.bottom = float(box.y1 - kPen + 1);
        CharBitmap& record = work[i];
        record.uses = i;
        record.width = box.x1 - box.x0 + 1;
        record.height = box.y1 - box.y0 + 1;
        record.pixels = pool.size();
        record.x = record.y = 0;
        area += int64_t(record.width) * record.height;
        // The margin may reach past the surface: what lies there is empty.
        for (int32_t y = box.y0; ok && y <= box.y1; ++y)
            for (int32_t x = box.x0; x <= box.x1; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < kSurface && y < kSurface;
                const uint32_t c = inside ? surface[y * kSurface + x] : 0;
                if (pool.add(c << 16 | c << 8 | c) < 0) {
                    ok = false;
                    break;
                }
            }
        ClearGlyphRows(surface, box);  // the surface is clear for the next glyph
        if (ok && share) {
            const int32_t words = record.width * record.height;
            for (int32_t j = 0; j < i; ++j) {
                const CharBitmap& other = work[j];
                if (other.uses == j && other.width == record.width && other.height == record.height &&
                    std::memcmp(&pool[other.pixels], &pool[record.pixels], size_t(words) * 4) == 0)
                    record.uses = j;
            }
        }
    }
    if (ok) {
        // The stand-in for every character the set lacks.
        work[n] = {n, 1, 1, pool.size(), 0, 0};
        ok = pool.add(0u) >= 0;
        qzcTextureFont::qzslCharacter& extra = glyphs[n];
        extra = {};
        extra.right = extra.bottom = 1.0f;
        extra.advance = param.size / 2;
    }
    if (ok) {
        font->SetHeight(height);
        const int32_t yb = TopOfA(face, platform::GLYPH_BASELINE, surface);
        const int32_t yt = TopOfA(face, platform::GLYPH_TOP, surface);
        const int32_t ybot = TopOfA(face, platform::GLYPH_BOTTOM, surface);
        font->SetAlignTop(float(yt - yb));
        font->SetAlignBottom(float(ybot - yb));
        font->SetAlignCenter((font->GetAlignTop() + font->GetAlignBottom()) * 0.5f);
    }
    qzFree(surface);
    platform::CloseGlyphFace(face);

    // Atlas size, then packing; a glyph that does not fit grows the atlas,
    // height and width in turn, and packing starts over.
    int32_t side = AtlasSide(area);
    int32_t width = side, height2 = side;
    bool widthGrewLast = false;
    if (area > int64_t(side) * side) {
        width = 2 * side;
        widthGrewLast = true;
    }
    qzAtlasPacker packer;
    while (ok) {
        packer.Reset(width, height2);
        bool fits = true;
        for (int32_t j = 0; j <= n && fits; ++j)
            if (work[j].uses == j)
                fits = packer.Insert(work[j].width, work[j].height, &work[j].x, &work[j].y);
        if (fits)
            break;
        if (widthGrewLast)
            height2 *= 2;
        else
            width *= 2;
        widthGrewLast = !widthGrewLast;
        if (width > kMaxAtlas || height2 > kMaxAtlas) {
            qzLogError("qzCreateFont -> atlas over %d pixels\n", kMaxAtlas);
            ok = false;
        }
    }

    qztArray<uint8_t> atlas;
    if (ok && atlas.prepareCount(width * height2 * 4) < 0)
        ok = false;
    if (ok) {
        std::memset(atlas.data(), 0, size_t(atlas.size()));
        for (int32_t j = 0; j <= n; ++j) {
            qzcTextureFont::qzslCharacter record = glyphs[j];
            const CharBitmap& own = work[work[j].uses];
            if (work[j].uses == j)
                for (int32_t y = 0; y < own.height; ++y)
                    for (int32_t x = 0; x < own.width; ++x) {
                        uint8_t* pixel = &atlas[((own.y + y) * width + own.x + x) * 4];
                        pixel[0] = pixel[1] = pixel[2] = 255;
                        pixel[3] = uint8_t(pool[own.pixels + y * own.width + x] >> 16);
                    }
            record.umin = (float(own.x) - 0.5f) / float(width);
            record.vmin = (float(own.y) - 0.5f) / float(height2);
            record.umax = (float(own.x + own.width) - 0.5f) / float(width);
            record.vmax = (float(own.y + own.height) - 0.5f) / float(height2);
            record.left -= 1.0f;
            record.top -= 1.0f;
            record.right -= 1.0f;
            record.bottom -= 1.0f;
            if (!font->SetCharacter(j, record)) {
                ok = false;
                break;
            }
        }
    }
    if (ok) {
        qzcBitmap* bitmap = static_cast<qzcBitmap*>(qzCreate(17));
        if (!bitmap) {
            ok = false;
        } else {
            bitmap->SetName(font->GetName());
            bitmap->SetWidth(width);
            bitmap->SetHeight(height2);
            bitmap->SetFormat(qzFMT_A8R8G8B8);
            bitmap->SetMipmapCount(1);
            bitmap->SetBits(atlas.data(), atlas.size());
            font->SetBitmap(bitmap);
            ok = bitmap->GetSize() == atlas.size();
        }
    }
    atlas.free();
    work.free();
    glyphs.free();
    pool.free();
    if (ok)
        qzLogPrint("qzCreateFont -> bitmap %dx%d\n", width, height2);
    return ok;
}

}  // namespace

qzsCreateFontParam::qzsCreateFontParam()
{
    for (uint32_t code = 0; code < 256; ++code)
        characters.add(uint16_t(code));
}

qzcTextureFont* qzCreateFont(const qzsCreateFontParam& param, int32_t share)
{
    if (!param.faceName) {
        qzLogError("qzCreateFont -> font name is NULL\n");
        return nullptr;
    }
    if (param.size < 1 || param.size > qzsCreateFontParam::kMaxSize) {
        qzLogError("qzCreateFont -> size %d out of range\n", param.size);
        return nullptr;
    }
    if (param.margin < 0 || param.margin > qzsCreateFontParam::kMaxMargin) {
        qzLogError("qzCreateFont -> margin %d out of range\n", param.margin);
        return nullptr;
    }
    qzcGfx* gfx = qzGetGfxHandle();
    if (!gfx) {
        qzLogError("qzCreateFont -> no renderer\n");
        return nullptr;
    }
    qztPtr<qzcTextureFont> font(static_cast<qzcTextureFont*>(qzCreate(35)));
    if (!font)
        return nullptr;
    char name[512];
    std::snprintf(name, sizeof(name), "%s%dw%d%s%s%s", param.faceName, param.size, param.weight,
                  param.italic ? "i" : "", param.underline ? "u" : "", param.strikeOut ? "s" : "");
    font->SetName(name);
    qzcBaseTexture* managed = gfx->AddTexture(font);
    if (managed != font.get()) {
        qzLogWarning("qzCreateFont -> font already in gfx\n");
        // A texture of another kind under the name is no font to answer with.
        if (!qzIsKindOf(managed->Class(), qzcTextureFont::StaticClass()->id)) {
            qzLogError("qzCreateFont -> \"%s\" is no font\n", name);
            return nullptr;
        }
        return static_cast<qzcTextureFont*>(managed);
    }
    if (!BuildFont(font, param, share)) {
        // A blank font left registered would answer the next request alike.
        gfx->RemoveTexture(font.get());
        return nullptr;
    }
    return font.get();
}
