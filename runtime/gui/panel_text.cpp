// PANEL's text: layout into the text frame's items (one item per line,
// wrapped at spaces to the width the interface camera shows, hard breaks
// at carriage return, line feed and NUL), line counting, character
// positions and keyboard editing at the caret.
//
// Vertical values are fractions of the text frame's height from its top.
// A line that does not fit is cut after its last space (which it keeps) or,
// without space, at the count of characters drawn; a break character is
// skipped and not shown. A line whose item could not be made (an empty
// line) is still listed, as -1, so the lines stay aligned with the text.
// The text is laid out again on changes only, never per frame.
//
// What always holds: every walk over the text advances its start by at
// least one character per line, so layout and counting end for any text,
// width and line spacing; the caret never exceeds the text's length when
// the text is edited.
#include <string>

#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/abstract_scene.h"

namespace {

constexpr char16_t kCarriageReturn = 13;
constexpr char16_t kLineFeed = 10;

// Key codes of typed text.
constexpr uint16_t kHome = 2, kEnd = 3, kBackspace = 8, kTab = 9, kEnter = 13, kLeft = 17, kRight = 18, kUp = 19,
                   kDown = 20, kDelete = 127;

const qzcTextureFont* FontOf(const qzcFrameText* frame)
{
    qzcBaseTexture* font = frame ? frame->GetTexture() : nullptr;
    return font && qzIsKindOf(font->Class(), qzCLASS_TextureFont) ? static_cast<const qzcTextureFont*>(font)
                                                                     : nullptr;
}

qzsRect ScreenViewport()
{
    const qzcGfx* gfx = qzGetGfxHandle();
    return gfx ? gfx->GetScreenViewport() : qzsRect(0.0f, 0.0f, 0.0f, 0.0f);
}

const qzcCamera* InterfaceCamera(ABSTRACT_SCENE* scene)
{
    qzcScene* overlay = scene ? scene->GetInterfaceScene() : nullptr;
    return overlay && overlay->GetCameraCount() > 0 ? overlay->GetCamera(0) : nullptr;
}

qztArray<uint16_t> Units(const STRING& text, uint32_t start, uint32_t count)
{
    qztArray<uint16_t> units;
    for (uint32_t i = 0; i < count && start + i < text.GetLength(); ++i)
        units.add(uint16_t(text.GetUnits()[start + i]));
    return units;
}

} // namespace

float PANEL::LineHeight() const
{
    const qzcTextureFont* font = FontOf(textFrame.get());
    if (!font)
        return 0.0f;
    const qzsRect view = ScreenViewport();
    const qzsAABB& bounds = textFrame->GetBounds();
    return font->GetHeight() * textScale / ((view.y1 - view.y0) * (bounds.y1 - bounds.y0));
}

uint32_t PANEL::LineLength(uint32_t start) const
{
    const uint32_t length = text.GetLength();
    uint32_t end = start;
    while (end < length) {
        const char16_t c = text.GetUnits()[end];
        if (c == kCarriageReturn || c == kLineFeed || c == 0)
            break;
        ++end;
    }
    return end > start ? end - start : 0;
}

// The wrapping walk shared by layout and counting: adds one item per line
// at (anchor, y) and lists it; `fits` answers whether a line at y may be
// added. Answers the number of lines listed.
namespace {

template <class FITS>
int32_t WalkLines(PANEL& panel, ABSTRACT_SCENE* scene, uint32_t start, float anchor, float y, float step, FITS fits)
{
    qzcFrameText* frame = panel.textFrame.get();
    const qzcCamera* camera = InterfaceCamera(scene);
    const uint32_t textLength = panel.text.GetLength();
    uint32_t length = panel.LineLength(start);
    int32_t lines = 0;
    while (fits(y)) {
        const int32_t item = frame->AddText(Units(panel.text, start, length), qzsPoint2f(anchor, y), 1.0f,
                                            qzsColor8(255, 255, 255, 255), 0);
        if (item >= 0) {
            frame->SetTextScale(item, panel.textScale);
            // Measured from the frame's left edge, whatever the alignment.
            const qzFlags kept = frame->GetFlags();
            frame->SetFlags(qzFlags(kept.word() & ~uint32_t(qzFRAME_ALIGN_X)));
            frame->SetTextPosition(item, qzsPoint2f(0.0f, 0.0f));
            const int32_t drawn = frame->GetDrawnCharCount(item, camera);
            frame->SetFlags(kept);
            frame->SetTextPosition(item, qzsPoint2f(anchor, y));
            if (drawn <= 0) {
                frame->RemoveText(item);
                break;
            }
            if (uint32_t(drawn) < length) {
                int32_t cut = drawn;
                for (int32_t c = drawn - 1; c >= 0; --c)
                    if (panel.text.GetUnits()[start + uint32_t(c)] == u' ') {
                        cut = c + 1;
                        break;
                    }
                frame->SetTextString(item, Units(panel.text, start, uint32_t(cut)), 0);
                length = uint32_t(cut) - 1;
            }
        }
        panel.AppendLineItem(item);
        ++lines;
        start += length + 1;
        if (start > textLength)
            break;
        length = start < textLength ? panel.LineLength(start) : 0;
        y += step;
    }
    return lines;
}

} // namespace

int32_t PANEL::CountLines(ABSTRACT_SCENE* scene, uint32_t start)
{
    if (!FontOf(textFrame.get()))
        return -1;
    return WalkLines(*this, scene, start, 0.0f, 0.0f, 0.0f, [](float) { return true; });
}

void PANEL::LayoutText(ABSTRACT_SCENE* scene)
{
    if (!FontOf(textFrame.get()))
        return;
    textFrame->RemoveAllText();
    ClearLineItems();
    const uint32_t align = textFrame->GetFlags().getField(qzFRAME_ALIGN_X);
    const float anchor = align == qzFRAME_ALIGN_RIGHT ? 1.0f : (align == qzFRAME_ALIGN_CENTER_X ? 0.5f : 0.0f);
    const float lineHeight = LineHeight();
    const float step = lineHeight * (1.0f + interline);
    float y = 0.0f;
    const uint32_t vertical = flags & kTextVertical;
    if (vertical == kTextBottom || vertical == kTextVertical) {
        const int32_t n = CountLines(scene, 0);
        textFrame->RemoveAllText();
        ClearLineItems();
        if (vertical == kTextBottom)
            y = 1.0f - float(n) * step;
        else
            y = 0.5f - 0.5f * float(n - 1) * step - 0.5f * lineHeight;
    }
    WalkLines(*this, scene, 0, anchor, y, step, [lineHeight](float top) { return top + lineHeight < 1.0f; });
    if (lineCount > 0)
        flags |= kHasLines;
    else
        flags &= ~kHasLines;
    ColourLines(uint8_t(int32_t(ownAlpha * 255.0f * textAlpha * inheritedAlpha)));
    textFrame->SetOpacity(ownAlpha * textAlpha * inheritedAlpha);
}

void PANEL::ColourLines(uint8_t alpha)
{
    textColor.a = alpha;
    if (!textFrame)
        return;
    for (uint32_t line = 0; line < lineCount; ++line)
        if (lineItems[line] >= 0)
            textFrame->SetTextColor(lineItems[line], textColor);
}

void PANEL::Relayout()
{
    if (gui)
        LayoutText(gui->owner);
}

void PANEL::ClampCaret()
{
    if (caret > text.GetLength())
        caret = uint16_t(text.GetLength());
}

void PANEL::SetText(const STRING& newText, ABSTRACT_SCENE* scene)
{
    text.Assign(newText);
    ClampCaret();
    LayoutText(scene);
}

bool PANEL::GetCharPosition(uint32_t index, float& outX, float& outY) const
{
    const qzcTextureFont* font = FontOf(textFrame.get());
    if (!font)
        return false;
    const qzsRect view = ScreenViewport();
    const float viewHeight = view.y1 - view.y0, viewWidth = view.x1 - view.x0;
    const qzsAABB& bounds = textFrame->GetBounds();
    const float frameHeight = bounds.y1 - bounds.y0;
    const float baseline = font->GetAlignTop() / viewHeight;
    outX = bounds.x0;
    if (text.GetLength() == 0) {
        outY = baseline + bounds.y0;
        return true;
    }
    const float step = LineHeight() * (1.0f + interline);
    uint32_t start = 0, line = 0, count = 0;
    float y = 0.0f;
    for (; line < lineCount; ++line) {
        const qztArray<uint16_t>* units = textFrame->GetTextString(lineItems[line]);
        const uint32_t itemCount = units ? uint32_t(units->size()) : 0;
        const uint32_t lineLength = LineLength(start);
        count = itemCount < lineLength ? itemCount : lineLength;
        if (start + count >= index || start + count >= text.GetLength())
            break;
        start += count + (count == lineLength ? 1 : 0);
        if (y + step > 1.0f)
            break;
        y += step;
    }
    outY = frameHeight * y + baseline + bounds.y0;
    if (line >= lineCount)
        return true;
    const int32_t item = lineItems[line];
    const float a = textFrame->GetCharPosition(item, int32_t(index - start)) / viewWidth;
    const float b = textFrame->GetCharPosition(item, int32_t(count)) / viewWidth;
    const uint32_t align = textFrame->GetFlags().getField(qzFRAME_ALIGN_X);
    if (align == qzFRAME_ALIGN_RIGHT)
        outX = bounds.x0 + width + a - b;
    else if (align == qzFRAME_ALIGN_CENTER_X)
        outX = bounds.x0 + (width - b) * 0.5f + a;
    else
        outX = bounds.x0 + a;
    return true;
}

void PANEL::EditText(const uint16_t* typed, uint32_t count, ABSTRACT_SCENE* scene)
{
    ClampCaret();
    std::u16string units(text.GetUnits(), text.GetLength());
    size_t at = caret;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t c = typed[i];
        switch (c) {
        case kHome:
            at = 0;
            break;
        case kEnd:
            at = units.size();
            break;
        case kBackspace:
            if (at > 0)
                units.erase(--at, 1);
            break;
        case kTab:
        case kUp:
        case kDown:
            break;
        case kEnter:
            if (count == 1)
                units.insert(at++, 1, kLineFeed);
            break;
        case kLeft:
            if (at > 0)
                --at;
            break;
        case kRight:
            if (at < units.size())
                ++at;
            break;
        case kDelete:
            if (at < units.size())
                units.erase(at, 1);
            break;
        default:
            if (at <= units.size())
                units.insert(at++, 1, char16_t(c));
            break;
        }
    }
    STRING edited;
    edited.AppendUnits(units.data(), uint32_t(units.size()));
    text.Assign(edited);
    caret = uint16_t(at);
    if (gui)
        LayoutText(scene);
}
