// The "Scene" table: its 160 rows in their places with their names,
// required counts, declared argument and result types, help and extra
// texts, against the list below, written out from the scene natives'
// descriptions (rows whose help wording is free are checked on a category
// word). Rows whose objects are not part of the program yet fail with a
// message naming the native and what it needs. The "SceneCinematic"
// table's 26 rows likewise, its shared rows running the very natives of
// the "Scene" and "GameEngine" rows of the same names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/game/engine/game_engine_natives.h"
#include "runtime/scene/scene_cinematic.h"
#include "runtime/scene/scene_natives.h"
#include "runtime/script/objects/native_type_names.h"
#include "tests/runtime/scene/scene_fixture.h"
#include "tests/runtime/scene/scene_natives_call.h"
#include "tests/support/native_type_codes.h"

namespace {

// Checks the script-facing native tables against hand-written lists, then calls a few scene rows
// for real. Each list entry is an EXPECTED_ROW; ExpectRows walks a NATIVE_ROW table and its list
// side by side, turning the one-character type codes into table values with NativeTypeOf and
// falling back to HasCategoryWord where the help wording is free. The comparison goes by index, so
// a list has to keep the table's order. SceneRowNamed links the two tables by name, to show that
// shared cinematic rows run the same functions. The SceneTableCallTest cases go past the
// declarations: they build a scene, call rows through CallScene and check messages and camera
// state.
struct EXPECTED_ROW {
    const char* name;
    // Compared as a plain number, independent of how many types are declared: "_CreateSFX"
    // requires 1 while its types "SN--" name two arguments.
    uint32_t required;
    // Exactly four characters, one for each argument slot, because ExpectRows reads indexes 0 to 3
    // without looking for the end of the string. Unused slots have to be filled with '-'.
    const char* types;  // S N B L F P O U, - for none
    // Goes through the same NativeTypeOf translation as the argument codes. Three cinematic rows
    // use '0' here, a code that no row of the scene list has.
    char result;
    // A non-empty text must match the table's help to the last character, so rewording the help of
    // such a row means changing this list too.
    const char* help;   // empty: a category word and a period, then free words
    // Matched exactly even when empty: string comparison in gtest tells a null pointer from "", so
    // a row without an extra text has to hold an empty string in the table. Rows 21 and 22 hold
    // "PadControl" with an object result, but an object result alone does not imply a text, as row
    // 140 shows.
    const char* extra;
};

// The number behind each entry is its index in the table, and an entry is compared only with the
// row at that index. Inserting a row in the middle shifts all the later ones, so table and list
// must change together. Names are not unique: "_SetAmbientVolume" stands at 67 with types "NBN-"
// and at 134 with "N---", which a lookup by name could not tell apart.
const EXPECTED_ROW kRows[] = {
    {"_CreatePlayer", 3, "SSB-", 'P', "Player.", ""},  // 0
    {"_CreatePlayerWithMesh", 4, "SSBS", 'P', "Player.", ""},  // 1
    {"_FreePlayerCamera", 2, "PN--", '-', "", ""},  // 2
    {"_HasCamera", 0, "----", 'B', "", ""},  // 3
    {"_ResetPlayer", 1, "P---", 'P', "", ""},  // 4
    {"_CreateLevel", 1, "S---", 'P', "", ""},  // 5
    {"_FreeLevelCamera", 1, "NN--", '-', "", ""},  // 6
    {"_ResetLevel", 0, "----", '-', "", ""},  // 7
    {"_RemoveLevel", 0, "----", '-', "", ""},  // 8
    {"_PlayerSpawn", 1, "P---", '-', "", ""},  // 9
    {"_PlayerOnSpawn", 2, "PN--", '-', "", ""},  // 10
    {"_SetCameraParameters", 1, "L---", '-', "", ""},  // 11
    {"_LockCamera", 2, "BN--", '-', "", ""},  // 12
    {"_CameraPlayer", 2, "PN--", '-', "", ""},  // 13
    {"_TwoPlayersCamera", 3, "PNN-", '-', "", ""},  // 14
    {"_CreateSFX", 1, "SN--", 'P', "", ""},  // 15
    {"_ResetSFX", 1, "PN--", 'P', "", ""},  // 16
    {"_PlayerHasCamera", 1, "PN--", 'B', "", ""},  // 17
    {"_SetZNearFar", 3, "NNN-", '-', "Geometry.", ""},  // 18
    {"_SetPlayerPad", 2, "PNL-", '-', "", ""},  // 19
    {"_GetPadCount", 0, "SNL-", 'N', "Pad.", ""},  // 20
    {"_GetPadAt", 1, "NNL-", 'O', "", "PadControl"},  // 21
    {"_GetPadNamed", 1, "SNL-", 'O', "", "PadControl"},  // 22: its result is a "PadControl" object
    {"_SetPadMap", 2, "NLL-", '-', "", ""},  // 23
    {"_SetPadAnalogic", 2, "NBL-", '-', "", ""},  // 24
    {"_CreateInterface", 1, "SN--", 'P', "", ""},  // 25
    {"_SetAmbient", 4, "NNNN", '-', "Geometry. alpha red green blue", ""},  // 26
    {"_SetBackgroundColor", 3, "NNNN", '-', "Background. red green blue", ""},  // 27
    {"_SetBackgroundImage", 1, "SNNN", '-', "Background. texture file", ""},  // 28
    {"_SetBackgroundImageNamed", 1, "SNNN", '-', "Background. texture name", ""},  // 29
    {"_GetBitmapSize", 1, "SNNN", 'L', "Geometry. p1 : texture name. return [ w h ]", ""},  // 30
    {"_NoBackground", 0, "BNNN", '-', "", ""},  // 31
    {"_CreateCameras", 1, "LNNN", 'N', "", ""},  // 32
    {"_SetSceneFlags", 3, "BBBN", '-', "Geometry. FrameBuffer ZBuffer StencilBuffer", ""},  // 33
    {"_SetCameraFlags", 4, "NBBB", '-', "Geometry. FrameBuffer ZBuffer StencilBuffer", ""},  // 34
    {"_SetSceneInterfaceFlags", 3, "BBBN", '-', "Geometry. FrameBuffer ZBuffer StencilBuffer", ""},  // 35
    {"_ResetInterface", 1, "PBBN", 'P', "", ""},  // 36
    {"_GetNbPresentPlayers", 0, "PBBN", 'N', "", ""},  // 37
    {"_GetFirstPresentPlayerID", 0, "-BBN", 'P', "", ""},  // 38
    {"_GetNextPresentPlayerID", 1, "PBBN", 'P', "", ""},  // 39
    {"_GetPlayerProcessID", 1, "PBBN", 'P', "", ""},  // 40
    {"_SetInterfacePosition", 3, "PNNN", '-', "Interface. param1 : interface id, x, y. no return", ""},  // 41
    {"_GetInterfacePosition", 1, "PNNN", 'L', "Interface. param1 : interface id. return [ x y ].", ""},  // 42
    {"_RemoveInterface", 1, "PNUN", '-', "Interface. param1 : interface id. no return", ""},  // 43
    {"_IsInterface", 1, "PNUN", 'B', "Interface. param1 : interface id.", ""},  // 44
    {"_SetPadStartEvent", 1, "NNUN", '-', "Pad. param1 : event id (-1 for none). no return", ""},  // 45
    {"_IsPadStartPressed", 0, "NNUN", '-', "", ""},  // 46
    {"_GetInterfaceProcessID", 1, "PNUN", 'P', "Interface. param1 : interface id. return processid", ""},  // 47
    {"_SetInterfaceZ", 2, "PNUN", '-', "Interface. param1 : interface id param2 : z. return nothing", ""},  // 48
    {"_SetInterfaceReact", 2, "PBUN", '-', "", ""},  // 49
    {"_SetInterfaceAlpha", 2, "PNUN", '-', "", ""},  // 50
    {"_RemoveAll", 0, "NNUN", '-', "All. return nothing", ""},  // 51
    {"_UpdateRendering", 0, "NNUN", '-', "Geometry. return nothing", ""},  // 52
    {"_GetPoint", 2, "NNUN", '-', "Edit. param 1 : x2d param2 : y2d . return nothing", ""},  // 53
    {"_SetShadowLOD", 2, "NNNN", '-', "Geometry. params : min dist - max dist . return nothing", ""},  // 54
    {"_SetOnlyInterface", 1, "BNNN", '-', "Interface. params : only interface if true . return nothing", ""},  // 55
    {"_SetPlayerPath", 2, "PUNN", '-', "", ""},  // 56
    {"_LockPlayerPath", 2, "PBNN", '-', "", ""},  // 57
    {"_GetPlayerID", 1, "PNNN", 'P', "", ""},  // 58
    {"_CreateObject", 1, "SNNN", 'P', "Object.", ""},  // 59
    {"_CreateObjectAt", 2, "SNNN", 'P', "", ""},  // 60
    {"_RemoveObject", 1, "PNNN", '-', "", ""},  // 61
    {"_ResetObject", 1, "PBBN", 'P', "", ""},  // 62
    {"_RemovePlayer", 1, "PNNN", '-', "", ""},  // 63
    {"_RemoveAllPlayers", 0, "NNNN", '-', "", ""},  // 64
    {"_RemoveAllObjects", 0, "NNNN", '-', "", ""},  // 65
    {"_SetAmbientSound", 1, "SBN-", '-', "", ""},  // 66
    {"_SetAmbientVolume", 1, "NBN-", '-', "", ""},  // 67
    {"_SetAcceleration", 3, "NNN-", '-', "Physic.", ""},  // 68
    {"_SetMouseStartEvent", 1, "NNUN", '-', "Mouse. param1 : event id (-1 for none). no return", ""},  // 69
    {"_SetMouseSensitivity", 3, "NNN-", '-', "", ""},  // 70
    {"_GetMouse", 1, "NNN-", 'L', "", ""},  // 71
    {"_GetPoint3DFrom2D", 2, "NNUN", 'L', "Geometry. param 1 : x2d param2 : y2d . return [ x y z ]", ""},  // 72
    {"_GetSphereFrom2D", 3, "NNNN", 'L', "", ""},  // 73
    {"_RaySphere", 3, "LLNN", 'L', "Geometry. param 1 : [ x y z ] param2 : [ dx dy dz ] param3 : radius. return [ x y z ]", ""},  // 74
    {"_FindPlayerPath", 2, "PLLL", 'B', "Player. param 1 : playerid param2 : [x y z] . return true if path exists", ""},  // 75
    {"_FindPlayerPathNoCast", 2, "PLLL", 'B', "", ""},  // 76
    {"_Timer", 0, "PLLL", 'N', "Time. no params. return time of a frame...", ""},  // 77
    {"_GetPlacementPointPos", 1, "SLLL", 'L', "PlacementPoint. param 1 : placement point id. return [ x y z ]...", ""},  // 78
    {"_ToPrinter", 0, "NLLL", '-', "Printer. no param", ""},  // 79
    {"_SnapShot", 1, "SLLL", '-', "Texture. filename", ""},  // 80
    {"_SnapShotToTexture", 1, "SLLL", '-', "Texture. texture_name", ""},  // 81
    {"_ResizeTexture", 3, "SNNL", '-', "Texture. texture_name, width, height.", ""},  // 82
    {"_HideAllInterfaces", 1, "BLLL", '-', "Interface. no param", ""},  // 83
    {"_RotateTexture90", 1, "SSLL", '-', "", ""},  // 84
    {"_SaveTexture", 2, "SSLL", '-', "", ""},  // 85
    {"_LoadTexture", 3, "SSBL", '-', "", ""},  // 86
    {"_Quit", 0, "SSBL", '-', "All.", ""},  // 87
    {"_SetOnRestoreEvent", 1, "NSBL", '-', "Geometry.", ""},  // 88
    {"_PadsTakeAnalogic", 1, "BSBL", '-', "", ""},  // 89
    {"_LinkCharacterToCharacterNode", 3, "PPSL", '-', "", ""},  // 90
    {"_LinkCharacterToLevelNode", 2, "PSSL", '-', "", ""},  // 91
    {"_LinkCharacterToScene", 1, "PPSL", '-', "", ""},  // 92
    {"_GetPlayerPosition", 1, "PPSL", 'L', "", ""},  // 93
    {"_LinkObjectToCharacterNode", 3, "PPSL", '-', "", ""},  // 94
    {"_LinkObjectToScene", 1, "PPSL", '-', "", ""},  // 95
    {"_SetObjectPosition", 4, "PNNN", '-', "", ""},  // 96
    {"_GetObjectPosition", 1, "PNNN", 'L', "", ""},  // 97
    {"_SetCharacterPhysic", 2, "PBPS", '-', "", ""},  // 98
    {"_RayCastObject", 2, "NNNS", 'U', "Object.", ""},  // 99
    {"_RayCast", 2, "NNNS", 'U', "Component.", ""},  // 100
    {"_GetLastRayCastPoint", 0, "NNNS", 'L', "", ""},  // 101
    {"_IsOnAPanel", 2, "NNNS", 'U', "", ""},  // 102
    {"_CreateDialog", 1, "S---", 'P', "", ""},  // 103
    {"_RemoveDialog", 1, "P---", '-', "", ""},  // 104
    {"_SetGlobalVolume", 1, "N---", '-', "", ""},  // 105
    {"_GetInterfaceAt", 2, "NN--", 'U', "", "G_U_I"},  // 106
    {"_ToScreenCoordinates", 4, "NNNN", 'L', "Geometry. p1 : camera viewport. p2 - p4 : x y z. Return [ x_screen y_screen ]", ""},  // 107
    {"_SetEnableAll", 1, "BNNN", '-', "Process. param1 : true -> enable false -> disable", ""},  // 108
    {"_SetSoundPausedAll", 1, "BNNN", '-', "Sound. param1 : true -> pause false -> unpause", ""},  // 109
    {"_IsExist", 1, "PNNN", 'B', "Component.", ""},  // 110
    {"_Wait", 1, "NBBB", '-', "", ""},  // 111
    {"_GetLevel", 0, "NBBB", 'U', "", ""},  // 112
    {"_GetSceneTime", 0, "FBBB", 'N', "", ""},  // 113
    {"_EnableReverb", 1, "BBBB", '-', "", ""},  // 114
    {"_ChooseAndRemove", 2, "LBBB", '-', "Scene.", ""},  // 115
    {"_GetPlayersCount", 0, "LBBB", 'N', "Stream.", ""},  // 116
    {"_GetPlayerAt", 1, "NBBB", 'P', "Stream.", ""},  // 117
    {"_GetObjectsCount", 0, "LBBB", 'N', "", ""},  // 118
    {"_GetObjectAt", 1, "NBBB", 'P', "", ""},  // 119
    {"_AttachTimelineToCamera", 2, "SPNN", '-', "Timeline. param1 : id, param2 : processid. no return", ""},  // 120
    {"_GetGame", 0, "SPNN", 'P', "Game. Return : processid.", ""},  // 121
    {"_GetUV", 4, "SNNB", 'L', "Geometry. Param: node, x, y, bCouldBeHidden. Return: bool, u, v, point3", ""},  // 122
    {"_SetBackgroundObject", 2, "SSNB", '-', "Background. p1 : filename(qzs). p2 : object name in file.", ""},  // 123
    {"_SetInterfacesViewport", 4, "NNNB", '-', "Interface. x, y, w, h", ""},  // 124
    {"_RenderToTexture", 1, "SNNB", '-', "", ""},  // 125
    {"_LinkParticleEmitter", 2, "OSNB", '-', "", ""},  // 126
    {"_ScreenToInterfacePosition", 1, "OPNN", 'O', "", ""},  // 127
    {"_InterfaceToScreenPosition", 1, "OPNN", 'O', "", ""},  // 128
    {"_DisplaySphere", 2, "ONNN", '-', "", ""},  // 129
    {"_DisplayLine", 2, "OONN", '-', "DisplaySphere.", ""},  // 130
    {"_SetBackgroundScene", 1, "SONN", '-', "", ""},  // 131
    {"_IsTextureExist", 1, "SSBL", 'B', "", ""},  // 132
    {"_SetMusicVolume", 1, "N---", '-', "", ""},  // 133
    {"_SetAmbientVolume", 1, "N---", '-', "", ""},  // 134
    {"_SetDialogVolume", 1, "N---", '-', "", ""},  // 135
    {"_SetSFXVolume", 1, "N---", '-', "", ""},  // 136
    {"_SetVideoVolume", 1, "N---", '-', "", ""},  // 137
    {"_GetCameraPosition", 1, "N---", 'O', "", "Point3"},  // 138
    {"_Update", 0, "SNNN", '-', "", ""},  // 139
    {"_GetPlayerPath", 1, "PNNN", 'O', "Geometry.", ""},  // 140
    {"_TextureToPrinter", 1, "SNNN", '-', "", ""},  // 141
    {"_GetGlobalVolume", 0, "N---", 'N', "", ""},  // 142
    {"_GetMusicVolume", 0, "N---", 'N', "", ""},  // 143
    {"_GetAmbientVolume", 0, "N---", 'N', "", ""},  // 144
    {"_GetDialogVolume", 0, "N---", 'N', "", ""},  // 145
    {"_GetSFXVolume", 0, "N---", 'N', "", ""},  // 146
    {"_GetVideoVolume", 0, "N---", 'N', "", ""},  // 147
    {"_RenameTexture", 2, "SS--", '-', "", ""},  // 148
    {"_CreateTextureRender", 1, "S---", '-', "", ""},  // 149
    {"_SetCameraRenderTarget", 2, "SS--", '-', "", ""},  // 150
    {"_GetPoint2DFrom3D", 2, "ONUN", 'O', "Geometry. param 1 : Point3 param2 : viewport . return Point2", ""},  // 151
    {"_Point2DToRay", 1, "O---", 'L', "", ""},  // 152
    {"_LinkLevelNodeOnPlayerNode", 3, "SPS-", '-', "", ""},  // 153
    {"_LoadVideo", 1, "S---", '-', "Cinematic.", ""},  // 154
    {"_PlayVideo", 2, "SB--", '-', "", ""},  // 155
    {"_IsVideoPlaying", 1, "S---", 'B', "", ""},  // 156
    {"_GetVideoCrop", 3, "SOO-", '-', "", ""},  // 157
    {"_StopVideo", 1, "S---", '-', "", ""},  // 158
    {"_GetLastRayCastBase", 0, "NNNS", 'L', "", ""},  // 159
};

// Accepts help that opens with a run of letters directly followed by a period. "Camera. free
// words" passes; "", ". text" and "Two words." do not, the last because the space ends the run
// before a period is reached. The help must not be null, since it is read at once.
bool HasCategoryWord(const char* help)
{
    const char* p = help;
    // The cast matters because isalpha is undefined for negative values, which a plain char can
    // hold for bytes above 127. The terminating zero is not a letter, so the loop cannot run past
    // the end of the text.
    while (std::isalpha(static_cast<unsigned char>(*p)))
        ++p;
    // The first half refuses a text that begins with the period, where p has not moved and there
    // is no word at all.
    return p != help && *p == '.';
}

// Every row of the table against the expected list, and the end row
// after them.
void ExpectRows(const NATIVE_ROW* table, const EXPECTED_ROW* rows, size_t count)
{
    // Failures carry the native's name or the row index, since a single row out of place makes
    // many later comparisons fail and the first message is the one that shows where the shift
    // began.
    for (size_t i = 0; i < count; ++i) {
        const NATIVE_ROW& row = table[i];
        const EXPECTED_ROW& expected = rows[i];
        // A null name is the end row, so a table shorter than the list stops here instead of being
        // read beyond its end. The fatal assertion leaves only this helper; the calling test goes
        // on after it.
        ASSERT_NE(row.name, nullptr) << "row " << i;
        EXPECT_STREQ(row.name, expected.name) << "row " << i;
        EXPECT_EQ(row.required, expected.required) << expected.name;
        // All four slots are compared, also those beyond the required count: "_GetPadCount"
        // requires no argument, yet its "SNL-" has to match slot by slot.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(row.types[k], NativeTypeOf(expected.types[k])) << expected.name << " argument " << k;
        EXPECT_EQ(row.result, NativeTypeOf(expected.result)) << expected.name;
        // Picks the strict or the loose check by the list's help: row 0 must read exactly
        // "Player.", while row 2, whose help is empty here, passes with any category word, a
        // period and whatever follows.
        if (*expected.help)
            EXPECT_STREQ(row.help, expected.help) << expected.name;
        else
            EXPECT_TRUE(HasCategoryWord(row.help)) << expected.name << ": " << row.help;
        EXPECT_STREQ(row.extra, expected.extra) << expected.name;
        // Shows only that some function is attached. That a row runs a particular one is tested
        // separately for the shared cinematic rows.
        EXPECT_NE(row.function, nullptr) << expected.name;
    }
    // The row after the last expected one must be the end row. Without this check a native
    // appended to the table but not to the list would go unnoticed.
    EXPECT_EQ(table[count].name, nullptr);
}

} // namespace

TEST(SceneTableTest, EveryRowStandsInItsPlaceAsDescribed)
{
    constexpr size_t kCount = sizeof kRows / sizeof kRows[0];
    // The literal count guards the list itself. If the same row were dropped from both the table
    // and the list, the comparison would still agree; only this number would fail.
    ASSERT_EQ(kCount, 160u);
    ExpectRows(SceneNatives, kRows, kCount);
}

// Adds nothing to SceneTest but a suite name of its own: gtest does not allow TEST and TEST_F
// cases in one suite, and SceneTableTest is already used with plain TEST.
class SceneTableCallTest : public SceneTest {};

// The route rows answer a process that names no character with their own
// messages.
TEST_F(SceneTableCallTest, TheRouteRowsAnswerAProcessWithoutACharacter)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    // One row to call and the exact lines it should add to the output. An empty list means that
    // the row has to fail silently, which is a different expectation from not checking the
    // messages.
    struct CASE {
        const char* row;
        std::vector<std::string> messages;
    };
    const CASE cases[] = {
        {"_SetPlayerPath", {"Player doesn't exist !!!"}},
        {"_GetPlayerPath", {}},
    };
    for (const CASE& c : cases) {
        SCENE_ARGS args;
        // The scene's own process stands in for the player: a real process, but not a character.
        // Both rows get the same four values, although "_GetPlayerPath" requires only the first.
        args.Process(0, scene->GetProcess()).Number(1, 1.0f).Number(2, 2.0f).Number(3, 3.0f);
        // The output keeps growing from call to call, so its length is noted first and only the
        // lines added by this row are compared.
        const size_t before = Output().size();
        EXPECT_FALSE(CallScene(scene, c.row, args.values)) << c.row;
        // Held in one local vector so that begin and end in the next line belong to the same
        // container, whatever Output hands back.
        const std::vector<std::string> out = Output();
        EXPECT_EQ(std::vector<std::string>(out.begin() + long(before), out.end()), c.messages) << c.row;
    }
}

// The interface scene's camera takes the viewport (x, y, x + w, y + h); the
// engine scene's camera keeps its own; a non-number anywhere (the fourth
// too, though the table declares a boolean) fails and changes nothing.
TEST_F(SceneTableCallTest, SetInterfacesViewportPlacesTheInterfaceCamera)
{
    ASSERT_TRUE(RunMain("_Print \"main done\"\n"));
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    // A copy, not a reference: a reference would follow any change made by the row, and the
    // comparison at the end would then hold no matter what happened to the engine camera.
    const qzsRect before = scene->GetCamera(0)->GetViewport();
    SCENE_ARGS args;
    // The arguments are x, y, width and height, while the camera stores corners: x1 = 0.25 + 0.5 =
    // 0.75 and y1 = 0.5 + 0.25 = 0.75. These fractions are exact in binary floating point, so the
    // checks can use plain equality.
    args.Number(0, 0.25f).Number(1, 0.5f).Number(2, 0.5f).Number(3, 0.25f);
    ASSERT_TRUE(CallScene(scene, "_SetInterfacesViewport", args.values));
    const qzsRect& view = scene->GetInterfaceScene()->GetCamera(0)->GetViewport();
    EXPECT_EQ(view.x0, 0.25f);
    EXPECT_EQ(view.y0, 0.5f);
    EXPECT_EQ(view.x1, 0.75f);
    EXPECT_EQ(view.y1, 0.75f);
    const qzsRect& engineView = scene->GetCamera(0)->GetViewport();
    EXPECT_EQ(engineView.x0, before.x0);
    EXPECT_EQ(engineView.x1, before.x1);
    // Each round starts from four good numbers and spoils one slot, so a refusal can only come
    // from that slot.
    for (int wrong = 0; wrong < 4; ++wrong) {
        SCENE_ARGS other;
        // These values differ from the viewport set above on purpose: if the row accepted them, x1
        // would become 0 + 1 = 1 and no longer 0.75, which is how the last check of the loop sees
        // an unwanted change.
        other.Number(0, 0.0f).Number(1, 0.0f).Number(2, 1.0f).Number(3, 1.0f);
        other.values[wrong].Clear();
        other.values[wrong].SetBoolean(1);
        EXPECT_FALSE(CallScene(scene, "_SetInterfacesViewport", other.values)) << wrong;
        EXPECT_EQ(scene->GetInterfaceScene()->GetCamera(0)->GetViewport().x1, 0.75f) << wrong;
    }
}

namespace {

// Positions matter twice here: the order is compared with the table, and the test below names
// shared rows by these indexes, so moving an entry means updating its index list as well. A name
// shared with the scene list does not imply equal declarations: "_GetGame" has "U---" here and
// "SPNN" there.
const EXPECTED_ROW kCinematicRows[] = {
    {"_SetCinematic", 1, "S---", '-', "Cinematic. Set a file to use as a cinematic", ""},  // 0
    {"_SetCameraActive", 1, "SNNN", '-', "", ""},  // 1
    {"_PlayCinematic", 1, "B---", '-', "Cinematic. Play a cinematic (loop)", ""},  // 2
    {"_PauseCinematic", 0, "----", '-', "", ""},  // 3
    {"_SetCinematicFrame", 1, "N---", '-', "", ""},  // 4
    {"_GetCinematicFrame", 0, "----", 'N', "", ""},  // 5
    {"_GetCinematicFrameCount", 0, "----", 'N', "", ""},  // 6
    {"_GetCinematicFps", 0, "----", 'N', "", ""},  // 7
    {"_CreateInterface", 1, "SN--", 'P', "", ""},  // 8
    {"_GetGame", 0, "U---", 'P', "", ""},  // 9
    {"_LoadVideo", 1, "S---", '-', "", ""},  // 10
    {"_PlayVideo", 2, "SB--", '-', "", ""},  // 11
    {"_IsVideoPlaying", 1, "S---", 'B', "", ""},  // 12
    {"_GetLevel", 0, "S---", '0', "Unknown.", ""},  // 13
    {"_GetPlayerAt", 1, "N---", '0', "Unknown.", ""},  // 14
    {"_GetObjectAt", 1, "N---", '0', "Unknown.", ""},  // 15
    {"_GetPlayersCount", 0, "N---", 'N', "Unknown.", ""},  // 16
    {"_GetObjectsCount", 0, "N---", 'N', "Unknown.", ""},  // 17
    {"_SetInterfacesViewport", 4, "NNNB", '-', "Interface. x, y, w, h", ""},  // 18
    {"_PFFEncode", 4, "LLLL", '-',
     "PFF. [ \"VIDEO_DDS\" directory ] [ [ \"SOUND_WAV\" \"EN\" filename ] [ \"SOUND_WAV\" \"FR\" filename ] ] "
     "[ \"FR\" subtitle ] [ name fps ]",
     ""},  // 19
    {"_SetInterfaceZ", 2, "PNUN", '-', "", ""},  // 20
    {"_SetInterfaceReact", 2, "PBUN", '-', "", ""},  // 21
    {"_SetInterfaceAlpha", 2, "PNUN", '-', "", ""},  // 22
    {"_GetMouse", 1, "NNN-", 'L', "", ""},  // 23
    {"_GetPadNamed", 1, "SNL-", 'O', "", "PadControl"},  // 24
    {"_ForceCinematic", 0, "SNL-", '-', "", ""},  // 25
};

// Returns the first scene row of that name, or null when there is none. For a repeated name such
// as "_SetAmbientVolume" that is row 67, never row 134; the names looked up in this file each
// occur once in the scene list.
const NATIVE_ROW* SceneRowNamed(const char* name)
{
    // Relies on the end row with its null name, the same one that ExpectRows checks for; there is
    // no count to stop the walk.
    for (const NATIVE_ROW* row = SceneNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0)
            return row;
    return nullptr;
}

} // namespace

TEST(SceneTableTest, TheCinematicTableStandsInItsOrderAndSharesItsRows)
{
    constexpr size_t kCount = sizeof kCinematicRows / sizeof kCinematicRows[0];
    ASSERT_EQ(kCount, 26u);
    ExpectRows(SceneCinematicNatives, kCinematicRows, kCount);
    // The shared rows are the playable scene's, the encoder the engine's.
    for (size_t i : {8, 9, 10, 11, 12, 18, 20, 21, 22, 23, 24}) {
        const NATIVE_ROW* scene = SceneRowNamed(SceneCinematicNatives[i].name);
        ASSERT_NE(scene, nullptr) << i;
        // Compares function addresses, so a copy of the native with the same behaviour would fail.
        // Only the function has to be shared; the help and types of both rows are checked against
        // their own lists.
        EXPECT_EQ(scene->function, SceneCinematicNatives[i].function) << scene->name;
    }
    // Index 19 is "_PFFEncode", which has no row in the scene list, so its function is compared
    // directly instead of through SceneRowNamed.
    EXPECT_EQ(SceneCinematicNatives[19].function, &pff_natives::PFFEncode);
}
