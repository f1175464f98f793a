// The bodies of the "Panel" text rows: the text and its visibility, colour,
// alpha, alignment, line spacing and scale, the caret, keyboard editing,
// character positions and the twelve-number snapshot (see gui_natives.h).
// Rows that change what moves a line lay the text out again when the panel
// belongs to an interface.
#include <cstdint>

#include "runtime/services/input/control_interfaces.h"
#include "runtime/services/input/control_manager.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/native_support.h"
#include "runtime/gui/panel.h"
#include "runtime/script/natives/core_natives_support.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"

namespace gui_natives {

namespace {

// Script calls read or change one panel's text here: a row checks its arguments, answers false
// when one has the wrong type, and otherwise works on the panel behind self. Horizontal alignment
// lives in the text frame's flags and line positions, while vertical alignment, line spacing and
// scale live in the panel and take effect through Relayout. Both text alpha rows end in
// PANEL::ApplyTextAlpha, which multiplies the panel's, the text's and the interface's alpha.
// GetDynamic and SetDynamic share one fixed order of twelve numbers, so a change to one needs the
// same change in the other.
float ScreenHeight()
{
    const qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->GetScreenViewport().y1 - gfx->GetScreenViewport().y0 : 0.0f;
}

// Height of the texture font on the text frame. It is 0 without a frame, without a texture, or
// when the texture is of another class; the class test has to come before the cast.
float FontHeight(const PANEL& panel)
{
    qzcBaseTexture* font = panel.textFrame ? panel.textFrame->GetTexture() : nullptr;
    return font && qzIsKindOf(font->Class(), qzCLASS_TextureFont) ? static_cast<qzcTextureFont*>(font)->GetHeight()
                                                                   : 0.0f;
}

// Every line's x position becomes the anchor.
void AlignLines(PANEL& panel, uint32_t bits, float anchor)
{
    if (!panel.textFrame)
        return;
    qzFlags frameFlags = panel.textFrame->GetFlags();
    // Replaces the whole horizontal field, so a former centre or right bit does not survive; bits
    // of 0 means left.
    frameFlags.setMask(bits, qzFRAME_ALIGN_X);
    panel.textFrame->SetFlags(frameFlags);
    for (uint32_t line = 0; line < panel.GetLineCount(); ++line) {
        const int32_t item = panel.GetLineItem(line);
        // Only x changes; each line keeps the y it was laid out with. A line whose item is
        // negative has nothing in the frame to move and is skipped.
        if (item >= 0)
            panel.textFrame->SetTextPosition(item, qzsPoint2f(anchor, panel.textFrame->GetTextPosition(item).y));
    }
}

// A panel without a text frame answers 0, which IsTextLeft reads as left.
uint32_t AlignBits(const PANEL& panel)
{
    return panel.textFrame ? panel.textFrame->GetFlags().getField(qzFRAME_ALIGN_X) : 0;
}

// The mask is cleared before the new flags go in, since centred is the full mask: without
// clearing, going from centred to top would leave the panel centred.
bool SetVertical(PANEL& panel, uint32_t flags)
{
    panel.flags = (panel.flags & ~PANEL::kTextVertical) | flags;
    panel.Relayout();
    return true;
}

// Four numbers of a list from an index.
bool ListQuad(const SCRIPT_VALUE& value, uint32_t first, float out[4])
{
    LIST* list = value.type == TYPE_LIST ? value.GetList() : nullptr;
    // The list may be longer than needed, but not shorter: reading from index 8 needs at least 12
    // entries.
    if (!list || list->GetCount() < first + 4)
        return false;
    for (uint32_t i = 0; i < 4; ++i) {
        // The numbers before a refused entry are already in out, so callers use out only after
        // true.
        if (list->At(first + i).type != TYPE_NUMERIC)
            return false;
        out[i] = list->At(first + i).AsFloat();
    }
    return true;
}

} // namespace

bool SetTextVisible(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    if (arguments[0].type != TYPE_BOOLEAN)
        return false;
    if (arguments[0].GetBoolean())
        Self(self)->flags |= PANEL::kTextVisible;
    else
        Self(self)->flags &= ~PANEL::kTextVisible;
    return Cleared(thread);
}

bool SetTextAlpha(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float a;
    if (!Number(arguments[0], a))
        return false;
    // An interface alpha of 1 leaves the interface's own fading out of the product;
    // SetTextAlphaInInterface is the row that includes it.
    Self(self)->ApplyTextAlpha(a, 1.0f);
    return Cleared(thread);
}

bool SetTextAlphaInInterface(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    float a;
    if (!Number(arguments[0], a))
        return false;
    PANEL& panel = *Self(self);
    panel.ApplyTextAlpha(a, panel.gui ? panel.gui->alpha : 1.0f);
    return Cleared(thread);
}

bool GetTextAlpha(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Answers the text's own factor as it was last set, not the product that is drawn.
    return FloatResult(thread, Self(self)->textAlpha);
}

bool SetText(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const STRING* text = core_natives::TextArgument(arguments[0]);
    if (!text)
        return false;
    // The copy keeps the following steps independent of the argument's own string object.
    const STRING copy(*text);
    PANEL& panel = *Self(self);
    if (panel.gui)
        panel.SetText(copy, panel.gui->owner);
    else
        panel.text.Assign(copy);
    return Cleared(thread);
}

bool GetText(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::NewResultText(thread).Assign(Self(self)->text);
    return true;
}

bool SetTextColor(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t r, g, b;
    // All three components are read before the panel is touched, so a refused call leaves the old
    // colour.
    if (!GetNumberArgument(arguments[0], r) || !GetNumberArgument(arguments[1], g) ||
        !GetNumberArgument(arguments[2], b))
        return false;
    PANEL& panel = *Self(self);
    panel.textColor.set(r, g, b);
    // Passes 255 rather than the combined alpha that ApplyTextAlpha computes; textAlpha itself
    // keeps its value.
    panel.ColourLines(255);
    return Cleared(thread);
}

bool GetTextColor(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const qzsColor8 colour = Self(self)->textColor;
    LIST& list = core_natives::NewResultList(thread);
    core_natives::AppendInteger(list, colour.r);
    core_natives::AppendInteger(list, colour.g);
    core_natives::AppendInteger(list, colour.b);
    return true;
}

bool TextLeft(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    // Alignment bits and anchor belong together: 0 with 0.0, centre with 0.5, right with 1.0.
    // Changing one alone would align lines about the wrong point.
    AlignLines(*Self(self), 0, 0.0f);
    return true;
}

bool TextCentered(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    AlignLines(*Self(self), qzFRAME_ALIGN_CENTER_X, 0.5f);
    return true;
}

bool TextRight(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    AlignLines(*Self(self), qzFRAME_ALIGN_RIGHT, 1.0f);
    return true;
}

bool IsTextLeft(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, AlignBits(*Self(self)) == 0);
    return true;
}

bool IsTextCentered(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, (AlignBits(*Self(self)) & qzFRAME_ALIGN_CENTER_X) != 0);
    return true;
}

bool IsTextRight(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, (AlignBits(*Self(self)) & qzFRAME_ALIGN_RIGHT) != 0);
    return true;
}

bool TextTop(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self) { return SetVertical(*Self(self), PANEL::kTextTop); }
bool TextYCentered(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetVertical(*Self(self), PANEL::kTextVertical);
}
bool TextBottom(SCRIPT_VALUE*, VM_THREAD*, NATIVE_OBJECT* self)
{
    return SetVertical(*Self(self), PANEL::kTextBottom);
}

bool IsTextTop(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, (Self(self)->flags & PANEL::kTextVertical) == PANEL::kTextTop);
    return true;
}

bool IsTextYCentered(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    // Centred means every bit of the mask is raised, so the whole field is compared; testing for a
    // single bit could not tell it from top or bottom.
    core_natives::SetResultBoolean(thread, (Self(self)->flags & PANEL::kTextVertical) == PANEL::kTextVertical);
    return true;
}

bool IsTextBottom(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultBoolean(thread, (Self(self)->flags & PANEL::kTextVertical) == PANEL::kTextBottom);
    return true;
}

bool SetInterline(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float x;
    if (!Number(arguments[0], x))
        return false;
    Self(self)->interline = x;
    Self(self)->Relayout();
    return true;
}

bool SetTextScale(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float s;
    if (!Number(arguments[0], s))
        return false;
    PANEL& panel = *Self(self);
    panel.textScale = s;
    // Reaches the direct children only, not their children, and Relayout is called here for this
    // panel alone. SetTextScaleOfPanel leaves the children as they are.
    for (PANEL* child = panel.firstChild; child; child = child->brother)
        child->textScale = s;
    panel.Relayout();
    return true;
}

bool SetTextScaleOfPanel(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    float s;
    if (!Number(arguments[0], s))
        return false;
    Self(self)->textScale = s;
    Self(self)->Relayout();
    return true;
}

bool GetTextCharHeight(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PANEL& panel = *Self(self);
    const qzsAABB& b = panel.textFrame ? panel.textFrame->GetBounds() : qzsAABB();
    return FloatResult(thread, FontHeight(panel) / ScreenHeight() * (1.0f + panel.interline) / (b.x1 - b.x0));
}

bool GetTextCharHeightOnScreen(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PANEL& panel = *Self(self);
    // A fraction of the screen height, widened by the line spacing: a font of 18 on a screen of
    // 720 with an interline of 0.2 gives 0.025 * 1.2 = 0.03.
    return FloatResult(thread, FontHeight(panel) / ScreenHeight() * (1.0f + panel.interline));
}

bool SetCaretPos(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    int32_t n;
    if (!GetNumberArgument(arguments[0], n))
        return false;
    Self(self)->caret = uint16_t(n);
    return true;
}

bool GetCaretPos(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    core_natives::SetResultInteger(thread, Self(self)->caret);
    return true;
}

bool AskKeyboard(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    uint32_t count = 0;
    const uint16_t* typed = nullptr;
    if (CONTROL_KEYBOARD_I* keyboard = CONTROL_MANAGER::Get().GetKeyboard())
        typed = keyboard->GetTypedText(&count);
    PANEL& panel = *Self(self);
    // EditText runs even when there is no keyboard or no typed text, then with a count of 0. A
    // panel outside an interface passes a null owner.
    panel.EditText(typed, typed ? count : 0, panel.gui ? panel.gui->owner : nullptr);
    return Cleared(thread);
}

bool GetChar2DPos(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    const PANEL& panel = *Self(self);
    float x = 0.0f, y = 0.0f;
    // A negative index counts as 0; an index for which the panel finds no position makes the row
    // answer false.
    if (!panel.GetCharPosition(uint32_t(index < 0 ? 0 : index), x, y))
        return false;
    const qzsAABB& b = panel.textFrame->GetBounds();
    LIST& list = core_natives::NewResultList(thread);
    // Position as a fraction of the text frame's bounds: x = 0.35 in bounds from 0.25 to 0.75
    // gives 0.1 / 0.5 = 0.2.
    list.At(list.AddSlot()).SetFloat((x - b.x0) / (b.x1 - b.x0));
    list.At(list.AddSlot()).SetFloat((y - b.y0) / (b.y1 - b.y0));
    return true;
}

bool GetChar2DPosOnScreen(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    int32_t index;
    if (!GetNumberArgument(arguments[0], index))
        return false;
    const PANEL& panel = *Self(self);
    float x = 0.0f, y = 0.0f;
    if (!panel.GetCharPosition(uint32_t(index < 0 ? 0 : index), x, y))
        return false;
    float ox, oy, oz;
    InterfaceOffset(panel, ox, oy, oz);
    LIST& list = core_natives::NewResultList(thread);
    // Removes the interface's offset, so the answer is relative to the interface and not scaled to
    // the panel's size as in GetChar2DPos.
    list.At(list.AddSlot()).SetFloat(x - ox);
    list.At(list.AddSlot()).SetFloat(y - oy);
    return true;
}

bool GetDynamic(SCRIPT_VALUE*, VM_THREAD* thread, NATIVE_OBJECT* self)
{
    const PANEL& panel = *Self(self);
    float ox, oy, oz;
    InterfaceOffset(panel, ox, oy, oz);
    // Without a picture the crop and opacity are answered as zeros, so the list still has twelve
    // entries.
    const qzsRect crop = panel.picture ? panel.picture->GetCrop() : qzsRect(0.0f, 0.0f, 0.0f, 0.0f);
    const float opacity = panel.picture ? panel.picture->GetOpacity() : 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // The colour comes from the first line as the frame holds it, not from textColor; with no such
    // line it stays 0, 0, 0.
    if (panel.GetLineCount() > 0 && panel.GetLineItem(0) >= 0) {
        const qzsColor8 colour = panel.textFrame->GetTextColor(panel.GetLineItem(0));
        r = float(colour.r);
        g = float(colour.g);
        b = float(colour.b);
    }
    LIST& list = core_natives::NewResultList(thread);
    // Entries 0 to 3 are position and size, 4 to 7 the crop, 8 the opacity and 9 to 11 the colour:
    // the three groups of four that SetDynamic reads.
    for (float value : {panel.x - ox, panel.y - oy, panel.width, panel.height, crop.x0, crop.y0, crop.x1, crop.y1,
                        opacity, r, g, b})
        list.At(list.AddSlot()).SetFloat(value);
    return true;
}

bool SetDynamic(SCRIPT_VALUE* arguments, VM_THREAD*, NATIVE_OBJECT* self)
{
    PANEL& panel = *Self(self);
    float ox, oy, oz;
    InterfaceOffset(panel, ox, oy, oz);
    float group[4];
    if (!ListQuad(arguments[0], 0, group))
        return false;
    // Adds back the offset that GetDynamic subtracts, so both rows speak in positions relative to
    // the interface.
    panel.x = group[0] + ox;
    panel.y = group[1] + oy;
    // The layout is applied first with the new position and the old size, then again once the new
    // size is stored.
    panel.ApplyLayout();
    panel.width = group[2];
    panel.height = group[3];
    panel.ApplyLayout();
    // Groups are checked and applied in turn: a list of only four numbers still moves and resizes
    // the panel before the row answers false.
    if (!ListQuad(arguments[0], 4, group))
        return false;
    if (panel.picture)
        panel.picture->SetCrop(qzsRect(group[0], group[1], group[2], group[3]));
    if (!ListQuad(arguments[0], 8, group))
        return false;
    // The given opacity is held to 0 .. 1 before the interface's alpha scales it: 1.5 under an
    // interface alpha of 0.5 becomes 1 * 0.5 = 0.5.
    const float alpha = (group[0] < 0.0f ? 0.0f : (group[0] > 1.0f ? 1.0f : group[0])) * (panel.gui ? panel.gui->alpha : 1.0f);
    if (panel.picture)
        panel.picture->SetOpacity(alpha);
    if (panel.textFrame)
        panel.textFrame->SetOpacity(alpha);
    // Colour components lose their fraction: 127.9 becomes 127.
    panel.textColor.set(int32_t(group[1]), int32_t(group[2]), int32_t(group[3]));
    panel.ColourLines(255);
    return true;
}

} // namespace gui_natives

// Stores only the text's own factor, so repeated calls do not compound. The lines get the product
// as a byte and the frame gets it as a float: three factors of 0.5 make 0.125, so the lines get 31
// (31.875 truncated) and the frame 0.125.
void PANEL::ApplyTextAlpha(float newTextAlpha, float interfaceAlpha)
{
    textAlpha = newTextAlpha;
    ColourLines(uint8_t(int32_t(ownAlpha * newTextAlpha * interfaceAlpha * 255.0f)));
    if (textFrame)
        textFrame->SetOpacity(ownAlpha * newTextAlpha * interfaceAlpha);
}
