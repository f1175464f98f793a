// The program's icon: a 32 x 32 picture drawn from a small description
// rather than stored as data, a dark tile with a light "Z".
#include "runtime/game/program/program_icon.h"

#include <cstddef>
#include <vector>

namespace {

constexpr int kSize = 32;

std::vector<uint8_t> DrawIcon()
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kSize + x) * 4];
            const bool border = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
            const bool bar = (y >= 6 && y < 10) || (y >= 22 && y < 26);
            // The diagonal from the top bar's right end to the bottom bar's left end.
            const int diagonal = (kSize - 1 - x) - (y - 4);
            const bool stroke = y >= 10 && y < 22 && diagonal >= -2 && diagonal <= 2;
            const bool letter = x >= 6 && x < 26 && (bar || stroke);
            const uint8_t shade = letter ? 235 : border ? 90 : 32;
            p[0] = shade;
            p[1] = letter ? 200 : shade;
            p[2] = letter ? 90 : uint8_t(shade + 16);
            p[3] = 255;
        }
    return pixels;
}

} // namespace

const PROGRAM_ICON* FindProgramIcon(uint32_t id)
{
    if (id != kRendererWindowIconId)
        return nullptr;
    static const std::vector<uint8_t> pixels = DrawIcon();
    static const PROGRAM_ICON icon = {kSize, kSize, pixels.data()};
    return &icon;
}
