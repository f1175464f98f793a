// The game folder's settings file, "zant.ini", read once at start-up
// before the first script runs: lines "name = value" (names in any case);
// blank lines and lines starting with ';' or '#' are skipped. The one
// setting:
//   script_memory_mb  the megabytes that texts and script lists may hold
//                     together (held_memory.h), 1 to 1048576; 1024 when
//                     the file does not set it.
//
// What always holds: a folder without the file runs with the defaults; a
// line that is not understood (an unknown name, a value out of range) is
// named in one log line with the file and its line number and changes
// nothing.
#pragma once

#include <string>

constexpr const char* kGameSettingsFile = "zant.ini";

// Reads the file of the current folder (the game folder) and applies it.
void ReadGameSettings();
// Applies the text of a settings file (at most kMaxGameSettingsLines
// lines are read; the rest is not a settings file).
constexpr int kMaxGameSettingsLines = 10000;
void ApplyGameSettings(const std::string& text);
