// IsDataName: a name read from outside data stays inside its data folder.
#include "runtime/base/files/data_name.h"

#include <cstring>

#include "runtime/base/text/string16.h"

namespace {

bool IsSeparator(uint32_t unit) { return unit == '/' || unit == '\\'; }

bool IsControl(uint32_t unit) { return unit < 0x20 || unit == 0x7F; }

// One walk over the units, whatever their width.
template <class UNIT>
bool CheckUnits(const UNIT* units, uint32_t length)
{
    if (!units || length == 0 || IsSeparator(uint32_t(units[0])))
        return false;
    uint32_t componentStart = 0;
    for (uint32_t i = 0; i <= length; ++i) {
        const bool end = i == length;
        const uint32_t unit = end ? '/' : uint32_t(units[i]);
        if (IsControl(unit) || unit == ':' || unit > 0xFF)
            return false;
        if (!IsSeparator(unit))
            continue;
        if (i - componentStart == 2 && units[componentStart] == '.' && units[componentStart + 1] == '.')
            return false;
        componentStart = i + 1;
    }
    return true;
}

}  // namespace

bool IsDataName(const char* name)
{
    if (!name)
        return false;
    const size_t length = std::strlen(name);
    if (length >= UINT32_MAX)
        return false;
    return CheckUnits(reinterpret_cast<const unsigned char*>(name), uint32_t(length));
}

bool IsDataName(const char16_t* units, uint32_t length) { return CheckUnits(units, length); }

bool IsDataName(const STRING& name) { return CheckUnits(name.GetUnits(), name.GetLength()); }

bool HasControlCharacter(const std::string& name)
{
    for (char c : name)
        if (IsControl(uint8_t(c)))
            return true;
    return false;
}

std::string ShownName(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : name) {
        if (!IsControl(uint8_t(c)))
            shown += c;
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += std::string("\\x") + kHex[uint8_t(c) >> 4] + kHex[uint8_t(c) & 15];
    }
    return shown;
}
