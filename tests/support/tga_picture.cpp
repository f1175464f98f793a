// TgaPicture (see tga_picture.h).
#include "tests/support/tga_picture.h"

std::string TgaPicture(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(w & 0xFF), file[13] = char(w >> 8);
    file[14] = char(h & 0xFF), file[15] = char(h >> 8);
    file[16] = 32;
    file[17] = 8;
    for (uint32_t i = 0; i < w * h; ++i)
        file += std::string{char(b), char(g), char(r), char(a)};
    return file;
}
