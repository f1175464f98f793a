// qzcWidgetSlider (class 99): a position between a minimum and a maximum.
//
// What must always hold: setPosition keeps the position inside [minimum,
// maximum] as they are at that moment; changing a bound later does not
// move the position.
#pragma once

#include "engine/scene/widgets/widget.h"

class HALVEK_API qzcWidgetSlider : public qzcWidget {
    QZ_CLASS(qzcWidgetSlider)
public:
    // Called with the sender and the previous position.
    qztWidgetEvent<float> scrollEvent;

    int32_t getWidgetCode() const override { return WUI_SLIDER; }
    virtual void onScroll(float previous);

    float getMin() const { return m_min; }
    float getMax() const { return m_max; }
    void setMin(float value);
    void setMax(float value);
    float getSliderPosition() const { return m_position; }
    // The slider's value, not its place in the panel (see qzcWidget).
    void setPosition(float position);
    using qzcWidget::setPosition;

protected:
    qzcWidgetSlider() = default;
    qzcWidgetSlider(const qzcWidgetSlider& other) = default;
    qzcWidgetSlider& operator=(const qzcWidgetSlider& other) = default;

private:
    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_position = 0.0f;
};
