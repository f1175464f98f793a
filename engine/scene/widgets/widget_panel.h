// qzcWidgetPanel (class 98): the container of the widget toolkit. A panel
// holds its children with references, routes pointer messages to the child
// under the pointer, keeps the keyboard focus and moves it with Home, End,
// Tab and the arrows, gathers the redraw requests of its subtree, and groups
// its radio buttons.
//
// What must always hold:
// - A child entry may be null (dock panels keep one entry per position).
// - Every child the panel holds has the panel as its parent; a child the
//   panel lets go of (replaced, cleared, or the panel released) no longer
//   names the panel as parent nor calls it from its resize event, so a
//   widget that outlives its panel never reaches it.
// - The focused widget and the focus path are held with references, so a
//   widget removed from the tree while focused is never reached freed.
//   Neither is ever the panel itself, so no panel holds itself.
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/foundation/ptr_array.h"
#include "engine/scene/widgets/widget.h"

// Keys of keyboard messages that move the focus.
enum : uint16_t {
    qzWIDGET_KEY_HOME = 2,
    qzWIDGET_KEY_END = 3,
    qzWIDGET_KEY_TAB = 9,
    qzWIDGET_KEY_LEFT = 0x2190,
    qzWIDGET_KEY_UP = 0x2191,
    qzWIDGET_KEY_RIGHT = 0x2192,
    qzWIDGET_KEY_DOWN = 0x2193,
};

class qzcWidgetRadioButton;

class HALVEK_API qzcWidgetPanel : public qzcWidget {
    QZ_CLASS(qzcWidgetPanel)
public:
    ~qzcWidgetPanel() override;

    virtual void clear();
    bool processMessage(Message& message) override;
    void render(const qzsPoint2f& origin, qzcWidgetDrawingStrategy* strategy) override;
    qzcWidget* giveFocus() override;

    void notify(uint32_t flags);
    bool isRedrawNeeded() const { return (m_accumulated & qzWIDGET_REDRAW) != 0; }
    uint32_t getAccumulatedFlags() const { return m_accumulated; }
    int32_t getWidgetIndex(qzcWidget* widget) const;
    int32_t getWidgetCount() const { return m_children.size(); }
    qzcWidget* getWidget(int32_t index) const;
    qzcWidget* getFocusedWidget() const { return m_focused; }
    qzcWidget* getFocusPath() const { return m_focusPath; }

    void focusAcquisition(qzcWidget* widget, qzcWidgetPanel* from);
    void notifyRadioChange(qzcWidgetRadioButton* sender);

protected:
    qzcWidgetPanel() = default;
    qzcWidgetPanel(const qzcWidgetPanel& other) = default;
    qzcWidgetPanel& operator=(const qzcWidgetPanel& other) = default;

    bool processPointerMessage(Message& message);
    bool basicKeyHandling(const Message& message);

    // Stores the widget at the index (growing the list when the index is
    // the count), adopting it and letting go of what was there.
    void putChild(int32_t index, qzcWidget* widget);
    // The widget's resize event, pointed at this panel's method.
    void bindResize(qzcWidget* widget, qzcWidget::PointEvent::Method method);

    qztPtrArray<qzcWidget> m_children;

private:
    void letGo(qzcWidget* widget);
    // The child of this panel that is or holds the widget; -1 when none.
    int32_t childIndexHolding(qzcWidget* widget) const;
    // The next (step 1) or previous (step -1) non-null entry from index;
    // -1 when none.
    int32_t neighbour(int32_t index, int32_t step) const;
    void focusChild(int32_t index);

    uint32_t m_accumulated = 0;
    qztPtr<qzcWidget> m_focused;
    qztPtr<qzcWidget> m_focusPath;
};
