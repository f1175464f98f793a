// Records of core classes whose code is not part of the engine yet. They
// keep the id space whole: every core id resolves, parents included, and
// qzIsKindOf answers for them. Creating one answers null, as for an abstract
// class. A class that gains its code moves its record into its own file.
#include "engine/foundation/class_info.h"

#define QZ_PENDING_CLASS(Name, classId, ...)                                          \
    static qzsParentInfo qzParents_##Name[] = {__VA_ARGS__};                          \
    HALVEK_API qzsClassInfo qzClassRecord_##Name = {                                  \
        classId, int32_t(sizeof(qzParents_##Name) / sizeof(qzsParentInfo)),          \
        qzParents_##Name, #Name, &qzAbstractCreate, nullptr};

QZ_PENDING_CLASS(FrameWidgetRenderer, 86, {10}, {87})
QZ_PENDING_CLASS(WidgetDrawingStrategy, 87, {0})
QZ_PENDING_CLASS(Widget, 88, {0})
QZ_PENDING_CLASS(TextedWidget, 89, {88})
QZ_PENDING_CLASS(WidgetButton, 90, {88})
QZ_PENDING_CLASS(WidgetCheckBox, 91, {89})
QZ_PENDING_CLASS(WidgetComboBox, 92, {88})
QZ_PENDING_CLASS(WidgetDockPanel, 93, {98})
QZ_PENDING_CLASS(WidgetFixedPanel, 94, {98})
QZ_PENDING_CLASS(WidgetFlowPanel, 95, {98})
QZ_PENDING_CLASS(WidgetLabel, 96, {89})
QZ_PENDING_CLASS(WidgetList, 97, {88})
QZ_PENDING_CLASS(WidgetPanel, 98, {88})
QZ_PENDING_CLASS(WidgetSlider, 99, {88})
QZ_PENDING_CLASS(WidgetRadioButton, 100, {91})
QZ_PENDING_CLASS(WidgetTextBox, 101, {89})
QZ_PENDING_CLASS(TorvaloScene, 0x400, {8})
QZ_PENDING_CLASS(TorvaloBlock, 0x401, {66})
QZ_PENDING_CLASS(TorvaloMap, 0x402, {7})
QZ_PENDING_CLASS(TorvaloCamera, 0x403, {9})
QZ_PENDING_CLASS(TorvaloProp, 0x404, {66})
QZ_PENDING_CLASS(TorvaloTile, 0x405, {6})
QZ_PENDING_CLASS(TorvaloTileProp, 0x406, {6})
