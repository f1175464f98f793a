// The editable texture's "1.0V" file, little-endian: the tag 0x56302E31
// (bytes "1.0V"), width and height as u16, then width x height pixels of 4
// bytes (blue, green, red, alpha) row after row.
//
// What always holds: the reader checks the tag, a size of at least one
// pixel and that every pixel is in the file before it hands anything back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PICTURE_FILE {
    static constexpr uint32_t kTag = 0x56302E31u;
    static constexpr size_t kHeaderSize = 8;

    uint16_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Null when the bytes are a "1.0V" file, else the first rule broken.
const char* ReadPictureFile(const uint8_t* bytes, size_t size, PICTURE_FILE& out);
std::vector<uint8_t> WritePictureFile(uint16_t width, uint16_t height, const uint8_t* pixels);
