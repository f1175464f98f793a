// Panel contents shared by the natives and the loaders: font loading and
// the name check of bitmaps and fonts (panel_contents.cpp). The interface's
// bitmap loader is G_U_I::AddBitmap.
#pragma once

#include "engine/Halvek.h"

#include <cstddef>

// The most characters of a bitmap's or font's name: an interface's save
// keeps each name in a field of 256 bytes.
constexpr size_t kGuiNameLimit = 255;

// True for a name inside its data folder that its saves can hold;
// otherwise prints why and answers false: "ERRR : <what> name refused (a
// control character) : <name shown escaped>\n", "ERRR : <what> name
// outside the data folder : <name>\n" or "ERRR : <what> name refused
// (longer than 255 characters) : <name>\n".
bool IsGuiDataName(const char* name, const char* what);

// The renderer's font texture of that name, else the font file of the data
// root's font folder in the current language, else its ".EN" file (a name
// both miss prints the second path); null when none loads, for a texture of
// that name that is no font, and for a name outside the data folder.
qzcTextureFont* LoadFont(const char* name);
