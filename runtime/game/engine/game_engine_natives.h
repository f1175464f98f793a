// The natives of the "GameEngine" table: scenes, time, the editor, the
// settings and sound, display and renderer settings, the load callback, the
// debug and developer switches, the posted save, the native lists, the host
// cursor and the developer tools. Each takes (arguments, calling thread,
// the engine), checks the types of the arguments it uses before it changes
// anything and answers false on a wrong one.
#pragma once

#include <functional>
#include <string>

#include "runtime/script/objects/native_row.h"
#include "runtime/sound/pff/pff_encode_native.h"

class ABSTRACT_SCENE;
class GAME_ENGINE;
class SCRIPTABLE;

// The table of class "GameEngine", bound to the engine by its registration.
extern const NATIVE_ROW GameEngineNatives[];

// `_ListFunctionOf` lists the engine's own natives for "GameEngine"; the
// other class names ("Character", "Game", "Level", "Object", "Interface",
// "SFX", "Dialog", "Cinematic") need a temporary scene and an object of
// that class, which the scene kinds make through this maker: it answers
// the object whose natives are listed and sets the temporary scene (both
// are queued for deletion after the listing), or null for a name it does
// not know. The scene kinds' own maker serves unless a test sets another
// (null sets it back).
using NATIVE_LIST_MAKER = NATIVE_OBJECT* (*)(const std::string& className, SCRIPTABLE** temporaryScene);
void SetNativeListMaker(NATIVE_LIST_MAKER maker);
// The maker's object for the class name (null for a name it does not
// know); `_Compile` uses it too.
NATIVE_OBJECT* MakeNativeListObject(const std::string& className, SCRIPTABLE** temporaryScene);
// Visits every row of every table that a kind of script reaches ("GameEngine"
// or a class name above), in the order `_ListFunctionOf` lists them; false
// for a kind the maker does not know. The temporary objects are deleted at
// once with `deleteAtOnce`, else at the end of the frame.
using NATIVE_ROW_VISITOR = std::function<void(const NATIVE_FUNCTION& descriptor, const NATIVE_ROW& row)>;
bool VisitNativesOfKind(GAME_ENGINE& engine, const std::string& kind, const NATIVE_ROW_VISITOR& visit,
                        bool deleteAtOnce);
// The kinds of script (as `_ListFunctionOf` names them) whose tables hold
// a native of that name, as a sentence for the compiler's "unknown word"
// message; empty when none does. Worked out once, when first asked.
std::string KindsHavingNative(const std::string& word);

// The engine a native of the table works for: its bound object, else the
// engine of the moment (null when there is none).
GAME_ENGINE* NativeEngine(NATIVE_OBJECT* self);

// The scene kinds that `_CreateScene` and `_CreateSceneCinematic` make. By
// default a scene is made by the create function of the class registration
// "SCENE" or "SCENE_CINEMATIC" (the scene module's); a maker set here
// takes its place (null gives the registration back). A kind that nobody
// makes fails the native with a message naming it.
enum class SCENE_KIND { kPlayable, kCinematic };
using SCENE_MAKER = ABSTRACT_SCENE* (*)();
void SetSceneMaker(SCENE_KIND kind, SCENE_MAKER maker);

// Where the value classes print: their messages go to the debug output
// (their drawings go to the active scene's debug lines through the debug
// drawing itself). The engine's construction installs it.
void LinkValueClassesToEngine();

// Set by `_NoSound`: the game asked for silence (the sound output may read
// it; nothing else does).
bool IsNoSoundRequested();

namespace game_natives {

// renderer_natives.cpp
bool SetRuntime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Software(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetConstantTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsConstantTime(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Render(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Simulate(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool OldSchoolRenderer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DirectxShaderRenderer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool DeferredRenderer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetRenderer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetQZOptions(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTitle(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateUserWindow(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PurgeTextures(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCursorPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCursorPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// engine_files.cpp
bool SetOnLoadCallback(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// debug_natives.cpp
bool QZMsg(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ZANTMsg(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ZANTDebug(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsZANTDebug(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetGlobalTimeRatio(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PostSaveData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetProfilerResult(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ListFunctionOf(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// cursor_natives.cpp (the host cursor state of the user window)
bool SetCursor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCursorDelta(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// scene_natives.cpp
bool CreateScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateSceneCinematic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetActiveScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ResetScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsSceneExist(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetSceneProcessID(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Reset(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// time_editor_natives.cpp
bool SetTimeFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool NoTimeFunction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Wait(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SendEditorCommand(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool WaitEditorResult(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetScriptDirectory(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool NoKeyQuit(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetWhatOnError(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// settings_natives.cpp (settings, scene format, sound)
bool GetSettingsDictionnary(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSettingsDictionnary(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSceneFormat(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PlaySound(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool StopAllSounds(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSoundPausedAll(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool NoSound(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// tool_natives.cpp (developer tools: compiling, adding code to running
// scripts, fonts, scene snapshots, picture and video conversion)
bool Compile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ScriptAddAndRun(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateFont(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SnapActiveScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TGADirToDDS(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TGAFileToDDS(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// archive_natives.cpp
bool CreateABigFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool OpenABigFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CloseABigFile(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CreateABigFileWithKey(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool OpenABigFileWithKey(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace game_natives
