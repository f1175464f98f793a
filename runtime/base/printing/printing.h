// PRINT: prints one picture on the default printer, filling the printable
// page; the whole job runs inside its constructor and the object holds
// nothing afterwards. PrintBitmap prints an engine bitmap's first level
// (the current picture, a texture's pixels) through it.
//
// The picture becomes 32 bits a pixel (its own bytes, bits per pixel / 8 of
// them and at most 4, then the fourth byte 255), turns a quarter turn
// counter-clockwise when its orientation is not the page's (a landscape
// picture on an upright page or the other way round; a square one never
// turns), and is stretched along one axis to the proportions of the
// printable area, rows top to bottom, without keeping its own aspect.
//
// What always holds: no printer, a printer that takes no pictures or a
// picture without pixels prints nothing and reports nothing; the caller's
// pixels are only read. Runs on the calling (main) thread.
#pragma once

#include <cstdint>
#include <vector>

class qzcBitmap;

namespace platform {
class PRINTER;
}

class PRINT {
public:
    // Pixels are height rows of width x (bits per pixel / 8) bytes.
    PRINT(int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* pixels);
    virtual ~PRINT() = default;
    PRINT(const PRINT&) = delete;
    PRINT& operator=(const PRINT&) = delete;
};

// Name of every print job.
constexpr const char* kPrintDocumentName = "zantimg";

// The job PRINT runs, on a given printer; false when nothing was printed.
bool PrintPicture(platform::PRINTER& printer, int32_t width, int32_t height, int32_t bitsPerPixel,
                  const uint8_t* pixels);

// Prints level 0 of the bitmap with its width, height and bits per pixel
// (its format's pixel size x 8); nothing when the bitmap has no size or
// no pixels it can get.
void PrintBitmap(qzcBitmap& bitmap);
