// Helpers both renderers' frame tests share: placing a 2D frame in
// viewport fractions, counting the pixels of a back buffer that stray from
// one rectangle of colour, and building and checking the picture and line
// of text the scene foreground tests draw. Pixels are rows of 32-bit A8R8G8B8 words,
// `width` to a row; only the colour channels are compared where a frame
// may leave any alpha.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Halvek.h"

namespace frame_pixels {

inline uint32_t At(const std::vector<uint32_t>& pixels, int width, int x, int y)
{
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

// Sets a frame's bounds to `bounds` (fractions of the viewport) at
// `depth`, and its flags to `flags` with the frame marked changed.
template <class T>
T* Place(T* frame, const qzsRect& bounds, uint32_t flags, float depth = 0.0f)
{
    frame->SetBounds(qzsAABB(qzsPoint3f(bounds.x0, bounds.y0, depth), qzsPoint3f(bounds.x1, bounds.y1, depth)));
    frame->SetFlags(qzFlags(flags | qzFRAME_CHANGED));
    return frame;
}

// Pixels of [x0, x1) x [y0, y1) that are not `inside` plus the others
// that are not `outside`; with a margin, pixels that near the rectangle's
// edges are not looked at (transformed geometry puts its edges on pixel
// centres, where the rasteriser decides).
inline int CountWrong(const std::vector<uint32_t>& pixels, int width, int height, int x0, int y0, int x1, int y1,
                      uint32_t inside, uint32_t outside, int margin = 0)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
            const bool nearX = std::abs(x - x0) <= margin || std::abs(x - x1) <= margin;
            const bool nearY = std::abs(y - y0) <= margin || std::abs(y - y1) <= margin;
            if (margin &&
                ((nearX && y >= y0 - margin && y <= y1 + margin) || (nearY && x >= x0 - margin && x <= x1 + margin)))
                continue;
            wrong += (At(pixels, width, x, y) & 0xFFFFFF) != ((in ? inside : outside) & 0xFFFFFF);
        }
    return wrong;
}

// Among the scene's foreground frames: a red picture (a 2 x 2 bitmap)
// over 0.25..0.75 x 0..0.25 at depth 1, sized by its bounds, and the white
// text "Hi" in DejaVu Sans at 16 points with its pen at (0.125, 0.5) of a
// transparent frame over the lower half at depth 2. Every engine object is
// made by qzCreate and handed to `hold` (the test's holder); false when
// the font or the line of text could not be made.
template <class HoldFn>
bool AddPictureAndText(qzcScene* scene, HoldFn&& hold)
{
    constexpr uint32_t kPictureClass = 27, kTextClass = 36, kTextureClass = 18, kBitmapClass = 17;
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(kBitmapClass));
    bitmap->SetWidth(2);
    bitmap->SetHeight(2);
    bitmap->SetMipmapCount(1);
    bitmap->SetFormat(qzFMT_A8R8G8B8);
    const uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    bitmap->SetBits(reinterpret_cast<const uint8_t*>(red), sizeof(red));
    auto* texture = hold(static_cast<qzcTexture*>(qzCreate(kTextureClass)));
    texture->SetName("red picture");
    texture->SetBitmap(bitmap);
    auto* picture = Place(hold(static_cast<qzcFramePicture*>(qzCreate(kPictureClass))),
                          qzsRect(0.25f, 0.0f, 0.75f, 0.25f), 0, 1.0f);
    picture->SetTexture(texture);
    picture->SetScale(qzsPoint2f(1.0f, 1.0f));
    picture->SetCrop(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    scene->AddFrame(picture);

    qzsCreateFontParam param;
    param.faceName = "DejaVu Sans";
    param.size = 16;
    qzcTextureFont* font = hold(qzCreateFont(param, 1));
    if (!font)
        return false;
    auto* text = Place(hold(static_cast<qzcFrameText*>(qzCreate(kTextClass))), qzsRect(0.0f, 0.5f, 1.0f, 1.0f),
                       qzFRAME_TRANSPARENT, 2.0f);
    text->SetTexture(font);
    qztArray<uint16_t> line;
    for (const char c : std::string("Hi"))
        line.add(uint16_t(c));
    if (text->AddText(line, qzsPoint2f(0.125f, 0.5f), 1.0f, qzsColor8(255, 255, 255, 255), 0) != 0)
        return false;
    scene->AddFrame(text);
    return true;
}

// What a 64 x 48 viewport shows of a red picture over 16..48 x 0..12 and
// the white text "Hi" at 16 pixels with its pen at (8, 36), over
// `background` (blue): pixels wrong outside the text's area, and pixels
// of the text's area inked (white over blue shows red).
struct PictureAndText {
    int wrong = 0;
    int inked = 0;
};

inline PictureAndText ReadPictureAndText(const std::vector<uint32_t>& pixels, int width, int height,
                                         uint32_t background)
{
    PictureAndText seen;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = At(pixels, width, x, y);
            // The picture: 16..48 x 0..12.
            if (x >= 16 && x < 48 && y < 12) {
                seen.wrong += p != 0xFFFF0000u;
                continue;
            }
            // The text: pen at (8, 36), "Hi" about 16 pixels wide, 12 high.
            const bool textArea = x >= 6 && x < 30 && y >= 22 && y < 40;
            if (textArea)
                seen.inked += (p & 0xFF0000) > 0x800000;
            else
                seen.wrong += p != background;
        }
    return seen;
}

} // namespace frame_pixels
