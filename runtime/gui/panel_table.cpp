// The "Panel" native table: 79 rows through which scripts act on a panel
// object directly (one obtained from _GetPanelObject, _GetChild or
// _GetBrother): place, size, depth, visibility, text, fonts, pictures,
// objects and scenes in the panel, editable bitmaps and the tree.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; rows whose mechanism is not part of
// the program yet fail their call with one message naming the native and
// what it needs.
#include "runtime/services/debug/debug_output.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;
using namespace gui_natives;

} // namespace

// Each row gives the name, argument count, four type slots, result type, function, help text and a
// last string that is "Panel" on rows 75 to 78 and empty elsewhere. Slots past the count are
// filler: _GetPosition takes no argument yet lists NUM. Row 70, named only by underscores, shares
// its function with row 69 and must keep its place: without it _PackToBitmap would move from 71 to
// 70, and programs that stored 71 would call _Link. A new row therefore goes directly before
// NATIVE_ROW_END, which closes the table; the trailing numbers are only comments.
const NATIVE_ROW PanelNatives[] = {
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, SetPosition, "Panel.", ""},  // 0
    {"_GetPosition", 0, {NUM, NUM, NUM, NON}, LST, GetPosition, "Panel.", ""},  // 1
    {"_SetZ", 1, {NUM, NUM, NUM, NON}, NON, SetZ, "Panel.", ""},  // 2
    {"_SetSize", 2, {NUM, NUM, NUM, NON}, NON, SetSize, "Panel.", ""},  // 3
    {"_GetSize", 0, {NUM, NUM, NUM, NON}, LST, GetSize, "Panel.", ""},  // 4
    {"_SetVisible", 1, {BOO, BOO, NON, NON}, NON, SetVisible, "Panel.", ""},  // 5
    {"_IsVisible", 0, {BOO, BOO, NON, NON}, BOO, IsVisible, "Panel.", ""},  // 6
    {"_SetTextVisible", 1, {BOO, BOO, NON, NON}, NON, SetTextVisible, "Text.", ""},  // 7
    {"_SetTextAlpha", 1, {NUM, BOO, NON, NON}, NON, SetTextAlpha, "Text.", ""},  // 8
    {"_GetTextAlpha", 0, {NUM, BOO, NON, NON}, NUM, GetTextAlpha, "Text.", ""},  // 9
    {"_SetBitmapFromPanel", 1, {OBJ, NUM, NON, NON}, NON, SetBitmapFromPanel, "Bitmap.", ""},  // 10
    {"_SetText", 1, {STR, STR, NON, NON}, NON, SetText, "Text.", ""},  // 11
    {"_SetTextColor", 3, {NUM, NUM, NUM, NUM}, NON, SetTextColor, "Text.", ""},  // 12
    {"_GetTextColor", 0, {NUM, NUM, NUM, NUM}, LST, GetTextColor, "Text.", ""},  // 13
    {"_SetBitmapColor", 3, {NUM, NUM, NUM, NUM}, NON, SetBitmapColor, "Bitmap.", ""},  // 14
    {"_SetFont", 1, {STR, NUM, NON, NON}, NON, SetFont, "Font.", ""},  // 15
    {"_GetFontName", 0, {STR, NUM, NON, NON}, STR, GetFontName, "Font.", ""},  // 16
    {"_SetFontBitmap", 1, {STR, NUM, NON, NON}, NON, SetFontBitmap, "Font.", ""},  // 17
    {"_CropBitmap", 4, {NUM, NUM, NUM, NUM}, NON, CropBitmap, "Bitmap.", ""},  // 18
    {"_GetCropBitmap", 0, {NUM, NUM, NUM, NUM}, LST, GetCropBitmap, "Bitmap.", ""},  // 19
    {"_SetBitmapTransparent", 1, {BOO, BOO, NUM, NON}, NON, SetBitmapTransparent, "Bitmap.", ""},  // 20
    {"_SetBitmapAdditive", 1, {BOO, BOO, NUM, NON}, NON, SetBitmapAdditive, "Bitmap.", ""},  // 21
    {"_GetZ", 0, {NUM, BOO, NUM, NON}, NUM, GetZ, "Panel.", ""},  // 22
    {"_SetAlpha", 1, {NUM, BOO, NUM, NON}, NON, SetAlpha, "Panel.", ""},  // 23
    {"_GetAlpha", 0, {NUM, BOO, NUM, NON}, NUM, GetAlpha, "Panel.", ""},  // 24
    {"_TextCentered", 0, {NUM, BOO, NUM, NON}, NON, TextCentered, "Text.", ""},  // 25
    {"_IsTextCentered", 0, {NUM, BOO, NUM, NON}, BOO, IsTextCentered, "Text.", ""},  // 26
    {"_TextLeft", 0, {NUM, BOO, NUM, NON}, NON, TextLeft, "Text.", ""},  // 27
    {"_IsTextLeft", 0, {NUM, BOO, NUM, NON}, BOO, IsTextLeft, "Text.", ""},  // 28
    {"_TextRight", 0, {NUM, BOO, NUM, NON}, NON, TextRight, "Text.", ""},  // 29
    {"_IsTextRight", 0, {NUM, BOO, NUM, NON}, BOO, IsTextRight, "Text.", ""},  // 30
    {"_TextYCentered", 0, {NUM, BOO, NUM, NON}, NON, TextYCentered, "Text.", ""},  // 31
    {"_IsTextYCentered", 0, {NUM, BOO, NUM, NON}, BOO, IsTextYCentered, "Text.", ""},  // 32
    {"_TextTop", 0, {NUM, BOO, NUM, NON}, NON, TextTop, "Text.", ""},  // 33
    {"_IsTextTop", 0, {NUM, BOO, NUM, NON}, BOO, IsTextTop, "Text.", ""},  // 34
    {"_TextBottom", 0, {NUM, BOO, NUM, NON}, NON, TextBottom, "Text.", ""},  // 35
    {"_IsTextBottom", 0, {NUM, BOO, NUM, NON}, BOO, IsTextBottom, "Text.", ""},  // 36
    {"_SetInterline", 1, {NUM, NUM, NUM, NUM}, NON, SetInterline, "Text.", ""},  // 37
    {"_GetDynamic", 0, {NUM, NUM, NUM, NUM}, LST, GetDynamic, "Panel.", ""},  // 38
    {"_SetDynamic", 1, {LST, NUM, NUM, NUM}, NON, SetDynamic, "Panel.", ""},  // 39
    {"_SetBitmapFromObject", 1, {PID, NUM, NUM, NUM}, NON, SetBitmapFromObject, "Bitmap.", ""},  // 40
    {"_SetBitmapNamed", 1, {STR, NUM, NUM, NUM}, NON, SetBitmapNamed, "Bitmap.", ""},  // 41
    {"_SetBitmapFiltering", 1, {BOO, NUM, NUM, NUM}, NON, SetBitmapFiltering, "Bitmap.", ""},  // 42
    {"_SetAction", 1, {UNK, NUM, NUM, NUM}, NON, SetAction, "Panel.", ""},  // 43
    {"_GetAction", 0, {FUN, NUM, NUM, NUM}, UNK, GetAction, "Panel.", ""},  // 44
    {"_GetUserData", 0, {NON, NUM, NUM, NUM}, UNK, GetUserData, "Panel.", ""},  // 45
    {"_SetUserData", 1, {UNK, NUM, NUM, NUM}, UNK, SetUserData, "Panel.", ""},  // 46
    {"_GetBounds", 0, {UNK, NUM, NUM, NUM}, UNK, GetBounds, "Panel.", ""},  // 47
    {"_AskKeyboard", 0, {STR, NUM, NUM, NUM}, NON, AskKeyboard, "Text.", ""},  // 48
    {"_GetText", 0, {STR, NUM, NUM, NUM}, STR, GetText, "Text.", ""},  // 49
    {"_SetObject", 1, {PID, PID, NUM, NUM}, NON, SetObject, "Object.", ""},  // 50
    {"_RemoveObject", 0, {PID, PID, NUM, NUM}, NON, RemoveObject, "Object.", ""},  // 51
    {"_GetObject", 0, {PID, PID, NUM, NUM}, UNK, GetObject, "Object.", ""},  // 52
    {"_SetBitmapEditable", 2, {STR, BOO, NUM, NUM}, NON, SetBitmapEditable, "Bitmap.", ""},  // 53
    {"_RenderTextureInBitmap", 2, {STR, BOO, NUM, NUM}, NON, RenderTextureInBitmap, "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering.", ""},  // 54
    {"_RenderToBitmap", 0, {STR, BOO, NUM, NUM}, NON, RenderToBitmap, "Bitmap.", ""},  // 55
    {"_SetReact", 1, {BOO, NUM, NUM, NUM}, NON, SetReact, "Panel.", ""},  // 56
    {"_IsReact", 0, {BOO, NUM, NUM, NUM}, BOO, IsReact, "Panel.", ""},  // 57
    {"_GetBitmapName", 0, {BOO, NUM, NUM, NUM}, STR, GetBitmapName, "Bitmap.", ""},  // 58
    {"_SetCameraPos", 3, {NUM, NUM, NUM, NON}, NON, SetCameraPos, "Object.", ""},  // 59
    {"_AddCalc", 1, {STR, NUM, NUM, NON}, NON, AddCalc, "Panel. ??", ""},  // 60
    {"_SetCaretPos", 1, {NUM, NUM, NUM, NON}, NON, SetCaretPos, "Text.", ""},  // 61
    {"_GetCaretPos", 0, {NUM, NUM, NUM, NON}, NUM, GetCaretPos, "Text.", ""},  // 62
    {"_Rotate", 3, {NUM, NUM, NUM, NON}, NON, Rotate, "Panel.", ""},  // 63
    {"_GetChar2DPos", 1, {NUM, NUM, NUM, NON}, LST, GetChar2DPos, "Text.", ""},  // 64
    {"_SetTextScale", 1, {NUM, NUM, NUM, NON}, NON, SetTextScale, "Text.", ""},  // 65
    {"_GetTextCharHeight", 0, {NUM, NUM, NUM, NON}, NUM, GetTextCharHeight, "Text.", ""},  // 66
    {"_SetRotationCenter", 1, {NUM, NUM, NUM, NON}, NON, SetRotationCenter, "Panel.", ""},  // 67
    {"_SetScene", 1, {STR, PID, NUM, NUM}, NON, SetScene, "Scene.", ""},  // 68
    {"_RenderTextureInBitmapAlpha", 3, {STR, BOO, NUM, NUM}, NON, RenderTextureInBitmapAlpha, "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering. param3 : alpha", ""},  // 69
    {"____________________________", 3, {STR, BOO, NUM, NUM}, NON, RenderTextureInBitmapAlpha, "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering. param3 : alpha", ""},  // 70
    {"_PackToBitmap", 2, {NUM, NUM, NUM, NUM}, NON, PackToBitmap, "Panel. param1 : res_width, param2 : res_height", ""},  // 71
    {"_Link", 1, {OBJ, NUM, NUM, NUM}, NON, Link, "Panel. param1 : parent", ""},  // 72
    {"_Unlink", 0, {NUM, NUM, NUM, NUM}, NON, Unlink, "Panel. ", ""},  // 73
    {"_ToLocal", 1, {OBJ, NUM, NUM, NUM}, NON, ToLocal, "Panel. ", ""},  // 74
    {"_GetChild", 0, {OBJ, NUM, NUM, NUM}, OBJ, GetChild, "Panel. ", "Panel"},  // 75
    {"_GetBrother", 0, {OBJ, NUM, NUM, NUM}, OBJ, GetBrother, "Panel. ", "Panel"},  // 76
    {"_GetGlobalPos", 1, {OBJ, NUM, NUM, NUM}, NON, GetGlobalPos, "Panel. ", "Panel"},  // 77
    {"_GetGlobalSize", 1, {OBJ, NUM, NUM, NUM}, NON, GetGlobalSize, "Panel. ", "Panel"},  // 78
    NATIVE_ROW_END,
};

