// The "G_U_I" native table: 109 rows, bound to the interface, through which
// its script reads its pad, loads and draws bitmaps, makes panels and acts
// on its current panel (most rows do exactly what the "Panel" row of the
// same role does, on the panel at the current index).
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in this order for good; a current-panel row first checks the
// current index against the panel count and fails with "ERRR : Panel
// doesn't exist!!!!\n" when it is not below it; rows whose mechanism is not
// part of the program yet fail their call with one message naming the
// native and what it needs.
#include "runtime/services/input/pad.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel.h"
#include "runtime/script/natives/core_natives.h"
#include "runtime/script/objects/native_type_names.h"

namespace {

using namespace native_types;
using namespace gui_natives;

// The "Panel" row's body on the current panel, which keeps its place in the
// arena while the body runs.
template <NATIVE_FN BODY>
bool OnCurrent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The native is called with the interface as its object, so the panel is looked up anew on
    // each call and follows the index as it stands at that moment. The index is unsigned: a saved
    // value of -1 is loaded as 4294967295, which is not below any panel count the interface can
    // hold and so takes the same path as an interface without panels. Loading does not compare the
    // index with the count, which is why the test belongs here, at the time of use.
    PANEL* panel = CurrentPanel(self);
    // CurrentPanel has already printed the message, so this branch only passes on the failure; a
    // second print here would report one bad call twice. Leaving before BODY runs also means that
    // no argument has been looked at and nothing has changed, and that a body reached through this
    // wrapper does not get a null panel as its object.
    if (!panel)
        return false;
    // The mark has to follow the null test, because it dereferences the panel. It also has to be a
    // named local: an unnamed temporary would be destroyed at the end of this statement, before
    // BODY starts, while this one lives until the function returns. BODY works through the raw
    // pointer taken above, and that pointer would go stale if the panel were moved in the arena
    // during the call.
    NATIVE_CALL_MARK mark(*panel);
    // Only the object changes: the body receives the panel where the caller passed the interface,
    // while the arguments and the thread go through untouched, so the type checks and messages are
    // those of the body itself. Because BODY is a template parameter and not a runtime argument,
    // each use such as OnCurrent<SetZ> is a separate plain function with the signature a row
    // stores. The result is computed before the mark is destroyed, so the mark covers the whole
    // body.
    return BODY(arguments, thread, panel);
}

} // namespace

// Position alone gives a row its index; the trailing numbers are only notes, so a new row goes
// after 108 and before NATIVE_ROW_END. Type slots may outnumber the count before them:
// _SetTextColor has 3 and four NUMs. The last string names the class for the OBJ results, rows 0
// and 22. Bodies that expect a panel need OnCurrent, otherwise they would take the interface for
// one. SetBitmap, SetBitmapFromPanelAt, RotatePanel and SetPanelRotationCenter stay unwrapped
// although they concern panels, since they take the interface itself. The header's extern
// declaration gives this const array external linkage.
const NATIVE_ROW GuiNatives[] = {
    {"_GetPadControl", 0, {NUM, NON, NON, NON}, OBJ, GetPadControl, "Pad.", "PadControl"},  // 0
    {"_PadValue", 1, {NUM, NON, NON, NON}, NUM, PadValue, "Pad.", ""},  // 1
    {"_ClickValue", 2, {NUM, NUM, NON, NON}, BOO, ClickValue, "Pad.", ""},  // 2
    {"_Start", 0, {NON, NON, NON, NON}, NUM, pad_natives::Start, "Pad.", ""},  // 3
    {"_Left", 0, {NON, NON, NON, NON}, NUM, pad_natives::Left, "Pad.", ""},  // 4
    {"_Right", 0, {NON, NON, NON, NON}, NUM, pad_natives::Right, "Pad.", ""},  // 5
    {"_Up", 0, {NON, NON, NON, NON}, NUM, pad_natives::Up, "Pad.", ""},  // 6
    {"_Down", 0, {NON, NON, NON, NON}, NUM, pad_natives::Down, "Pad.", ""},  // 7
    {"_Attack1", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack1, "Pad.", ""},  // 8
    {"_Attack2", 0, {NON, NON, NON, NON}, NUM, pad_natives::Attack2, "Pad.", ""},  // 9
    {"_Jump", 0, {NON, NON, NON, NON}, NUM, pad_natives::Jump, "Pad.", ""},  // 10
    {"_Block", 0, {NON, NON, NON, NON}, NUM, pad_natives::Block, "Pad.", ""},  // 11
    {"_LeftStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::LeftStrafe, "Pad.", ""},  // 12
    {"_RightStrafe", 0, {NON, NON, NON, NON}, NUM, pad_natives::RightStrafe, "Pad.", ""},  // 13
    {"_CameraLeft", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraLeft, "Pad.", ""},  // 14
    {"_CameraRight", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraRight, "Pad.", ""},  // 15
    {"_CameraUp", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraUp, "Pad.", ""},  // 16
    {"_CameraDown", 0, {NON, NON, NON, NON}, NUM, pad_natives::CameraDown, "Pad.", ""},  // 17
    {"_GetBitmap", 1, {STR, NON, NON, NON}, NUM, GetBitmap, "Bitmap.", ""},  // 18
    {"_CreateBitmap", 4, {STR, NUM, NUM, FUN}, NUM, CreateBitmap, "Bitmap.", ""},  // 19
    {"_CreatePanel", 0, {NON, NON, NON, NON}, NUM, CreatePanel, "Panel.", ""},  // 20
    {"_SetCurrentPanel", 1, {NUM, NUM, NUM, NON}, NON, SetCurrentPanel, "Panel.", ""},  // 21
    {"_GetPanelObject", 1, {NUM, NUM, NUM, NON}, OBJ, GetPanelObject, "Panel.", "Panel"},  // 22
    {"_GetCurrentPanel", 0, {NUM, NUM, NUM, NON}, NUM, GetCurrentPanel, "Panel.", ""},  // 23
    {"_SetPosition", 3, {NUM, NUM, NUM, NON}, NON, OnCurrent<SetPosition>, "Panel.", ""},  // 24
    {"_GetPosition", 0, {NUM, NUM, NUM, NON}, LST, OnCurrent<GetPosition>, "Panel.", ""},  // 25
    {"_SetZ", 1, {NUM, NUM, NUM, NON}, NON, OnCurrent<SetZ>, "Panel.", ""},  // 26
    {"_SetSize", 2, {NUM, NUM, NUM, NON}, NON, OnCurrent<SetSize>, "Panel.", ""},  // 27
    {"_GetSize", 0, {NUM, NUM, NUM, NON}, LST, OnCurrent<GetSize>, "Panel.", ""},  // 28
    {"_SetVisible", 1, {BOO, BOO, NON, NON}, NON, OnCurrent<SetVisible>, "Panel.", ""},  // 29
    {"_IsVisible", 0, {BOO, BOO, NON, NON}, BOO, OnCurrent<IsVisible>, "Panel.", ""},  // 30
    {"_SetTextVisible", 1, {BOO, BOO, NON, NON}, NON, OnCurrent<SetTextVisible>, "PanelText.", ""},  // 31
    {"_SetTextAlpha", 1, {NUM, BOO, NON, NON}, NON, OnCurrent<SetTextAlphaInInterface>, "PanelText.", ""},  // 32
    {"_GetTextAlpha", 0, {NUM, BOO, NON, NON}, NUM, OnCurrent<GetTextAlpha>, "PanelText.", ""},  // 33
    {"_SetBitmap", 1, {NUM, NUM, NON, NON}, NON, SetBitmap, "PanelBitmap.", ""},  // 34
    {"_SetBitmapFromPanel", 1, {NUM, NUM, NON, NON}, NON, SetBitmapFromPanelAt, "PanelBitmap.", ""},  // 35
    {"_SetText", 1, {STR, STR, NON, NON}, NON, OnCurrent<SetText>, "PanelText.", ""},  // 36
    {"_SetTextColor", 3, {NUM, NUM, NUM, NUM}, NON, OnCurrent<SetTextColor>, "PanelText.", ""},  // 37
    {"_GetTextColor", 0, {NUM, NUM, NUM, NUM}, LST, OnCurrent<GetTextColor>, "PanelText.", ""},  // 38
    {"_SetBitmapColor", 3, {NUM, NUM, NUM, NUM}, NON, OnCurrent<SetBitmapColor>, "PanelBitmap.", ""},  // 39
    {"_SetFont", 1, {STR, NUM, NON, NON}, NON, OnCurrent<SetFont>, "Font.", ""},  // 40
    {"_GetFontName", 0, {STR, NUM, NON, NON}, STR, OnCurrent<GetFontName>, "Font.", ""},  // 41
    {"_SetFontBitmap", 1, {STR, NUM, NON, NON}, NON, OnCurrent<SetFontBitmap>, "Font.", ""},  // 42
    {"_SaveFont", 2, {STR, STR, NON, NON}, NON, SaveFont, "Font.", ""},  // 43
    {"_CropBitmap", 4, {NUM, NUM, NUM, NUM}, NON, OnCurrent<CropBitmap>, "PanelBitmap.", ""},  // 44
    {"_GetCropBitmap", 0, {NUM, NUM, NUM, NUM}, LST, OnCurrent<GetCropBitmap>, "PanelBitmap.", ""},  // 45
    {"_SetBitmapTransparent", 1, {BOO, BOO, NUM, NON}, NON, OnCurrent<SetBitmapTransparent>, "PanelBitmap.", ""},  // 46
    {"_SetBitmapAdditive", 1, {BOO, BOO, NUM, NON}, NON, OnCurrent<SetBitmapAdditive>, "PanelBitmap.", ""},  // 47
    {"_SetPad", 1, {OBJ, BOO, NUM, NON}, NON, SetPad, "Pad.", ""},  // 48
    {"_GetZ", 0, {NUM, BOO, NUM, NON}, NUM, OnCurrent<GetZ>, "Panel.", ""},  // 49
    {"_SetAlpha", 1, {NUM, BOO, NUM, NON}, NON, OnCurrent<SetAlpha>, "Panel.", ""},  // 50
    {"_GetAlpha", 0, {NUM, BOO, NUM, NON}, NUM, OnCurrent<GetAlpha>, "Panel.", ""},  // 51
    {"_TextCentered", 0, {NUM, BOO, NUM, NON}, NON, OnCurrent<TextCentered>, "PanelText.", ""},  // 52
    {"_IsTextCentered", 0, {NUM, BOO, NUM, NON}, BOO, OnCurrent<IsTextCentered>, "PanelText.", ""},  // 53
    {"_TextLeft", 0, {NUM, BOO, NUM, NON}, NON, OnCurrent<TextLeft>, "PanelText.", ""},  // 54
    {"_IsTextLeft", 0, {NUM, BOO, NUM, NON}, BOO, OnCurrent<IsTextLeft>, "PanelText.", ""},  // 55
    {"_TextRight", 0, {NUM, BOO, NUM, NON}, NON, OnCurrent<TextRight>, "PanelText.", ""},  // 56
    {"_IsTextRight", 0, {NUM, BOO, NUM, NON}, BOO, OnCurrent<IsTextRight>, "PanelText.", ""},  // 57
    {"_TextYCentered", 0, {NUM, BOO, NUM, NON}, NON, OnCurrent<TextYCentered>, "PanelText.", ""},  // 58
    {"_IsTextYCentered", 0, {NUM, BOO, NUM, NON}, BOO, OnCurrent<IsTextYCentered>, "PanelText.", ""},  // 59
    {"_TextTop", 0, {NUM, BOO, NUM, NON}, NON, OnCurrent<TextTop>, "PanelText.", ""},  // 60
    {"_IsTextTop", 0, {NUM, BOO, NUM, NON}, BOO, OnCurrent<IsTextTop>, "PanelText.", ""},  // 61
    {"_TextBottom", 0, {NUM, BOO, NUM, NON}, NON, OnCurrent<TextBottom>, "PanelText.", ""},  // 62
    {"_IsTextBottom", 0, {NUM, BOO, NUM, NON}, BOO, OnCurrent<IsTextBottom>, "PanelText.", ""},  // 63
    {"_SetInterfacePosition", 2, {NUM, NUM, NUM, NON}, NON, SetInterfacePosition, "Interface.", ""},  // 64
    {"_GetInterfacePosition", 0, {NUM, NUM, NUM, NON}, LST, GetInterfacePosition, "Interface.", ""},  // 65
    {"_ClearControlBuffer", 0, {NON, NON, NON, NON}, NON, ClearControlBuffer, "Pad.", ""},  // 66
    {"_GetFPS", 0, {NON, NON, NON, NON}, NUM, GetFPS, "Time.", ""},  // 67
    {"_TranslateInterface", 2, {NUM, NUM, NUM, NON}, NON, TranslateInterface, "Interface.", ""},  // 68
    {"_Timer", 0, {NON, NON, NON, NON}, NUM, core_natives::Timer, "Time.", ""},  // 69
    {"_GetRenderFPS", 0, {NON, NON, NON, NON}, NUM, GetRenderFPS, "Time.", ""},  // 70
    {"_LockClicked", 1, {LST, NUM, NUM, NUM}, NON, LockClicked, "Pad.", ""},  // 71
    {"_SetInterline", 1, {NUM, NUM, NUM, NUM}, NON, OnCurrent<SetInterline>, "PanelText.", ""},  // 72
    {"_GetDynamic", 0, {NUM, NUM, NUM, NUM}, LST, OnCurrent<GetDynamic>, "Panel.", ""},  // 73
    {"_SetDynamic", 1, {LST, NUM, NUM, NUM}, NON, OnCurrent<SetDynamic>, "Panel.", ""},  // 74
    {"_CalcDelta", 3, {NUM, NUM, NUM, NUM}, NUM, CalcDelta, "Math.", ""},  // 75
    {"_SetBitmapFromObject", 1, {PID, NUM, NUM, NUM}, NON, OnCurrent<SetBitmapFromObject>, "PanelBitmap.", ""},  // 76
    {"_SetBitmapNamed", 1, {STR, NUM, NUM, NUM}, NON, OnCurrent<SetBitmapNamed>, "PanelBitmap.", ""},  // 77
    {"_SetBitmapFiltering", 1, {BOO, NUM, NUM, NUM}, NON, OnCurrent<SetBitmapFiltering>, "PanelBitmap.", ""},  // 78
    {"_GetPanelAt", 2, {NUM, NUM, NUM, NUM}, NUM, GetPanelAt, "Panel.", ""},  // 79
    {"_SetPanelAction", 1, {UNK, NUM, NUM, NUM}, NON, OnCurrent<SetAction>, "Panel.", ""},  // 80
    {"_GetPanelAction", 0, {FUN, NUM, NUM, NUM}, FUN, OnCurrent<GetAction>, "Panel.", ""},  // 81
    {"_GetPanelUserData", 0, {NON, NUM, NUM, NUM}, UNK, OnCurrent<GetUserData>, "Panel.", ""},  // 82
    {"_SetPanelUserData", 1, {UNK, NUM, NUM, NUM}, UNK, OnCurrent<SetUserData>, "Panel.", ""},  // 83
    {"_GetPanelBounds", 0, {UNK, NUM, NUM, NUM}, LST, OnCurrent<GetBounds>, "Panel.", ""},  // 84
    {"_AskKeyboard", 0, {STR, NUM, NUM, NUM}, NON, OnCurrent<AskKeyboard>, "PanelText.", ""},  // 85
    {"_GetText", 0, {STR, NUM, NUM, NUM}, STR, OnCurrent<GetText>, "PanelText.", ""},  // 86
    {"_SetObjectInPanel", 1, {PID, PID, NUM, NUM}, NON, OnCurrent<SetObject>, "PanelObject.", ""},  // 87
    {"_RemoveObjectInPanel", 0, {PID, PID, NUM, NUM}, NON, OnCurrent<RemoveObject>, "PanelObject.", ""},  // 88
    {"_GetObjectInPanel", 0, {PID, PID, NUM, NUM}, UNK, OnCurrent<GetObject>, "PanelObject.", ""},  // 89
    {"_SetPanelBitmapEditable", 2, {STR, BOO, NUM, NUM}, NON, OnCurrent<SetBitmapEditable>, "PanelBitmap.", ""},  // 90
    {"_RenderTextureInBitmap", 2, {STR, BOO, NUM, NUM}, NON, OnCurrent<RenderTextureInBitmap>, "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering.", ""},  // 91
    {"_RenderPanelToBitmap", 0, {STR, BOO, NUM, NUM}, NON, OnCurrent<RenderToBitmap>, "Bitmap.", ""},  // 92
    {"_GetPositionFrom2D", 3, {NUM, NUM, NUM, NUM}, LST, OnCurrent<GetPositionFrom2D>, "Geometry.", ""},  // 93
    {"_SetPanelReact", 1, {BOO, NUM, NUM, NUM}, NON, OnCurrent<SetReact>, "Panel.", ""},  // 94
    {"_IsPanelReact", 0, {BOO, NUM, NUM, NUM}, BOO, OnCurrent<IsReact>, "Panel.", ""},  // 95
    {"_GetBitmapName", 0, {BOO, NUM, NUM, NUM}, STR, OnCurrent<GetBitmapName>, "PanelBitmap.", ""},  // 96
    {"_SetPanelCameraPos", 3, {NUM, NUM, NUM, NON}, NON, OnCurrent<SetCameraPos>, "PanelObject.", ""},  // 97
    {"_AddPanelCalc", 1, {STR, NUM, NUM, NON}, NON, OnCurrent<AddCalc>, "Panel. ??", ""},  // 98
    {"_SetCaretPos", 1, {NUM, NUM, NUM, NON}, NON, OnCurrent<SetCaretPos>, "PanelText.", ""},  // 99
    {"_GetCaretPos", 0, {NUM, NUM, NUM, NON}, NUM, OnCurrent<GetCaretPos>, "PanelText.", ""},  // 100
    {"_RotatePanel", 3, {NUM, NUM, NUM, NON}, NON, RotatePanel, "Panel.", ""},  // 101
    {"_GetChar2DPos", 1, {NUM, NUM, NUM, NON}, LST, OnCurrent<GetChar2DPosOnScreen>, "PanelText.", ""},  // 102
    {"_SetTextScale", 1, {NUM, NUM, NUM, NON}, NON, OnCurrent<SetTextScaleOfPanel>, "PanelText.", ""},  // 103
    {"_GetTextCharHeight", 0, {NUM, NUM, NUM, NON}, NUM, OnCurrent<GetTextCharHeightOnScreen>, "PanelText.", ""},  // 104
    {"_GetPanelsCount", 0, {NUM, NUM, NUM, NON}, NUM, GetPanelsCount, "Interface.", ""},  // 105
    {"_SetPanelRotationCenter", 1, {NUM, NUM, NUM, NON}, NON, SetPanelRotationCenter, "Panel.", ""},  // 106
    {"_SetSceneInPanel", 1, {STR, PID, NUM, NUM}, NON, OnCurrent<SetScene>, "PanelScene.", ""},  // 107
    {"_RenderTextureInBitmapAlpha", 3, {STR, BOO, NUM, NUM}, NON, OnCurrent<RenderTextureInBitmapAlpha>, "Bitmap. param1 : Texture name, param2 : if true, erase bitmap before rendering. param3 : alpha", ""},  // 108
    NATIVE_ROW_END,
};

