// qzcWidget: the base of the widget toolkit (class 88). A widget is a
// rectangle in its parent panel's coordinates with an optional border and
// background; it turns pointer messages into events, may hold the keyboard
// focus, and describes its look to a drawing strategy.
//
// What must always hold: widgets are never stored in chunk files (they keep
// the reference defaults: nothing saved, every chunk unknown, nothing
// deep-copied). A widget holds no reference to its parent or its drawing
// strategy: the parent panel holds the child, never the other way round, so
// a tree is released from its root.
#pragma once

#include "engine/foundation/color.h"
#include "engine/foundation/flags.h"
#include "engine/foundation/point.h"
#include "engine/foundation/reference.h"
#include "engine/scene/widgets/widget_event.h"

class qzcWidgetPanel;
class qzcWidgetDrawingStrategy;

// State flags, one bit each.
enum qzWidgetState : uint32_t {
    qzWIDGET_VISIBLE = 1u << 0,
    qzWIDGET_BORDER_VISIBLE = 1u << 1,
    qzWIDGET_BACKGROUND_VISIBLE = 1u << 2,
    qzWIDGET_AUTO_SIZE = 1u << 3,
    qzWIDGET_FOCUS = 1u << 4,
    qzWIDGET_REDRAW = 1u << 6,
    qzWIDGET_CHECKED = 1u << 7,
    qzWIDGET_BUTTON_DOWN = 1u << 8,  // bit 8 + b: button b went down inside
    qzWIDGET_PLACING = 1u << 12,     // a flow panel is placing its children
};

// Kind codes answered by getWidgetCode.
enum WuiCodes : int32_t {
    WUI_BUTTON = 0,
    WUI_CHECK_BOX = 1,
    WUI_RADIO_BUTTON = 2,
    WUI_DOCK_PANEL = 3,
    WUI_LABEL = 4,
    WUI_FIXED_PANEL = 5,
    WUI_FLOW_PANEL = 6,
    WUI_COMBO_BOX = 7,
    WUI_SLIDER = 8,
    WUI_TEXT_BOX = 9,
    WUI_LIST = 10,
};

class HALVEK_API qzcWidget : public qzcReference {
    QZ_CLASS(qzcWidget)
public:
    // The input record handed to widgets.
    struct Message {
        enum : int32_t {
            KEY_DOWN = 0,
            KEY_CHAR = 1,
            BUTTON_DOWN = 5,
            BUTTON_UP = 6,
            MOVE = 7,
            WHEEL = 8,
        };
        // 0 and 1 are keyboard messages, 2 and above pointer messages.
        bool isKeyboard() const { return kind < 2; }

        int32_t kind = 0;
        uint16_t character = 0;
        float x = 0.0f, y = 0.0f;  // in the parent panel's coordinates
        int8_t button = 0;
    };

    typedef qztWidgetEvent<const Message&> MessageEvent;
    typedef qztWidgetEvent<const qzsPoint2f&> PointEvent;

    // The bindings; a binding replaces the previous one.
    MessageEvent clickEvent, mouseMoveEvent, mouseDownEvent, mouseUpEvent, mouseWheelEvent;
    PointEvent resizeEvent, moveEvent;

    ~qzcWidget() override = default;

    virtual int32_t getWidgetCode() const = 0;
    virtual bool processMessage(Message& message);
    virtual void render(const qzsPoint2f& origin, qzcWidgetDrawingStrategy* strategy);
    virtual qzcWidget* giveFocus();
    virtual void onResize(const qzsPoint2f& previous);
    virtual void onMove(const qzsPoint2f& previous);
    virtual void onClick(const Message& message);
    virtual void onMouseMove(const Message& message);
    virtual void onMouseDown(const Message& message);
    virtual void onMouseUp(const Message& message);
    virtual void onMouseWheel(const Message& message);

    const qzsPoint2f& getPosition() const { return m_position; }
    const qzsPoint2f& getSize() const { return m_size; }
    qzcWidgetPanel* getParent() const { return m_parent; }
    bool isVisible() const { return hasState(qzWIDGET_VISIBLE); }
    bool isBorderVisible() const { return hasState(qzWIDGET_BORDER_VISIBLE); }
    bool isBackgroundVisible() const { return hasState(qzWIDGET_BACKGROUND_VISIBLE); }
    bool isAutoSize() const { return hasState(qzWIDGET_AUTO_SIZE); }
    bool hasFocus() const { return hasState(qzWIDGET_FOCUS); }
    qzsColori32 getBorderColor() const { return m_borderColor; }
    qzsColori32 getBackgroundColor() const { return m_backgroundColor; }
    void setBorderColor(qzsColori32 color);
    void setBackgroundColor(qzsColori32 color);
    uint32_t getState() const { return m_state.word(); }
    bool hasState(uint32_t flag) const { return m_state.isEnable(flag) != 0; }
    void setState(uint32_t flag, bool on) { m_state.set(flag, on); }

    qzcWidget* setSize(const qzsPoint2f& size);
    qzcWidget* setSize(float width, float height) { return setSize(qzsPoint2f(width, height)); }
    qzcWidget* setPosition(const qzsPoint2f& position);
    qzcWidget* setPosition(float x, float y) { return setPosition(qzsPoint2f(x, y)); }
    void setAutoSize(bool on) { setState(qzWIDGET_AUTO_SIZE, on); }
    void setVisibility(bool on) { changeShown(qzWIDGET_VISIBLE, on); }
    void setBorderVisibility(bool on) { changeShown(qzWIDGET_BORDER_VISIBLE, on); }
    void setBackgroundVisibility(bool on) { changeShown(qzWIDGET_BACKGROUND_VISIBLE, on); }
    void setParent(qzcWidgetPanel* parent);
    // The strategy auto-sized texted widgets measure through; not held.
    qzcWidgetDrawingStrategy* getDrawingStrategy() const { return m_strategy; }
    void setDrawingStrategy(qzcWidgetDrawingStrategy* strategy) { m_strategy = strategy; }

    void askRedraw();
    void loseFocus() { setState(qzWIDGET_FOCUS, false); }

protected:
    qzcWidget() = default;
    qzcWidget(const qzcWidget& other) = default;
    qzcWidget& operator=(const qzcWidget& other) = default;

    // A plain widget handles no key.
    virtual bool processKeyboard(Message& message);
    // The pointer rules: the point is in the parent's coordinates and the
    // edges count as inside.
    bool processMouse(const Message& message);
    // Stores a size without the auto-size check, raising the resize event.
    void storeSize(const qzsPoint2f& size);

    qzFlags m_state;

private:
    void changeShown(uint32_t flag, bool on);

    qzcWidgetDrawingStrategy* m_strategy = nullptr;
    qzcWidgetPanel* m_parent = nullptr;
    qzsColori32 m_borderColor;
    qzsColori32 m_backgroundColor;
    qzsPoint2f m_position = qzsPoint2f(0.0f, 0.0f);
    qzsPoint2f m_size = qzsPoint2f(10.0f, 10.0f);
};
