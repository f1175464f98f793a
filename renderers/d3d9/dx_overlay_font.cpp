// The overlay font's glyphs: five rows of three pixels per character, each
// row an octal digit (4 the left pixel, 1 the right one).
#include "renderers/d3d9/dx_overlay_font.h"

#include <cstring>

namespace {

// Characters 32 to 126.
const char* const kGlyphs[95] = {
    "00000", "22202", "55000", "57575", "36363", "51245", "25256", "22000",  //  !"#$%&'
    "12221", "42224", "05250", "02720", "00024", "00700", "00002", "11244",  // ()*+,-./
    "75557", "26227", "71747", "71717", "55711", "74717", "74757", "71111",  // 01234567
    "75757", "75717", "02020", "02024", "12421", "07070", "42124", "71202",  // 89:;<=>?
    "25743", "25755", "65656", "34443", "65556", "74647", "74644", "34553",  // @ABCDEFG
    "55755", "72227", "11153", "55655", "44447", "57755", "65555", "25552",  // HIJKLMNO
    "65644", "25563", "65655", "34216", "72222", "55557", "55552", "55775",  // PQRSTUVW
    "55255", "55222", "71247", "64446", "44211", "32223", "25000", "00007",  // XYZ[\]^_
    "42000", "25755", "65656", "34443", "65556", "74647", "74644", "34553",  // `abcdefg
    "55755", "72227", "11153", "55655", "44447", "57755", "65555", "25552",  // hijklmno
    "65644", "25563", "65655", "34216", "72222", "55557", "55552", "55775",  // pqrstuvw
    "55255", "55222", "71247", "32623", "22222", "62326", "03600",           // xyz{|}~
};

} // namespace

// The caller provides room for 16384 texels; every one is written, so the buffer needs no clearing
// beforehand.
void qzDxOverlayFontTexels(uint16_t* texels)
{
    // The background goes down first because the glyph loop writes only lit pixels; gaps between
    // glyphs and the cells of codes 0 to 31 and 127 keep this value.
    for (int32_t i = 0; i < qzOVERLAY_FONT_SIDE * qzOVERLAY_FONT_SIDE; ++i)
        texels[i] = qzOVERLAY_PAPER;
    for (int32_t c = 32; c < 127; ++c) {
        const char* rows = kGlyphs[c - 32];
        // Thirty-two cells of 4 pixels fill the 128-pixel row exactly. For 'A' (65) the column is
        // 1 and the row 2, so left is 4 and top is 12.
        const int32_t left = qzOVERLAY_CELL_WIDTH * (c % 32);
        const int32_t top = qzOVERLAY_CELL_HEIGHT * (c / 32);
        // The mask runs 4, 2, 1 from left to right. The first digit of 'A' is 2, so only its
        // middle pixel is lit, at texel 12 * 128 + 5 = 1541.
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 3; ++x)
                if ((rows[y] - '0') & (4 >> x))
                    texels[(top + y) * qzOVERLAY_FONT_SIDE + left + x] = qzOVERLAY_INK;
    }
}
