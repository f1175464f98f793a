// Glyph drawing over fontconfig and FreeType (see glyphs.h). Each face has
// its own FreeType library object and each look-up its own fontconfig
// configuration, so calls on different threads share nothing.
#include "platform/glyphs.h"

#include <cmath>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace platform {

struct GlyphFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string file;
    int ascent = 0;   // pixels above the baseline
    int descent = 0;  // pixels below it
    bool underline = false;
    bool strikeOut = false;
    int underlineTop = 0, underlineSize = 0;  // rows below the baseline
    int strikeTop = 0, strikeSize = 0;        // rows above the baseline
};

namespace {

// Finds the file and index of the best face for the request, with a
// configuration of its own that is gone afterwards: fonts are made rarely,
// and nothing of fontconfig then outlives the call.
bool MatchFace(const GlyphFaceRequest& request, std::string* file, int* index)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        FcConfigDestroy(config);
        return false;
    }
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(request.weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        FcConfigDestroy(config);
        return false;
    }
    FcChar8* path = nullptr;
    int at = 0;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &at) != FcResultMatch)
            at = 0;
        *index = at;
    }
    FcPatternDestroy(match);
    FcConfigDestroy(config);
    return found;
}

int Scaled(long units, int size, int unitsPerEm) { return int(std::lround(double(units) * size / unitsPerEm)); }

}  // namespace

GlyphFace* OpenGlyphFace(const GlyphFaceRequest& request)
{
    if (!request.family || request.size <= 0)
        return nullptr;
    std::string file;
    int index = 0;
    if (!MatchFace(request, &file, &index))
        return nullptr;
    GlyphFace* face = new GlyphFace;
    face->file = file;
    if (FT_Init_FreeType(&face->library) != 0 || FT_New_Face(face->library, file.c_str(), index, &face->face) != 0 ||
        FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(request.size)) != 0 || face->face->units_per_EM == 0) {
        CloseGlyphFace(face);
        return nullptr;
    }
    FT_Face f = face->face;
    const int em = f->units_per_EM;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
        face->ascent = Scaled(os2->usWinAscent, request.size, em);
        face->descent = Scaled(os2->usWinDescent, request.size, em);
    } else {
        face->ascent = Scaled(f->ascender, request.size, em);
        face->descent = Scaled(-f->descender, request.size, em);
    }
    face->underline = request.underline;
    face->strikeOut = request.strikeOut;
    face->underlineSize = Scaled(f->underline_thickness, request.size, em);
    if (face->underlineSize < 1)
        face->underlineSize = 1;
    face->underlineTop = Scaled(-f->underline_position, request.size, em) - face->underlineSize / 2;
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        face->strikeSize = Scaled(os2->yStrikeoutSize, request.size, em);
        face->strikeTop = Scaled(os2->yStrikeoutPosition, request.size, em);
    } else {
        face->strikeSize = face->underlineSize;
        face->strikeTop = face->ascent / 3;
    }
    if (face->strikeSize < 1)
        face->strikeSize = 1;
    return face;
}

void CloseGlyphFace(GlyphFace* face)
{
    if (!face)
        return;
    if (face->face)
        FT_Done_Face(face->face);
    if (face->library)
        FT_Done_FreeType(face->library);
    delete face;
}

const char* GlyphFaceFile(const GlyphFace* face) { return face ? face->file.c_str() : ""; }

void GlyphExtent(GlyphFace* face, char32_t code, int* advance, int* height)
{
    *height = face->ascent + face->descent;
    *advance = 0;
    if (FT_Load_Char(face->face, FT_ULong(code), FT_LOAD_DEFAULT) == 0)
        *advance = int((face->face->glyph->advance.x + 32) >> 6);
}

namespace {

void FillRows(uint8_t* surface, int width, int height, int pitch, int x0, int x1, int y0, int rows)
{
    for (int y = y0 < 0 ? 0 : y0; y < y0 + rows && y < height; ++y)
        for (int x = x0 < 0 ? 0 : x0; x < x1 && x < width; ++x)
            surface[size_t(y) * size_t(pitch) + size_t(x)] = 255;
}

}  // namespace

void DrawGlyph(GlyphFace* face, char32_t code, int x, int y, GlyphAlign align, uint8_t* surface, int width,
               int height, int pitch)
{
    const int baseline = align == GLYPH_TOP ? y + face->ascent : align == GLYPH_BOTTOM ? y - face->descent : y;
    if (FT_Load_Char(face->face, FT_ULong(code), FT_LOAD_DEFAULT | FT_LOAD_RENDER) != 0)
        return;
    const FT_GlyphSlot slot = face->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer) {
        const int left = x + slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int sy = top + int(row);
            if (sy < 0 || sy >= height)
                continue;
            const uint8_t* from = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
            uint8_t* to = surface + size_t(sy) * size_t(pitch);
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int sx = left + int(col);
                if (sx >= 0 && sx < width && from[col] > to[sx])
                    to[sx] = from[col];
            }
        }
    }
    const int advance = int((slot->advance.x + 32) >> 6);
    if (face->underline)
        FillRows(surface, width, height, pitch, x, x + advance, baseline + face->underlineTop, face->underlineSize);
    if (face->strikeOut)
        FillRows(surface, width, height, pitch, x, x + advance, baseline - face->strikeTop, face->strikeSize);
}

}  // namespace platform
