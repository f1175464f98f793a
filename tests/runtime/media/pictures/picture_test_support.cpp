/*
 * Gives the codec tests their plain helpers for file bytes, shell commands, channel order and
 * picture distance; they share no state.
 */
#include "tests/runtime/media/pictures/picture_test_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadWhole(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Framed(const std::string& text) { return "DEBUG \\*" + text + "*\\"; }

std::vector<uint8_t> RgbaToBgra(const std::string& rgba)
{
    std::vector<uint8_t> out(rgba.begin(), rgba.end());
    // Trailing bytes that do not fill a pixel stay as they are.
    for (size_t i = 0; i + 3 < out.size(); i += 4)
        std::swap(out[i], out[i + 2]);
    return out;
}

double Psnr(const uint8_t* a, size_t aChannels, const uint8_t* b, size_t bChannels, size_t pixels)
{
    double squares = 0.0;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) {
            const double d = double(a[i * aChannels + c]) - double(b[i * bChannels + c]);
            squares += d * d;
        }
    const double mse = squares / double(pixels * 3);
    // Equal pictures give infinity, which passes any lower bound; pixels must be above 0.
    return mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}
