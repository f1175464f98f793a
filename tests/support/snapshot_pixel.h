// The pixels of a picture a game wrote with `_SnapShot`, read by the engine
// library's own JPEG reader: for tests of what a run of the program drew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Halvek.h"

// The pixel at (u, v) (fractions of the width and height) of a JPEG
// picture as red, green, blue; empty when the picture does not decode.
inline std::vector<int> SnapshotPixel(const std::string& path, float u, float v)
{
    qztPtr<qzcFile> file(static_cast<qzcFile*>(qzCreateFrom(qzcFile::StaticClass())));
    qztPtr<qzcBitmap> picture(static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap)));
    if (!file || !picture || file->Open(path.c_str(), qzOPEN_READ) != qzOK || picture->LoadJPG(file.get()) != qzOK)
        return {};
    const int x = int(u * float(picture->GetWidth())), y = int(v * float(picture->GetHeight()));
    const int size = int(picture->GetPixelSize());
    const uint8_t* bits = picture->GetBits(0);
    if (!bits || size < 3 || x >= picture->GetWidth() || y >= picture->GetHeight())
        return {};
    const uint8_t* p = bits + int64_t(y) * picture->Pitch64(0) + int64_t(x) * size;
    return {p[2], p[1], p[0]};  // stored blue, green, red
}
