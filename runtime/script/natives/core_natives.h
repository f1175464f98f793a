// Core natives (natives/): the "Scriptable" table and the services behind it (settings, files, message boxes).
//
// The "Scriptable" native table: the 88 natives every scripted object offers
// its script (strings, files, time, small mathematics, function and process
// handles, objects, debugging, language settings, frame functions, timers,
// events, plug-ins and benchmarks). Its descriptor is bound to the
// SCRIPTABLE that owns the calling script, so self is always that object.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows never move; every native checks its own arguments.
#pragma once

#include "runtime/script/objects/native_row.h"

// Script code reaches native C++ functions through this table and the functions below, which share
// one signature. A native reads its inputs from the arguments array and, where it has an answer,
// leaves it in the thread's result. The returned bool is separate from that answer: false fails
// the call, so an operation that merely did not succeed usually returns true with a false or empty
// result. The listing natives walk a descriptor's table until a row whose name is null, so a table
// needs that closing row.
extern const NATIVE_ROW ScriptableNatives[];

namespace core_natives {

// event_natives.cpp
bool CreateEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateEventNamed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AttachToEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Event(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool EventRecept(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetEventEmit(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PostEvent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PostEventRecept(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PauseEvents(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// scriptable_natives.cpp
bool SetOnEnd(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOnFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetOnFrame(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateTimer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool StartTimer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTimerLaunched(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool StopTimer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTimerFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTimerFunctionParameter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTimerTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetEnable(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveOnFrameFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveOnFrameFunctionByID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOnFrameFunctionParameter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetOnFrameFunctionsCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetOnFrameFunctionAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveAllOnFrameFunctions(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTimeRatio(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Timer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetScheduleMode(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddNextFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetOnFrameFunctionPaused(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsOnFrameFunctionPaused(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// core_natives_*.cpp: strings, files, time, mathematics, lists, functions,
// processes, objects, debugging and language settings
bool PrintListFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Takes the first two bytes of the text as UTF-8; an empty text stores zero for both and the
// second byte is not read. "FR" gives 70 and 82, which GetLanguage answers as 70 x 256 + 82 =
// 18002. The definition calls ::SetLanguage with its qualifier, because the plain name would find
// this native.
bool SetLanguage(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetLanguage(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetStringSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SubString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CompareString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Answers a list of two lists, folders first and then files. Both are created before the search,
// so a search that finds nothing still gives two empty lists, plus a printed line.
bool ListFiles(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ListDisk(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetBaseDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ChangeDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ForEachChar(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ForEachItem(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Save(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The list is filled in place, so a read that breaks off is cleared and the script never sees a
// partial list.
bool Load(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Tests by opening the file for reading through IO_FILE, so a file in a mounted archive counts as
// well. Unlike the natives that change files, it prints nothing when the answer is false.
bool IsFileExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// An empty text encodes to no bytes and skips the write, which still counts as a success.
bool SaveString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LoadString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LoadStringASCII(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LoadStringUNICODE(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DeleteFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetImageDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCallStack(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Answers the second angle minus the first by the shorter way round, in degrees. The arc cosine
// gives the size and the sine of the difference the sign: 350 and 10 give about 20, while 10 and
// 350 give about -20.
bool SubAngle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The seed is the clock in whole seconds, so two calls within the same second set the same seed.
bool Randomize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ConcatList(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetProcessIDFromFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetFunctionID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetFunctionByID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Now(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The time comes from the file's last write, as seven integers from year down to milliseconds. A
// file whose time cannot be read fails the call itself.
bool GetFileTimeCreation(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsStringContains(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The third argument is a list holding the second window's start, its end and the track length;
// fewer than three numbers fail the call. With 1, 3 and [9, 12, 10], the direct test misses, but
// 12 passes the loop point, so 0 to 2 is tested too and meets 1 to 3.
bool Framing(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Each class gives its name and a list of rows; a row holds the name, at most four required
// argument types, the result type and the help up to its first dot. Help without a dot, or
// starting with one, gives the boolean true there instead.
bool GetNativeFunctionList(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetFreeMemory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateLambda(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// "->": the function of a name in the owner's script.
bool GetFunctionByName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ListProcessID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetProcessIDInfo(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Alert(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Converts the argument with ToString, so it need not be a text; a conversion that gives null
// prints an empty line.
bool Print(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SaveData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Drops any older failure reason before reading. A bad name, an unopened, empty or short file is
// reported ahead of the reason the reader recorded, and the stopping byte is given only when none
// of these applies.
bool LoadData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetClassName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetLanguageString(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The text is the two id halves as signed decimals joined by a dash, high half first, such as
// "3-17".
bool GetObjectID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetObjectOnChange(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetObjectDescription(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Sleep(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CopyFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Both arguments must be texts or the call fails. A path that cannot be used skips the move, and
// the failure line shows both as "from -> to".
bool MoveFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// plugin_natives.cpp
bool LoadPlugin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CallPlugin(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// string_to_data.cpp
bool StringToData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// profiler.cpp
bool GetFunctionBenchmarks(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace core_natives
