// qzcWidget: state setters, redraw requests, pointer rules and the base
// look (border outline, then background).
#include "engine/scene/widgets/widget.h"

#include "engine/scene/widgets/widget_drawing_strategy.h"
#include "engine/scene/widgets/widget_panel.h"

// Keeps a widget's box, state bits and colours, and sends visible changes through askRedraw, which
// raises the redraw bit and tells the parent panel. Size and position setters store the value
// first, then call a hook that asks for the redraw and fires the event with the previous value.
// Messages are split by kind into a keyboard and a pointer path, and the pointer path tests the
// box before it calls any hook.
QZ_DEFINE_ABSTRACT_CLASS(qzcWidget, Widget, 88, {0})

qzcWidget* qzcWidget::setSize(const qzsPoint2f& size)
{
    // An auto-sized widget ignores this call, while storeSize has no such test and sets the size
    // regardless.
    if (!isAutoSize())
        storeSize(size);
    return this;
}

void qzcWidget::storeSize(const qzsPoint2f& size)
{
    // Saved before the overwrite, so handlers see the new size in the widget and the old one in
    // the argument. Setting an equal size still fires the event.
    const qzsPoint2f previous = m_size;
    m_size = size;
    onResize(previous);
}

qzcWidget* qzcWidget::setPosition(const qzsPoint2f& position)
{
    const qzsPoint2f previous = m_position;
    m_position = position;
    onMove(previous);
    return this;
}

void qzcWidget::changeShown(uint32_t flag, bool on)
{
    // An unchanged flag costs no redraw, unlike the colour setters, which ask every time.
    if (hasState(flag) == on)
        return;
    setState(flag, on);
    askRedraw();
}

void qzcWidget::setBorderColor(qzsColori32 color)
{
    m_borderColor = color;
    askRedraw();
}

void qzcWidget::setBackgroundColor(qzsColori32 color)
{
    m_backgroundColor = color;
    askRedraw();
}

void qzcWidget::setParent(qzcWidgetPanel* parent)
{
    // Assigned first, so that the request reaches the new parent; with null the redraw bit is
    // raised and nobody is told.
    m_parent = parent;
    askRedraw();
}

void qzcWidget::askRedraw()
{
    // Raised before the word is passed on, so the parent sees the redraw bit in it.
    m_state.raise(qzWIDGET_REDRAW);
    if (m_parent)
        m_parent->notify(m_state.word());
}

qzcWidget* qzcWidget::giveFocus()
{
    setState(qzWIDGET_FOCUS, true);
    return this;
}

bool qzcWidget::processMessage(Message& message)
{
    // Kinds up to 1 go to the keyboard path, 2 is answered with false, and 3 and above go to the
    // pointer path.
    if (message.kind <= 2)
        return message.kind == 2 ? false : processKeyboard(message);
    return processMouse(message);
}

bool qzcWidget::processKeyboard(Message&) { return false; }

bool qzcWidget::processMouse(const Message& message)
{
    // Both edges count as inside: a widget at x 10 with width 20 takes 10 through 30.
    const float dx = message.x - m_position.x;
    const float dy = message.y - m_position.y;
    // Written so that a NaN point is outside too.
    if (!(dx >= 0.0f && dx <= m_size.x && dy >= 0.0f && dy <= m_size.y))
        return false;
    // Buttons beyond the four bits that record them raise their events but
    // leave the state alone.
    const bool tracked = message.button >= 0 && message.button < 4;
    // Button 2 uses the third of four adjacent bits. An untracked button gives 0, which raises and
    // lowers nothing and avoids a shift by a negative or oversized count.
    const uint32_t down = tracked ? qzWIDGET_BUTTON_DOWN << message.button : 0;
    switch (message.kind) {
    case Message::BUTTON_DOWN:
        onMouseDown(message);
        m_state.raise(down);
        break;
    case Message::BUTTON_UP: {
        onMouseUp(message);
        // The bit is lowered only after both hooks, so it can be tested here; a release with no
        // recorded press raises the up event but no click.
        const bool wasDown = tracked && hasState(down);
        if (wasDown)
            onClick(message);
        m_state.lower(down);
        break;
    }
    case Message::MOVE:
        onMouseMove(message);
        break;
    case Message::WHEEL:
        onMouseWheel(message);
        break;
    default:
        break;
    }
    // A point inside the box counts as handled even for a kind that has no case above.
    return true;
}

void qzcWidget::render(const qzsPoint2f& origin, qzcWidgetDrawingStrategy* strategy)
{
    if (!isVisible() || !strategy)
        return;
    // Positions are relative to the given origin: origin (100, 50) and position (10, 5) draw at
    // (110, 55).
    const qzsPoint2f p = origin + m_position;
    if (isBorderVisible())
        strategy->drawBox(p, m_size, m_borderColor);
    if (isBackgroundVisible())
        strategy->fillBox(p, m_size, m_backgroundColor);
}

void qzcWidget::onResize(const qzsPoint2f& previous)
{
    // The parent is told before the handlers run.
    askRedraw();
    resizeEvent(this, previous);
}

void qzcWidget::onMove(const qzsPoint2f& previous)
{
    askRedraw();
    moveEvent(this, previous);
}

// These hooks only forward to the events; processMouse keeps the button bits around the calls.
void qzcWidget::onClick(const Message& message) { clickEvent(this, message); }
void qzcWidget::onMouseMove(const Message& message) { mouseMoveEvent(this, message); }
void qzcWidget::onMouseDown(const Message& message) { mouseDownEvent(this, message); }
void qzcWidget::onMouseUp(const Message& message) { mouseUpEvent(this, message); }
void qzcWidget::onMouseWheel(const Message& message) { mouseWheelEvent(this, message); }
