// The "Panel" (79 rows) and "G_U_I" (109 rows) tables: every row in its
// place with its name, required count, declared argument and result types,
// help and extra texts, against the lists below written out from the
// panel and interface natives' descriptions. Rows whose mechanism is not
// part of the program yet fail with one message naming what they need.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/gui/gui_natives.h"
#include "runtime/script/objects/native_type_names.h"
#include "tests/runtime/gui/gui_fixture.h"

namespace {

// One table row written compactly, with one letter for each type. TypeOf turns the letters into
// the native_types values, and ExpectTable compares each field with its counterpart in NATIVE_ROW.
// The row's function pointer has no field here, because it is only checked for being present.
struct EXPECTED_ROW {
    const char* name;
    // This count stands apart from the types: "_GetPosition" requires 0 arguments and still
    // declares "NNN-". Neither value can be worked out from the other, so both are written out.
    uint32_t required;
    // Four letters are needed, one for each argument slot, since ExpectTable reads indexes 0 to 3
    // without looking at the length. With three letters the fourth read would meet the terminator
    // and count as no type, and with fewer it would run past the end of the string.
    const char* types;  // N B S L F P A O, - for none
    // Uses the same letters as the argument types, with '-' for a row that declares no result.
    char result;
    // Compared character for character, so a trailing space counts: "_Unlink" expects "Panel. "
    // while "_Rotate" expects "Panel.".
    const char* help;
    // Rows without an extra text hold "" and not a null pointer, because the string comparison
    // treats those two as different. Rows with result 'O' name something here, but so do
    // "_GetGlobalPos" and "_GetGlobalSize", which declare no result.
    const char* extra;
};

// The position in this list is itself part of what is tested: entry i is compared with
// PanelNatives[i], and the number at the end of a line is that index. A row put in or taken out
// moves all later ones, so the numbers must follow. Types on rows that require no arguments are
// expected as they stand, often equal to the row before: "_IsVisible" has "BB--" like
// "_SetVisible". Even row 70, named with underscores alone, is checked in full and keeps
// "_PackToBitmap" at 71.
const EXPECTED_ROW kPanelRows[] = {
    {"_SetPosition", 3, "NNN-", '-', "Panel.", ""},  // 0
    {"_GetPosition", 0, "NNN-", 'L', "Panel.", ""},  // 1
    {"_SetZ", 1, "NNN-", '-', "Panel.", ""},  // 2
    {"_SetSize", 2, "NNN-", '-', "Panel.", ""},  // 3
    {"_GetSize", 0, "NNN-", 'L', "Panel.", ""},  // 4
    {"_SetVisible", 1, "BB--", '-', "Panel.", ""},  // 5
    {"_IsVisible", 0, "BB--", 'B', "Panel.", ""},  // 6
    {"_SetTextVisible", 1, "BB--", '-', "Text.", ""},  // 7
    {"_SetTextAlpha", 1, "NB--", '-', "Text.", ""},  // 8
    {"_GetTextAlpha", 0, "NB--", 'N', "Text.", ""},  // 9
    {"_SetBitmapFromPanel", 1, "ON--", '-', "Bitmap.", ""},  // 10
    {"_SetText", 1, "SS--", '-', "Text.", ""},  // 11
    {"_SetTextColor", 3, "NNNN", '-', "Text.", ""},  // 12
    {"_GetTextColor", 0, "NNNN", 'L', "Text.", ""},  // 13
    {"_SetBitmapColor", 3, "NNNN", '-', "Bitmap.", ""},  // 14
    {"_SetFont", 1, "SN--", '-', "Font.", ""},  // 15
    {"_GetFontName", 0, "SN--", 'S', "Font.", ""},  // 16
    {"_SetFontBitmap", 1, "SN--", '-', "Font.", ""},  // 17
    {"_CropBitmap", 4, "NNNN", '-', "Bitmap.", ""},  // 18
    {"_GetCropBitmap", 0, "NNNN", 'L', "Bitmap.", ""},  // 19
    {"_SetBitmapTransparent", 1, "BBN-", '-', "Bitmap.", ""},  // 20
    {"_SetBitmapAdditive", 1, "BBN-", '-', "Bitmap.", ""},  // 21
    {"_GetZ", 0, "NBN-", 'N', "Panel.", ""},  // 22
    {"_SetAlpha", 1, "NBN-", '-', "Panel.", ""},  // 23
    {"_GetAlpha", 0, "NBN-", 'N', "Panel.", ""},  // 24
    {"_TextCentered", 0, "NBN-", '-', "Text.", ""},  // 25
    {"_IsTextCentered", 0, "NBN-", 'B', "Text.", ""},  // 26
    {"_TextLeft", 0, "NBN-", '-', "Text.", ""},  // 27
    {"_IsTextLeft", 0, "NBN-", 'B', "Text.", ""},  // 28
    {"_TextRight", 0, "NBN-", '-', "Text.", ""},  // 29
    {"_IsTextRight", 0, "NBN-", 'B', "Text.", ""},  // 30
    {"_TextYCentered", 0, "NBN-", '-', "Text.", ""},  // 31
    {"_IsTextYCentered", 0, "NBN-", 'B', "Text.", ""},  // 32
    {"_TextTop", 0, "NBN-", '-', "Text.", ""},  // 33
    {"_IsTextTop", 0, "NBN-", 'B', "Text.", ""},  // 34
    {"_TextBottom", 0, "NBN-", '-', "Text.", ""},  // 35
    {"_IsTextBottom", 0, "NBN-", 'B', "Text.", ""},  // 36
    {"_SetInterline", 1, "NNNN", '-', "Text.", ""},  // 37
    {"_GetDynamic", 0, "NNNN", 'L', "Panel.", ""},  // 38
    {"_SetDynamic", 1, "LNNN", '-', "Panel.", ""},  // 39
    {"_SetBitmapFromObject", 1, "PNNN", '-', "Bitmap.", ""},  // 40
    {"_SetBitmapNamed", 1, "SNNN", '-', "Bitmap.", ""},  // 41
    {"_SetBitmapFiltering", 1, "BNNN", '-', "Bitmap.", ""},  // 42
    {"_SetAction", 1, "ANNN", '-', "Panel.", ""},  // 43
    {"_GetAction", 0, "FNNN", 'A', "Panel.", ""},  // 44
    {"_GetUserData", 0, "-NNN", 'A', "Panel.", ""},  // 45
    {"_SetUserData", 1, "ANNN", 'A', "Panel.", ""},  // 46
    {"_GetBounds", 0, "ANNN", 'A', "Panel.", ""},  // 47
    {"_AskKeyboard", 0, "SNNN", '-', "Text.", ""},  // 48
    {"_GetText", 0, "SNNN", 'S', "Text.", ""},  // 49
    {"_SetObject", 1, "PPNN", '-', "Object.", ""},  // 50
    {"_RemoveObject", 0, "PPNN", '-', "Object.", ""},  // 51
    {"_GetObject", 0, "PPNN", 'A', "Object.", ""},  // 52
    {"_SetBitmapEditable", 2, "SBNN", '-', "Bitmap.", ""},  // 53
    {"_RenderTextureInBitmap", 2, "SBNN", '-', "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering.", ""},  // 54
    {"_RenderToBitmap", 0, "SBNN", '-', "Bitmap.", ""},  // 55
    {"_SetReact", 1, "BNNN", '-', "Panel.", ""},  // 56
    {"_IsReact", 0, "BNNN", 'B', "Panel.", ""},  // 57
    {"_GetBitmapName", 0, "BNNN", 'S', "Bitmap.", ""},  // 58
    {"_SetCameraPos", 3, "NNN-", '-', "Object.", ""},  // 59
    {"_AddCalc", 1, "SNN-", '-', "Panel. ??", ""},  // 60
    {"_SetCaretPos", 1, "NNN-", '-', "Text.", ""},  // 61
    {"_GetCaretPos", 0, "NNN-", 'N', "Text.", ""},  // 62
    {"_Rotate", 3, "NNN-", '-', "Panel.", ""},  // 63
    {"_GetChar2DPos", 1, "NNN-", 'L', "Text.", ""},  // 64
    {"_SetTextScale", 1, "NNN-", '-', "Text.", ""},  // 65
    {"_GetTextCharHeight", 0, "NNN-", 'N', "Text.", ""},  // 66
    {"_SetRotationCenter", 1, "NNN-", '-', "Panel.", ""},  // 67
    {"_SetScene", 1, "SPNN", '-', "Scene.", ""},  // 68
    {"_RenderTextureInBitmapAlpha", 3, "SBNN", '-', "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering. param3 : alpha", ""},  // 69
    {"____________________________", 3, "SBNN", '-', "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering. param3 : alpha", ""},  // 70
    {"_PackToBitmap", 2, "NNNN", '-', "Panel. param1 : res_width, param2 : res_height", ""},  // 71
    {"_Link", 1, "ONNN", '-', "Panel. param1 : parent", ""},  // 72
    {"_Unlink", 0, "NNNN", '-', "Panel. ", ""},  // 73
    {"_ToLocal", 1, "ONNN", '-', "Panel. ", ""},  // 74
    {"_GetChild", 0, "ONNN", 'O', "Panel. ", "Panel"},  // 75
    {"_GetBrother", 0, "ONNN", 'O', "Panel. ", "Panel"},  // 76
    {"_GetGlobalPos", 1, "ONNN", '-', "Panel. ", "Panel"},  // 77
    {"_GetGlobalSize", 1, "ONNN", '-', "Panel. ", "Panel"},  // 78
};

// Many rows resemble the panel list but cannot be copied from it. "_SetBitmapFromPanel" takes
// "NN--" here and "ON--" there, "_GetPanelBounds" gives 'L' where "_GetBounds" gives 'A', and text
// rows say "PanelText." instead of "Text.". The indexes differ as well: "_SetPosition" is row 24
// here and row 0 there.
const EXPECTED_ROW kGuiRows[] = {
    {"_GetPadControl", 0, "N---", 'O', "Pad.", "PadControl"},  // 0
    {"_PadValue", 1, "N---", 'N', "Pad.", ""},  // 1
    {"_ClickValue", 2, "NN--", 'B', "Pad.", ""},  // 2
    {"_Start", 0, "----", 'N', "Pad.", ""},  // 3
    {"_Left", 0, "----", 'N', "Pad.", ""},  // 4
    {"_Right", 0, "----", 'N', "Pad.", ""},  // 5
    {"_Up", 0, "----", 'N', "Pad.", ""},  // 6
    {"_Down", 0, "----", 'N', "Pad.", ""},  // 7
    {"_Attack1", 0, "----", 'N', "Pad.", ""},  // 8
    {"_Attack2", 0, "----", 'N', "Pad.", ""},  // 9
    {"_Jump", 0, "----", 'N', "Pad.", ""},  // 10
    {"_Block", 0, "----", 'N', "Pad.", ""},  // 11
    {"_LeftStrafe", 0, "----", 'N', "Pad.", ""},  // 12
    {"_RightStrafe", 0, "----", 'N', "Pad.", ""},  // 13
    {"_CameraLeft", 0, "----", 'N', "Pad.", ""},  // 14
    {"_CameraRight", 0, "----", 'N', "Pad.", ""},  // 15
    {"_CameraUp", 0, "----", 'N', "Pad.", ""},  // 16
    {"_CameraDown", 0, "----", 'N', "Pad.", ""},  // 17
    {"_GetBitmap", 1, "S---", 'N', "Bitmap.", ""},  // 18
    {"_CreateBitmap", 4, "SNNF", 'N', "Bitmap.", ""},  // 19
    {"_CreatePanel", 0, "----", 'N', "Panel.", ""},  // 20
    {"_SetCurrentPanel", 1, "NNN-", '-', "Panel.", ""},  // 21
    {"_GetPanelObject", 1, "NNN-", 'O', "Panel.", "Panel"},  // 22
    {"_GetCurrentPanel", 0, "NNN-", 'N', "Panel.", ""},  // 23
    {"_SetPosition", 3, "NNN-", '-', "Panel.", ""},  // 24
    {"_GetPosition", 0, "NNN-", 'L', "Panel.", ""},  // 25
    {"_SetZ", 1, "NNN-", '-', "Panel.", ""},  // 26
    {"_SetSize", 2, "NNN-", '-', "Panel.", ""},  // 27
    {"_GetSize", 0, "NNN-", 'L', "Panel.", ""},  // 28
    {"_SetVisible", 1, "BB--", '-', "Panel.", ""},  // 29
    {"_IsVisible", 0, "BB--", 'B', "Panel.", ""},  // 30
    {"_SetTextVisible", 1, "BB--", '-', "PanelText.", ""},  // 31
    {"_SetTextAlpha", 1, "NB--", '-', "PanelText.", ""},  // 32
    {"_GetTextAlpha", 0, "NB--", 'N', "PanelText.", ""},  // 33
    {"_SetBitmap", 1, "NN--", '-', "PanelBitmap.", ""},  // 34
    {"_SetBitmapFromPanel", 1, "NN--", '-', "PanelBitmap.", ""},  // 35
    {"_SetText", 1, "SS--", '-', "PanelText.", ""},  // 36
    {"_SetTextColor", 3, "NNNN", '-', "PanelText.", ""},  // 37
    {"_GetTextColor", 0, "NNNN", 'L', "PanelText.", ""},  // 38
    {"_SetBitmapColor", 3, "NNNN", '-', "PanelBitmap.", ""},  // 39
    {"_SetFont", 1, "SN--", '-', "Font.", ""},  // 40
    {"_GetFontName", 0, "SN--", 'S', "Font.", ""},  // 41
    {"_SetFontBitmap", 1, "SN--", '-', "Font.", ""},  // 42
    {"_SaveFont", 2, "SS--", '-', "Font.", ""},  // 43
    {"_CropBitmap", 4, "NNNN", '-', "PanelBitmap.", ""},  // 44
    {"_GetCropBitmap", 0, "NNNN", 'L', "PanelBitmap.", ""},  // 45
    {"_SetBitmapTransparent", 1, "BBN-", '-', "PanelBitmap.", ""},  // 46
    {"_SetBitmapAdditive", 1, "BBN-", '-', "PanelBitmap.", ""},  // 47
    {"_SetPad", 1, "OBN-", '-', "Pad.", ""},  // 48
    {"_GetZ", 0, "NBN-", 'N', "Panel.", ""},  // 49
    {"_SetAlpha", 1, "NBN-", '-', "Panel.", ""},  // 50
    {"_GetAlpha", 0, "NBN-", 'N', "Panel.", ""},  // 51
    {"_TextCentered", 0, "NBN-", '-', "PanelText.", ""},  // 52
    {"_IsTextCentered", 0, "NBN-", 'B', "PanelText.", ""},  // 53
    {"_TextLeft", 0, "NBN-", '-', "PanelText.", ""},  // 54
    {"_IsTextLeft", 0, "NBN-", 'B', "PanelText.", ""},  // 55
    {"_TextRight", 0, "NBN-", '-', "PanelText.", ""},  // 56
    {"_IsTextRight", 0, "NBN-", 'B', "PanelText.", ""},  // 57
    {"_TextYCentered", 0, "NBN-", '-', "PanelText.", ""},  // 58
    {"_IsTextYCentered", 0, "NBN-", 'B', "PanelText.", ""},  // 59
    {"_TextTop", 0, "NBN-", '-', "PanelText.", ""},  // 60
    {"_IsTextTop", 0, "NBN-", 'B', "PanelText.", ""},  // 61
    {"_TextBottom", 0, "NBN-", '-', "PanelText.", ""},  // 62
    {"_IsTextBottom", 0, "NBN-", 'B', "PanelText.", ""},  // 63
    {"_SetInterfacePosition", 2, "NNN-", '-', "Interface.", ""},  // 64
    {"_GetInterfacePosition", 0, "NNN-", 'L', "Interface.", ""},  // 65
    {"_ClearControlBuffer", 0, "----", '-', "Pad.", ""},  // 66
    {"_GetFPS", 0, "----", 'N', "Time.", ""},  // 67
    {"_TranslateInterface", 2, "NNN-", '-', "Interface.", ""},  // 68
    {"_Timer", 0, "----", 'N', "Time.", ""},  // 69
    {"_GetRenderFPS", 0, "----", 'N', "Time.", ""},  // 70
    {"_LockClicked", 1, "LNNN", '-', "Pad.", ""},  // 71
    {"_SetInterline", 1, "NNNN", '-', "PanelText.", ""},  // 72
    {"_GetDynamic", 0, "NNNN", 'L', "Panel.", ""},  // 73
    {"_SetDynamic", 1, "LNNN", '-', "Panel.", ""},  // 74
    {"_CalcDelta", 3, "NNNN", 'N', "Math.", ""},  // 75
    {"_SetBitmapFromObject", 1, "PNNN", '-', "PanelBitmap.", ""},  // 76
    {"_SetBitmapNamed", 1, "SNNN", '-', "PanelBitmap.", ""},  // 77
    {"_SetBitmapFiltering", 1, "BNNN", '-', "PanelBitmap.", ""},  // 78
    {"_GetPanelAt", 2, "NNNN", 'N', "Panel.", ""},  // 79
    {"_SetPanelAction", 1, "ANNN", '-', "Panel.", ""},  // 80
    {"_GetPanelAction", 0, "FNNN", 'F', "Panel.", ""},  // 81
    {"_GetPanelUserData", 0, "-NNN", 'A', "Panel.", ""},  // 82
    {"_SetPanelUserData", 1, "ANNN", 'A', "Panel.", ""},  // 83
    {"_GetPanelBounds", 0, "ANNN", 'L', "Panel.", ""},  // 84
    {"_AskKeyboard", 0, "SNNN", '-', "PanelText.", ""},  // 85
    {"_GetText", 0, "SNNN", 'S', "PanelText.", ""},  // 86
    {"_SetObjectInPanel", 1, "PPNN", '-', "PanelObject.", ""},  // 87
    {"_RemoveObjectInPanel", 0, "PPNN", '-', "PanelObject.", ""},  // 88
    {"_GetObjectInPanel", 0, "PPNN", 'A', "PanelObject.", ""},  // 89
    {"_SetPanelBitmapEditable", 2, "SBNN", '-', "PanelBitmap.", ""},  // 90
    {"_RenderTextureInBitmap", 2, "SBNN", '-', "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering.", ""},  // 91
    {"_RenderPanelToBitmap", 0, "SBNN", '-', "Bitmap.", ""},  // 92
    {"_GetPositionFrom2D", 3, "NNNN", 'L', "Geometry.", ""},  // 93
    {"_SetPanelReact", 1, "BNNN", '-', "Panel.", ""},  // 94
    {"_IsPanelReact", 0, "BNNN", 'B', "Panel.", ""},  // 95
    {"_GetBitmapName", 0, "BNNN", 'S', "PanelBitmap.", ""},  // 96
    {"_SetPanelCameraPos", 3, "NNN-", '-', "PanelObject.", ""},  // 97
    {"_AddPanelCalc", 1, "SNN-", '-', "Panel. ??", ""},  // 98
    {"_SetCaretPos", 1, "NNN-", '-', "PanelText.", ""},  // 99
    {"_GetCaretPos", 0, "NNN-", 'N', "PanelText.", ""},  // 100
    {"_RotatePanel", 3, "NNN-", '-', "Panel.", ""},  // 101
    {"_GetChar2DPos", 1, "NNN-", 'L', "PanelText.", ""},  // 102
    {"_SetTextScale", 1, "NNN-", '-', "PanelText.", ""},  // 103
    {"_GetTextCharHeight", 0, "NNN-", 'N', "PanelText.", ""},  // 104
    {"_GetPanelsCount", 0, "NNN-", 'N', "Interface.", ""},  // 105
    {"_SetPanelRotationCenter", 1, "NNN-", '-', "Panel.", ""},  // 106
    {"_SetSceneInPanel", 1, "SPNN", '-', "PanelScene.", ""},  // 107
    {"_RenderTextureInBitmapAlpha", 3, "SBNN", '-', "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering. param3 : alpha", ""},  // 108
};

// Gives the native_types value for one letter of the lists, for argument slots and results alike.
// Letters are case-sensitive and an unknown one is not reported: a mistyped 'n' would mean NON,
// and would show up only as a mismatch against a slot that declares something else.
uint32_t TypeOf(char letter)
{
    using namespace native_types;
    switch (letter) {
    case 'S': return STR;
    case 'N': return NUM;
    case 'B': return BOO;
    case 'L': return LST;
    case 'F': return FUN;
    case 'P': return PID;
    case 'O': return OBJ;
    // The one letter that is not the initial of its constant. It differs from '-': the first slot
    // of "_SetUserData" is expected to be UNK, that of "_GetUserData" to be NON.
    case 'A': return UNK;
    // Takes '-' and also the terminator of a string that is too short.
    default: return NON;
    }
}

// The list is taken as a reference to an array so that N comes from its real length; a plain
// pointer would not compile here. The table itself arrives as a pointer without a length, so its
// end is recognised by a null name. The function has to return void because ASSERT_NE leaves it
// with a bare return.
template <size_t N>
void ExpectTable(const NATIVE_ROW* table, const EXPECTED_ROW (&rows)[N])
{
    // Both sides advance by the same index and most mismatches do not stop the loop. If the table
    // lacked row 10, rows 10 onwards would be compared with their neighbours and fail in a long
    // series, so the first failure reported is the one to read.
    for (size_t i = 0; i < N; ++i) {
        const NATIVE_ROW& row = table[i];
        const EXPECTED_ROW& expected = rows[i];
        // Stops at the end marker of a table that is too short, before anything beyond it is read.
        // With 78 rows against a list of 79, the null name is met at i = 78 and the function
        // returns there.
        ASSERT_NE(row.name, nullptr) << "row " << i;
        // Compares the characters, not the pointers. The message gives the index because the name
        // is what may be wrong; the checks below can use the expected name.
        EXPECT_STREQ(row.name, expected.name) << "row " << i;
        EXPECT_EQ(row.required, expected.required) << expected.name;
        // All four slots are compared, including those beyond the required count. "_SetText"
        // requires 1 argument, yet its slots must be STR, STR, NON, NON.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(row.types[k], TypeOf(expected.types[k])) << expected.name << " argument " << k;
        EXPECT_EQ(row.result, TypeOf(expected.result)) << expected.name;
        EXPECT_STREQ(row.help, expected.help) << expected.name;
        EXPECT_STREQ(row.extra, expected.extra) << expected.name;
        // Only the presence of a function is checked, not what it does. Rows that can do nothing
        // but fail with a message need one too.
        EXPECT_NE(row.function, nullptr) << expected.name;
    }
    // The loop proves that the first N rows match, and this proves that no further row follows
    // them. An added row would put its name at index N, where the end marker has to be.
    EXPECT_EQ(table[N].name, nullptr);
}

} // namespace

// A plain TEST without the GUI fixture: the table is read directly, so no scene or script has to
// be set up.
TEST(GuiTableTest, PanelRowsStandInTheirPlacesAsDescribed)
{
    // Counts the expected list at compile time, not the program's table. Without it, a row dropped
    // from the end of both would go unnoticed, since N would simply shrink with the list.
    static_assert(sizeof kPanelRows / sizeof kPanelRows[0] == 79, "79 rows");
    ExpectTable(PanelNatives, kPanelRows);
}

TEST(GuiTableTest, InterfaceRowsStandInTheirPlacesAsDescribed)
{
    // Rows added to or removed from the interface table need this number changed together with the
    // list, or the test does not compile.
    static_assert(sizeof kGuiRows / sizeof kGuiRows[0] == 109, "109 rows");
    // N is 109 here, so rows 0 to 108 are compared and the end marker is expected at index 109.
    ExpectTable(GuiNatives, kGuiRows);
}
