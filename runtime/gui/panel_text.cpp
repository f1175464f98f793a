// PANEL's text: layout into the text frame's items, line counting,
// character positions and keyboard editing.
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/abstract_scene.h"

void PANEL::LayoutText(ABSTRACT_SCENE*) {}
