// qzcWidgetPanel: children, pointer routing, focus moves and redraw
// gathering.
#include "engine/scene/widgets/widget_panel.h"

#include "engine/scene/widgets/widget_check_box.h"

// Holds the children and routes work through them. Drawing goes down with the origins summed,
// pointer messages go down shifted into each panel's coordinates, and redraw flags go up to the
// ancestors. Keyboard messages enter at the root, which tries the focused widget and then the
// panels above it. Focus requests climb to the root through focusAcquisition, and each panel
// passed remembers the child panel they came through, so that key handling can move on from there.
// putChild and letGo keep parent pointers and resize bindings in step with the list.
QZ_DEFINE_ABSTRACT_CLASS(qzcWidgetPanel, WidgetPanel, 98, {88})

qzcWidgetPanel::~qzcWidgetPanel()
{
    m_focused = nullptr;
    m_focusPath = nullptr;
    // A child may outlive the panel if others hold it, so its pointers back to this panel are
    // cleared before the list goes.
    for (int32_t i = 0; i < m_children.size(); ++i)
        letGo(m_children[i]);
    m_children.free();
}

void qzcWidgetPanel::letGo(qzcWidget* widget)
{
    if (!widget)
        return;
    // Both tests spare a widget that has since moved to another panel: its new parent and resize
    // binding stay as they are.
    if (widget->getParent() == this)
        widget->setParent(nullptr);
    if (widget->resizeEvent.target == this)
        widget->resizeEvent.unbind();
}

void qzcWidgetPanel::putChild(int32_t index, qzcWidget* widget)
{
    if (index < 0 || index > m_children.size())
        return;
    const qztPtr<qzcWidget> keep(widget);  // the widget may be there already
    if (index == m_children.size())
        m_children.add(widget);
    else {
        // Putting a widget into the slot it already fills must not let go of it, or letGo would
        // drop the resize binding of a child that stays.
        qzcWidget* old = m_children[index];
        if (old != widget)
            letGo(old);
        m_children.set(index, widget);
    }
    if (widget && widget->getParent() != this)
        widget->setParent(this);
}

void qzcWidgetPanel::bindResize(qzcWidget* widget, qzcWidget::PointEvent::Method method)
{
    widget->resizeEvent.bind(this, method);
}

void qzcWidgetPanel::clear()
{
    // Slots become null but the count stays, so loops over the children must skip nulls. The local
    // reference keeps the child alive until letGo is done with it.
    for (int32_t i = 0; i < m_children.size(); ++i) {
        const qztPtr<qzcWidget> child(m_children[i]);
        m_children.set(i, nullptr);
        letGo(child);
    }
}

qzcWidget* qzcWidgetPanel::getWidget(int32_t index) const
{
    return index >= 0 && index < m_children.size() ? m_children[index] : nullptr;
}

int32_t qzcWidgetPanel::getWidgetIndex(qzcWidget* widget) const
{
    if (!widget)
        return -1;
    for (int32_t i = 0; i < m_children.size(); ++i)
        if (m_children[i] == widget)
            return i;
    return -1;
}

void qzcWidgetPanel::notify(uint32_t flags)
{
    // Flags already pending in a panel on the way travel up too: with 1 pending here, notify(2)
    // passes 3 to the parent.
    m_accumulated |= flags;
    for (qzcWidgetPanel* panel = this; panel->getParent(); panel = panel->getParent())
        panel->getParent()->m_accumulated |= panel->m_accumulated;
}

void qzcWidgetPanel::render(const qzsPoint2f& origin, qzcWidgetDrawingStrategy* strategy)
{
    const qzsPoint2f o = origin + getPosition();
    for (int32_t i = 0; i < m_children.size(); ++i)
        if (qzcWidget* child = m_children[i])
            child->render(o, strategy);
    // Only this panel's flags are cleared; rendering a nested panel by itself leaves those of its
    // ancestors set.
    m_accumulated = 0;
}

// ------------------------------------------------------------ pointer

bool qzcWidgetPanel::processMessage(Message& message)
{
    if (!message.isKeyboard())
        return processPointerMessage(message);
    // Only a root with a focused widget dispatches keys; a nested panel, or a root without focus,
    // treats the key as its own.
    if (getParent() || !m_focused)
        return basicKeyHandling(message);
    const qztPtr<qzcWidget> focused(m_focused);
    if (focused->processMessage(message))
        return true;
    // The panels above the focused widget, innermost first. Each is held
    // while it works: its key handling may move the focus. A focused widget
    // since taken out of this tree has no path here: the root still gets
    // its turn.
    for (qztPtr<qzcWidgetPanel> panel(focused->getParent()); panel; panel = panel->getParent()) {
        if (panel->basicKeyHandling(message))
            return true;
        // The root has just had its turn in this loop; falling through would run its key handling
        // twice.
        if (panel.get() == this)
            return false;
    }
    return basicKeyHandling(message);
}

bool qzcWidgetPanel::processPointerMessage(Message& message)
{
    // For a panel at (100, 50) of size 200 by 100, a message at (130, 60) becomes (30, 10); x =
    // 300 becomes 200 and is outside.
    const float x = message.x - getPosition().x;
    const float y = message.y - getPosition().y;
    // The far edges are outside; a NaN point is outside too.
    if (!(x >= 0.0f && x < getSize().x && y >= 0.0f && y < getSize().y))
        return false;
    const float savedX = message.x, savedY = message.y;
    message.x = x;
    message.y = y;
    // Children are tried in index order and the first to handle the message ends the search; the
    // panel's own pointer rules come last.
    bool handled = false;
    // A child's event may change the list: the count is read each time and
    // the child held while it runs.
    for (int32_t i = 0; i < m_children.size() && !handled; ++i) {
        const qztPtr<qzcWidget> child(m_children[i]);
        handled = child && child->processMessage(message);
    }
    // The message is shared with the caller, and processMouse expects the parent's coordinates, so
    // the shift is undone first.
    message.x = savedX;
    message.y = savedY;
    return handled || processMouse(message);
}

// ------------------------------------------------------------ focus

void qzcWidgetPanel::focusAcquisition(qzcWidget* widget, qzcWidgetPanel* from)
{
    const qztPtr<qzcWidgetPanel> keep(this);  // loseFocus may run host code
    m_focusPath = from;
    // A nested panel leaves losing and giving focus to the root, then records the widget asked
    // for, with null standing for itself.
    if (qzcWidgetPanel* parent = getParent()) {
        parent->focusAcquisition(widget, this);
        m_focused = widget != this ? widget : nullptr;
        return;
    }
    if (m_focused)
        m_focused->loseFocus();
    m_focused = widget;
    if (widget) {
        // A panel answers with a descendant that accepts, so the taker may differ from the widget
        // asked; a null answer leaves nothing focused.
        qzcWidget* taker = widget->giveFocus();
        m_focused = taker != this ? taker : nullptr;
    }
}

qzcWidget* qzcWidgetPanel::giveFocus()
{
    // Last child first; the answer is recorded so that this panel's key
    // handling moves on from it.
    for (int32_t i = m_children.size() - 1; i >= 0; --i) {
        qzcWidget* child = m_children[i];
        if (!child)
            continue;
        if (qzcWidget* taker = child->giveFocus()) {
            m_focused = taker != this ? taker : nullptr;
            // The path is kept only when the taker lies deeper: if nested panel Q answers with its
            // child B, m_focused is B and the path is Q.
            m_focusPath = child != taker && child != this ? child : nullptr;
            return taker;
        }
    }
    return nullptr;
}

// Climbs from the widget through its parents until one is in this list, so a deeply nested widget
// maps to the direct child that contains it.
int32_t qzcWidgetPanel::childIndexHolding(qzcWidget* widget) const
{
    for (qzcWidget* w = widget; w; w = w->getParent()) {
        const int32_t index = getWidgetIndex(w);
        if (index >= 0)
            return index;
    }
    return -1;
}

int32_t qzcWidgetPanel::neighbour(int32_t index, int32_t step) const
{
    // Starting one step outside the list finds an end: with children {null, A, null, B}, (-1, 1)
    // gives 1 and (4, -1) gives 3.
    for (int32_t i = index + step; i >= 0 && i < m_children.size(); i += step)
        if (m_children[i])
            return i;
    return -1;
}

void qzcWidgetPanel::focusChild(int32_t index) { focusAcquisition(m_children[index], nullptr); }

bool qzcWidgetPanel::basicKeyHandling(const Message& message)
{
    const int32_t count = m_children.size();
    const int32_t first = neighbour(-1, 1);
    const int32_t last = neighbour(count, -1);
    // True ends the search in processMessage and false passes the key to the panel above. Home and
    // End count as handled even with no child to focus.
    switch (message.character) {
    case qzWIDGET_KEY_HOME:
        if (first >= 0)
            focusChild(first);
        return true;
    case qzWIDGET_KEY_END:
        if (last >= 0)
            focusChild(last);
        return true;
    case qzWIDGET_KEY_TAB:
    case qzWIDGET_KEY_RIGHT:
    case qzWIDGET_KEY_DOWN:
    case qzWIDGET_KEY_LEFT:
    case qzWIDGET_KEY_UP: {
        if (first < 0)
            return false;
        const bool forward = message.character != qzWIDGET_KEY_LEFT && message.character != qzWIDGET_KEY_UP;
        // A nested panel prefers the child panel the focus came through; the root starts from the
        // focused widget itself.
        qzcWidget* reference = getParent() && m_focusPath ? m_focusPath.get() : m_focused.get();
        const int32_t at = childIndexHolding(reference);
        // With no starting point in this list, a forward key enters at the first child and a
        // backward key is left to the panel above.
        if (at < 0) {
            if (!forward)
                return false;
            focusChild(first);
            return true;
        }
        const int32_t to = neighbour(at, forward ? 1 : -1);
        if (to < 0)
            return false;  // the panel above moves on in its own list
        focusChild(to);
        return true;
    }
    default:
        return true;
    }
}

void qzcWidgetPanel::notifyRadioChange(qzcWidgetRadioButton* sender)
{
    // Only direct children are visited, so radio buttons in a nested panel form their own group.
    // The kind code is the only check before the cast: a class that answers WUI_RADIO_BUTTON must
    // derive from qzcWidgetRadioButton.
    for (int32_t i = 0; i < m_children.size(); ++i) {
        qzcWidget* child = m_children[i];
        if (child && child != sender && child->getWidgetCode() == WUI_RADIO_BUTTON)
            static_cast<qzcWidgetRadioButton*>(child)->notifyFromRadioChange();
    }
}
