// A small game folder for whole-game save tests run by the real program:
// its scripts, a level file, a skin and an animation written into the
// folder by the engine library's own writer. The game plays the same
// frames on every run (constant frame time, no input read) and prints, from
// its scene's frame function, one "field ..." block at the frame it saves
// at and one "trace <frame> ..." line per member each frame, so that two
// runs can be compared line by line.
//
// How a run goes is told by files the test writes into the folder:
//  - "mode.txt": how the yard saves itself: "data" (`_SaveData "game.sav"`
//    in the scene's frame kSaveFrame, after printing its fields), "post"
//    (`_PostSaveData "game.sav"` in that frame: written at its end, the
//    fields printed by the next frame), "key" (the edit mode's user window
//    with the developer keys on; "yard: press F8" at that frame, and the
//    first frame that finds "Save0.sav" prints the fields), "broken" (the
//    guard hung under a node of its own no load could find, then the
//    posted save: it must fail);
//    "none" never saves and plays as long as a saving run;
//  - "load.txt": the name of a save the first script loads instead of
//    starting the yard anew; the loaded scene prints its fields in its
//    first frame. A save that does not load says "main: no scene" and the
//    run ends; a loaded game still playing 60 frames on is stopped;
//  - "whole.txt": the whole game: drawn by the fixed-function plug-in, the
//    scene named "Courtyard" apart from its script, saved at frame 30, a
//    third object shown in a panel of the interface beside a panel with a
//    text over a bitmap, a looping tone of the interface, the dialogue
//    speaking a line; the fields printed at the end too, and the last three
//    frames written as pictures ("shot58.jpg" to "shot60.jpg").
// A run quits itself kTracedFrames frames after the frame whose fields it
// printed (a broken run, one frame after its save).
// What always holds: every script of a saved member is found again by the
// name of the script it was made with, as a load looks for it.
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
