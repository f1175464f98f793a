// The coverage a line of text lays on the screen, worked out in the test
// from its font's glyph boxes and atlas alpha: glyph after glyph from a pen
// on whole pixels (pixel centres on whole coordinates, each texel on one
// pixel, clamped addressing), a later glyph blended over an earlier one.
// Used to check text frames pixel by pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Halvek.h"

struct TextCoverage {
    int width = 0, height = 0;
    std::vector<double> alpha;  // 0..1 per pixel, row after row
    // The pixels any glyph box touches (left > right when none).
    int left = 0, top = 0, right = -1, bottom = -1;
    double At(int x, int y) const { return alpha[size_t(y) * size_t(width) + size_t(x)]; }
};

inline TextCoverage CoverText(const qzcTextureFont& font, const qztArray<uint16_t>& indices, double pen, double base,
                              int width, int height)
{
    TextCoverage cover;
    cover.width = width;
    cover.height = height;
    cover.alpha.assign(size_t(width) * size_t(height), 0.0);
    cover.left = width, cover.top = height;
    auto* atlas = static_cast<qzcBitmap*>(font.GetBitmap());
    if (!atlas)
        return cover;
    const int32_t aw = atlas->GetWidth(), ah = atlas->GetHeight();
    const auto* texels = reinterpret_cast<const uint32_t*>(atlas->GetBits(0));
    for (uint16_t index : indices) {
        const qzcTextureFont::qzslCharacter& glyph = font.GetCharacter(index);
        for (int y = std::max(0, int(std::ceil(base + glyph.top))); y < base + glyph.bottom && y < height; ++y)
            for (int x = std::max(0, int(std::ceil(pen + glyph.left))); x < pen + glyph.right && x < width; ++x) {
                const double fx = (x - (pen + glyph.left)) / (glyph.right - glyph.left);
                const double fy = (y - (base + glyph.top)) / (glyph.bottom - glyph.top);
                const int tx = std::clamp(int(std::floor((glyph.umin + fx * (glyph.umax - glyph.umin)) * aw)), 0, aw - 1);
                const int ty = std::clamp(int(std::floor((glyph.vmin + fy * (glyph.vmax - glyph.vmin)) * ah)), 0, ah - 1);
                const double a = (texels[size_t(ty) * size_t(aw) + size_t(tx)] >> 24) / 255.0;
                double& e = cover.alpha[size_t(y) * size_t(width) + size_t(x)];
                e = a + e * (1.0 - a);
                cover.left = std::min(cover.left, x), cover.right = std::max(cover.right, x);
                cover.top = std::min(cover.top, y), cover.bottom = std::max(cover.bottom, y);
            }
        pen += glyph.advance;
    }
    return cover;
}
