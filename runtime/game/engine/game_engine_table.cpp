// The "GameEngine" native table and the engine's registration of its
// native classes.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good and a new native is only ever
// appended; the engine registers its own bound table, then the static
// descriptors of "PadControl", "Point3", "Point2", "Matrix3x4",
// "Quaternion" and "Plane", shared by every registration.
#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/game/engine/game_engine.h"
#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/services/values/value_natives.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;

} // namespace

using namespace game_natives;

// A row gives the script name, the argument count, four argument types, the result type, the
// function, the help text and a last text that may be empty. Slots past the count hold NON:
// _PlaySound counts 3 and has STR, BOO, NUM, then NON. The types must agree with what the function
// reads: SetRuntime takes booleans from arguments 0 and 1 and numbers from 2 and 3, hence BOO,
// BOO, NUM, NUM. Names need their leading underscore, since KindsHavingNative answers an empty
// text for a word without it. The header declares the array without a size, so NATIVE_ROW_END must
// stay last to mark its end.
const NATIVE_ROW GameEngineNatives[] = {
    {"_CreateScene", 2, {STR, STR, NON, NON}, PID, CreateScene, "Scene.", "Scene"},
    {"_RemoveScene", 1, {STR, NON, NON, NON}, NON, RemoveScene, "Scene.", ""},
    {"_SetActiveScene", 1, {STR, NON, NON, NON}, NON, SetActiveScene, "Scene.", ""},
    {"_ResetScene", 1, {STR, NON, NON, NON}, PID, ResetScene, "Scene.", ""},
    {"_SetCursor", 4, {BOO, NUM, NUM, NUM}, NON, SetCursor, "Cursor. DEPRECIATE", ""},
    {"_SetCursorDelta", 3, {NUM, NUM, NUM, NON}, NON, SetCursorDelta, "Cursor. DEPRECIATE", ""},
    {"_Reset", 0, {NON, NON, NON, NON}, NON, Reset, "GameEngine.", ""},
    {"_SetScriptDirectory", 1, {STR, NON, NON, NON}, NON, SetScriptDirectory, "Script.", ""},
    {"_SetRuntime", 4, {BOO, BOO, NUM, NUM}, NON, SetRuntime,
     "GameEngine. Choose runtime or edit mode...and fullscreen or windowed and resolution...", ""},
    {"_Software", 0, {NON, NON, NON, NON}, NON, Software, "QZ.", ""},
    {"_SetConstantTime", 1, {BOO, NON, NON, NON}, NON, SetConstantTime, "GameEngine.", ""},
    {"_CreateFont", 1, {LST, NON, NON, NON}, NON, CreateFont,
     "QZ. Font file from a system font : [file face size baseCode bold italic]", ""},
    {"_Render", 1, {BOO, NON, NON, NON}, NON, Render, "QZ.", ""},
    {"_Simulate", 1, {BOO, NON, NON, NON}, NON, Simulate, "GameEngine.", ""},
    {"_SnapActiveScene", 1, {STR, NON, NON, NON}, NON, SnapActiveScene, "Geometry.", ""},
    {"_NoKeyQuit", 0, {NON, NON, NON, NON}, NON, NoKeyQuit, "GameEngine.", ""},
    {"_NoSound", 0, {NON, NON, NON, NON}, NON, NoSound, "Sound.", ""},
    {"_ListFunctionOf", 1, {STR, NON, NON, NON}, NON, ListFunctionOf, "Script.", ""},
    {"_Wait", 1, {NUM, NON, NON, NON}, NON, Wait, "GameEngine.", ""},
    {"_OldSchoolRenderer", 0, {NON, NON, NON, NON}, NON, OldSchoolRenderer, "QZ.", ""},
    {"_DirectxShaderRenderer", 0, {NON, NON, NON, NON}, NON, DirectxShaderRenderer, "QZ.", ""},
    {"_SetSceneFormat", 1, {STR, NON, NON, NON}, NON, SetSceneFormat, "Scene.", ""},
    {"_PlaySound", 3, {STR, BOO, NUM, NON}, NON, PlaySound, "Sound.", ""},
    {"_SetTitle", 1, {STR, NON, NON, NON}, NON, SetTitle, "Window.", ""},
    {"_SetWhatOnError", 1, {NUM, NON, NON, NON}, NON, SetWhatOnError,
     "Script. On a script error : 0 asks, 1 dumps the states, 2 does nothing", ""},
    {"_SendEditorCommand", 1, {STR, NON, NON, NON}, NON, SendEditorCommand, "DebugEditor.", ""},
    {"_GetProfilerResult", 0, {NON, NON, NON, NON}, NON, GetProfilerResult, "Script.", ""},
    {"_CreateUserWindow", 0, {NON, NON, NON, NON}, NON, CreateUserWindow, "Editor.", ""},
    {"_Compile", 4, {STR, STR, STR, BOO}, BOO, Compile, "Compiler. class, script, output file, strip", ""},
    {"_SetQZOptions", 1, {LST, NON, NON, NON}, NON, SetQZOptions,
     "QZ. 3d engine options :\n1. shadowmapsize value (value from 0 to 2n)\n2. antialias value (value from 0 to "
     "16)\n3. anisotropic value (value from 0 to 16)\n",
     ""},
    {"_SetRenderer", 1, {NUM, NON, NON, NON}, NON, SetRenderer,
     "QZ. Select renderer : 0 None, 1 : Oldschool, 2 : Shader, 3 : Deferred", ""},
    {"_ScriptAddAndRun", 3, {STR, STR, BOO, NON}, NON, ScriptAddAndRun,
     "Compiler. target (class or name, or all), script file, by class", ""},
    {"_SetOnLoadCallback", 1, {FUN, NON, NON, NON}, NON, SetOnLoadCallback, "GameEngine.", ""},
    {"_CreateSceneCinematic", 2, {STR, STR, NON, NON}, PID, CreateSceneCinematic, "SceneCinematic.",
     "SceneCinematic"},
    {"_PurgeTextures", 0, {NON, NON, NON, NON}, NON, PurgeTextures, "QZ.", ""},
    {"_QZMsg", 1, {BOO, NON, NON, NON}, NON, QZMsg, "Log.", ""},
    {"_ZANTMsg", 1, {BOO, NON, NON, NON}, NON, ZANTMsg, "Log.", ""},
    {"_GetCursorPos", 0, {NON, NON, NON, NON}, LST, GetCursorPos, "Mouse.", ""},
    {"_SetCursorPos", 2, {NUM, NUM, NON, NON}, NON, SetCursorPos, "Mouse.", ""},
    {"_CreateABigFile", 2, {OBJ, STR, NON, NON}, NON, CreateABigFile, "Bigfile. file names (a Vector), archive", ""},
    {"_OpenABigFile", 1, {STR, NON, NON, NON}, NON, OpenABigFile, "Bigfile.", ""},
    {"_CloseABigFile", 1, {STR, NON, NON, NON}, NON, CloseABigFile, "Bigfile.", ""},
    {"_CreateABigFileWithKey", 3, {OBJ, STR, LST, NON}, NON, CreateABigFileWithKey,
     "Bigfile. file names (a Vector), archive, key (a Vector of bytes)", ""},
    {"_OpenABigFileWithKey", 2, {STR, LST, NON, NON}, NON, OpenABigFileWithKey,
     "Bigfile. archive, key (a Vector of bytes)", ""},
    {"_StopAllSounds", 0, {NON, NON, NON, NON}, NON, StopAllSounds, "Sound.", ""},
    {"_SetTimeFunction", 1, {FUN, NON, NON, NON}, NON, SetTimeFunction, "GameEngine.", ""},
    {"_NoTimeFunction", 0, {NON, NON, NON, NON}, NON, NoTimeFunction, "GameEngine.", ""},
    {"_IsSceneExist", 1, {STR, NON, NON, NON}, BOO, IsSceneExist, "Scene.", ""},
    {"_GetSceneProcessID", 1, {STR, NON, NON, NON}, PID, GetSceneProcessID, "Scene.", ""},
    {"_GetSettingsDictionnary", 0, {NON, NON, NON, NON}, OBJ, GetSettingsDictionnary, "GameEngine.", "Dictionnary"},
    {"_SetSettingsDictionnary", 1, {OBJ, NON, NON, NON}, NON, SetSettingsDictionnary, "GameEngine.", ""},
    {"_ZANTDebug", 1, {BOO, NON, NON, NON}, NON, ZANTDebug, "Log.", ""},
    {"_PostSaveData", 2, {STR, UNK, NON, NON}, NON, PostSaveData, "File.", ""},
    {"_TGADirToDDS", 2, {STR, STR, NON, NON}, NON, TGADirToDDS, "File. folder, output folder", ""},
    {"_TGAFileToDDS", 2, {STR, STR, NON, NON}, NON, TGAFileToDDS, "File. picture, output file", ""},
    {"_PFFEncode", 4, {LST, LST, LST, LST}, NON, pff_natives::PFFEncode,
     "PFF. [\"VIDEO_DDS\" folder] [[\"SOUND_WAV\" \"EN\" file] [\"SOUND_WAV\" \"FR\" file]] [subtitles] "
     "[output rate]",
     ""},
    {"_IsZANTDebug", 0, {NON, NON, NON, NON}, BOO, IsZANTDebug, "Log.", ""},
    {"_IsConstantTime", 0, {NON, NON, NON, NON}, BOO, IsConstantTime, "GameEngine.", ""},
    {"_SetSoundPausedAll", 1, {BOO, NON, NON, NON}, NON, SetSoundPausedAll, "Sound.", ""},
    {"_SetGlobalTimeRatio", 1, {NUM, NON, NON, NON}, NON, SetGlobalTimeRatio, "GameEngine.", ""},
    {"_WaitEditorResult", 1, {NUM, NON, NON, NON}, UNK, WaitEditorResult, "Editor.", ""},
    {"_DeferredRenderer", 0, {NON, NON, NON, NON}, NON, DeferredRenderer, "QZ.", ""},
    NATIVE_ROW_END,
};

// The scene natives call this before they touch a scene and answer false when it gives null, so a
// new caller has to test the result too. The helper Engine in renderer_start.cpp makes the same
// choice on its own; a change to the rule here does not reach the display natives unless it is
// made there as well.
GAME_ENGINE* NativeEngine(NATIVE_OBJECT* self)
{
    // The cast gives null both for a null self and for an object of another class, so either case
    // falls through to the existing engine. A static_cast would hand back a wrong pointer in the
    // second case.
    GAME_ENGINE* engine = dynamic_cast<GAME_ENGINE*>(self);
    return engine ? engine : GetExistingGameEngine();
}

// Takes no engine and keeps none: the hook is a plain function, so a second call just sets the
// same one again.
void LinkValueClassesToEngine()
{
    SetValueClassPrintHook(DebugPrint);
}

// Fills the array by adding pointers to descriptors, in a fixed order: the base class's natives,
// the engine's table, the pad, then the value classes.
void GAME_ENGINE::RegisterNatives(NATIVE_FUNCTION_ARRAY& natives)
{
    // The base class registers only into an empty array. When a caller has already put descriptors
    // in, this step is skipped, so the base's natives are not entered a second time; such a caller
    // has to add them itself if it wants them.
    if (natives.empty())
        SCRIPTABLE::RegisterNatives(natives);
    // Binding to this engine is what lets NativeEngine find it through self, without falling back
    // to the existing engine. The descriptor belongs to this one object, unlike the shared ones
    // added below, so it must not be used once the engine is gone.
    AddBoundDescriptor(this, natives, GameEngineNatives, "GameEngine");
    // The address of the shared descriptor is stored, not a copy, and no engine is bound to it.
    // Whoever takes the array apart must not delete this entry, and a change made through it would
    // show in every other registration.
    natives.push_back(&PadDescriptor());
    // These go last, so a value class added to that group does not move the entries before it.
    AppendValueClassDescriptors(natives);
}
