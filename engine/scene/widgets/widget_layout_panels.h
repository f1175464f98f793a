// The three panels that place their children: qzcWidgetDockPanel (class
// 93) pins each child to one of nine positions, qzcWidgetFixedPanel (94)
// leaves children where they are, qzcWidgetFlowPanel (95) lines them up.
//
// What must always hold: a dock panel has exactly nine entries, one per
// DockPosition, whatever is added or cleared; a flow panel never starts a
// layout while one runs (state flag 12), so its own resize during an
// auto-size layout does not recurse.
#pragma once

#include "engine/scene/widgets/widget_panel.h"

enum DockPosition : int32_t {
    DOCK_TOP_RIGHT = 0,
    DOCK_TOP_CENTER = 1,
    DOCK_TOP_LEFT = 2,
    DOCK_MIDDLE_LEFT = 3,
    DOCK_BOTTOM_LEFT = 4,
    DOCK_BOTTOM_CENTER = 5,
    DOCK_BOTTOM_RIGHT = 6,
    DOCK_MIDDLE_RIGHT = 7,
    DOCK_CENTER = 8,
    DOCK_POSITION_COUNT = 9,
};

enum FlowDirection : int32_t {
    FLOW_HORIZONTAL = 0,
    FLOW_VERTICAL = 1,
};

enum AlignmentPolitic : int32_t {
    ALIGN_START = 0,
    ALIGN_CENTER = 1,
    ALIGN_END = 2,
};

class HALVEK_API qzcWidgetDockPanel : public qzcWidgetPanel {
    QZ_CLASS(qzcWidgetDockPanel)
public:
    int32_t getWidgetCode() const override { return WUI_DOCK_PANEL; }
    void clear() override;
    // A null widget or a position outside 0..8 changes nothing.
    void addWidget(qzcWidget* widget, int32_t position);

protected:
    qzcWidgetDockPanel();
    qzcWidgetDockPanel(const qzcWidgetDockPanel& other) = default;
    qzcWidgetDockPanel& operator=(const qzcWidgetDockPanel& other) = default;

private:
    static void placeChild(void* panel, qzcWidget* sender, const qzsPoint2f& previous);
};

class HALVEK_API qzcWidgetFixedPanel : public qzcWidgetPanel {
    QZ_CLASS(qzcWidgetFixedPanel)
public:
    int32_t getWidgetCode() const override { return WUI_FIXED_PANEL; }
    void addWidget(qzcWidget* widget);

protected:
    qzcWidgetFixedPanel() = default;
    qzcWidgetFixedPanel(const qzcWidgetFixedPanel& other) = default;
    qzcWidgetFixedPanel& operator=(const qzcWidgetFixedPanel& other) = default;
};

class HALVEK_API qzcWidgetFlowPanel : public qzcWidgetPanel {
    QZ_CLASS(qzcWidgetFlowPanel)
public:
    int32_t getWidgetCode() const override { return WUI_FLOW_PANEL; }
    void onResize(const qzsPoint2f& previous) override;
    void addWidget(qzcWidget* widget);

    float getWidgetMargin() const { return m_margin; }
    void setWidgetMargin(float margin);
    FlowDirection getFLowDirection() const { return m_direction; }
    void setFlowDirection(FlowDirection direction);
    AlignmentPolitic getAlignmentPolitic() const { return m_alignment; }
    void setAlignmentPolitic(AlignmentPolitic alignment);

    void replaceWidgets();

protected:
    qzcWidgetFlowPanel() = default;
    qzcWidgetFlowPanel(const qzcWidgetFlowPanel& other) = default;
    qzcWidgetFlowPanel& operator=(const qzcWidgetFlowPanel& other) = default;

private:
    static void childResized(void* panel, qzcWidget* sender, const qzsPoint2f& previous);
    // Axis 0 is x, 1 is y: the main axis is the flow direction.
    void wrapLayout(int32_t main);
    void lineLayout(int32_t main);

    float m_margin = 0.0f;
    FlowDirection m_direction = FLOW_HORIZONTAL;
    AlignmentPolitic m_alignment = ALIGN_START;
};
