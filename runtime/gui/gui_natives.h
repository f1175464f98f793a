// The two native tables of interfaces: "Panel" (79 rows, a panel object is
// the native's object) and "G_U_I" (109 rows, bound to the interface, most
// acting on its current panel exactly as the "Panel" row of the same
// role). The rows themselves are gui_table.cpp and panel_table.cpp; the
// Panel rows' bodies are panel_natives.cpp, the interface's own rows
// gui_natives.cpp.
//
// What always holds: a row's index is stored in compiled programs, so the
// rows stand in their order for good; every native checks its argument
// types before it changes anything and fails without a message on a wrong
// type; messages go through the debug output before a failure; an object
// argument is taken by its class registration ("Panel", "PadControl",
// "Point2"), never by its class name. Main script thread only.
#pragma once

#include <cstdint>

#include "runtime/script/objects/native_row.h"

class G_U_I;
class PANEL;

extern const NATIVE_ROW PanelNatives[];
extern const NATIVE_ROW GuiNatives[];

namespace gui_natives {

constexpr const char* kNoPanel = "ERRR : Panel doesn't exist!!!!\n";
constexpr const char* kNoPanelNoBreak = "ERRR : Panel doesn't exist";
constexpr const char* kLinkLoop = "ERRR : Panel can't be linked under itself or one of its children!!!!\n";

// A value's panel when it holds an object of the "Panel" registration.
PANEL* PanelOf(const SCRIPT_VALUE& value);
// The interface's x, y and z offset of a panel (zero without interface).
void InterfaceOffset(const PANEL& panel, float& x, float& y, float& z);

// Rows of the "Panel" table shared with the interface's current-panel rows
// (the native's object is the panel).
bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetAction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetAction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetUserData(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetBounds(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetReact(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsReact(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Rotate(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetRotationCenter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Link(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool Unlink(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ToLocal(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetChild(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetBrother(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetGlobalPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetGlobalSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Text rows (panel_text_natives.cpp).
bool SetTextVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTextAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTextAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetText(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetText(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTextColor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTextColor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TextLeft(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TextCentered(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TextRight(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTextLeft(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTextCentered(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTextRight(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TextTop(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TextYCentered(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TextBottom(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTextTop(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTextYCentered(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool IsTextBottom(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetInterline(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTextScale(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTextCharHeight(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCaretPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCaretPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AskKeyboard(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetChar2DPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetDynamic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetDynamic(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The interface's forms where they differ: the text alpha times the
// interface's alpha; the scale of the panel alone; the character height
// and position on the screen, not in the text frame.
bool SetTextAlphaInInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetTextScaleOfPanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetTextCharHeightOnScreen(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetChar2DPosOnScreen(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// Picture and font rows (panel_picture_natives.cpp); SetBitmap, GetBitmap
// and SetBitmapFromPanelAt are the interface's (bitmap and panel indices).
bool SetBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBitmapNamed(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBitmapFromPanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBitmapFromPanelAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Interactive objects: the current bitmap, the object shown in the panel
// (panel_object_natives.cpp).
bool SetBitmapFromObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RemoveObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CropBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCropBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBitmapColor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBitmapTransparent(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBitmapAdditive(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetBitmapFiltering(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetBitmapName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PackToBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// The interface's bitmap drawn pixel by pixel by a script function.
bool CreateBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// A scene of the game engine shown in the panel, or none (panel_scene.cpp).
bool SetScene(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Helpers on the panel scene's first camera and frames (panel_scene.cpp).
bool SetCameraPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPositionFrom2D(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool AddCalc(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Editable bitmaps (panel_edit.cpp).
bool SetBitmapEditable(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RenderTextureInBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RenderTextureInBitmapAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RenderToBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetFont(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetFontName(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetFontBitmap(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

// The interface's current panel, or null after printing "ERRR : Panel
// doesn't exist!!!!\n" (the native's object is the interface).
PANEL* CurrentPanel(NATIVE_OBJECT* self);

// Rows of the interface's own.
bool CreatePanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetCurrentPanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPanelObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetCurrentPanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool TranslateInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPanelsCount(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetPanelAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool CalcDelta(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetFPS(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool GetRenderFPS(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SaveFont(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool RotatePanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPanelRotationCenter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
// Pad rows.
bool GetPadControl(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool PadValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ClickValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool SetPad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool ClearControlBuffer(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);
bool LockClicked(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self);

} // namespace gui_natives
