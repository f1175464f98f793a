// Helpers of the picture codec tests: files read whole, outside programs
// run, the debug output caught, pictures compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string ReadWhole(const std::string& path);
// Runs a shell command; true when it exits with 0.
bool RunCommand(const std::string& command);
// The debug output written while `action` runs (no editor link in these
// tests, so it goes to standard error).
template <class ACTION>
std::string DebugOutputOf(ACTION action);
// "DEBUG \*" text "*\": one text as the debug output frames it.
std::string Framed(const std::string& text);
// 8-bit RGBA (ImageMagick's raw output) as bytes blue, green, red, alpha.
std::vector<uint8_t> RgbaToBgra(const std::string& rgba);
// Peak signal-to-noise ratio over the colour bytes of two pictures of
// `channels` bytes per pixel (the first three compared).
double Psnr(const uint8_t* a, size_t aChannels, const uint8_t* b, size_t bChannels, size_t pixels);

#include <gtest/gtest.h>

template <class ACTION>
std::string DebugOutputOf(ACTION action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}
