// Script saves (saves/): the saved-data file form and the saving of object graphs.
//
// The file form of "_SaveData" and "_LoadData": one saved value
// (SCRIPT_VALUE::Save with a saved-objects list) followed by the event
// objects (SaveEventObjects with the same list).
//
// What always holds: a read either gives the value and keeps the processes
// it made (their loaded flag is cleared), or gives nothing and queues for
// deletion every scripted object whose process still carries the loaded
// flag, so a half-read save leaves no half-made game object running.
#pragma once

class IO;
class VM_THREAD;
struct SCRIPT_VALUE;

// Answers whether the value was saved (the event objects follow it either
// way). A member saved without its scene is refused (SetWritingSaveFile).
bool WriteSavedData(IO& io, const SCRIPT_VALUE& value);
// Reads into `out`, which is cleared first and stays unset on failure; a
// null stream (a file that did not open) fails, and so does a value whose
// event-object trailer is missing or damaged. `out` must be a collector
// root (a thread's value or result), since the read allocates.
bool ReadSavedData(IO* io, VM_THREAD* thread, SCRIPT_VALUE& out);
