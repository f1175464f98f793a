// Text file decoders and the UTF-8 encoder (see text_file_codec.h).
#include "runtime/script/natives/text_file_codec.h"

#include <algorithm>
#include <string>

#include "runtime/base/text/string16.h"

namespace {

size_t UpToZero(const uint8_t* data, size_t size)
{
    // Without a zero byte, find answers the end and the whole size counts.
    return size_t(std::find(data, data + size, uint8_t(0)) - data);
}

void AppendByte(std::vector<uint8_t>& out, uint32_t byte) { out.push_back(uint8_t(byte)); }

} // namespace

void DecodeUtf8Text(const uint8_t* data, size_t size, STRING& out)
{
    out.Clear();
    if (!data)
        return;
    // The copy supplies the terminating zero that AppendUtf8 needs, as the data itself may have
    // none within its size.
    const std::string bytes(reinterpret_cast<const char*>(data), UpToZero(data, size));
    out.AppendUtf8(bytes.c_str());
}

void DecodeByteText(const uint8_t* data, size_t size, STRING& out)
{
    out.Clear();
    if (!data)
        return;
    const size_t length = UpToZero(data, size);
    // Each byte widens to the unit of the same value, so 0xE9 becomes U+00E9.
    std::vector<char16_t> units(data, data + length);
    if (!units.empty())
        out.AppendUnits(units.data(), uint32_t(units.size()));
}

void DecodeUnicodeText(const uint8_t* data, size_t size, STRING& out)
{
    out.Clear();
    if (!data)
        return;
    // An odd last byte is left out. Unlike the other two decoders, this one does not stop at a
    // zero unit.
    std::vector<char16_t> units(size / 2);
    // The low byte comes first: 0x41 0x00 is 'A'. A leading byte order mark is kept as a unit.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    if (!units.empty())
        out.AppendUnits(units.data(), uint32_t(units.size()));
}

std::vector<uint8_t> EncodeUtf8Text(const STRING& text)
{
    std::vector<uint8_t> out;
    const char16_t* units = text.GetUnits();
    const uint32_t length = text.GetLength();
    out.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t code = units[i];
        // The test of i + 1 comes before the next unit is read, so a high half at the very end
        // reads nothing past the text.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Joins the two halves: 0xD83D 0xDE00 gives 0x1F600, written as F0 9F 98 80. The extra
            // step of i then skips the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
            AppendByte(out, 0xF0 | (code >> 18));
            AppendByte(out, 0x80 | ((code >> 12) & 0x3F));
            AppendByte(out, 0x80 | ((code >> 6) & 0x3F));
            AppendByte(out, 0x80 | (code & 0x3F));
        } else if (code < 0x80) {
            AppendByte(out, code);
        } else if (code < 0x800) {
            AppendByte(out, 0xC0 | (code >> 6));
            AppendByte(out, 0x80 | (code & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            AppendByte(out, 0xE0 | (code >> 12));
            AppendByte(out, 0x80 | ((code >> 6) & 0x3F));
            AppendByte(out, 0x80 | (code & 0x3F));
        }
    }
    return out;
}
