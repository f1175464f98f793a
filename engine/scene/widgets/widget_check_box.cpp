// qzcWidgetCheckBox and qzcWidgetRadioButton: the checked state, its event,
// and the radio group kept by the parent panel.
#include "engine/scene/widgets/widget_check_box.h"

#include "engine/scene/widgets/widget_panel.h"

QZ_DEFINE_CLASS(qzcWidgetCheckBox, WidgetCheckBox, 91, {89})
QZ_DEFINE_CLASS(qzcWidgetRadioButton, WidgetRadioButton, 100, {91})

void qzcWidgetCheckBox::setChecked(bool on)
{
    const bool was = isChecked();
    setState(qzWIDGET_CHECKED, on);
    if (was != on)
        onStateChanged();
}

void qzcWidgetCheckBox::onClick(const Message& message)
{
    qzcWidget::onClick(message);
    // A click turns a check box over; a radio button is only ever turned
    // on by a click (its group turns it off).
    setState(qzWIDGET_CHECKED, getWidgetCode() == WUI_RADIO_BUTTON || !isChecked());
    onStateChanged();
}

void qzcWidgetCheckBox::onStateChanged()
{
    stateChangedEvent(this);
    askRedraw();
}

void qzcWidgetRadioButton::onStateChanged()
{
    qzcWidgetCheckBox::onStateChanged();
    // A radio button outside any panel is a group of its own.
    if (qzcWidgetPanel* panel = getParent())
        panel->notifyRadioChange(this);
}

void qzcWidgetRadioButton::notifyFromRadioChange()
{
    if (isChecked())
        setState(qzWIDGET_CHECKED, false);
    askRedraw();
}
