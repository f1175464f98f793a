// The program (program/): main loop, icon, dialogs, frame watchdog, printing.
//
// The whole life of the program zant: it starts the script system, video
// with the hidden control window, the input devices, the editor link,
// sound and the game engine; runs the first script ("Main", else
// "Main.logo") of the data root; turns the main loop until the game engine
// asks to quit (or a window is closed, or the application asked to quit);
// and shuts everything down in a fixed order.
//
// The data root is the current folder; a game folder given as the one
// argument becomes the current folder first. Nothing else is read from the
// command line or the environment.
//
// What always holds: everything here runs on the thread that called
// RunProgram; threads of sound, rendering and scripts are started and
// stopped by the parts that own them.
#pragma once

// 0 after a normal shut-down (a script quit, Esc, a window's close, the
// editor's stop, an interrupt); 1 when video, the control window or the
// game engine cannot be made; 2 when the game folder cannot be entered, or
// the first script is missing, empty, does not compile or fails at run
// time while there is neither a display nor an editor (nothing could ever
// run; the log says what is missing). A second interrupt ends the process
// at once with 130.
int RunProgram(int argc, char** argv);
