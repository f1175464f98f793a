// qzcWidgetComboBox: its class record.
#include "engine/scene/widgets/widget_combo_box.h"

QZ_DEFINE_CLASS(qzcWidgetComboBox, WidgetComboBox, 92, {88})
