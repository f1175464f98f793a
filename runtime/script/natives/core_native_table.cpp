// The rows of the "Scriptable" table, in their fixed order.
//
// Six file operations once reported nothing a script could read
// ("_ChangeDirectory", "_CreateDirectory", "_SaveString", "_DeleteFile",
// "_CopyFile", "_MoveFile"): they answer whether they succeeded, so their
// rows declare a boolean result. The result type only steers compilation;
// compiled programs store the row index alone, so older programs still run.

#include "runtime/script/natives/core_natives.h"

namespace {

// These short names are the type columns of the table below: four parameter slots in braces, then
// the result type. The number after a row's name tells how many slots count, so read it first.
// _CreateEvent has 1 and {NUM, N, N, N}: one numeric parameter, with N as filler. Filler isn't
// always N: _GetLanguage has 0 and {NUM, FUN, U, N}, so none of those types describes a parameter.
// No row counts above 3, and N never stands in a counted slot. As a result type, N declares that
// the native gives no value, as in _StartTimer.
constexpr uint32_t N = TYPE_NONE;
// Marks a value whose type the row leaves open, which differs from N, where no value is declared.
// _Event takes its second parameter this way, so what is sent along with an event isn't tied to
// one type. _SaveData and _LoadData use it for the data, where _Save and _Load declare a list. As
// a result, in _CallPlugin or _StringToData, it means the row alone can't tell a caller what type
// comes back.
constexpr uint32_t U = TYPE_UNKNOWN;
// Covers quantities and ids alike. _CreateTimer returns a NUM that _StartTimer and _StopTimer take
// back, and _Event takes an event id as NUM too, so the declared types don't keep a timer id apart
// from an event id. _CompareString also needs NUM rather than BOO, because it has three answers:
// -1, 0 and 1.
constexpr uint32_t NUM = TYPE_NUMERIC;
// Used for text, file paths and names. Ids aren't all numeric: _GetObjectID returns a string,
// while _GetFunctionID returns a NUM. Likewise _GetLanguage answers with a NUM and
// _GetLanguageString with a STR, so the two results can't stand in for each other.
constexpr uint32_t STR = TYPE_STRING;
// Declares only that the value is a list; the types and number of its items appear at most in the
// help text. _ListFiles, for example, returns a list of two lists, directories first and then
// files. A list also carries more values than a row has slots: _Framing takes five values in three
// parameters, previous1 and next1 as numbers, then [ previous2, next2, end ] as one list.
// _CallPlugin passes the plugin's own parameters in the same way.
constexpr uint32_t LST = TYPE_LIST;
// A script function passed as a value, mostly as a callback. The row doesn't declare the
// callback's own parameters or result: that _ForEachChar and _ForEachItem expect true to go on and
// false to stop is told only in their help text. Functions also have numeric handles, and the slot
// type shows which form a native wants: _RemoveOnFrameFunction takes the FUN, while
// _RemoveOnFrameFunctionByID takes a NUM. _GetFunctionID goes from FUN to NUM, and
// _GetFunctionByID goes back.
constexpr uint32_t FUN = TYPE_FUNCTION;
// Mostly a result type, for success or for a yes/no question such as _IsFileExist. As a counted
// parameter it occurs in two rows only, _SetEnable and _SetOnFrameFunctionPaused. The BOO in the
// second slot of _IsOnFrameFunctionPaused and _GetObjectID lies past their count of 1, so it
// declares no parameter.
constexpr uint32_t BOO = TYPE_BOOLEAN;
// Process ids have a type of their own instead of sharing NUM, so the rows that take both an event
// and a process tell them apart: _EventRecept is {NUM, PID, U, N}, the event id first and the
// receiving process second. Scripts get such values from _GetEventEmit and
// _GetProcessIDFromFunction. _ListProcessID declares just LST, so its row doesn't state the type
// of the items.
constexpr uint32_t PID = TYPE_PROCESSID;
// Occurs only as a first parameter, in the four rows that work on an object; no row declares it as
// a result. Take care with the order of the table that follows, since a row's position is its
// identity in compiled programs. _CreateEvent is 0, _CreateEventNamed 1 and _AttachToEvent 2; a
// row inserted at the top would make a stored 2 reach _CreateEventNamed. New rows therefore belong
// after the last one, just before NATIVE_ROW_END, and an existing row can't be removed or moved
// without shifting others.
constexpr uint32_t OBJ = TYPE_OBJECT;

} // namespace

// clang-format off
const NATIVE_ROW ScriptableNatives[] = {
    {"_CreateEvent", 1, {NUM, N, N, N}, BOO, core_natives::CreateEvent, "Event. OBSOLETE !!! Create an event with id...if id already exist, do nothing", ""},
    {"_CreateEventNamed", 1, {STR, N, N, N}, U, core_natives::CreateEventNamed, "Event. Create an event with name...return an id", ""},
    {"_AttachToEvent", 3, {U, PID, FUN, N}, BOO, core_natives::AttachToEvent, "Event. attach to an event (id) a fonction from a process. Usage : _AttachToEvent eventid PROCESSID @function", ""},
    {"_Event", 2, {NUM, U, N, N}, U, core_natives::Event, "Event. Send an event with id to all", ""},
    {"_SetOnEnd", 1, {FUN, N, N, N}, N, core_natives::SetOnEnd, "Process. Set a function called on destruction", ""},
    {"_SetOnFrame", 1, {FUN, N, N, N}, N, core_natives::SetOnFrame, "Process. Set a function called each frame", ""},
    {"_GetOnFrame", 0, {FUN, N, N, N}, FUN, core_natives::GetOnFrame, "Process. Get the function called each frame", ""},
    {"_EventRecept", 3, {NUM, PID, U, N}, N, core_natives::EventRecept, "Event. Send an event to one recept...Usage : _EventRecept eventid process_id", ""},
    {"_CreateTimer", 1, {NUM, FUN, U, N}, NUM, core_natives::CreateTimer, "Timer. Create a timer in sec. Return a timer id.", ""},
    {"_StartTimer", 1, {NUM, N, U, N}, N, core_natives::StartTimer, "Timer. Start a timer (id)", ""},
    {"_IsTimerLaunched", 1, {NUM, N, U, N}, BOO, core_natives::IsTimerLaunched, "Timer.", ""},
    {"_StopTimer", 1, {NUM, N, U, N}, N, core_natives::StopTimer, "Timer. Stop a timer (id)", ""},
    {"_SetTimerFunction", 2, {NUM, FUN, U, N}, N, core_natives::SetTimerFunction, "Timer. Associate a function to a timer.", ""},
    {"_SetTimerFunctionParameter", 2, {NUM, U, U, N}, N, core_natives::SetTimerFunctionParameter, "Timer.", ""},
    {"_GetTimerTime", 1, {NUM, U, NUM, NUM}, NUM, core_natives::GetTimerTime, "Timer.", ""},
    {"_PrintListFunction", 0, {NUM, FUN, U, N}, N, core_natives::PrintListFunction, "Help. Print the list of functions of a process", ""},
    {"_SetLanguage", 1, {STR, FUN, U, N}, N, core_natives::SetLanguage, "Localization. Set the language code (ISO 639) !!!!!!!!!!!!! GLOBAL TO ALL PROCESSES", ""},
    {"_GetLanguage", 0, {NUM, FUN, U, N}, NUM, core_natives::GetLanguage, "Localization. Get the language code (ISO 639)", ""},
    {"_GetEventEmit", 0, {NUM, FUN, U, N}, PID, core_natives::GetEventEmit, "Event.", ""},
    {"_PostEvent", 2, {NUM, U, U, N}, NUM, core_natives::PostEvent, "Event. Post an event...free from process", ""},
    {"_PostEventRecept", 3, {NUM, PID, U, N}, NUM, core_natives::PostEventRecept, "Event. Post an event...free from process", ""},
    {"_GetStringSize", 1, {STR, NUM, NUM, N}, NUM, core_natives::GetStringSize, "String. param 1 : string. Return : size of the String in characters...", ""},
    {"_SubString", 3, {STR, NUM, NUM, N}, STR, core_natives::SubString, "String. param 1 : string, param 2: begin, param 3 : size. Return : sub string", ""},
    {"_CompareString", 2, {STR, STR, NUM, N}, NUM, core_natives::CompareString, "String. param 1 : string1, param 2: string2. Return : -1 if string1 < string2, 0 if equal, 1 if >", ""},
    {"_ListFiles", 2, {STR, STR, NUM, N}, LST, core_natives::ListFiles, "File. param 1 : directory, param 2: joker (ex : *.*. Return : [ [ LIST OF DIRECTORIES ] [ LIST OF FILES ] ]", ""},
    {"_ListDisk", 0, {STR, STR, NUM, N}, LST, core_natives::ListDisk, "File. no param. return : [ LIST OF DISKS ]", ""},
    {"_GetBaseDirectory", 0, {STR, STR, NUM, N}, STR, core_natives::GetBaseDirectory, "File. no param. return : Directory", ""},
    {"_ChangeDirectory", 1, {STR, STR, NUM, N}, BOO, core_natives::ChangeDirectory, "File. param 1 : directory. Return nothing ", ""},
    {"_ForEachChar", 2, {STR, FUN, NUM, N}, NUM, core_natives::ForEachChar, "String. param 1 : a string, param2: function called for each char (must return true/false false->stop char). Return nb char parsed.", ""},
    {"_ForEachItem", 2, {LST, FUN, NUM, N}, NUM, core_natives::ForEachItem, "List. param 1 : a list, param2: function called for each item (must return true/false false->stop char). Return nb item parsed.", ""},
    {"_Save", 2, {STR, LST, NUM, N}, BOO, core_natives::Save, "File. param 1 : a string, param2: data to save.", ""},
    {"_Load", 1, {STR, LST, NUM, N}, LST, core_natives::Load, "File. param 1 : a string. return data loaded", ""},
    {"_CreateDirectory", 1, {STR, LST, NUM, N}, BOO, core_natives::CreateDirectory, "File. param 1 : a string.", ""},
    {"_IsFileExist", 1, {STR, LST, NUM, N}, BOO, core_natives::IsFileExist, "File. param 1 : a string. return true if it's a file", ""},
    {"_SaveString", 2, {STR, STR, NUM, N}, BOO, core_natives::SaveString, "File. param 1 : a string, param2: a string to save.", ""},
    {"_LoadString", 1, {STR, LST, NUM, N}, STR, core_natives::LoadString, "File (UTF-8). param 1 : a string. return a string loaded", ""},
    {"_LoadStringASCII", 1, {STR, LST, NUM, N}, STR, core_natives::LoadStringASCII, "File (UTF-8). param 1 : a string. return a string loaded", ""},
    {"_LoadStringUNICODE", 1, {STR, LST, NUM, N}, STR, core_natives::LoadStringUNICODE, "File (UTF-8). param 1 : a string. return a string loaded", ""},
    {"_DeleteFile", 1, {STR, LST, NUM, N}, BOO, core_natives::DeleteFile, "File. param 1 : a string.", ""},
    {"_GetImageDirectory", 0, {N, LST, NUM, N}, STR, core_natives::GetImageDirectory, "File. return the directory", ""},
    {"_GetCallStack", 0, {N, LST, NUM, N}, LST, core_natives::GetCallStack, "Debug. return the callstack", ""},
    {"_LoadPlugin", 1, {STR, LST, NUM, N}, NUM, core_natives::LoadPlugin, "Plugin. param1 : pluginname. return -1 if error else plugin id", ""},
    {"_CallPlugin", 3, {NUM, NUM, LST, N}, U, core_natives::CallPlugin, "Plugin. param1 : plugin id, param2 : function id, param3 : parameters list, return function result.", ""},
    {"_SubAngle", 2, {NUM, NUM, NUM, NUM}, NUM, core_natives::SubAngle, "Math. param1 : angle1. param2 : angle2. return angle", ""},
    {"_Randomize", 0, {NUM, NUM, NUM, NUM}, NUM, core_natives::Randomize, "Math.", ""},
    {"_StringToData", 1, {STR, NUM, NUM, NUM}, U, core_natives::StringToData, "Tools.", ""},
    {"_ConcatList", 2, {LST, LST, NUM, NUM}, LST, core_natives::ConcatList, "List.", ""},
    {"_SetEnable", 1, {BOO, LST, NUM, NUM}, LST, core_natives::SetEnable, "Process.", ""},
    {"_AddOnFrameFunction", 1, {FUN, LST, NUM, NUM}, NUM, core_natives::AddOnFrameFunction, "Process.", ""},
    {"_RemoveOnFrameFunction", 1, {FUN, LST, NUM, NUM}, N, core_natives::RemoveOnFrameFunction, "Process.", ""},
    {"_RemoveOnFrameFunctionByID", 1, {NUM, LST, NUM, NUM}, N, core_natives::RemoveOnFrameFunctionByID, "Process.", ""},
    {"_SetOnFrameFunctionParameter", 2, {NUM, U, NUM, NUM}, N, core_natives::SetOnFrameFunctionParameter, "Process.", ""},
    {"_GetOnFrameFunctionsCount", 0, {NUM, U, NUM, NUM}, NUM, core_natives::GetOnFrameFunctionsCount, "Process.", ""},
    {"_GetOnFrameFunctionAt", 1, {NUM, U, NUM, NUM}, FUN, core_natives::GetOnFrameFunctionAt, "Process.", ""},
    {"_RemoveAllOnFrameFunctions", 0, {NUM, U, NUM, NUM}, N, core_natives::RemoveAllOnFrameFunctions, "Process.", ""},
    {"_GetProcessIDFromFunction", 1, {FUN, U, NUM, NUM}, PID, core_natives::GetProcessIDFromFunction, "Process.", ""},
    {"_GetFunctionID", 1, {FUN, U, NUM, NUM}, NUM, core_natives::GetFunctionID, "Process.", ""},
    {"_GetFunctionByID", 1, {NUM, U, NUM, NUM}, FUN, core_natives::GetFunctionByID, "Process.", ""},
    {"_PauseEvents", 1, {NUM, U, NUM, NUM}, FUN, core_natives::PauseEvents, "Process.", ""},
    {"_Now", 0, {NUM, U, NUM, NUM}, LST, core_natives::Now, "Time. return a list with : seconds after the minute, \nminutes after the hour,\nhours since midnight,\nday of the month,\nmonths since January,\nyears since 1900,\ndays since Sunday,\ndays since January 1,\n", ""},
    {"_GetFileTimeCreation", 1, {STR, U, NUM, NUM}, LST, core_natives::GetFileTimeCreation, "File. \n", ""},
    {"_IsStringContains", 3, {STR, STR, NUM, NUM}, NUM, core_natives::IsStringContains, "String. string, string, position\n", ""},
    {"_Framing", 3, {NUM, NUM, LST, NUM}, BOO, core_natives::Framing, "Math. previous1, next1,  [ previous2, next2, end ]\n", ""},
    {"_GetFunctionBenchmarks", 1, {FUN, NUM, LST, NUM}, LST, core_natives::GetFunctionBenchmarks, "Benchmarks. p1 : function to bench. return [ nb_calls total_time ] \n", ""},
    {"_GetNativeFunctionList", 0, {FUN, NUM, LST, NUM}, LST, core_natives::GetNativeFunctionList, "Tools. \n", ""},
    {"_GetFreeMemory", 0, {FUN, NUM, LST, NUM}, NUM, core_natives::GetFreeMemory, "Memory. \n", ""},
    {"_CreateLambda", 1, {STR, NUM, LST, NUM}, FUN, core_natives::CreateLambda, "Function. \n", ""},
    {"->", 1, {STR, NUM, LST, NUM}, FUN, core_natives::GetFunctionByName, "Function. \n", ""},
    {"_ListProcessID", 0, {STR, NUM, LST, NUM}, LST, core_natives::ListProcessID, "Debug. \n", ""},
    {"_GetProcessIDInfo", 1, {PID, NUM, LST, NUM}, LST, core_natives::GetProcessIDInfo, "Debug. \n", ""},
    {"_Alert", 2, {STR, STR, LST, NUM}, BOO, core_natives::Alert, "Debug. p1 : text  p2 : title. return true if OK is pushed\n", ""},
    {"_SetTimeRatio", 1, {NUM, NUM, NUM, N}, N, core_natives::SetTimeRatio, "Time.", ""},
    {"_Timer", 0, {NUM, NUM, NUM, N}, N, core_natives::Timer, "Time.", ""},
    {"_Print", 1, {STR, NUM, NUM, N}, N, core_natives::Print, "Debug.", ""},
    {"_SetScheduleMode", 1, {NUM, NUM, NUM, N}, N, core_natives::SetScheduleMode, "Scriptable. 0 : Vindel. 1 : after", ""},
    {"_SaveData", 2, {STR, U, NUM, N}, BOO, core_natives::SaveData, "File. param 1 : a string, param2: data to save.", ""},
    {"_LoadData", 1, {STR, LST, NUM, N}, U, core_natives::LoadData, "File. param 1 : a string. return data loaded", ""},
    {"_GetClassName", 1, {OBJ, LST, NUM, N}, STR, core_natives::GetClassName, "File. param 1 : an object. return classname", ""},
    {"_GetLanguageString", 0, {NUM, FUN, U, N}, STR, core_natives::GetLanguageString, "Localization. Get the language string (ISO 639)", ""},
    {"_AddNextFunction", 1, {FUN, LST, NUM, NUM}, N, core_natives::AddNextFunction, "Process.", ""},
    {"_SetOnFrameFunctionPaused", 2, {FUN, BOO, NUM, NUM}, N, core_natives::SetOnFrameFunctionPaused, "Process.", ""},
    {"_IsOnFrameFunctionPaused", 1, {FUN, BOO, NUM, NUM}, BOO, core_natives::IsOnFrameFunctionPaused, "Process.", ""},
    {"_GetObjectID", 1, {OBJ, BOO, NUM, NUM}, STR, core_natives::GetObjectID, "Object.", ""},
    {"_SetObjectOnChange", 2, {OBJ, U, NUM, NUM}, N, core_natives::SetObjectOnChange, "Object.", ""},
    {"_GetObjectDescription", 1, {OBJ, U, NUM, NUM}, N, core_natives::GetObjectDescription, "Object.", ""},
    {"_Sleep", 1, {NUM, U, NUM, NUM}, N, core_natives::Sleep, "Thread.", ""},
    {"_CopyFile", 2, {STR, STR, NUM, N}, BOO, core_natives::CopyFile, "File. param 1 : a string.", ""},
    {"_MoveFile", 2, {STR, STR, NUM, N}, BOO, core_natives::MoveFile, "File. param 1 : a string.", ""},
    NATIVE_ROW_END,
};
// clang-format on
