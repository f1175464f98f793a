// The bodies of the "G_U_I" rows that belong to the interface itself: its
// panels, its place, its pad, time and the pixel hit test (see
// gui_natives.h).
#include <cstdint>

#include "runtime/services/input/pad.h"
#include "runtime/scene/scene_host.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace gui_natives {

namespace {

// Answers the script calls on an interface: script values become numbers or objects, the
// interface, its current panel or its pad does the work, and an answer goes into the thread's
// result. Arguments are checked before anything is changed, and a wrong one makes the call return
// false. The cast of self is unchecked; it holds because the interface binds this table to itself
// when it registers its natives. Many calls act on the current panel, which is kept as an index
// into the panel list, so a script picks a panel first and then works on it.
G_U_I* Interface(NATIVE_OBJECT* self) { return static_cast<G_U_I*>(self); }

// The panel at a script index of the interface, or null after printing the
// message given.
PANEL* PanelAtIndex(G_U_I& gui, const SCRIPT_VALUE& value, const char* message, bool& typed)
{
    int32_t index;
    // typed tells the two failures apart: a value that is no number leaves it false and prints
    // nothing, while a number without a panel leaves it true and prints the message.
    typed = GetNumberArgument(value, index);
    if (!typed)
        return nullptr;
    // The sign is tested before the cast to unsigned. With three panels, 0 to 2 find one; -1 and 3
    // give null.
    PANEL* panel = index >= 0 ? gui.GetPanel(uint32_t(index)) : nullptr;
    if (!panel)
        DebugPrint(message);
    return panel;
}

} // namespace

PANEL* CurrentPanel(NATIVE_OBJECT* self)
{
    G_U_I* gui = Interface(self);
    // The index starts at 0 and returns there on a reset, so the first panel made is current
    // without being chosen. On an empty interface the same index finds nothing and the message is
    // printed.
    PANEL* panel = gui->GetPanel(gui->currentPanel);
    if (!panel)
        DebugPrint(kNoPanel);
    return panel;
}

// ---- panels

bool CreatePanel(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The new panel does not become the current one; the script gets its index and has to select
    // it.
    const int32_t index = Interface(self)->CreatePanel(thread);
    if (index < 0)
        return false;
    core_natives::SetResultInteger(thread, index);
    return true;
}

bool SetCurrentPanel(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    G_U_I& gui = *Interface(self);
    // An index out of range leaves the current panel as it was.
    if (index < 0 || uint32_t(index) >= gui.GetPanelCount()) {
        DebugPrint(kNoPanelNoBreak);
        return false;
    }
    gui.currentPanel = uint32_t(index);
    thread->result.Clear();
    return true;
}

bool GetPanelObject(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    bool typed;
    PANEL* panel = PanelAtIndex(*Interface(self), arguments[0], kNoPanelNoBreak, typed);
    if (!panel)
        return false;
    thread->result.Clear();
    thread->result.SetObject(panel);
    return true;
}

bool GetCurrentPanel(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // The index is given even when the interface has no panels, so a 0 does not prove that panel 0
    // exists.
    core_natives::SetResultInteger(thread, int32_t(Interface(self)->currentPanel));
    return true;
}

bool GetPanelsCount(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultInteger(thread, int32_t(Interface(self)->GetPanelCount()));
    return true;
}

bool RotatePanel(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float angle, cx, cy;
    if (!Number(arguments[0], angle) || !Number(arguments[1], cx) || !Number(arguments[2], cy))
        return false;
    PANEL* panel = CurrentPanel(self);
    // Both frames are required before either is turned, so the picture never rotates without its
    // text.
    if (!panel || !panel->picture || !panel->textFrame)
        return false;
    // The centre goes into the first two components and the angle, in radians, into the third: 180
    // degrees becomes about 3.1416.
    const qzsPoint3f rotation(cx, cy, angle * kDegreesToRadians);
    panel->picture->SetRotation(rotation);
    panel->textFrame->SetRotation(rotation);
    return true;
}

bool SetPanelRotationCenter(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    PANEL* panel = CurrentPanel(self);
    if (!panel)
        return false;
    bool typed;
    PANEL* other = PanelAtIndex(*Interface(self), arguments[0], kNoPanel, typed);
    if (!other)
        return false;
    // The row for panels is reused: the current panel takes the part of self and the panel at the
    // index becomes its one argument.
    SCRIPT_VALUE argument;
    argument.SetObject(other);
    // A named local lives until the function returns and so covers the call below; an unnamed
    // temporary would be gone before it.
    NATIVE_CALL_MARK mark(*panel);
    const bool done = SetRotationCenter(&argument, thread, panel);
    argument.Clear();
    return done;
}

// ---- the interface's place

bool SetInterfacePosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float x, y;
    if (!Number(arguments[0], x) || !Number(arguments[1], y))
        return false;
    Interface(self)->SetPosition(x, y);
    thread->result.Clear();
    return true;
}

bool GetInterfacePosition(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    LIST& list = core_natives::NewResultList(thread);
    // The result is a list of two floats, x first and then y. Each slot is added before At looks
    // it up.
    list.At(list.AddSlot()).SetFloat(Interface(self)->x);
    list.At(list.AddSlot()).SetFloat(Interface(self)->y);
    return true;
}

bool TranslateInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float tx, ty;
    if (!Number(arguments[0], tx) || !Number(arguments[1], ty))
        return false;
    // Calls add up: (0.1, 0) given twice moves the panels by 0.2, while the position read back
    // from the interface stays the same.
    Interface(self)->SetTranslation(tx, ty);
    thread->result.Clear();
    return true;
}

// Hit test in pixels of the interface camera's viewport.
bool GetPanelAt(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float x, y;
    if (!Number(arguments[0], x) || !Number(arguments[1], y))
        return false;
    G_U_I& gui = *Interface(self);
    // Stays -1 when there is no owner, interface scene or camera, when the point is outside the
    // viewport, or when no panel is hit. None of these is an error.
    int32_t index = -1;
    qzcScene* overlay = gui.owner ? gui.owner->GetInterfaceScene() : nullptr;
    if (overlay && overlay->GetCameraCount() > 0 && overlay->GetCamera(0)) {
        const qzsRect view = overlay->GetCamera(0)->GetScreenViewport();
        // The last two tests refuse a viewport without width or height, which would make the
        // divisions below divide by zero.
        if (x >= view.x0 && y >= view.y0 && x <= view.x1 && y <= view.y1 && view.x1 > view.x0 && view.y1 > view.y0) {
            // Pixels become fractions of the viewport, the unit PanelAt expects. In a viewport
            // from 100 to 740, x = 420 gives 320 / 640 = 0.5.
            const float u = (x - view.x0) / (view.x1 - view.x0);
            const float v = (y - view.y0) / (view.y1 - view.y0);
            if (PANEL* panel = gui.PanelAt(u, v))
                index = gui.IndexOf(panel);
        }
    }
    core_natives::SetResultInteger(thread, index);
    return true;
}

// ---- time and arithmetic

bool CalcDelta(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    float a, b, c;
    if (!Number(arguments[0], a) || !Number(arguments[1], b) || !Number(arguments[2], c))
        return false;
    // Written as a negation so that a NaN is refused along with zero and negative values.
    if (!(c > 0.0f)) {
        DebugPrint("param 3 must be > 0\n");
        return false;
    }
    // The change from a to b per unit of c: 2, 5 and 1.5 give 3 / 1.5 = 2.
    return FloatResult(thread, (b - a) / c);
}

bool GetFPS(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    GAME_SERVICES* engine = GetGameServices();
    // Without an engine or a frame timer the interval is 0, and the rate is then given as 0
    // instead of dividing by zero. An interval of 0.02 gives 50.
    const float interval = engine && engine->GetFrameTimer() ? engine->GetFrameTimer()->GetElapsedTime() : 0.0f;
    return FloatResult(thread, interval > 0.0f ? 1.0f / interval : 0.0f);
}

bool GetRenderFPS(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT*)
{
    SCENE_HOST* host = GetSceneHost();
    // Takes the host's render time, not the interval between frames, so the rate can differ from
    // that of GetFPS.
    const float time = host ? host->GetRenderTime() : 0.0f;
    return FloatResult(thread, time > 0.0f ? 1.0f / time : 0.0f);
}

bool SaveFont(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT*) { return true; }

// ---- the pad

bool SetPad(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const SCRIPT_VALUE& value = arguments[0];
    // The registration is compared by address, which is what makes the cast below valid. A null
    // object is refused too, so this call cannot take a pad away.
    if (value.type != TYPE_OBJECT || !value.GetObject() ||
        value.GetObject()->GetClassRegistration() != &PadRegistration)
        return false;
    // A plain pointer into the arena: it stays good because the interface marks and rebases its
    // pad.
    Interface(self)->pad = static_cast<PAD*>(value.GetObject());
    thread->result.Clear();
    return true;
}

bool GetPadControl(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.SetObject(Interface(self)->pad);
    return true;
}

bool PadValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t button;
    if (!GetNumberArgument(arguments[0], button))
        return false;
    PAD* pad = Interface(self)->pad;
    // No pad reads as 0, not as a failed call.
    return FloatResult(thread, pad ? pad->GetValue(button) : 0.0f);
}

bool ClickValue(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t button;
    float minimum;
    if (!GetNumberArgument(arguments[0], button) || !Number(arguments[1], minimum))
        return false;
    PAD* pad = Interface(self)->pad;
    // The pad is asked only after both arguments have passed, so a wrong argument leaves its
    // clicks untouched. Without a pad the answer is false.
    core_natives::SetResultBoolean(thread, pad && pad->ConsumeClick(button, minimum));
    return true;
}

bool ClearControlBuffer(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (PAD* pad = Interface(self)->pad)
        pad->ClearClicks();
    return true;
}

bool LockClicked(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_LIST || !arguments[0].GetList())
        return false;
    LIST& buttons = *arguments[0].GetList();
    // The buttons go to the pad one by one in list order. An empty list, or an interface without a
    // pad, changes nothing and still succeeds.
    for (uint32_t i = 0; i < buttons.GetCount(); ++i) {
        PAD* pad = Interface(self)->pad;
        if (!pad)
            break;
        pad->LimitClicksTo(buttons.GetIntegerAt(i));
    }
    return true;
}

} // namespace gui_natives
