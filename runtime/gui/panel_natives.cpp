// The bodies of the "Panel" rows that place, size, show, stack, rotate and
// link panels and keep their script values (see gui_natives.h). The
// interface's current-panel rows call the same bodies with the current
// panel as their object.
#include <cstdint>

#include "runtime/services/debug/debug_output.h"
#include "runtime/services/values/value_classes.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace gui_natives {

namespace {

// Only a real boolean is taken, with no conversion from numbers. On failure out is left unwritten,
// so the callers, which pass an uninitialised variable, must return before reading it.
bool Boolean(const SCRIPT_VALUE& value, bool& out)
{
    if (value.type != TYPE_BOOLEAN)
        return false;
    out = value.GetBoolean();
    return true;
}

// Changes the bit and nothing else. A caller whose flag affects the drawing has to apply the
// layout itself, as SetVisible does.
void SetFlag(PANEL& panel, uint32_t flag, bool on)
{
    if (on)
        panel.flags |= flag;
    else
        panel.flags &= ~flag;
}

// Appends one slot per value, so the order inside the braces is the order the script reads from
// the list.
bool FloatListResult(VM_THREAD* thread, std::initializer_list<float> values)
{
    LIST& list = core_natives::NewResultList(thread);
    for (float value : values)
        list.At(list.AddSlot()).SetFloat(value);
    return true;
}

// The panel may be null: GetChild and GetBrother pass their link on as it is when there is no
// child or no brother.
bool PanelResult(VM_THREAD* thread, PANEL* panel)
{
    thread->result.Clear();
    thread->result.SetObject(panel);
    return true;
}

} // namespace

// Compares the class registration by identity, and that test is what makes the static_cast valid.
// A value that is no object, a null object and an object of another class all give null, so
// callers need only one check.
PANEL* PanelOf(const SCRIPT_VALUE& value)
{
    if (value.type != TYPE_OBJECT || !value.GetObject())
        return nullptr;
    NATIVE_OBJECT* object = value.GetObject();
    return object->GetClassRegistration() == PANEL::Registration() ? static_cast<PANEL*>(object) : nullptr;
}

// Panels store their place with the interface's origin added, while scripts work relative to that
// origin. With the interface at x 0.1, a script's 0.2 goes to the panel as 0.3, and reading takes
// the 0.1 off again. A panel without an interface has a zero offset. A new row that reads or
// writes a position must apply the same shift.
void InterfaceOffset(const PANEL& panel, float& x, float& y, float& z)
{
    x = panel.gui ? panel.gui->x : 0.0f;
    y = panel.gui ? panel.gui->y : 0.0f;
    z = panel.gui ? panel.gui->z : 0.0f;
}

// ---- place, size, depth and visibility

bool SetPosition(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float x, y, z;
    // All three numbers are read before the panel is touched, so a wrong argument leaves the
    // position as it was.
    if (!Number(arguments[0], x) || !Number(arguments[1], y) || !Number(arguments[2], z))
        return false;
    float ox, oy, oz;
    InterfaceOffset(*Self(self), ox, oy, oz);
    Self(self)->SetPosition(x + ox, y + oy, z + oz);
    return Cleared(thread);
}

// Answers x and y only; the depth has its own row, GetZ.
bool GetPosition(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PANEL& panel = *Self(self);
    float ox, oy, oz;
    InterfaceOffset(panel, ox, oy, oz);
    return FloatListResult(thread, {panel.x - ox, panel.y - oy});
}

bool SetZ(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float z;
    if (!Number(arguments[0], z))
        return false;
    PANEL& panel = *Self(self);
    panel.z = z + (panel.gui ? panel.gui->z : 0.0f);
    // The depth is written straight into the field, so the layout has to be applied here for the
    // frames to follow.
    panel.ApplyLayout();
    return Cleared(thread);
}

bool GetZ(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PANEL& panel = *Self(self);
    return FloatResult(thread, panel.z - (panel.gui ? panel.gui->z : 0.0f));
}

bool SetSize(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float w, h;
    if (!Number(arguments[0], w) || !Number(arguments[1], h))
        return false;
    Self(self)->SetSize(w, h);
    return Cleared(thread);
}

bool GetSize(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    return FloatListResult(thread, {Self(self)->width, Self(self)->height});
}

// Gives a corner and a size, not two corners. Only the corner is shifted by the interface's
// origin, since moving the interface does not change a size.
bool GetBounds(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PANEL& panel = *Self(self);
    float ox, oy, oz;
    InterfaceOffset(panel, ox, oy, oz);
    return FloatListResult(thread, {panel.x - ox, panel.y - oy, panel.width, panel.height});
}

bool SetVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    bool on;
    if (!Boolean(arguments[0], on))
        return false;
    SetFlag(*Self(self), PANEL::kVisible, on);
    Self(self)->ApplyLayout();
    return Cleared(thread);
}

// Answers from IsShown, not from the kVisible bit that SetVisible writes.
bool IsVisible(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, Self(self)->IsShown());
    return true;
}

bool SetAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float a;
    if (!Number(arguments[0], a))
        return false;
    // Clamped to the range 0 to 1 before it is stored: 1.5 becomes 1 and -0.2 becomes 0. GetAlpha
    // therefore returns the limited value, not the one the script passed.
    Self(self)->ownAlpha = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    Self(self)->ApplyLayout();
    return Cleared(thread);
}

bool GetAlpha(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self) { return FloatResult(thread, Self(self)->ownAlpha); }

bool SetReact(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    bool on;
    if (!Boolean(arguments[0], on))
        return false;
    SetFlag(*Self(self), PANEL::kReacts, on);
    return Cleared(thread);
}

bool IsReact(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PANEL& panel = *Self(self);
    // The panel's own bit and the interface's switch must both be on, so this can be false right
    // after SetReact(true). Without an interface the panel's bit decides alone.
    core_natives::SetResultBoolean(thread, (panel.flags & PANEL::kReacts) && (!panel.gui || panel.gui->reacts));
    return true;
}

bool Rotate(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float angle, cx, cy;
    if (!Number(arguments[0], angle) || !Number(arguments[1], cx) || !Number(arguments[2], cy))
        return false;
    PANEL& panel = *Self(self);
    // Both frames are required before either is turned, so picture and text cannot end up at
    // different angles.
    if (!panel.picture || !panel.textFrame)
        return false;
    // The centre travels in x and y and the angle in the third component, converted from the
    // script's degrees: 90 becomes about 1.571.
    const qzsPoint3f rotation(cx, cy, angle * kDegreesToRadians);
    panel.picture->SetRotation(rotation);
    panel.textFrame->SetRotation(rotation);
    // Direct children get the same rotation, with this panel's picture as their centre frame, so
    // that they turn along with it. The walk does not descend to grandchildren. A child lacking a
    // frame is skipped without failing the row.
    for (PANEL* child = panel.firstChild; child; child = child->brother) {
        if (!child->picture || !child->textFrame)
            continue;
        child->picture->SetRotation(rotation);
        child->textFrame->SetRotation(rotation);
        child->picture->SetRotationCenter(panel.picture.get());
        child->textFrame->SetRotationCenter(panel.picture.get());
    }
    return true;
}

bool SetRotationCenter(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL* other = PanelOf(arguments[0]);
    PANEL& panel = *Self(self);
    if (!other || !other->picture || !panel.picture || !panel.textFrame)
        return false;
    panel.picture->SetRotationCenter(other->picture.get());
    panel.textFrame->SetRotationCenter(other->picture.get());
    // The panel's stored place is taken over from the picture's bounds once the new centre is set,
    // so GetPosition and GetZ answer from those values afterwards.
    const qzsAABB& bounds = panel.picture->GetBounds();
    panel.x = bounds.x0;
    panel.y = bounds.y0;
    panel.z = bounds.z0;
    return true;
}

// ---- tree

bool Link(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL* parent = PanelOf(arguments[0]);
    if (!parent)
        return false;
    // A refused link is reported to the script's author as a loop in the panel tree, and the row
    // fails.
    if (!Self(self)->Link(parent)) {
        DebugPrint(kLinkLoop);
        return false;
    }
    return true;
}

bool Unlink(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    Self(self)->Unlink();
    return true;
}

// Gives the first child only. A script reaches the others by calling GetBrother on each panel in
// turn, the same chain that Rotate walks.
bool GetChild(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self) { return PanelResult(thread, Self(self)->firstChild); }

bool GetBrother(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self) { return PanelResult(thread, Self(self)->brother); }

// Reads the picture's bounds instead of the panel's fields and does not take the interface's
// origin off, unlike GetPosition. The answer is written into the point the script passed, not into
// the thread's result.
bool GetGlobalPos(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    POINT_2* point = ValueObjectOf<POINT_2>(arguments[0]);
    if (!point || !Self(self)->picture)
        return false;
    const qzsAABB& b = Self(self)->picture->GetBounds();
    point->Set(qzsPoint2f(b.x0, b.y0));
    return true;
}

bool GetGlobalSize(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    POINT_2* point = ValueObjectOf<POINT_2>(arguments[0]);
    if (!point || !Self(self)->picture)
        return false;
    const qzsAABB& b = Self(self)->picture->GetBounds();
    // The size is the distance between the corners: a picture from 0.25 to 0.75 is 0.5 wide,
    // whatever fraction of its parent the panel was given.
    point->Set(qzsPoint2f(b.x1 - b.x0, b.y1 - b.y0));
    return true;
}

bool ToLocal(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    POINT_2* point = ValueObjectOf<POINT_2>(arguments[0]);
    if (!point || !Self(self)->picture)
        return false;
    const qzsAABB& b = Self(self)->picture->GetBounds();
    const qzsPoint2f p = point->Get();
    // Rewrites the script's point as a fraction of the picture. With a picture from 0.25 to 0.75,
    // an x of 0.5 becomes 0.5 and an x of 1.0 becomes 1.5; results below 0 or above 1 lie outside
    // the picture.
    point->Set(qzsPoint2f((p.x - b.x0) / (b.x1 - b.x0), (p.y - b.y0) / (b.y1 - b.y0)));
    return true;
}

// ---- script values

bool SetAction(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const SCRIPT_VALUE& value = arguments[0];
    PANEL& panel = *Self(self);
    // Passing none or nil is how a script removes the action.
    if (value.type == TYPE_NONE || value.type == TYPE_NIL) {
        panel.action.Clear();
        return Cleared(thread);
    }
    if (value.type != TYPE_FUNCTION)
        return false;
    // The function must declare exactly one parameter; none is refused as well as two. The test
    // comes before the old action is cleared, so a refused function leaves the earlier one in
    // place.
    if (DeclaredParameterCount(value) != 1) {
        DebugPrint("ERR : To many function parameters");
        return false;
    }
    panel.action.Clear();
    panel.action.Assign(value);
    return Cleared(thread);
}

bool GetAction(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    thread->result.Assign(Self(self)->action);
    return true;
}

bool SetUserData(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    panel.userData.Clear();
    // The outcome of the copy is the outcome of the row. The old value has already been cleared by
    // then, so it does not come back when the copy fails.
    return panel.userData.AssignCopy(arguments[0]);
}

bool GetUserData(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    thread->result.Clear();
    return thread->result.AssignCopy(Self(self)->userData);
}

} // namespace gui_natives
