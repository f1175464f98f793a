// What the pads need of the game engine, which is built above them: its
// list of pads (a saved pad re-binds to the engine's pad of the same
// controller) and the program's debug output (the pads' warnings). The
// game engine installs both; a missing entry finds no pad and prints
// nothing.
//
// What always holds: the links are set and read on the main thread only.
#pragma once

class PAD;

struct INPUT_LINKS {
    // The engine's pad after `pad` (the first for null), null after the last.
    PAD* (*nextEnginePad)(PAD* pad) = nullptr;
    // Prints 8-bit text through the program's debug output.
    void (*debugPrint)(const char* text) = nullptr;
};

// Null restores the empty links.
void SetInputLinks(const INPUT_LINKS* links);
const INPUT_LINKS& InputLinks();
// The debug output, when there is one.
void InputDebugPrint(const char* text);
