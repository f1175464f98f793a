// The class descriptor of "Panel": its table, no bound object (the panel
// comes from the call), NewPanel as its create function.
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel.h"

namespace {

NATIVE_FUNCTION* g_panelDescriptor = nullptr;

} // namespace

NATIVE_FUNCTION& PanelDescriptor()
{
    return ClassDescriptor(g_panelDescriptor, PanelNatives, nullptr, PANEL::kClassName, PANEL::Create);
}

void ReleasePanelDescriptor()
{
    delete g_panelDescriptor;
    g_panelDescriptor = nullptr;
}
