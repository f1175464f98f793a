// qzCreateFont: turns a system font into a font texture. Every requested
// character is drawn alone into a 256 x 256 scratch surface with the pen at
// (128, 128), cut out with a margin, optionally shared with an identical
// earlier glyph, and packed into one power-of-two atlas of white pixels
// whose alpha is the coverage. The texture is registered with the renderer's
// texture manager under a name made of the font's parameters, so the same
// font is made once; a creation that fails leaves nothing registered.
#pragma once

#include "engine/foundation/array.h"
#include "engine/scene/textures/texture_font.h"

struct HALVEK_API qzsCreateFontParam {
    qzsCreateFontParam();

    const char* faceName = nullptr;  // required
    int32_t size = 16;               // em height in pixels, 1 .. kMaxSize
    int32_t margin = 0;              // empty pixels around each glyph besides one, 0 .. kMaxMargin
    int32_t weight = 400;
    int32_t italic = 0;
    int32_t underline = 0;
    int32_t strikeOut = 0;
    int32_t charSet = 1;  // kept for files and hosts; faces are found by name alone
    qztArray<uint16_t> characters;  // the codes 0 to 255 unless changed

    // Glyphs wider than the scratch surface and its margins are cut there
    // anyway; past these the atlas would only hold empty space.
    static constexpr int32_t kMaxSize = 1024;
    static constexpr int32_t kMaxMargin = 256;
};

// The font texture (held by the renderer's texture manager), the managed
// texture of the same name when there is one, or null on failure. share
// non-zero lets identical glyphs use one atlas rectangle.
HALVEK_API qzcTextureFont* qzCreateFont(const qzsCreateFontParam& param, int32_t share);
