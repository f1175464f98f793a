// The "SceneCinematic" native table: 26 rows, bound to each cinematic scene
// by its registration, through which the cinematic's scripts choose the
// file, the camera and the frame, play and pause it, make interfaces and
// load and play videos. Some rows are those of the "Scene" table (the
// interfaces, the game, the videos, the mouse, the pads) or of the
// "GameEngine" table (the PFF encoder); the level and member rows of the
// playable scene are kept and always fail.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; every shared row works on a scene of
// either kind.
#include "runtime/sound/pff/pff_encode_native.h"
#include "runtime/scene/scene_cinematic.h"
#include "runtime/scene/scene_cinematic_natives.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/objects/native_type_names.h"

using namespace native_types;
using namespace cinematic_natives;

namespace {

using namespace native_types;

} // namespace

const NATIVE_ROW SceneCinematicNatives[] = {
    {"_SetCinematic", 1, {STR, NON, NON, NON}, NON, SetCinematic, "Cinematic. Set a file to use as a cinematic", ""},  // 0
    {"_SetCameraActive", 1, {STR, NUM, NUM, NUM}, NON, SetCameraActive, "Cinematic.", ""},  // 1
    {"_PlayCinematic", 1, {BOO, NON, NON, NON}, NON, PlayCinematic, "Cinematic. Play a cinematic (loop)", ""},  // 2
    {"_PauseCinematic", 0, {NON, NON, NON, NON}, NON, PauseCinematic, "Cinematic.", ""},  // 3
    {"_SetCinematicFrame", 1, {NUM, NON, NON, NON}, NON, SetCinematicFrame, "Cinematic.", ""},  // 4
    {"_GetCinematicFrame", 0, {NON, NON, NON, NON}, NUM, GetCinematicFrame, "Cinematic.", ""},  // 5
    {"_GetCinematicFrameCount", 0, {NON, NON, NON, NON}, NUM, GetCinematicFrameCount, "Cinematic.", ""},  // 6
    {"_GetCinematicFps", 0, {NON, NON, NON, NON}, NUM, GetCinematicFps, "Cinematic.", ""},  // 7
    {"_CreateInterface", 1, {STR, NUM, NON, NON}, PID, scene_natives::CreateInterface, "Interface.", ""},  // 8
    {"_GetGame", 0, {UNK, NON, NON, NON}, PID, scene_natives::GetGame, "Game. Return : processid.", ""},  // 9
    {"_LoadVideo", 1, {STR, NON, NON, NON}, NON, scene_natives::LoadVideo, "Cinematic.", ""},  // 10
    {"_PlayVideo", 2, {STR, BOO, NON, NON}, NON, scene_natives::PlayVideo, "Cinematic.", ""},  // 11
    {"_IsVideoPlaying", 1, {STR, NON, NON, NON}, BOO, scene_natives::IsVideoPlaying, "Cinematic.", ""},  // 12
    {"_GetLevel", 0, {STR, NON, NON, NON}, NIL, NotInCinematic, "Unknown.", ""},  // 13
    {"_GetPlayerAt", 1, {NUM, NON, NON, NON}, NIL, NotInCinematic, "Unknown.", ""},  // 14
    {"_GetObjectAt", 1, {NUM, NON, NON, NON}, NIL, NotInCinematic, "Unknown.", ""},  // 15
    {"_GetPlayersCount", 0, {NUM, NON, NON, NON}, NUM, NotInCinematic, "Unknown.", ""},  // 16
    {"_GetObjectsCount", 0, {NUM, NON, NON, NON}, NUM, NotInCinematic, "Unknown.", ""},  // 17
    {"_SetInterfacesViewport", 4, {NUM, NUM, NUM, BOO}, NON, scene_natives::SetInterfacesViewport,
     "Interface. x, y, w, h", ""},  // 18
    {"_PFFEncode", 4, {LST, LST, LST, LST}, NON, pff_natives::PFFEncode,
     "PFF. [ \"VIDEO_DDS\" directory ] [ [ \"SOUND_WAV\" \"EN\" filename ] [ \"SOUND_WAV\" \"FR\" filename ] ] "
     "[ \"FR\" subtitle ] [ name fps ]",
     ""},  // 19
    {"_SetInterfaceZ", 2, {PID, NUM, UNK, NUM}, NON, scene_natives::SetInterfaceZ,
     "Interface. param1 : interface id param2 : z. return nothing", ""},  // 20
    {"_SetInterfaceReact", 2, {PID, BOO, UNK, NUM}, NON, scene_natives::SetInterfaceReact, "Interface.", ""},  // 21
    {"_SetInterfaceAlpha", 2, {PID, NUM, UNK, NUM}, NON, scene_natives::SetInterfaceAlpha, "Interface.", ""},  // 22
    {"_GetMouse", 1, {NUM, NUM, NUM, NON}, LST, scene_natives::GetMouse, "Mouse.", ""},  // 23
    {"_GetPadNamed", 1, {STR, NUM, LST, NON}, OBJ, scene_natives::GetPadNamed, "Pad.", "PadControl"},  // 24
    {"_ForceCinematic", 0, {STR, NUM, LST, NON}, NON, ForceCinematic, "Cinematic.", ""},  // 25
    NATIVE_ROW_END,
};
