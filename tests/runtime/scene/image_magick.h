// ImageMagick as the tests' independent reader and writer of image files:
// commands run through the shell in the current folder (the data root).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace image_magick {

// Whether `convert` and `identify` can be run.
inline bool Available()
{
    return std::system("convert -version >/dev/null 2>&1 && identify -version >/dev/null 2>&1") == 0;
}

// The standard output of a shell command.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The file's width and height as `identify` reads them; -1 when it cannot.
inline std::pair<int, int> Identify(const std::string& file)
{
    int w = -1, h = -1;
    std::sscanf(CommandOutput("identify -format '%w %h' '" + file + "'").c_str(), "%d %d", &w, &h);
    return {w, h};
}

// The file's pixels as bytes red, green, blue, rows top to bottom.
inline std::string Rgb(const std::string& file) { return CommandOutput("convert '" + file + "' -depth 8 rgb:-"); }

} // namespace image_magick
