// qzcWidgetCheckBox (class 91) and qzcWidgetRadioButton (class 100): texted
// widgets with a checked state (state flag 7). A click turns the state over;
// radio buttons of one panel form a group in which checking one unchecks
// the others, silently.
#pragma once

#include "engine/scene/widgets/widget_texted.h"

class HALVEK_API qzcWidgetCheckBox : public qzcTextedWidget {
    QZ_CLASS(qzcWidgetCheckBox)
public:
    SenderEvent stateChangedEvent;

    int32_t getWidgetCode() const override { return WUI_CHECK_BOX; }
    virtual void onStateChanged();
    void onClick(const Message& message) override;

    bool isChecked() const { return hasState(qzWIDGET_CHECKED); }
    void setChecked(bool on);

protected:
    qzcWidgetCheckBox() = default;
    qzcWidgetCheckBox(const qzcWidgetCheckBox& other) = default;
    qzcWidgetCheckBox& operator=(const qzcWidgetCheckBox& other) = default;
};

class HALVEK_API qzcWidgetRadioButton : public qzcWidgetCheckBox {
    QZ_CLASS(qzcWidgetRadioButton)
public:
    int32_t getWidgetCode() const override { return WUI_RADIO_BUTTON; }
    void onStateChanged() override;
    // Another radio button of the group was checked: uncheck, no event.
    void notifyFromRadioChange();

protected:
    qzcWidgetRadioButton() = default;
    qzcWidgetRadioButton(const qzcWidgetRadioButton& other) = default;
    qzcWidgetRadioButton& operator=(const qzcWidgetRadioButton& other) = default;
};
