// Process-wide settings behind the core natives: the language code that
// every process shares, and the project path the game engine records when
// it is built (the answer of "_GetBaseDirectory").
//
// What always holds: the language code is two bytes, first and second
// letter, "EN" until someone sets it; both settings may be read and written
// from any thread.
#pragma once

#include <cstdint>
#include <string>

// The integer form: first letter x 256 + second letter ("EN" is 17742).
uint16_t GetLanguage();
void SetLanguage(uint8_t first, uint8_t second);

// The project path as UTF-8; empty until recorded.
void RecordBaseDirectory(const std::string& path);
std::string RecordedBaseDirectory();
