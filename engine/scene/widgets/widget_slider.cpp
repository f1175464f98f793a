// qzcWidgetSlider: bounds, the clamped position and the scroll event.
#include "engine/scene/widgets/widget_slider.h"

QZ_DEFINE_CLASS(qzcWidgetSlider, WidgetSlider, 99, {88})

void qzcWidgetSlider::setMin(float value)
{
    askRedraw();
    m_min = value;
}

void qzcWidgetSlider::setMax(float value)
{
    askRedraw();
    m_max = value;
}

void qzcWidgetSlider::setPosition(float position)
{
    // The minimum wins when the bounds cross; a NaN request changes nothing.
    float p = position;
    if (p > m_max)
        p = m_max;
    if (p < m_min)
        p = m_min;
    if (p == m_position || p != p)
        return;
    const float previous = m_position;
    m_position = p;
    onScroll(previous);
}

void qzcWidgetSlider::onScroll(float previous)
{
    askRedraw();
    scrollEvent(this, previous);
}
