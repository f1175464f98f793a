// printf-style formatting into a std::string (see text_format.h).
#include "runtime/script/values/text_format.h"

#include <cstdio>

namespace text_format {

bool FormatV(std::string& text, const char* format, va_list arguments)
{
    text.clear();
    va_list again;
    // The measuring call uses up `arguments`, so the writing call needs its own copy, taken
    // beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    if (length > 0) {
        // One more for the NUL that vsnprintf writes: "abc" measures 3, is written into 4 and cut
        // back to 3.
        text.resize(size_t(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(size_t(length));
    }
    va_end(again);
    return length >= 0;
}

std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    FormatV(text, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace text_format
