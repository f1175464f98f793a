// A small game folder for whole-game save tests run by the real program:
// its scripts, a level file, a skin and an animation written into the
// folder by the engine library's own writer. The game plays the same
// frames on every run (constant frame time, no input read) and prints, from
// its scene's frame function, one "field ..." block at the frame it saves
// at and one "trace <frame> ..." line per member each frame, so that two
// runs can be compared line by line.
//
// How a run goes is told by files the test writes into the folder:
//  - "mode.txt": how the yard saves itself at frame kSaveFrame: "data"
//    (`_SaveData "game.sav"`), "post" (`_PostSaveData "game.sav"`), "key"
//    (nothing: F8 is pressed from outside, the developer keys are on),
//    "broken" (a character hung under an unlinked node, then
//    `_PostSaveData "game.sav"`: a save that must fail);
//  - "load.txt": the name of a save the first script loads instead of
//    starting the yard anew.
// Either run quits itself kTracedFrames frames after the save frame.
// What always holds: every script of a saved member is found again under
// the member's name (scenes, levels, characters and objects are named as
// their script files), as a load looks for it.
#pragma once

#include <string>
#include <vector>

class TempDir;

constexpr int kSaveFrame = 10;
constexpr int kTracedFrames = 30;

// Writes the whole game into the folder (the engine library must run).
void WriteSaveGameFolder(const TempDir& game);

// The lines of the log entries that start with the prefix, in order.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& entries, const std::string& prefix);
