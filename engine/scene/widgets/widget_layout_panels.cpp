// The dock, fixed and flow panels: adding children and placing them.
#include "engine/scene/widgets/widget_layout_panels.h"

QZ_DEFINE_CLASS(qzcWidgetDockPanel, WidgetDockPanel, 93, {98})
QZ_DEFINE_CLASS(qzcWidgetFixedPanel, WidgetFixedPanel, 94, {98})
QZ_DEFINE_CLASS(qzcWidgetFlowPanel, WidgetFlowPanel, 95, {98})

// ------------------------------------------------------------ dock

qzcWidgetDockPanel::qzcWidgetDockPanel() { m_children.prepareCount(DOCK_POSITION_COUNT); }

void qzcWidgetDockPanel::clear()
{
    qzcWidgetPanel::clear();
    m_children.prepareCount(DOCK_POSITION_COUNT);
}

void qzcWidgetDockPanel::addWidget(qzcWidget* widget, int32_t position)
{
    if (!widget || position < 0 || position >= DOCK_POSITION_COUNT)
        return;
    putChild(position, widget);
    bindResize(widget, &placeChild);
    askRedraw();
}

void qzcWidgetDockPanel::placeChild(void* target, qzcWidget* sender, const qzsPoint2f&)
{
    qzcWidgetDockPanel* panel = static_cast<qzcWidgetDockPanel*>(target);
    const int32_t position = panel->getWidgetIndex(sender);
    if (position < 0)
        return;
    const float W = panel->getSize().x, H = panel->getSize().y;
    const float w = sender->getSize().x, h = sender->getSize().y;
    const float right = W - w, centreX = (W - w) / 2.0f;
    const float bottom = H - h, middleY = (H - h) / 2.0f;
    static const struct {
        int x, y;  // 0 start, 1 centre, 2 end
    } kCorner[DOCK_POSITION_COUNT] = {{2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {1, 1}};
    const float xs[3] = {0.0f, centreX, right};
    const float ys[3] = {0.0f, middleY, bottom};
    sender->setPosition(xs[kCorner[position].x], ys[kCorner[position].y]);
}

// ------------------------------------------------------------ fixed

void qzcWidgetFixedPanel::addWidget(qzcWidget* widget)
{
    if (!widget)
        return;
    putChild(m_children.size(), widget);
    askRedraw();
}

// ------------------------------------------------------------ flow

void qzcWidgetFlowPanel::addWidget(qzcWidget* widget)
{
    if (!widget)
        return;
    putChild(m_children.size(), widget);
    bindResize(widget, &childResized);
    replaceWidgets();
}

void qzcWidgetFlowPanel::childResized(void* target, qzcWidget*, const qzsPoint2f&)
{
    static_cast<qzcWidgetFlowPanel*>(target)->replaceWidgets();
}

void qzcWidgetFlowPanel::setWidgetMargin(float margin)
{
    m_margin = margin;
    replaceWidgets();
}

void qzcWidgetFlowPanel::setFlowDirection(FlowDirection direction)
{
    m_direction = direction;
    replaceWidgets();
}

void qzcWidgetFlowPanel::setAlignmentPolitic(AlignmentPolitic alignment)
{
    m_alignment = alignment;
    replaceWidgets();
}

void qzcWidgetFlowPanel::onResize(const qzsPoint2f& previous)
{
    if (!hasState(qzWIDGET_PLACING))
        replaceWidgets();
    qzcWidget::onResize(previous);
}

void qzcWidgetFlowPanel::replaceWidgets()
{
    if (hasState(qzWIDGET_PLACING))
        return;
    const qztPtr<qzcWidgetFlowPanel> keep(this);  // moves run host code
    setState(qzWIDGET_PLACING, true);
    const int32_t main = m_direction == FLOW_VERTICAL ? 1 : 0;
    if (isAutoSize())
        lineLayout(main);
    else
        wrapLayout(main);
    setState(qzWIDGET_PLACING, false);
    askRedraw();
}

// Children go along the main axis while they fit; one that does not fit
// starts a new line at the margin, one margin past the deepest child of the
// line before. A child too long for an empty line still takes that line.
void qzcWidgetFlowPanel::wrapLayout(int32_t main)
{
    const int32_t cross = 1 - main;
    const float m = m_margin;
    const float limit = getSize()[main];
    float along = m, lineStart = m, lineDepth = 0.0f;
    bool lineEmpty = true;
    for (int32_t i = 0; i < m_children.size(); ++i) {
        const qztPtr<qzcWidget> child(m_children[i]);
        if (!child)
            continue;
        const qzsPoint2f size = child->getSize();
        if (!lineEmpty && !(along + size[main] <= limit)) {
            along = m;
            lineStart += lineDepth + m;
            lineDepth = 0.0f;
        }
        qzsPoint2f at;
        at[main] = along;
        at[cross] = lineStart;
        child->setPosition(at);
        along += size[main] + m;
        if (size[cross] > lineDepth)
            lineDepth = size[cross];
        lineEmpty = false;
    }
}

// Every child on one line along the main axis; the panel takes the line's
// size: its length (the children and the margins between and around them)
// and its depth (the deepest child and a margin each side).
void qzcWidgetFlowPanel::lineLayout(int32_t main)
{
    const int32_t cross = 1 - main;
    const float m = m_margin;
    float deepest = 0.0f;
    for (int32_t i = 0; i < m_children.size(); ++i)
        if (qzcWidget* child = m_children[i])
            deepest = child->getSize()[cross] > deepest ? child->getSize()[cross] : deepest;
    const float depth = 2.0f * m + deepest;
    float along = m;
    for (int32_t i = 0; i < m_children.size(); ++i) {
        const qztPtr<qzcWidget> child(m_children[i]);
        if (!child)
            continue;
        const qzsPoint2f size = child->getSize();
        qzsPoint2f at;
        at[main] = along;
        if (m_alignment == ALIGN_CENTER)
            at[cross] = (depth - size[cross]) / 2.0f;
        else if (m_alignment == ALIGN_END)
            at[cross] = depth - size[cross] - m;
        else
            at[cross] = m;
        child->setPosition(at);
        along += size[main] + m;
    }
    qzsPoint2f own;
    own[main] = along;
    own[cross] = depth;
    storeSize(own);
}
