// qzcWidgetComboBox (class 92): a widget that answers its kind code and
// otherwise behaves as the base widget.
#pragma once

#include "engine/scene/widgets/widget.h"

class HALVEK_API qzcWidgetComboBox : public qzcWidget {
    QZ_CLASS(qzcWidgetComboBox)
public:
    int32_t getWidgetCode() const override { return WUI_COMBO_BOX; }

protected:
    qzcWidgetComboBox() = default;
    qzcWidgetComboBox(const qzcWidgetComboBox& other) = default;
    qzcWidgetComboBox& operator=(const qzcWidgetComboBox& other) = default;
};
