// qzcWidgetDrawingStrategy: its class record (an interface, never created).
#include "engine/scene/widgets/widget_drawing_strategy.h"

// Writes the class record out by hand, with a single parent entry and an abstract create hook, and
// returns its address from StaticClass.
static qzsParentInfo qzParents_WidgetDrawingStrategy[] = {{0}};
HALVEK_API qzsClassInfo qzClassRecord_WidgetDrawingStrategy = {
    87, 1, qzParents_WidgetDrawingStrategy, "WidgetDrawingStrategy", &qzAbstractCreate, nullptr};

qzsClassInfo* qzcWidgetDrawingStrategy::StaticClass() { return &qzClassRecord_WidgetDrawingStrategy; }
