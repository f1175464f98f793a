// The program's dialogs: the script system's message boxes (the on-error
// question, the failed-native box, `_Alert`, a run error's report) and the
// program's own notices.
// With a display they are modal SDL message boxes on the main thread;
// without one (or on another thread) nobody can answer, so the headless
// answer of the script system stands and the text goes to the program's
// text output (the log file and standard error when stand-alone).
//
// A script thread cannot show a box (boxes belong to the main thread):
// its run error's report, and the failed native's box it was answered for,
// wait as notices that the main loop shows at its next pass.
//
// What always holds: a box answers one of the buttons it offers; the text
// of a box that was not shown is always written out, except a run error's
// report, which the log holds already.
#pragma once

// Installs the script system's message-box and notice hooks.
void InstallScriptDialogs();
// A notice with an OK button.
void ShowProgramMessage(const char* text, const char* caption);
// On the main thread with a display: shows the notices other threads left
// (once each); elsewhere nothing.
void ShowQueuedScriptNotices();
