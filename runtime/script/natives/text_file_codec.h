// The text forms of files that "_SaveString" writes and the "_LoadString"
// natives read: UTF-8 (up to the first 0 byte, carriage returns dropped),
// 8-bit (each byte one unit, up to the first 0 byte) and 16-bit
// little-endian units (all of them, a byte-order mark kept as a unit).
//
// What always holds: the decoders read only the bytes they are given and
// accept any bytes; UTF-8 that is not well formed decodes as STRING's own
// decoder says (runtime/base/text/string16.h), never failing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class STRING;

void DecodeUtf8Text(const uint8_t* data, size_t size, STRING& out);
void DecodeByteText(const uint8_t* data, size_t size, STRING& out);
void DecodeUnicodeText(const uint8_t* data, size_t size, STRING& out);

// Every unit as UTF-8, 0 units included (no terminator is added): a
// surrogate pair as the four bytes of its code point, any other unit as one
// to three bytes, so the file reads back as the same text.
std::vector<uint8_t> EncodeUtf8Text(const STRING& text);
