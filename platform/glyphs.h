// Glyph drawing for font creation: a face found by name through fontconfig
// (a family the machine lacks resolves to its metric-compatible stand-in,
// e.g. "Arial" to Liberation Sans) and drawn with FreeType as anti-aliased
// white-on-black coverage into an 8-bit surface.
//
// The face's size is its em height in pixels; extents and drawing follow the
// rules of a text device with baseline, top or bottom reference points: the
// cell is ascent + descent high (the face's Windows metrics where it has
// them), the advance is the hinted whole-pixel pen step. A face belongs to
// one thread at a time.
#pragma once

#include <cstdint>

namespace platform {

struct GlyphFaceRequest {
    const char* family;  // not null
    int size;            // em height in pixels, > 0
    int weight;          // 100 (thin) .. 900 (black), 400 regular, 700 bold
    bool italic;
    bool underline;
    bool strikeOut;
};

// Where the drawing position sits in the character cell.
enum GlyphAlign { GLYPH_BASELINE, GLYPH_TOP, GLYPH_BOTTOM };

struct GlyphFace;

// Null when no face could be found or opened.
GlyphFace* OpenGlyphFace(const GlyphFaceRequest& request);
void CloseGlyphFace(GlyphFace* face);

// The file the face came from (for tests and logs).
const char* GlyphFaceFile(const GlyphFace* face);

// Pen step and cell height of one character, in pixels.
void GlyphExtent(GlyphFace* face, char32_t code, int* advance, int* height);

// Draws the character with the reference point at (x, y) into the surface
// (width x height bytes, rows pitch bytes apart), keeping the larger of the
// old and new coverage; what falls outside the surface is clipped.
void DrawGlyph(GlyphFace* face, char32_t code, int x, int y, GlyphAlign align, uint8_t* surface, int width,
               int height, int pitch);

}  // namespace platform
