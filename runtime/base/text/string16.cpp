// STRING: 16-bit text, its UTF-8 and 8-bit conversions and its stream form.
//
// The UTF-8 decoder is one function, DecodeSequence, that both passes of
// AppendUtf8 use, so the counting pass and the decoding pass cannot disagree
// about how many units a text gives. It reads a continuation byte only after
// the byte before it was accepted, so it never steps over the terminating 0.
#include "runtime/base/text/string16.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/base/files/io.h"
#include "runtime/base/text/held_memory.h"

namespace {

std::atomic<int64_t> g_heldBytes{0};
std::atomic<const STRING_VALUE_SERVICES*> g_valueServices{nullptr};

constexpr char16_t kReplacement = 0xFFFD;
constexpr uint8_t kCarriageReturn = 13;
// The unit count must stay a u32 with room for the terminator.
constexpr uint64_t kMaxUnits = 0xFFFFFFFEu;
// A hostile length in a stream costs no memory before its units arrive.
constexpr uint32_t kLoadStep = 1u << 16;

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence that starts at text[0] (not 0) into at most two units.
// Answers the bytes consumed (at least 1) and sets `count` to the units.
uint32_t DecodeSequence(const uint8_t* text, char16_t units[2], uint32_t& count)
{
    const uint8_t lead = text[0];
    count = 1;
    if (lead < 0x80) {
        units[0] = lead;
        if (lead == kCarriageReturn)
            count = 0;
        return 1;
    }
    // A high byte on its own is 8-bit text.
    if (text[1] < 0x80) {
        units[0] = lead;
        return 1;
    }
    units[0] = kReplacement;
    uint32_t length;
    uint8_t low = 0x80;  // range of the second byte, narrower for some leads
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // shorter forms are overlong
        else if (lead == 0xED)
            high = 0x9F;  // D800-DFFF are not characters
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 1;  // stray continuation byte, C0, C1 or F5-FF
    }
    if (text[1] < low || text[1] > high)
        return 1;
    for (uint32_t i = 2; i < length; ++i)
        if (!IsContinuation(text[i]))
            return i;

    if (length == 2) {
        units[0] = static_cast<char16_t>(((lead & 0x1F) << 6) | (text[1] & 0x3F));
        return 2;
    }
    if (length == 3) {
        units[0] = static_cast<char16_t>(((lead & 0x0F) << 12) | ((text[1] & 0x3F) << 6) |
                                         (text[2] & 0x3F));
        return 3;
    }
    const uint32_t point = ((lead & 0x07u) << 18) | ((text[1] & 0x3Fu) << 12) |
                           ((text[2] & 0x3Fu) << 6) | (text[3] & 0x3Fu);
    units[0] = static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
    count = 2;
    return 4;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

STRING::STRING() { Reserve(1); }

STRING::STRING(const char* utf8)
{
    Reserve(1);
    AppendUtf8(utf8);
}

STRING::STRING(char16_t unit)
{
    Reserve(2);
    m_units[0] = unit;
    m_units[1] = 0;
    m_length = 1;
}

STRING::STRING(const STRING& other)
{
    Reserve(CopyCapacity(other));
    std::memcpy(m_units, other.m_units, (size_t(other.m_length) + 1) * 2);
    m_length = other.m_length;
}

STRING& STRING::operator=(const STRING& other)
{
    Assign(other);
    return *this;
}

STRING::~STRING()
{
    g_heldBytes -= int64_t(m_capacity) * 2;
    held_memory::Give(uint64_t(m_capacity) * 2);
    std::free(m_units);
}

int64_t STRING::GetHeldBytes() { return g_heldBytes.load(); }

void STRING::SetValueServices(const STRING_VALUE_SERVICES* services)
{
    g_valueServices.store(services);
}

void STRING::Reserve(uint64_t units)
{
    if (units <= m_capacity)
        return;
    if (units > kMaxUnits + 1)
        throw std::bad_alloc();
    const uint64_t growth = (units - m_capacity) * 2;
    held_memory::Take(growth);
    void* grown = std::realloc(m_units, units * 2);
    if (!grown) {
        held_memory::Give(growth);
        throw std::bad_alloc();
    }
    g_heldBytes += (int64_t(units) - m_capacity) * 2;
    m_units = static_cast<char16_t*>(grown);
    m_capacity = static_cast<uint32_t>(units);
    if (m_length == 0)
        m_units[0] = 0;
}

uint64_t STRING::CopyCapacity(const STRING& other)
{
    // A text that grew by appends keeps its room in its copies (at most
    // twice its length), so the copy that an append makes takes the
    // appended units without moving again.
    const uint64_t exact = uint64_t(other.m_length) + 1;
    return std::max(exact, std::min<uint64_t>(other.m_capacity, 2 * exact));
}

void STRING::Grow(uint64_t units)
{
    if (units <= m_capacity)
        return;
    // Half as much again: n appends move the text O(log n) times.
    Reserve(std::max<uint64_t>(units, std::min<uint64_t>(uint64_t(m_capacity) * 3 / 2, kMaxUnits + 1)));
}

void STRING::Assign(const STRING& other)
{
    if (&other == this)
        return;
    // The old buffer goes first: the copy takes the other's size.
    g_heldBytes -= int64_t(m_capacity) * 2;
    held_memory::Give(uint64_t(m_capacity) * 2);
    std::free(m_units);
    m_units = nullptr;
    m_capacity = 0;
    m_length = 0;
    try {
        Reserve(CopyCapacity(other));
    } catch (const std::bad_alloc&) {
        // Refused (the memory of texts is full): an empty text stays, in
        // the room the old one gave back.
        Reserve(1);
        throw;
    }
    std::memcpy(m_units, other.m_units, (size_t(other.m_length) + 1) * 2);
    m_length = other.m_length;
}

void STRING::Clear()
{
    g_heldBytes -= int64_t(m_capacity) * 2;
    held_memory::Give(uint64_t(m_capacity) * 2);
    std::free(m_units);
    m_units = nullptr;
    m_capacity = 0;
    m_length = 0;
    Reserve(1);
}

void STRING::AppendUnits(const char16_t* units, uint32_t count)
{
    if (!count)
        return;
    const uintptr_t from = reinterpret_cast<uintptr_t>(units);
    const uintptr_t buffer = reinterpret_cast<uintptr_t>(m_units);
    if (from >= buffer && from < buffer + size_t(m_capacity) * 2) {
        // From this very text: growing would move the source.
        const size_t offset = size_t(units - m_units);
        Grow(uint64_t(m_length) + count + 1);
        units = m_units + offset;
    } else {
        Grow(uint64_t(m_length) + count + 1);
    }
    std::memmove(m_units + m_length, units, size_t(count) * 2);
    m_length += count;
    m_units[m_length] = 0;
}

void STRING::Append(const STRING& other)
{
    // Appending a string to itself reads what it writes; take the length first.
    const uint32_t count = other.m_length;
    if (&other == this) {
        Grow(uint64_t(m_length) + count + 1);
        std::memcpy(m_units + m_length, m_units, size_t(count) * 2);
        m_length += count;
        m_units[m_length] = 0;
        return;
    }
    AppendUnits(other.m_units, count);
}

void STRING::AppendUtf8(const char* text)
{
    if (!text)
        return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    char16_t units[2];
    uint32_t count;
    uint64_t total = 0;
    for (const uint8_t* p = bytes; *p;) {
        p += DecodeSequence(p, units, count);
        total += count;
    }
    Grow(uint64_t(m_length) + total + 1);
    char16_t* out = m_units + m_length;
    for (const uint8_t* p = bytes; *p;) {
        p += DecodeSequence(p, units, count);
        for (uint32_t i = 0; i < count; ++i)
            *out++ = units[i];
    }
    m_length += static_cast<uint32_t>(total);
    m_units[m_length] = 0;
}

namespace {

// The decimal digits of a whole number written backwards from `end`; where
// they start.
char16_t* WriteDigits(char16_t* end, uint64_t value)
{
    do {
        *--end = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

} // namespace

void STRING::AppendInteger(int32_t value)
{
    char16_t text[12];
    char16_t* end = text + 12;
    char16_t* start = WriteDigits(end, value < 0 ? 0u - uint64_t(int64_t(value)) : uint64_t(value));
    if (value < 0)
        *--start = u'-';
    AppendUnits(start, uint32_t(end - start));
}

void STRING::AppendFloat(float value)
{
    // "%f": the exact value rounded to six decimals as the rounding mode
    // rounds (to nearest, ties to even). A float's 24-bit significand times
    // 10^6 (15,625 times a power of two) takes at most 38 bits, so the
    // scaled double is exact and rounding it to a whole number is that
    // rounding; past 2^63 millionths (and for infinities and NaN) printf
    // writes it.
    const double scaled = double(value) * 1e6;
    if (std::fabs(scaled) < 9.0e18) {
        const auto millionths = uint64_t(std::fabs(std::nearbyint(scaled)));
        char16_t text[32];
        char16_t* end = text + 32;
        char16_t* start = WriteDigits(end, millionths % 1000000u + 1000000u);
        *start = u'.';  // over the leading 1 that kept the decimals' zeros
        start = WriteDigits(start, millionths / 1000000u);
        if (std::signbit(value))
            *--start = u'-';
        AppendUnits(start, uint32_t(end - start));
        return;
    }
    // "%f" of the largest float has 39 digits before the point.
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(value));
    AppendUtf8(text);
}

std::unique_ptr<char[]> STRING::ToUtf8() const
{
    std::unique_ptr<char[]> buffer(new char[size_t(m_length) * 3 + 1]);
    uint8_t* out = reinterpret_cast<uint8_t*>(buffer.get());
    for (uint32_t i = 0; i < m_length; ++i) {
        const char16_t unit = m_units[i];
        if (IsHighSurrogate(unit) && i + 1 < m_length && IsLowSurrogate(m_units[i + 1])) {
            const uint32_t point = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) +
                                   (uint32_t(m_units[i + 1]) - 0xDC00);
            *out++ = static_cast<uint8_t>(0xF0 | (point >> 18));
            *out++ = static_cast<uint8_t>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<uint8_t>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<uint8_t>(0x80 | (point & 0x3F));
            ++i;
        } else if (unit < 0x80) {
            *out++ = static_cast<uint8_t>(unit);
        } else if (unit < 0x800) {
            *out++ = static_cast<uint8_t>(0xC0 | (unit >> 6));
            *out++ = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        } else {
            *out++ = static_cast<uint8_t>(0xE0 | (unit >> 12));
            *out++ = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
            *out++ = static_cast<uint8_t>(0x80 | (unit & 0x3F));
        }
    }
    *out = 0;
    return buffer;
}

char* STRING::ToAnsi(char* buffer, uint32_t size) const
{
    if (size == 0)
        return buffer;
    const uint32_t count = std::min(m_length, size - 1);
    char* out = buffer;
    for (uint32_t i = 0; i < count; ++i)
        if (m_units[i] < 256)
            *out++ = static_cast<char>(m_units[i]);
    *out = 0;
    return buffer;
}

bool STRING::IsPrefixOf(const char* text, uint32_t n) const
{
    if (!text || n > m_length)
        return false;
    // A text shorter than n ends with its 0 byte, which no test below
    // reads past; its shortness wins over any unit that differs.
    bool equal = true;
    for (uint32_t i = 0; i < n; ++i) {
        if (text[i] == 0)
            return false;
        if (m_units[i] != static_cast<uint8_t>(text[i]))
            equal = false;
    }
    return equal;
}

bool STRING::Equals(const STRING& other) const
{
    return m_length == other.m_length &&
           (m_length == 0 || std::memcmp(m_units, other.m_units, m_length * sizeof(char16_t)) == 0);
}

bool STRING::EqualsText(const char* text) const
{
    if (!text)
        return m_length == 0;
    for (uint32_t i = 0; i < m_length; ++i)
        if (text[i] == 0 || m_units[i] != static_cast<uint8_t>(text[i]))
            return false;
    return text[m_length] == 0;
}

bool STRING::Save(IO& stream) const
{
    if (!stream.WriteULong(m_length))
        return false;
    for (uint32_t i = 0; i < m_length; ++i)
        if (!stream.WriteUShort(m_units[i]))
            return false;
    return true;
}

bool STRING::Load(IO& stream)
{
    Clear();
    uint32_t length;
    if (!stream.ReadULong(length))
        return false;
    if (length > kMaxUnits)
        return false;
    bool good = true;
    while (m_length < length) {
        const uint32_t batch = std::min(length - m_length, kLoadStep);
        Reserve(uint64_t(m_length) + batch + 1);
        for (uint32_t i = 0; i < batch; ++i) {
            uint16_t unit;
            if (!stream.ReadUShort(unit)) {
                good = false;
                break;
            }
            m_units[m_length++] = unit;
        }
        m_units[m_length] = 0;
        if (!good)
            break;
    }
    return good;
}

SCRIPT_VALUE* STRING::GetItem(uint32_t, bool& outOfRange)
{
    // A string stores no values: every index reads as in range and unset.
    outOfRange = false;
    const STRING_VALUE_SERVICES* services = g_valueServices.load();
    return services ? services->sharedUnset() : nullptr;
}

bool STRING::GetItemCopy(uint32_t index, SCRIPT_VALUE& out, VM_THREAD*)
{
    if (index >= m_length)
        return false;
    const STRING_VALUE_SERVICES* services = g_valueServices.load();
    return services && services->setOwnedUnit(out, m_units[index]);
}

bool STRING::SetItem(uint32_t, const SCRIPT_VALUE&) { return false; }

bool STRING::SetItemInThread(uint32_t, const SCRIPT_VALUE&, VM_THREAD*) { return false; }

bool STRING::Add(const SCRIPT_VALUE&, VM_THREAD*) { return false; }
