// qzcTextedWidget (class 89) and the plain texted kinds: button (90), label
// (96) and text box (101). A texted widget keeps its text twice: as an
// engine string, and as the one item of its own text frame that the
// renderer draws.
//
// What must always hold: the text item holds the widget's text (each
// setText copies it there) and sits at the widget's position.
#pragma once

#include "engine/foundation/basic_string.h"
#include "engine/foundation/ptr.h"
#include "engine/scene/frames/frame_text.h"
#include "engine/scene/widgets/widget.h"

class HALVEK_API qzcTextedWidget : public qzcWidget {
    QZ_CLASS(qzcTextedWidget)
public:
    typedef qztWidgetEvent<> SenderEvent;
    SenderEvent textChangedEvent;

    ~qzcTextedWidget() override;

    virtual void onTextChanged();
    void onMove(const qzsPoint2f& previous) override;
    void render(const qzsPoint2f& origin, qzcWidgetDrawingStrategy* strategy) override;

    const qzWString& getText() const { return m_text; }
    void setText(const qzWString& text);
    qzsColori32 getTextColor() const { return m_textColor; }
    qzcFrameText* getTextFrame() const { return m_textFrame; }
    int32_t getTextItem() const { return m_textItem; }

protected:
    qzcTextedWidget();
    qzcTextedWidget(const qzcTextedWidget& other) = default;
    qzcTextedWidget& operator=(const qzcTextedWidget& other) = default;

private:
    // The text's extent in the view of the strategy's camera; false when
    // there is nothing to measure against.
    bool measureText(qzsPoint2f& size) const;

    qztPtr<qzcFrameText> m_textFrame;
    int32_t m_textItem = -1;
    qzWString m_text;
    qzsColori32 m_textColor;
};

class HALVEK_API qzcWidgetButton : public qzcTextedWidget {
    QZ_CLASS(qzcWidgetButton)
public:
    int32_t getWidgetCode() const override { return WUI_BUTTON; }

protected:
    qzcWidgetButton() = default;
    qzcWidgetButton(const qzcWidgetButton& other) = default;
    qzcWidgetButton& operator=(const qzcWidgetButton& other) = default;
};

class HALVEK_API qzcWidgetLabel : public qzcTextedWidget {
    QZ_CLASS(qzcWidgetLabel)
public:
    int32_t getWidgetCode() const override { return WUI_LABEL; }
    // A label never takes the focus.
    qzcWidget* giveFocus() override { return nullptr; }

protected:
    qzcWidgetLabel();
    qzcWidgetLabel(const qzcWidgetLabel& other) = default;
    qzcWidgetLabel& operator=(const qzcWidgetLabel& other) = default;
};

class HALVEK_API qzcWidgetTextBox : public qzcTextedWidget {
    QZ_CLASS(qzcWidgetTextBox)
public:
    int32_t getWidgetCode() const override { return WUI_TEXT_BOX; }

protected:
    qzcWidgetTextBox() = default;
    qzcWidgetTextBox(const qzcWidgetTextBox& other) = default;
    qzcWidgetTextBox& operator=(const qzcWidgetTextBox& other) = default;
};
