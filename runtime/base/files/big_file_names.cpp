// Archive member names: normalisation and ordering. Every index stays below
// the current length of the text being normalised.
#include "runtime/base/files/big_file_names.h"

#include <cstring>

namespace {

void Erase(char* text, size_t& length, size_t from, size_t count)
{
    std::memmove(text + from, text + from + count, length - from - count);
    length -= count;
}

} // namespace

int BigFileCompareNames(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return int(*x) - int(*y);
}

void UpperCaseAscii(char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
}

size_t NormaliseMemberPath(char* path, size_t length)
{
    size_t i = 0;
    while (i < length) {
        if (path[i] == '\\')
            path[i] = '/';
        if (i >= 2 && i + 1 < length && path[i] == '.' && path[i + 1] == '.') {
            size_t j = i - 2;
            while (j > 0 && path[j] != '/')
                --j;
            Erase(path, length, j + 1, i + 1 - j);
            i = j + 1;
            continue;
        }
        if (path[i] == '.' && i + 1 < length && (path[i + 1] == '/' || path[i + 1] == '\\'))
            Erase(path, length, i, 1);
        if (i >= 1 && i < length && path[i - 1] == '/' && path[i] == '/')
            Erase(path, length, i, 1);
        ++i;
    }
    return length;
}

std::string NormaliseStoredName(const char* name)
{
    std::string text(name);
    size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        if (text[i] == '\\')
            text[i] = '/';
        if (i >= 1 && text[i - 1] == '/' && text[i] == '/')
            Erase(&text[0], length, i, 1);
        ++i;
    }
    text.resize(length);
    UpperCaseAscii(&text[0], text.size());
    return text;
}
