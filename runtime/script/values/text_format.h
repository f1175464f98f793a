// printf-style formatting into a std::string, for the messages and reports
// of the script runtime.
//
// What always holds: the text is measured before it is written, so no
// format is ever cut short; a format that cannot be written (an encoding
// error) gives an empty text.
#pragma once

#include <cstdarg>
#include <string>

namespace text_format {

// Writes the text into `text`; false (and `text` empty) when the format
// cannot be written.
bool FormatV(std::string& text, const char* format, va_list arguments);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace text_format
